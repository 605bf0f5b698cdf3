-- A test bench of the datapath exprvhdl makes from madd.c (y = a * b + c on
-- 32-bit long variables): six input triples, one per clock cycle, and the
-- value y must have L cycles later (L is the "Maximum Latency" exprvhdl
-- reports, given to the bench as a generic). The expected values were
-- worked out by hand, modulo 2^32:
--   3 * 5 + 7                    = 22          = 16#00000016#
--   -2 * 1000 + 1                = -1999       = 16#FFFFF831#
--   65536 * 65536 + 5            = 2^32 + 5    = 16#00000005# (wraps)
--   2147483647 * 2 + 0           = 2^32 - 2    = 16#FFFFFFFE# (wraps)
--   123456 * -789 + 1000000      = -96406784   = 16#FA40F300#
--   -1 * -1 + -1                 = 0           = 16#00000000#
-- Prints "madd bench: 6 checked, E errors" and fails when E is not 0.
library ieee;
use ieee.std_logic_1164.all;

entity madd_tb is
  generic (L : natural := 1);
end madd_tb;

architecture sim of madd_tb is
  constant N : natural := 6;
  type words is array (0 to N - 1) of std_logic_vector(32 downto 1);
  constant a_in : words := (x"00000003", x"FFFFFFFE", x"00010000", x"7FFFFFFF", x"0001E240", x"FFFFFFFF");
  constant b_in : words := (x"00000005", x"000003E8", x"00010000", x"00000002", x"FFFFFCEB", x"FFFFFFFF");
  constant c_in : words := (x"00000007", x"00000001", x"00000005", x"00000000", x"000F4240", x"FFFFFFFF");
  constant y_exp : words := (x"00000016", x"FFFFF831", x"00000005", x"FFFFFFFE", x"FA40F300", x"00000000");
  signal sysclk : std_logic := '0';
  signal a, b, c : std_logic_vector(32 downto 1) := (others => '0');
  signal y : std_logic_vector(32 downto 1);
begin
  dut : entity work.vgen port map (sysclk => sysclk, a => a, b => b, c => c, y => y);

  process
    variable errors : natural := 0;
  begin
    for cycle in 0 to N + L loop
      -- New inputs before each rising edge; y is looked at just after it.
      if cycle < N then
        a <= a_in(cycle);
        b <= b_in(cycle);
        c <= c_in(cycle);
      end if;
      wait for 5 ns;
      sysclk <= '1';
      wait for 1 ns;
      if cycle >= L and cycle - L < N and y /= y_exp(cycle - L) then
        report "y of input " & integer'image(cycle - L) & " is wrong" severity error;
        errors := errors + 1;
      end if;
      wait for 4 ns;
      sysclk <= '0';
    end loop;
    report "madd bench: " & integer'image(N) & " checked, " & integer'image(errors) & " errors";
    assert errors = 0 report "madd bench failed" severity failure;
    wait;
  end process;
end sim;
