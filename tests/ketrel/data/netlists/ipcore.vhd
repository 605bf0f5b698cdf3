-- The circuit of ipcore.vo, written by hand. The operands a (four signed
-- 6-bit fields) and b (four unsigned 5-bit fields) pass a register enabled
-- by en; the multiply-add registers them again, multiplies field by field
-- modulo 2^16 and adds products 0, 1 and 2 and subtracts product 3 in its
-- output register. Its sign register and its add/subtract flags start at 0
-- and take their fixed values at the first edge, and the flags have one
-- pipeline copy, as the module does. rst clears the operand registers and
-- the multiply-add at once, and the head of the three-register chain at the
-- next edge. sum is x + y without a register.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity top is
  port (clk : in std_logic;
        rst : in std_logic_vector(0 downto 0);
        a : in std_logic_vector(23 downto 0);
        b : in std_logic_vector(19 downto 0);
        en : in std_logic_vector(0 downto 0);
        x, y : in std_logic_vector(7 downto 0);
        mac : out std_logic_vector(15 downto 0);
        chain_q : out std_logic_vector(7 downto 0);
        sum : out std_logic_vector(8 downto 0));
end entity;

architecture hand of top is
  type fields_a is array (0 to 3) of std_logic_vector(5 downto 0);
  type fields_b is array (0 to 3) of std_logic_vector(4 downto 0);
  type products is array (0 to 3) of unsigned(15 downto 0);
  signal ra : std_logic_vector(23 downto 0) := (others => '0');
  signal rb : std_logic_vector(19 downto 0) := (others => '0');
  signal ma : fields_a := (others => (others => '0'));
  signal mb : fields_b := (others => (others => '0'));
  signal p : products := (others => (others => '0'));
  signal signed_a, add1, add3, add1_piped, add3_piped : std_logic := '0';
  signal r : unsigned(15 downto 0) := (others => '0');
  signal q1, q2, q3 : std_logic_vector(7 downto 0) := (others => '0');
begin
  operands : process (clk, rst)
  begin
    if rst(0) = '1' then
      ra <= (others => '0');
      rb <= (others => '0');
    elsif rising_edge(clk) then
      if en(0) = '1' then
        ra <= a;
        rb <= b;
      end if;
    end if;
  end process;

  multiply : process (clk, rst)
    variable wide_a : unsigned(15 downto 0);
  begin
    if rst(0) = '1' then
      ma <= (others => (others => '0'));
      mb <= (others => (others => '0'));
      p <= (others => (others => '0'));
      signed_a <= '0'; add1 <= '0'; add3 <= '0'; add1_piped <= '0'; add3_piped <= '0';
    elsif rising_edge(clk) then
      for k in 0 to 3 loop
        ma(k) <= ra(6 * k + 5 downto 6 * k);
        mb(k) <= rb(5 * k + 4 downto 5 * k);
        if signed_a = '1' then
          wide_a := unsigned(resize(signed(ma(k)), 16));
        else
          wide_a := resize(unsigned(ma(k)), 16);
        end if;
        p(k) <= resize(wide_a * resize(unsigned(mb(k)), 16), 16);
      end loop;
      signed_a <= '1'; add1 <= '1'; add3 <= '0';
      add1_piped <= add1; add3_piped <= add3;
    end if;
  end process;

  accumulate : process (clk, rst)
    variable s : unsigned(15 downto 0);
  begin
    if rst(0) = '1' then
      r <= (others => '0');
    elsif rising_edge(clk) then
      s := p(0) + p(2);
      if add1_piped = '1' then s := s + p(1); else s := s - p(1); end if;
      if add3_piped = '1' then s := s + p(3); else s := s - p(3); end if;
      r <= s;
    end if;
  end process;

  chain : process (clk)
  begin
    if rising_edge(clk) then
      if rst(0) = '1' then q1 <= (others => '0'); else q1 <= x; end if;
      q2 <= q1;
      q3 <= q2;
    end if;
  end process;

  mac <= std_logic_vector(r);
  chain_q <= q3;
  sum <= std_logic_vector(resize(unsigned(x), 9) + resize(unsigned(y), 9));
end architecture;
