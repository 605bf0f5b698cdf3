-- Multiply-add: two products of 6 x 5 bits into 14 bits; operand a signed
-- when signa is 1, operand b signed; product 1 added when addnsub1 is 1 and
-- subtracted otherwise. Registers on clock 0 with ena0: the input stage
-- (operands, signa, addnsub1) and the multiplier stage (products, the
-- add/subtract pipeline copy) cleared by aclr3, the output stage by aclr0.
-- Stimulus: dataa datab aclr3 aclr0 ena0 signa addnsub1.
-- Response: result scanouta scanoutb.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.tb_io.all;

entity tb is
end entity;

architecture sim of tb is
  signal clock0, aclr3, aclr0, ena0, signa, addnsub1 : std_logic := '0';
  signal dataa : std_logic_vector(11 downto 0) := (others => '0');
  signal datab : std_logic_vector(9 downto 0) := (others => '0');
  signal a0, a1 : std_logic_vector(5 downto 0) := (others => '0');
  signal b0, b1 : std_logic_vector(4 downto 0) := (others => '0');
  signal sa, add1, add1p : std_logic := '0';
  signal p0, p1, result : signed(13 downto 0) := (others => '0');

  function product(a : std_logic_vector(5 downto 0); b : std_logic_vector(4 downto 0); sa : std_logic)
    return signed is
  begin
    if sa = '1' then
      return resize(signed(a) * signed(b), 14);
    else
      return resize(signed('0' & a) * signed(b), 14);
    end if;
  end function;
begin
  process (clock0, aclr3)
  begin
    if aclr3 = '1' then
      a0 <= (others => '0'); a1 <= (others => '0'); b0 <= (others => '0'); b1 <= (others => '0');
      sa <= '0'; add1 <= '0'; add1p <= '0';
      p0 <= (others => '0'); p1 <= (others => '0');
    elsif rising_edge(clock0) then
      if ena0 = '1' then
        a0 <= dataa(5 downto 0); a1 <= dataa(11 downto 6);
        b0 <= datab(4 downto 0); b1 <= datab(9 downto 5);
        sa <= signa; add1 <= addnsub1; add1p <= add1;
        p0 <= product(a0, b0, sa); p1 <= product(a1, b1, sa);
      end if;
    end if;
  end process;

  process (clock0, aclr0)
  begin
    if aclr0 = '1' then
      result <= (others => '0');
    elsif rising_edge(clock0) then
      if ena0 = '1' then
        if add1p = '1' then result <= p0 + p1; else result <= p0 - p1; end if;
      end if;
    end if;
  end process;

  process
    file fin : text open read_mode is "stimulus.txt";
    file fout : text open write_mode is "response.txt";
    variable li, lo : line;
    variable da : std_logic_vector(11 downto 0);
    variable db : std_logic_vector(9 downto 0);
    variable v : std_logic_vector(4 downto 0);
  begin
    while not endfile(fin) loop
      readline(fin, li);
      get(li, da); get(li, db);
      for k in 4 downto 0 loop get(li, v(k)); end loop;
      dataa <= da; datab <= db; aclr3 <= v(4); aclr0 <= v(3); ena0 <= v(2); signa <= v(1); addnsub1 <= v(0);
      wait for 1 ns;
      put(lo, std_logic_vector(result)); put(lo, a1); put(lo, b1); writeline(fout, lo);
      clock0 <= '1'; wait for 1 ns; clock0 <= '0'; wait for 1 ns;
      put(lo, std_logic_vector(result)); put(lo, a1); put(lo, b1); writeline(fout, lo);
    end loop;
    wait;
  end process;
end architecture;
