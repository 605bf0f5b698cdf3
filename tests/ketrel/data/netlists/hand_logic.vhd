-- The circuit of hand_logic.vo, written by hand: d rotated left by k, the
-- rotated value compared with d's halves swapped (less than, or less or
-- equal while e is 1), k decoded one-hot, and whether one-hot bit 0 is
-- clear, k(2) set, e clear and d(0) set.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity top is
  port (clk : in std_logic;
        d : in std_logic_vector(7 downto 0);
        k : in std_logic_vector(2 downto 0);
        e : in std_logic_vector(0 downto 0);
        rotated : out std_logic_vector(7 downto 0);
        below : out std_logic_vector(0 downto 0);
        onehot : out std_logic_vector(7 downto 0);
        all_set : out std_logic_vector(0 downto 0));
end entity;

architecture hand of top is
  signal r, swapped, h : std_logic_vector(7 downto 0);
begin
  r <= std_logic_vector(rotate_left(unsigned(d), to_integer(unsigned(k))));
  swapped <= d(3 downto 0) & d(7 downto 4);
  below(0) <= '1' when (e(0) = '0' and unsigned(r) < unsigned(swapped)) or
                       (e(0) = '1' and unsigned(r) <= unsigned(swapped)) else '0';
  process (k)
    variable v : std_logic_vector(7 downto 0);
  begin
    v := (others => '0');
    v(to_integer(unsigned(k))) := '1';
    h <= v;
  end process;
  rotated <= r;
  onehot <= h;
  all_set(0) <= not h(0) and k(2) and not e(0) and d(0);
end architecture;
