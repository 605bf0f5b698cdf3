-- Multiplier: 12 x 9 bits plus a 16-bit sum into 24 bits, signed, through
-- two pipeline stages with clock enable and asynchronous clear.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.tb_io.all;

entity tb is
end entity;

architecture sim of tb is
  signal clock, aclr, clken : std_logic := '0';
  signal dataa : std_logic_vector(11 downto 0) := (others => '0');
  signal datab : std_logic_vector(8 downto 0) := (others => '0');
  signal sum : std_logic_vector(15 downto 0) := (others => '0');
  signal now_v, s1, s2 : std_logic_vector(23 downto 0) := (others => '0');
begin
  now_v <= std_logic_vector(resize(signed(dataa) * signed(datab), 24) + resize(signed(sum), 24));

  process (clock, aclr)
  begin
    if aclr = '1' then
      s1 <= (others => '0');
      s2 <= (others => '0');
    elsif rising_edge(clock) then
      if clken = '1' then
        s1 <= now_v;
        s2 <= s1;
      end if;
    end if;
  end process;

  process
    file fin : text open read_mode is "stimulus.txt";
    file fout : text open write_mode is "response.txt";
    variable li, lo : line;
    variable a : std_logic_vector(11 downto 0);
    variable b : std_logic_vector(8 downto 0);
    variable s : std_logic_vector(15 downto 0);
    variable c, e : std_logic;
  begin
    while not endfile(fin) loop
      readline(fin, li);
      get(li, a); get(li, b); get(li, s); get(li, c); get(li, e);
      dataa <= a; datab <= b; sum <= s; aclr <= c; clken <= e;
      wait for 1 ns;
      put(lo, s2); writeline(fout, lo);
      clock <= '1'; wait for 1 ns; clock <= '0'; wait for 1 ns;
      put(lo, s2); writeline(fout, lo);
    end loop;
    wait;
  end process;
end architecture;
