-- Synchronous RAM in dual-port mode: 16 words of 8 bits from INIT, written
-- on port A (address register on clocken0), read on port B (address
-- register on clocken1, reads gated by rden_b), port B's output registered on
-- clock 1 and cleared by aclr1; address registers hold while their stall
-- input is 1; a read during a write gives the old word.
-- Stimulus: data_a address_a address_b wren_a rden_b clocken0 clocken1 aclr1
-- addressstall_a addressstall_b. Response: q_a q_b eccstatus.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.tb_io.all;
use work.vexl_init.all;

entity tb is
end entity;

architecture sim of tb is
  signal clock, wren_a, rden_b, clocken0, clocken1, aclr1, stall_a, stall_b : std_logic := '0';
  signal data_a, word_b, out_b : std_logic_vector(7 downto 0) := (others => '0');
  signal address_a, address_b, addr_a, addr_b : std_logic_vector(3 downto 0) := (others => '0');
  signal mem : words_t := INIT;
  constant zero8 : std_logic_vector(7 downto 0) := (others => '0');
begin
  process (clock, aclr1)
  begin
    if aclr1 = '1' then
      out_b <= (others => '0');
    elsif rising_edge(clock) then
      if clocken1 = '1' then out_b <= word_b; end if;
    end if;
  end process;

  process (clock)
    variable a, b : std_logic_vector(3 downto 0);
  begin
    if rising_edge(clock) then
      if clocken1 = '1' then
        if stall_b = '1' then b := addr_b; else b := address_b; end if;
        addr_b <= b;
        if rden_b = '1' then word_b <= mem(to_integer(unsigned(b))); end if;
      end if;
      if clocken0 = '1' then
        if stall_a = '1' then a := addr_a; else a := address_a; end if;
        addr_a <= a;
        if wren_a = '1' then mem(to_integer(unsigned(a))) <= data_a; end if;
      end if;
    end if;
  end process;

  process
    file fin : text open read_mode is "stimulus.txt";
    file fout : text open write_mode is "response.txt";
    variable li, lo : line;
    variable d : std_logic_vector(7 downto 0);
    variable aa, ab : std_logic_vector(3 downto 0);
    variable v : std_logic_vector(6 downto 0);
  begin
    while not endfile(fin) loop
      readline(fin, li);
      get(li, d); get(li, aa); get(li, ab);
      for k in 6 downto 0 loop get(li, v(k)); end loop;
      data_a <= d; address_a <= aa; address_b <= ab;
      wren_a <= v(6); rden_b <= v(5); clocken0 <= v(4); clocken1 <= v(3); aclr1 <= v(2);
      stall_a <= v(1); stall_b <= v(0);
      wait for 1 ns;
      put(lo, zero8); put(lo, out_b); put(lo, std_logic_vector'("00")); writeline(fout, lo);
      clock <= '1'; wait for 1 ns; clock <= '0'; wait for 1 ns;
      put(lo, zero8); put(lo, out_b); put(lo, std_logic_vector'("00")); writeline(fout, lo);
    end loop;
    wait;
  end process;
end architecture;
