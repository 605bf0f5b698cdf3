-- The cells of hand_arith.vo, written by hand: the OR, the multiplier, the
-- adder-subtractor, the rotator and the absolute value as expressions; the
-- divider, the remainder, the shifters and the three multiplexers through
-- the cell descriptions of tests/ketrel/data/vhdl, wired as the netlist
-- wires them.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity top is
  port (clk : in std_logic;
        p, q : in std_logic_vector(7 downto 0);
        d : in std_logic_vector(3 downto 0);
        s : in std_logic_vector(2 downto 0);
        f : in std_logic_vector(0 downto 0);
        any_set : out std_logic_vector(0 downto 0);
        prod : out std_logic_vector(12 downto 0);
        addsub : out std_logic_vector(8 downto 0);
        quo, residue : out std_logic_vector(7 downto 0);
        shl_o : out std_logic_vector(9 downto 0);
        shr_o, ror_o, abs_o : out std_logic_vector(7 downto 0);
        abs_ov, hit, pick : out std_logic_vector(0 downto 0);
        either : out std_logic_vector(7 downto 0));
end entity;

architecture hand of top is
  signal or_in : std_logic_vector(5 downto 0);
  signal q_low : std_logic_vector(5 downto 0);
begin
  or_in <= p(3 downto 0) & not q(1 downto 0);
  any_set(0) <= or or_in;
  prod <= std_logic_vector(signed(p) * signed(q(4 downto 0)));
  addsub <= std_logic_vector(resize(unsigned(p), 9) + resize(unsigned(q), 9)) when f(0) = '1' else
            std_logic_vector(resize(unsigned(p), 9) - resize(unsigned(q), 9));
  ror_o <= std_logic_vector(rotate_right(unsigned(q), to_integer(unsigned(s))));
  abs_o <= std_logic_vector(abs(signed(p))) when p /= "10000000" else p;
  abs_ov <= "1" when p = "10000000" else "0";

  divide : entity work.sign_div generic map (A => 8, B => 4, O => 8)
    port map (dataa => p, datab => d, dataout => quo);
  remainder : entity work.unsn_mod generic map (A => 8, B => 4, O => 8)
    port map (dataa => q, datab => d, dataout => residue);
  left : entity work.shl_cell generic map (I => 8, N => 3, O => 10, F => 0)
    port map (datain => p, amount => s, fill => f, dataout => shl_o);
  right : entity work.shr_cell generic map (I => 8, N => 3, O => 8, F => 1)
    port map (datain => p, amount => s, fill => "0", dataout => shr_o);
  chooser : entity work.selector_sm generic map (D => 8, S => 8)
    port map (data => p, mask => q, out_p => hit);
  bit_pick : entity work.mux_bit_sm generic map (D => 8, S => 3)
    port map (datain => q, select_p => s, dataout => pick);
  q_low <= q(5 downto 0);
  buses : entity work.bus_mux2 generic map (A => 8, B => 6, O => 8)
    port map (dataa => p, datab => q_low, select_p => f, dataout => either);
end architecture;
