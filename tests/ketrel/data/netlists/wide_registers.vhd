-- The registers and the multiplexer of wide_registers.vo, written by hand:
-- every register enabled in all its bits where its enable is unconnected or
-- a constant one, set in all bits by a constant-one preset, held at zero by a
-- constant-one clear, and following its load data at once under a
-- constant-one load.
library ieee;
use ieee.std_logic_1164.all;

entity top is
  port (clk : in std_logic;
        d : in std_logic_vector(99 downto 0);
        e : in std_logic_vector(63 downto 0);
        s : in std_logic_vector(0 downto 0);
        en : in std_logic_vector(0 downto 0);
        q64 : out std_logic_vector(63 downto 0);
        q33 : out std_logic_vector(32 downto 0);
        m64 : out std_logic_vector(63 downto 0);
        q100 : out std_logic_vector(99 downto 0);
        q65 : out std_logic_vector(64 downto 0);
        q70 : out std_logic_vector(69 downto 0);
        q40 : out std_logic_vector(39 downto 0));
end entity;

architecture hand of top is
  signal r64 : std_logic_vector(63 downto 0) := (others => '0');
  signal r33 : std_logic_vector(32 downto 0) := (others => '0');
  signal r100 : std_logic_vector(99 downto 0) := (others => '0');
begin
  process (clk)
  begin
    if rising_edge(clk) then
      r64 <= d(63 downto 0);
      r33 <= d(32 downto 0);
      r100 <= d;
    end if;
  end process;
  q64 <= r64;
  q33 <= r33;
  q100 <= r100;
  m64 <= e when s(0) = '1' else d(63 downto 0);
  q65 <= (others => '1');
  q70 <= (others => '0');
  q40 <= d(39 downto 0);
end architecture;
