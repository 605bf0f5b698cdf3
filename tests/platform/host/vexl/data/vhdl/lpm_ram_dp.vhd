-- Dual-port RAM: 16 words of 8 bits from the constant INIT of the package
-- vexl_init (written by the test from the words of its initialisation file),
-- read address and output registered, reads gated by rden; a read and a
-- write of one word at one edge read the old word.
-- Stimulus: data rdaddress wraddress rdclken wrclken rden wren. Response: q.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.tb_io.all;
use work.vexl_init.all;

entity tb is
end entity;

architecture sim of tb is
  signal clock, rdclken, wrclken, rden, wren : std_logic := '0';
  signal data, q : std_logic_vector(7 downto 0) := (others => '0');
  signal rdaddress, wraddress, address_reg : std_logic_vector(3 downto 0) := (others => '0');
  signal mem : words_t := INIT;
begin
  process (clock)
  begin
    if rising_edge(clock) then
      if rdclken = '1' and rden = '1' then q <= mem(to_integer(unsigned(address_reg))); end if;
      if rdclken = '1' then address_reg <= rdaddress; end if;
      if wrclken = '1' and wren = '1' then mem(to_integer(unsigned(wraddress))) <= data; end if;
    end if;
  end process;

  process
    file fin : text open read_mode is "stimulus.txt";
    file fout : text open write_mode is "response.txt";
    variable li, lo : line;
    variable d : std_logic_vector(7 downto 0);
    variable ra, wa : std_logic_vector(3 downto 0);
    variable v : std_logic_vector(3 downto 0);
  begin
    while not endfile(fin) loop
      readline(fin, li);
      get(li, d); get(li, ra); get(li, wa);
      for k in 3 downto 0 loop get(li, v(k)); end loop;
      data <= d; rdaddress <= ra; wraddress <= wa;
      rdclken <= v(3); wrclken <= v(2); rden <= v(1); wren <= v(0);
      wait for 1 ns;
      put(lo, q); writeline(fout, lo);
      clock <= '1'; wait for 1 ns; clock <= '0'; wait for 1 ns;
      put(lo, q); writeline(fout, lo);
    end loop;
    wait;
  end process;
end architecture;
