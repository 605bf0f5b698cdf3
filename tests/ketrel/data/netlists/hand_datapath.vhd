-- The datapath of hand_datapath.vo, written by hand: a registered sum, its
-- parity, a signed comparison of a chosen operand, and a mixed output.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity top is
  port (clk : in std_logic;
        a, b : in std_logic_vector(7 downto 0);
        sel : in std_logic_vector(0 downto 0);
        en : in std_logic_vector(3 downto 0);
        sum_q : out std_logic_vector(8 downto 0);
        parity : out std_logic_vector(0 downto 0);
        mixed : out std_logic_vector(11 downto 0);
        low_bits : out std_logic_vector(1 downto 0));
end entity;

architecture hand of top is
  signal addend : std_logic_vector(7 downto 0);
  signal sum : std_logic_vector(8 downto 0);
  signal q : std_logic_vector(8 downto 0) := (others => '0');
  signal muxed : std_logic_vector(7 downto 0);
  signal lt : std_logic;
begin
  addend <= a(6 downto 0) & not b(7);
  sum <= std_logic_vector(resize(unsigned(addend), 9) + resize(unsigned(b), 9) + 1);
  process (clk)
  begin
    if rising_edge(clk) and en(0) = '1' then
      q <= sum;
    end if;
  end process;
  muxed <= b when sel(0) = '1' else a;
  lt <= '1' when signed(muxed) < signed(b) else '0';
  sum_q <= q;
  parity(0) <= xor q;
  mixed <= a(1 downto 0) & a(1 downto 0) & muxed(7 downto 4) & not sel(0) & lt & "11";
  low_bits <= q(1 downto 0);
end architecture;
