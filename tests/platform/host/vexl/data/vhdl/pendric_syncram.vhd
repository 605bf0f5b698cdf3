-- Synchronous RAM in single-port mode: 8 words of 16 bits from INIT, two
-- byte enables of 8 bits, address register on clocken0 holding while
-- addressstall_a is 1, the output registered on clock 0 and cleared by aclr0;
-- a read during a write gives the old word.
-- Stimulus: data_a address_a byteena_a wren_a clocken0 aclr0 addressstall_a.
-- Response: q_a q_b eccstatus.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.tb_io.all;
use work.vexl_init.all;

entity tb is
end entity;

architecture sim of tb is
  signal clock, wren_a, clocken0, aclr0, stall_a : std_logic := '0';
  signal data_a, word_a, out_a : std_logic_vector(15 downto 0) := (others => '0');
  signal address_a, addr_a : std_logic_vector(2 downto 0) := (others => '0');
  signal byteena_a : std_logic_vector(1 downto 0) := (others => '0');
  signal mem : words_t := INIT;
  constant zero16 : std_logic_vector(15 downto 0) := (others => '0');
begin
  process (clock, aclr0)
  begin
    if aclr0 = '1' then
      out_a <= (others => '0');
    elsif rising_edge(clock) then
      if clocken0 = '1' then out_a <= word_a; end if;
    end if;
  end process;

  process (clock)
    variable a : std_logic_vector(2 downto 0);
  begin
    if rising_edge(clock) then
      if clocken0 = '1' then
        if stall_a = '1' then a := addr_a; else a := address_a; end if;
        addr_a <= a;
        word_a <= mem(to_integer(unsigned(a)));
        if wren_a = '1' then
          for j in 0 to 1 loop
            if byteena_a(j) = '1' then
              mem(to_integer(unsigned(a)))(8 * j + 7 downto 8 * j) <= data_a(8 * j + 7 downto 8 * j);
            end if;
          end loop;
        end if;
      end if;
    end if;
  end process;

  process
    file fin : text open read_mode is "stimulus.txt";
    file fout : text open write_mode is "response.txt";
    variable li, lo : line;
    variable d : std_logic_vector(15 downto 0);
    variable aa : std_logic_vector(2 downto 0);
    variable be : std_logic_vector(1 downto 0);
    variable v : std_logic_vector(3 downto 0);
  begin
    while not endfile(fin) loop
      readline(fin, li);
      get(li, d); get(li, aa); get(li, be);
      for k in 3 downto 0 loop get(li, v(k)); end loop;
      data_a <= d; address_a <= aa; byteena_a <= be;
      wren_a <= v(3); clocken0 <= v(2); aclr0 <= v(1); stall_a <= v(0);
      wait for 1 ns;
      put(lo, out_a); put(lo, zero16); put(lo, std_logic_vector'("00")); writeline(fout, lo);
      clock <= '1'; wait for 1 ns; clock <= '0'; wait for 1 ns;
      put(lo, out_a); put(lo, zero16); put(lo, std_logic_vector'("00")); writeline(fout, lo);
    end loop;
    wait;
  end process;
end architecture;
