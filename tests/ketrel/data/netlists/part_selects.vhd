-- The circuit of part_selects.vo, written by hand. The bits that no cell
-- drives have no driver here either and keep their initial 'U'.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity top is
  port (clk : in std_logic;
        a, b : in std_logic_vector(0 downto 0);
        c, d : in std_logic_vector(99 downto 0);
        e : in std_logic_vector(7 downto 0);
        p, ph : out std_logic_vector(3 downto 0);
        pw : out std_logic_vector(1 downto 0);
        bus_all : out std_logic_vector(299 downto 0);
        bus_mid : out std_logic_vector(99 downto 0);
        bus_inv : out std_logic_vector(7 downto 0);
        bus_sum : out std_logic_vector(51 downto 0);
        top_sum : out std_logic_vector(20 downto 0);
        m_all : out std_logic_vector(69 downto 0);
        m_mid : out std_logic_vector(15 downto 0);
        k_all : out std_logic_vector(7 downto 0);
        k_mid : out std_logic_vector(3 downto 0));
end entity;

architecture hand of top is
  signal v, h : std_logic_vector(3 downto 0);
  signal w : std_logic_vector(1 downto 0);
  signal bus_i : std_logic_vector(299 downto 0);
  signal hi_q : std_logic_vector(19 downto 0) := (others => '0');
  signal m : std_logic_vector(69 downto 0);
  signal m_q : std_logic_vector(7 downto 0) := (others => '0');
  signal k : std_logic_vector(9 downto 2);
begin
  v(3 downto 2) <= std_logic_vector(unsigned(a & b) + unsigned(b & b));
  v(1 downto 0) <= std_logic_vector(unsigned(b & a) + unsigned(a & "1") + unsigned(b));
  h(3 downto 2) <= std_logic_vector(unsigned(a & b) + unsigned(b & b));
  w(1) <= a(0) xor b(0);

  bus_i(63 downto 0) <= std_logic_vector(unsigned(c(63 downto 0)) + unsigned(d(63 downto 0)));
  bus_i(150) <= xor e;
  bus_i(200 downto 151) <= std_logic_vector(unsigned(c(99 downto 50)) + resize(unsigned(e), 50) + unsigned(a));
  process (clk)
  begin
    if rising_edge(clk) then
      hi_q <= d(99 downto 80);
      m_q <= e;
    end if;
  end process;
  bus_i(299 downto 280) <= hi_q;

  m(69 downto 40) <= std_logic_vector(unsigned(c(29 downto 0)) + unsigned(d(29 downto 0)));
  m(39 downto 32) <= m_q;
  m(31 downto 0) <= std_logic_vector(unsigned(c(31 downto 0)) + unsigned(d(63 downto 32)));

  k(9 downto 6) <= std_logic_vector(unsigned(e(3 downto 0)) + unsigned(e(7 downto 4)));
  k(3) <= xor e(2 downto 0);

  p <= v;
  ph <= h;
  pw <= w;
  bus_all <= bus_i;
  bus_mid <= bus_i(199 downto 100);
  bus_inv <= not bus_i(155 downto 148);
  bus_sum <= std_logic_vector(resize(unsigned(bus_i(200 downto 150)), 52) + resize(unsigned(bus_i(63 downto 13)), 52));
  top_sum <= std_logic_vector(resize(unsigned(bus_i(299 downto 280)), 21) + resize(unsigned(bus_i(19 downto 0)), 21));
  m_all <= m;
  m_mid <= m(45 downto 30);
  k_all <= k;
  k_mid <= k(6 downto 3);
end architecture;
