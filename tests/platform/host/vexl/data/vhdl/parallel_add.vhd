-- Parallel adder: three signed 5-bit operands side by side, operand k
-- weighted by 2^(2k), the last one subtracted, into 12 bits, one pipeline
-- stage. Stimulus: data aclr clken. Response: result.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.tb_io.all;

entity tb is
end entity;

architecture sim of tb is
  signal clock, aclr, clken : std_logic := '0';
  signal data : std_logic_vector(14 downto 0) := (others => '0');
  signal total, result : signed(11 downto 0) := (others => '0');
begin
  total <= resize(signed(data(4 downto 0)), 12)
           + shift_left(resize(signed(data(9 downto 5)), 12), 2)
           - shift_left(resize(signed(data(14 downto 10)), 12), 4);

  process (clock, aclr)
  begin
    if aclr = '1' then
      result <= (others => '0');
    elsif rising_edge(clock) then
      if clken = '1' then result <= total; end if;
    end if;
  end process;

  process
    file fin : text open read_mode is "stimulus.txt";
    file fout : text open write_mode is "response.txt";
    variable li, lo : line;
    variable dv : std_logic_vector(14 downto 0);
    variable c, e : std_logic;
  begin
    while not endfile(fin) loop
      readline(fin, li);
      get(li, dv); get(li, c); get(li, e);
      data <= dv; aclr <= c; clken <= e;
      wait for 1 ns;
      put(lo, std_logic_vector(result)); writeline(fout, lo);
      clock <= '1'; wait for 1 ns; clock <= '0'; wait for 1 ns;
      put(lo, std_logic_vector(result)); writeline(fout, lo);
    end loop;
    wait;
  end process;
end architecture;
