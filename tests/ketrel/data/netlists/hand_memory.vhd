-- The circuit of hand_memory.vo, written by hand. Both ROMs hold the eight
-- words the test writes into rom.hex; at an enabled edge each registers its
-- address (the first keeps its address while stall is 1) and the word at
-- that address, which starts at 0; port B and the error status read 0. The
-- signed adder-subtractor computes a + b + cin while add is 1 and
-- a - b - cin otherwise in 7 bits: cout is the carry of the sum or the
-- absence of a borrow in the difference, overflow the signed overflow; its
-- one pipeline stage moves at an edge with clken and clears at once with clr.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity top is
  port (clk : in std_logic;
        x, y : in std_logic_vector(2 downto 0);
        ce, stall : in std_logic_vector(0 downto 0);
        a, b : in std_logic_vector(5 downto 0);
        cin, add, clken, clr : in std_logic_vector(0 downto 0);
        qa, qb, qc : out std_logic_vector(7 downto 0);
        ecc : out std_logic_vector(1 downto 0);
        result : out std_logic_vector(5 downto 0);
        cout, overflow : out std_logic_vector(0 downto 0));
end entity;

architecture hand of top is
  type words_t is array (0 to 7) of std_logic_vector(7 downto 0);
  constant ROM : words_t := (x"3C", x"A5", x"00", x"FF", x"81", x"7E", x"12", x"ED");
  signal address_a : std_logic_vector(2 downto 0) := (others => '0');
  signal word_a, word_c : std_logic_vector(7 downto 0) := (others => '0');
  signal r : std_logic_vector(5 downto 0) := (others => '0');
  signal c, v : std_logic := '0';
begin
  -- The word registers start at 0 and take the word at the address that the
  -- address register takes at the same edge.
  process (clk)
    variable next_a : std_logic_vector(2 downto 0);
  begin
    if rising_edge(clk) then
      if ce(0) = '1' then
        if stall(0) = '1' then next_a := address_a; else next_a := x; end if;
        address_a <= next_a;
        word_a <= ROM(to_integer(unsigned(next_a)));
      end if;
      word_c <= ROM(to_integer(unsigned(std_logic_vector'(y(0) & y(2 downto 1)))));
    end if;
  end process;
  qa <= word_a;
  qc <= word_c;
  qb <= (others => '0');
  ecc <= "00";

  process (clk, clr)
    variable u : unsigned(6 downto 0);
    variable s : signed(6 downto 0);
    variable carry : unsigned(6 downto 0);
  begin
    if clr(0) = '1' then
      r <= (others => '0');
      c <= '0';
      v <= '0';
    elsif rising_edge(clk) then
      if clken(0) = '1' then
        carry := (0 => cin(0), others => '0');
        if add(0) = '1' then
          u := resize(unsigned(a), 7) + resize(unsigned(b), 7) + carry;
          s := resize(signed(a), 7) + resize(signed(b), 7) + signed(carry);
          c <= u(6);
        else
          u := resize(unsigned(a), 7) - resize(unsigned(b), 7) - carry;
          s := resize(signed(a), 7) - resize(signed(b), 7) - signed(carry);
          c <= not u(6);
        end if;
        r <= std_logic_vector(u(5 downto 0));
        v <= s(6) xor s(5);
      end if;
    end if;
  end process;
  result <= r;
  cout(0) <= c;
  overflow(0) <= v;
end architecture;
