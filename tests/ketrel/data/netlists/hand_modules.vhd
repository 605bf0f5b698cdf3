-- The circuit of hand_modules.vo, written by hand: the signed product of x
-- and y (its lowest bit inverted) registered at each rising edge, and a
-- counter from 0 to 9 that steps while step is 1 and clears at an edge while
-- clear is 1; wrapped while it steps from 9.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity top is
  port (clk : in std_logic;
        x : in std_logic_vector(5 downto 0);
        y : in std_logic_vector(4 downto 0);
        step, clear : in std_logic_vector(0 downto 0);
        product : out std_logic_vector(10 downto 0);
        count : out std_logic_vector(3 downto 0);
        wrapped : out std_logic_vector(0 downto 0));
end entity;

architecture hand of top is
  signal b : std_logic_vector(4 downto 0);
  signal p : signed(10 downto 0) := (others => '0');
  signal q : unsigned(3 downto 0) := (others => '0');
begin
  b <= y(4 downto 1) & not y(0);
  process (clk)
  begin
    if rising_edge(clk) then
      p <= signed(x) * signed(b);
      if clear(0) = '1' then
        q <= (others => '0');
      elsif step(0) = '1' then
        if q = 9 then q <= (others => '0'); else q <= q + 1; end if;
      end if;
    end if;
  end process;
  product <= std_logic_vector(p);
  count <= std_logic_vector(q);
  wrapped(0) <= '1' when step(0) = '1' and q = 9 else '0';
end architecture;
