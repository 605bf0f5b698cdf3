-- Model 'naming core': VHDL-2008 written by the generation layer.
-- Entity naming_core, latency 20 cycle(s).

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

-- Functions of the nodes: conditions as bits, leading-zero count, shifts
-- by a data amount and bit reversal.
package naming_core_pkg is
  function mqx_b(c : boolean) return std_logic;
  function mqx_v(c : boolean) return std_logic_vector;
  function mqx_lzc(x : unsigned; cw : positive) return unsigned;
  function mqx_shift(x : unsigned; a : unsigned; left : boolean; arith : boolean) return unsigned;
  function mqx_shl(x : unsigned; a : unsigned) return unsigned;
  function mqx_shr(x : unsigned; a : unsigned) return unsigned;
  function mqx_sra(x : signed; a : unsigned) return signed;
  function mqx_rev(x : unsigned) return unsigned;
end package naming_core_pkg;

package body naming_core_pkg is

  function mqx_b(c : boolean) return std_logic is
  begin
    if c then
      return '1';
    end if;
    return '0';
  end function;

  function mqx_v(c : boolean) return std_logic_vector is
    variable r : std_logic_vector(0 downto 0) := "0";
  begin
    if c then
      r := "1";
    end if;
    return r;
  end function;

  -- Leading zeros of x (its length when x is zero), modulo 2^cw.
  function mqx_lzc(x : unsigned; cw : positive) return unsigned is
    alias xx : unsigned(x'length - 1 downto 0) is x;
    variable n : natural := x'length;
  begin
    for i in x'length - 1 downto 0 loop
      if xx(i) = '1' then
        n := x'length - 1 - i;
        exit;
      end if;
    end loop;
    return resize(to_unsigned(n, 31), cw);
  end function;

  -- x shifted by the unsigned amount a, left or right; zeros come in, or
  -- copies of the top bit for an arithmetic right shift (floor). Amounts
  -- at or beyond x'length leave only the fill.
  function mqx_shift(x : unsigned; a : unsigned; left : boolean; arith : boolean) return unsigned is
    alias aa : unsigned(a'length - 1 downto 0) is a;
    variable r : unsigned(x'length - 1 downto 0) := x;
    variable fill : std_logic := '0';
  begin
    if arith and x'length > 0 then
      fill := r(r'high);
    end if;
    for i in 0 to a'length - 1 loop
      if aa(i) = '1' then
        if i >= 30 or 2 ** i >= x'length then
          r := (others => fill);
        elsif left then
          r := shift_left(r, 2 ** i);
        elsif arith then
          r := unsigned(shift_right(signed(r), 2 ** i));
        else
          r := shift_right(r, 2 ** i);
        end if;
      end if;
    end loop;
    return r;
  end function;

  function mqx_shl(x : unsigned; a : unsigned) return unsigned is
  begin
    return mqx_shift(x, a, true, false);
  end function;

  function mqx_shr(x : unsigned; a : unsigned) return unsigned is
  begin
    return mqx_shift(x, a, false, false);
  end function;

  function mqx_sra(x : signed; a : unsigned) return signed is
  begin
    return signed(mqx_shift(unsigned(x), a, false, true));
  end function;

  -- The bits of x in reverse order.
  function mqx_rev(x : unsigned) return unsigned is
    alias xx : unsigned(x'length - 1 downto 0) is x;
    variable r : unsigned(x'length - 1 downto 0);
  begin
    for i in 0 to x'length - 1 loop
      r(i) := xx(x'length - 1 - i);
    end loop;
    return r;
  end function;

end package body naming_core_pkg;

-- Float node add ieee(5,10),ieee(5,10)->ieee(5,10) flush ties-even 3 stages.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.naming_core_pkg.all;

entity naming_core_fp1 is
  port (
    clk : in std_logic;
    areset : in std_logic;
    en : in std_logic;
    a : in std_logic_vector(15 downto 0);
    b : in std_logic_vector(15 downto 0);
    r : out std_logic_vector(15 downto 0)
  );
end entity naming_core_fp1;

architecture rtl of naming_core_fp1 is
  signal a_2 : std_logic_vector(15 downto 0);
  signal b_2 : std_logic_vector(15 downto 0);
  signal n2 : std_logic_vector(0 downto 0);
  signal xSign : std_logic_vector(0 downto 0);
  signal xExp : std_logic_vector(4 downto 0);
  signal xFrac : std_logic_vector(9 downto 0);
  signal xExpZero : std_logic_vector(0 downto 0);
  signal xFracZero : std_logic_vector(0 downto 0);
  signal xExpOnes : std_logic_vector(0 downto 0);
  signal xFracNonZero : std_logic_vector(0 downto 0);
  signal xNan : std_logic_vector(0 downto 0);
  signal xInf : std_logic_vector(0 downto 0);
  signal xHidden : std_logic_vector(0 downto 0);
  signal xSignificand : std_logic_vector(10 downto 0);
  signal zeros : std_logic_vector(10 downto 0);
  signal xM : std_logic_vector(10 downto 0);
  signal xExpAdj : std_logic_vector(4 downto 0);
  signal xBias : std_logic_vector(3 downto 0);
  signal xE : std_logic_vector(5 downto 0);
  signal xEInt : std_logic_vector(12 downto 0);
  signal xEZero : std_logic_vector(12 downto 0);
  signal xExponent : std_logic_vector(12 downto 0);
  signal ySign : std_logic_vector(0 downto 0);
  signal yExp : std_logic_vector(4 downto 0);
  signal yFrac : std_logic_vector(9 downto 0);
  signal yExpZero : std_logic_vector(0 downto 0);
  signal yFracZero : std_logic_vector(0 downto 0);
  signal yExpOnes : std_logic_vector(0 downto 0);
  signal yFracNonZero : std_logic_vector(0 downto 0);
  signal yNan : std_logic_vector(0 downto 0);
  signal yInf : std_logic_vector(0 downto 0);
  signal yHidden : std_logic_vector(0 downto 0);
  signal ySignificand : std_logic_vector(10 downto 0);
  signal zeros_2 : std_logic_vector(10 downto 0);
  signal yM : std_logic_vector(10 downto 0);
  signal yExpAdj : std_logic_vector(4 downto 0);
  signal yBias : std_logic_vector(3 downto 0);
  signal yE : std_logic_vector(5 downto 0);
  signal yEInt : std_logic_vector(12 downto 0);
  signal yEZero : std_logic_vector(12 downto 0);
  signal yExponent : std_logic_vector(12 downto 0);
  signal swap : std_logic_vector(0 downto 0);
  signal mBig : std_logic_vector(10 downto 0);
  signal mSmall : std_logic_vector(10 downto 0);
  signal eBig : std_logic_vector(12 downto 0);
  signal eSmall : std_logic_vector(12 downto 0);
  signal sBig : std_logic_vector(0 downto 0);
  signal sSmall : std_logic_vector(0 downto 0);
  signal expDiff : std_logic_vector(13 downto 0);
  signal alignShift : std_logic_vector(3 downto 0);
  signal zeros_3 : std_logic_vector(2 downto 0);
  signal bigWindow : std_logic_vector(13 downto 0);
  signal zeros_4 : std_logic_vector(2 downto 0);
  signal smallWindow : std_logic_vector(13 downto 0);
  signal align : std_logic_vector(13 downto 0);
  signal alignBack : std_logic_vector(13 downto 0);
  signal alignExact : std_logic_vector(0 downto 0);
  signal alignSticky : std_logic_vector(0 downto 0);
  signal sum : std_logic_vector(14 downto 0);
  signal alignedUp : std_logic_vector(14 downto 0);
  signal difference : std_logic_vector(15 downto 0);
  signal effectiveSub : std_logic_vector(0 downto 0);
  signal differenceWide : std_logic_vector(15 downto 0);
  signal sumWide : std_logic_vector(15 downto 0);
  signal signedSum : std_logic_vector(15 downto 0);
  signal negative : std_logic_vector(0 downto 0);
  signal signSpread : std_logic_vector(0 downto 0);
  signal onesComplement : std_logic_vector(15 downto 0);
  signal exact : std_logic_vector(0 downto 0);
  signal negateCarry : std_logic_vector(0 downto 0);
  signal magnitudeExact : std_logic_vector(16 downto 0);
  signal magnitude : std_logic_vector(16 downto 0);
  signal window : std_logic_vector(3 downto 0);
  signal lsbExponent : std_logic_vector(13 downto 0);
  signal sumSign : std_logic_vector(0 downto 0);
  signal bothNegative : std_logic_vector(0 downto 0);
  signal bothZero : std_logic_vector(0 downto 0);
  signal zeroSign : std_logic_vector(0 downto 0);
  signal operandInf : std_logic_vector(0 downto 0);
  signal infSign : std_logic_vector(0 downto 0);
  signal signsDiffer : std_logic_vector(0 downto 0);
  signal bothInf : std_logic_vector(0 downto 0);
  signal infMinusInf : std_logic_vector(0 downto 0);
  signal operandNan : std_logic_vector(0 downto 0);
  signal nan : std_logic_vector(0 downto 0);
  signal magnitudeZero : std_logic_vector(0 downto 0);
  signal normalise : std_logic_vector(16 downto 0);
  signal a_normaliseCount : std_logic_vector(4 downto 0);
  signal exponentOffset : std_logic_vector(4 downto 0);
  signal exponentPlusOffset : std_logic_vector(14 downto 0);
  signal biasedExponent : std_logic_vector(15 downto 0);
  signal fractionKept : std_logic_vector(9 downto 0);
  signal guard : std_logic_vector(0 downto 0);
  signal below : std_logic_vector(4 downto 0);
  signal sticky : std_logic_vector(0 downto 0);
  signal lastKept : std_logic_vector(0 downto 0);
  signal oddOrAbove : std_logic_vector(0 downto 0);
  signal roundUp : std_logic_vector(0 downto 0);
  signal packed : std_logic_vector(25 downto 0);
  signal rounded : std_logic_vector(26 downto 0);
  signal overflowBound : std_logic_vector(14 downto 0);
  signal overflow : std_logic_vector(0 downto 0);
  signal smallestNormal : std_logic_vector(10 downto 0);
  signal flushed : std_logic_vector(0 downto 0);
  signal resultZero : std_logic_vector(0 downto 0);
  signal fields : std_logic_vector(14 downto 0);
  signal notNan : std_logic_vector(0 downto 0);
  signal nonZero : std_logic_vector(0 downto 0);
  signal overflowed : std_logic_vector(0 downto 0);
  signal infOrOverflow : std_logic_vector(0 downto 0);
  signal infinite : std_logic_vector(0 downto 0);
  signal special : std_logic_vector(0 downto 0);
  signal finite : std_logic_vector(0 downto 0);
  signal zero : std_logic_vector(0 downto 0);
  signal code1 : std_logic_vector(0 downto 0);
  signal notZero : std_logic_vector(0 downto 0);
  signal notInfinite : std_logic_vector(0 downto 0);
  signal regular : std_logic_vector(0 downto 0);
  signal code0 : std_logic_vector(0 downto 0);
  signal code : std_logic_vector(1 downto 0);
  signal finiteSign : std_logic_vector(0 downto 0);
  signal signBeforeNan : std_logic_vector(0 downto 0);
  signal resultSign : std_logic_vector(0 downto 0);
  signal nanFields : std_logic_vector(14 downto 0);
  signal infFields : std_logic_vector(14 downto 0);
  signal zeroFields : std_logic_vector(14 downto 0);
  signal resultFields : std_logic_vector(14 downto 0);
  signal r_2 : std_logic_vector(15 downto 0);
  signal n128 : std_logic_vector(0 downto 0) := (others => '0');
  signal n129 : std_logic_vector(13 downto 0) := (others => '0');
  signal n130 : std_logic_vector(13 downto 0) := (others => '0');
  signal n131 : std_logic_vector(0 downto 0) := (others => '0');
  signal n132 : std_logic_vector(0 downto 0) := (others => '0');
  signal n133 : std_logic_vector(15 downto 0) := (others => '0');
  signal n134 : std_logic_vector(0 downto 0) := (others => '0');
  signal n135 : std_logic_vector(0 downto 0) := (others => '0');
  signal n136 : std_logic_vector(0 downto 0) := (others => '0');
  signal n137 : std_logic_vector(0 downto 0) := (others => '0');
  signal n138 : std_logic_vector(0 downto 0) := (others => '0');
  signal n139 : std_logic_vector(0 downto 0);
  signal n140 : std_logic_vector(0 downto 0) := (others => '0');
  signal n141 : std_logic_vector(14 downto 0) := (others => '0');
  signal n142 : std_logic_vector(0 downto 0) := (others => '0');
  signal n143 : std_logic_vector(25 downto 0) := (others => '0');
  signal n144 : std_logic_vector(14 downto 0);
  signal n145 : std_logic_vector(10 downto 0);
  signal n146 : std_logic_vector(0 downto 0) := (others => '0');
  signal n147 : std_logic_vector(0 downto 0) := (others => '0');
  signal n148 : std_logic_vector(0 downto 0) := (others => '0');
  signal n149 : std_logic_vector(14 downto 0);
  signal n150 : std_logic_vector(14 downto 0);
  signal n151 : std_logic_vector(14 downto 0);
  signal n152 : std_logic_vector(15 downto 0) := (others => '0');
  signal xFracNonZero_w : std_logic_vector(1 downto 0);
  signal xHidden_w : std_logic_vector(1 downto 0);
  signal xE_w : std_logic_vector(7 downto 0);
  signal yFracNonZero_w : std_logic_vector(1 downto 0);
  signal yHidden_w : std_logic_vector(1 downto 0);
  signal yE_w : std_logic_vector(7 downto 0);
  signal expDiff_w : std_logic_vector(15 downto 0);
  signal a_alignShift_int : std_logic_vector(15 downto 0);
  signal a_alignShift_sat : std_logic_vector(15 downto 0);
  signal alignSticky_w : std_logic_vector(1 downto 0);
  signal sum_w : std_logic_vector(16 downto 0);
  signal alignedUp_w : std_logic_vector(16 downto 0);
  signal difference_w : std_logic_vector(17 downto 0);
  signal differenceWide_w : std_logic_vector(16 downto 0);
  signal exact_w : std_logic_vector(1 downto 0);
  signal magnitudeExact_w : std_logic_vector(18 downto 0);
  signal lsbExponent_w : std_logic_vector(15 downto 0);
  signal a_normalise_count : std_logic_vector(5 downto 0);
  signal exponentPlusOffset_w : std_logic_vector(16 downto 0);
  signal biasedExponent_w : std_logic_vector(17 downto 0);
  signal rounded_w : std_logic_vector(28 downto 0);
  signal notNan_w : std_logic_vector(1 downto 0);
  signal nonZero_w : std_logic_vector(1 downto 0);
  signal finite_w : std_logic_vector(1 downto 0);
  signal notZero_w : std_logic_vector(1 downto 0);
  signal notInfinite_w : std_logic_vector(1 downto 0);
  type stages_1_t is array (natural range <>) of std_logic_vector(0 downto 0);
  signal n139_stages : stages_1_t(1 to 2) := (others => (others => '0'));
  type stages_15_t is array (natural range <>) of std_logic_vector(14 downto 0);
  signal n144_stages : stages_15_t(1 to 2) := (others => (others => '0'));
  type stages_11_t is array (natural range <>) of std_logic_vector(10 downto 0);
  signal n145_stages : stages_11_t(1 to 2) := (others => (others => '0'));
  signal n149_stages : stages_15_t(1 to 2) := (others => (others => '0'));
  signal n150_stages : stages_15_t(1 to 2) := (others => (others => '0'));
  signal n151_stages : stages_15_t(1 to 2) := (others => (others => '0'));
begin
  a_2 <= a;
  b_2 <= b;
  n2 <= (0 => en);
  r <= n152;
  xSign <= a_2(15 downto 15);
  xExp <= a_2(14 downto 10);
  xFrac <= a_2(9 downto 0);
  xExpZero <= std_logic_vector'(0 => (not (or xExp(4 downto 0))));
  xFracZero <= std_logic_vector'(0 => (not (or xFrac(9 downto 0))));
  xExpOnes <= std_logic_vector'(0 => (and xExp(4 downto 0)));
  xFracNonZero_w <= std_logic_vector(not signed('0' & xFracZero(0 downto 0)));
  xFracNonZero <= xFracNonZero_w(0 downto 0);
  xNan <= (xExpOnes(0 downto 0) and xFracNonZero(0 downto 0));
  xInf <= (xExpOnes(0 downto 0) and xFracZero(0 downto 0));
  xHidden_w <= std_logic_vector(not signed('0' & xExpZero(0 downto 0)));
  xHidden <= xHidden_w(0 downto 0);
  xSignificand <= std_logic_vector'(xHidden(0 downto 0) & xFrac(9 downto 0));
  zeros <= std_logic_vector'("00000000000");
  xM <=
    xSignificand(10 downto 0) when xExpZero(0 downto 0) = "0" else
    zeros(10 downto 0) when xExpZero(0 downto 0) = "1" else
    (others => '0');
  xExpAdj <= (xExp(4 downto 0) or std_logic_vector(resize(unsigned(xExpZero(0 downto 0)), 5)));
  xBias <= std_logic_vector'("1111");
  xE_w <= std_logic_vector((resize(signed('0' & xExpAdj(4 downto 0)), 8) - resize(signed('0' & xBias(3 downto 0)), 8)));
  xE <= xE_w(5 downto 0);
  xEInt <= std_logic_vector(resize(resize(resize(signed(xE(5 downto 0)), 7), 7), 13));
  xEZero <= std_logic_vector'("1000000000000");
  xExponent <=
    xEInt(12 downto 0) when xExpZero(0 downto 0) = "0" else
    xEZero(12 downto 0) when xExpZero(0 downto 0) = "1" else
    (others => '0');
  ySign <= b_2(15 downto 15);
  yExp <= b_2(14 downto 10);
  yFrac <= b_2(9 downto 0);
  yExpZero <= std_logic_vector'(0 => (not (or yExp(4 downto 0))));
  yFracZero <= std_logic_vector'(0 => (not (or yFrac(9 downto 0))));
  yExpOnes <= std_logic_vector'(0 => (and yExp(4 downto 0)));
  yFracNonZero_w <= std_logic_vector(not signed('0' & yFracZero(0 downto 0)));
  yFracNonZero <= yFracNonZero_w(0 downto 0);
  yNan <= (yExpOnes(0 downto 0) and yFracNonZero(0 downto 0));
  yInf <= (yExpOnes(0 downto 0) and yFracZero(0 downto 0));
  yHidden_w <= std_logic_vector(not signed('0' & yExpZero(0 downto 0)));
  yHidden <= yHidden_w(0 downto 0);
  ySignificand <= std_logic_vector'(yHidden(0 downto 0) & yFrac(9 downto 0));
  zeros_2 <= std_logic_vector'("00000000000");
  yM <=
    ySignificand(10 downto 0) when yExpZero(0 downto 0) = "0" else
    zeros_2(10 downto 0) when yExpZero(0 downto 0) = "1" else
    (others => '0');
  yExpAdj <= (yExp(4 downto 0) or std_logic_vector(resize(unsigned(yExpZero(0 downto 0)), 5)));
  yBias <= std_logic_vector'("1111");
  yE_w <= std_logic_vector((resize(signed('0' & yExpAdj(4 downto 0)), 8) - resize(signed('0' & yBias(3 downto 0)), 8)));
  yE <= yE_w(5 downto 0);
  yEInt <= std_logic_vector(resize(resize(resize(signed(yE(5 downto 0)), 7), 7), 13));
  yEZero <= std_logic_vector'("1000000000000");
  yExponent <=
    yEInt(12 downto 0) when yExpZero(0 downto 0) = "0" else
    yEZero(12 downto 0) when yExpZero(0 downto 0) = "1" else
    (others => '0');
  swap <= mqx_v(resize(resize(signed(xExponent(12 downto 0)), 14), 15) < resize(resize(signed(yExponent(12 downto 0)), 14), 15));
  mBig <=
    xM(10 downto 0) when swap(0 downto 0) = "0" else
    yM(10 downto 0) when swap(0 downto 0) = "1" else
    (others => '0');
  mSmall <=
    yM(10 downto 0) when swap(0 downto 0) = "0" else
    xM(10 downto 0) when swap(0 downto 0) = "1" else
    (others => '0');
  eBig <=
    xExponent(12 downto 0) when swap(0 downto 0) = "0" else
    yExponent(12 downto 0) when swap(0 downto 0) = "1" else
    (others => '0');
  eSmall <=
    yExponent(12 downto 0) when swap(0 downto 0) = "0" else
    xExponent(12 downto 0) when swap(0 downto 0) = "1" else
    (others => '0');
  sBig <=
    xSign(0 downto 0) when swap(0 downto 0) = "0" else
    ySign(0 downto 0) when swap(0 downto 0) = "1" else
    (others => '0');
  sSmall <=
    ySign(0 downto 0) when swap(0 downto 0) = "0" else
    xSign(0 downto 0) when swap(0 downto 0) = "1" else
    (others => '0');
  expDiff_w <= std_logic_vector((resize(resize(signed(eBig(12 downto 0)), 14), 16) - resize(resize(signed(eSmall(12 downto 0)), 14), 16)));
  expDiff <= expDiff_w(13 downto 0);
  a_alignShift_int <= std_logic_vector(resize(shift_right(resize(signed(expDiff(13 downto 0)), 15), 0), 16));
  a_alignShift_sat <= (others => '0') when signed(a_alignShift_int) < 0 else std_logic_vector(signed'("0000000000001110")) when signed(a_alignShift_int) > signed'("0000000000001110") else a_alignShift_int;
  alignShift <= a_alignShift_sat(3 downto 0);
  zeros_3 <= std_logic_vector'("000");
  bigWindow <= std_logic_vector'(mBig(10 downto 0) & zeros_3(2 downto 0));
  zeros_4 <= std_logic_vector'("000");
  smallWindow <= std_logic_vector'(mSmall(10 downto 0) & zeros_4(2 downto 0));
  align <= std_logic_vector(mqx_shr(unsigned(smallWindow(13 downto 0)), unsigned(alignShift(3 downto 0))));
  alignBack <= std_logic_vector(mqx_shl(unsigned(align(13 downto 0)), unsigned(alignShift(3 downto 0))));
  alignExact <= mqx_v(resize(signed('0' & alignBack(13 downto 0)), 16) = resize(signed('0' & smallWindow(13 downto 0)), 16));
  alignSticky_w <= std_logic_vector(not signed('0' & alignExact(0 downto 0)));
  alignSticky <= alignSticky_w(0 downto 0);
  sum_w <= std_logic_vector((resize(signed('0' & bigWindow(13 downto 0)), 17) + resize(signed('0' & align(13 downto 0)), 17)));
  sum <= sum_w(14 downto 0);
  alignedUp_w <= std_logic_vector((resize(signed('0' & n130(13 downto 0)), 17) + resize(signed('0' & n131(0 downto 0)), 17)));
  alignedUp <= alignedUp_w(14 downto 0);
  difference_w <= std_logic_vector((resize(signed('0' & n129(13 downto 0)), 18) - resize(signed('0' & alignedUp(14 downto 0)), 18)));
  difference <= difference_w(15 downto 0);
  effectiveSub <= (sBig(0 downto 0) xor sSmall(0 downto 0));
  differenceWide_w <= std_logic_vector(resize(resize(signed(difference(15 downto 0)), 17), 17));
  differenceWide <= differenceWide_w(15 downto 0);
  sumWide <= std_logic_vector(resize(signed('0' & sum(14 downto 0)), 16));
  signedSum <=
    n133(15 downto 0) when n132(0 downto 0) = "0" else
    differenceWide(15 downto 0) when n132(0 downto 0) = "1" else
    (others => '0');
  negative <= signedSum(15 downto 15);
  signSpread <= signedSum(15 downto 15);
  onesComplement <= (signedSum(15 downto 0) xor std_logic_vector(resize(signed(signSpread(0 downto 0)), 16)));
  exact_w <= std_logic_vector(not signed('0' & alignSticky(0 downto 0)));
  exact <= exact_w(0 downto 0);
  negateCarry <= (negative(0 downto 0) and n134(0 downto 0));
  magnitudeExact_w <= std_logic_vector((resize(signed('0' & onesComplement(15 downto 0)), 19) + resize(signed('0' & negateCarry(0 downto 0)), 19)));
  magnitudeExact <= magnitudeExact_w(16 downto 0);
  magnitude <= (magnitudeExact(16 downto 0) or std_logic_vector(resize(unsigned(n131(0 downto 0)), 17)));
  window <= std_logic_vector'("1101");
  lsbExponent_w <= std_logic_vector((resize(resize(signed(eBig(12 downto 0)), 14), 16) - resize(signed('0' & window(3 downto 0)), 16)));
  lsbExponent <= lsbExponent_w(13 downto 0);
  sumSign <= (n128(0 downto 0) xor negative(0 downto 0));
  bothNegative <= (xSign(0 downto 0) and ySign(0 downto 0));
  bothZero <= (xExpZero(0 downto 0) and yExpZero(0 downto 0));
  zeroSign <= (bothZero(0 downto 0) and bothNegative(0 downto 0));
  operandInf <= (xInf(0 downto 0) or yInf(0 downto 0));
  infSign <=
    ySign(0 downto 0) when xInf(0 downto 0) = "0" else
    xSign(0 downto 0) when xInf(0 downto 0) = "1" else
    (others => '0');
  signsDiffer <= (xSign(0 downto 0) xor ySign(0 downto 0));
  bothInf <= (xInf(0 downto 0) and yInf(0 downto 0));
  infMinusInf <= (bothInf(0 downto 0) and signsDiffer(0 downto 0));
  operandNan <= (xNan(0 downto 0) or yNan(0 downto 0));
  nan <= (operandNan(0 downto 0) or infMinusInf(0 downto 0));
  magnitudeZero <= std_logic_vector'(0 => (not (or magnitude(16 downto 0))));
  a_normalise_count <= std_logic_vector(mqx_lzc(unsigned(magnitude(16 downto 0)), 6));
  normalise <= std_logic_vector(mqx_shl(unsigned(magnitude(16 downto 0)), unsigned(a_normalise_count)));
  a_normaliseCount <= a_normalise_count(4 downto 0);
  exponentOffset <= std_logic_vector'("11111");
  exponentPlusOffset_w <= std_logic_vector((resize(resize(signed(lsbExponent(13 downto 0)), 15), 17) + resize(signed('0' & exponentOffset(4 downto 0)), 17)));
  exponentPlusOffset <= exponentPlusOffset_w(14 downto 0);
  biasedExponent_w <= std_logic_vector((resize(resize(signed(n141(14 downto 0)), 16), 18) - resize(signed('0' & a_normaliseCount(4 downto 0)), 18)));
  biasedExponent <= biasedExponent_w(15 downto 0);
  fractionKept <= normalise(15 downto 6);
  guard <= normalise(5 downto 5);
  below <= normalise(4 downto 0);
  sticky <= std_logic_vector'(0 => (or below(4 downto 0)));
  lastKept <= normalise(6 downto 6);
  oddOrAbove <= (sticky(0 downto 0) or lastKept(0 downto 0));
  roundUp <= (guard(0 downto 0) and oddOrAbove(0 downto 0));
  packed <= std_logic_vector'(biasedExponent(15 downto 0) & fractionKept(9 downto 0));
  rounded_w <= std_logic_vector((resize(resize(signed(n143(25 downto 0)), 27), 29) + resize(signed('0' & n142(0 downto 0)), 29)));
  rounded <= rounded_w(26 downto 0);
  overflowBound <= std_logic_vector'("111110000000000");
  overflow <= mqx_v(resize(resize(signed(rounded(26 downto 0)), 28), 29) >= resize(signed('0' & n144(14 downto 0)), 29));
  smallestNormal <= std_logic_vector'("10000000000");
  flushed <= mqx_v(resize(resize(signed(rounded(26 downto 0)), 28), 29) < resize(signed('0' & n145(10 downto 0)), 29));
  resultZero <= (n140(0 downto 0) or flushed(0 downto 0));
  fields <= rounded(14 downto 0);
  notNan_w <= std_logic_vector(not signed('0' & nan(0 downto 0)));
  notNan <= notNan_w(0 downto 0);
  nonZero_w <= std_logic_vector(not signed('0' & resultZero(0 downto 0)));
  nonZero <= nonZero_w(0 downto 0);
  overflowed <= (nonZero(0 downto 0) and overflow(0 downto 0));
  infOrOverflow <= (n137(0 downto 0) or overflowed(0 downto 0));
  infinite <= (n147(0 downto 0) and infOrOverflow(0 downto 0));
  special <= (n139(0 downto 0) or infinite(0 downto 0));
  finite_w <= std_logic_vector(not signed('0' & special(0 downto 0)));
  finite <= finite_w(0 downto 0);
  zero <= (finite(0 downto 0) and resultZero(0 downto 0));
  code1 <= (n139(0 downto 0) or infinite(0 downto 0));
  notZero_w <= std_logic_vector(not signed('0' & zero(0 downto 0)));
  notZero <= notZero_w(0 downto 0);
  notInfinite_w <= std_logic_vector(not signed('0' & infinite(0 downto 0)));
  notInfinite <= notInfinite_w(0 downto 0);
  regular <= (notInfinite(0 downto 0) and notZero(0 downto 0));
  code0 <= (n139(0 downto 0) or regular(0 downto 0));
  code <= std_logic_vector'(code1(0 downto 0) & code0(0 downto 0));
  finiteSign <=
    sumSign(0 downto 0) when magnitudeZero(0 downto 0) = "0" else
    n135(0 downto 0) when magnitudeZero(0 downto 0) = "1" else
    (others => '0');
  signBeforeNan <=
    finiteSign(0 downto 0) when n136(0 downto 0) = "0" else
    n138(0 downto 0) when n136(0 downto 0) = "1" else
    (others => '0');
  resultSign <= (signBeforeNan(0 downto 0) and n146(0 downto 0));
  nanFields <= std_logic_vector'("111110000000001");
  infFields <= std_logic_vector'("111110000000000");
  zeroFields <= std_logic_vector'("000000000000000");
  resultFields <=
    n151(14 downto 0) when code(1 downto 0) = "00" else
    fields(14 downto 0) when code(1 downto 0) = "01" else
    n150(14 downto 0) when code(1 downto 0) = "10" else
    n149(14 downto 0) when code(1 downto 0) = "11" else
    (others => '0');
  r_2 <= std_logic_vector'(n148(0 downto 0) & resultFields(14 downto 0));
  n139 <= n139_stages(2);
  n144 <= n144_stages(2);
  n145 <= n145_stages(2);
  n149 <= n149_stages(2);
  n150 <= n150_stages(2);
  n151 <= n151_stages(2);

  registers : process (clk)
  begin
    if rising_edge(clk) then
      if areset = '1' then
        n128 <= (others => '0');
        n129 <= (others => '0');
        n130 <= (others => '0');
        n131 <= (others => '0');
        n132 <= (others => '0');
        n133 <= (others => '0');
        n134 <= (others => '0');
        n135 <= (others => '0');
        n136 <= (others => '0');
        n137 <= (others => '0');
        n138 <= (others => '0');
        n139_stages <= (others => (others => '0'));
        n140 <= (others => '0');
        n141 <= (others => '0');
        n142 <= (others => '0');
        n143 <= (others => '0');
        n144_stages <= (others => (others => '0'));
        n145_stages <= (others => (others => '0'));
        n146 <= (others => '0');
        n147 <= (others => '0');
        n148 <= (others => '0');
        n149_stages <= (others => (others => '0'));
        n150_stages <= (others => (others => '0'));
        n151_stages <= (others => (others => '0'));
        n152 <= (others => '0');
      elsif en = '1' then
        if n2(0) = '1' then
          n128 <= sBig(0 downto 0);
          n129 <= bigWindow(13 downto 0);
          n130 <= align(13 downto 0);
          n131 <= alignSticky(0 downto 0);
          n132 <= effectiveSub(0 downto 0);
          n133 <= sumWide(15 downto 0);
          n134 <= exact(0 downto 0);
          n135 <= zeroSign(0 downto 0);
          n136 <= operandInf(0 downto 0);
          n137 <= n136(0 downto 0);
          n138 <= infSign(0 downto 0);
          n139_stages <= std_logic_vector'(nan(0 downto 0)) & n139_stages(1 to 1);
          n140 <= magnitudeZero(0 downto 0);
          n141 <= exponentPlusOffset(14 downto 0);
          n142 <= roundUp(0 downto 0);
          n143 <= packed(25 downto 0);
          n144_stages <= std_logic_vector'(overflowBound(14 downto 0)) & n144_stages(1 to 1);
          n145_stages <= std_logic_vector'(smallestNormal(10 downto 0)) & n145_stages(1 to 1);
          n146 <= notNan(0 downto 0);
          n147 <= n146(0 downto 0);
          n148 <= resultSign(0 downto 0);
          n149_stages <= std_logic_vector'(nanFields(14 downto 0)) & n149_stages(1 to 1);
          n150_stages <= std_logic_vector'(infFields(14 downto 0)) & n150_stages(1 to 1);
          n151_stages <= std_logic_vector'(zeroFields(14 downto 0)) & n151_stages(1 to 1);
          n152 <= r_2(15 downto 0);
        end if;
      end if;
    end if;
  end process registers;
end architecture rtl;

-- Float node mul ieee(5,10),ieee(5,10)->ieee(5,10) flush ties-even 3 stages.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.naming_core_pkg.all;

entity naming_core_fp2 is
  port (
    clk : in std_logic;
    areset : in std_logic;
    en : in std_logic;
    a : in std_logic_vector(15 downto 0);
    b : in std_logic_vector(15 downto 0);
    r : out std_logic_vector(15 downto 0)
  );
end entity naming_core_fp2;

architecture rtl of naming_core_fp2 is
  signal a_2 : std_logic_vector(15 downto 0);
  signal b_2 : std_logic_vector(15 downto 0);
  signal n2 : std_logic_vector(0 downto 0);
  signal aSign : std_logic_vector(0 downto 0);
  signal aExp : std_logic_vector(4 downto 0);
  signal aFrac : std_logic_vector(9 downto 0);
  signal aExpZero : std_logic_vector(0 downto 0);
  signal aFracZero : std_logic_vector(0 downto 0);
  signal aExpOnes : std_logic_vector(0 downto 0);
  signal aFracNonZero : std_logic_vector(0 downto 0);
  signal aNan : std_logic_vector(0 downto 0);
  signal aInf : std_logic_vector(0 downto 0);
  signal aHidden : std_logic_vector(0 downto 0);
  signal aSignificand : std_logic_vector(10 downto 0);
  signal zeros : std_logic_vector(10 downto 0);
  signal aM : std_logic_vector(10 downto 0);
  signal aExpAdj : std_logic_vector(4 downto 0);
  signal aBias : std_logic_vector(3 downto 0);
  signal aE : std_logic_vector(5 downto 0);
  signal aEInt : std_logic_vector(12 downto 0);
  signal aEZero : std_logic_vector(12 downto 0);
  signal aExponent : std_logic_vector(12 downto 0);
  signal bSign : std_logic_vector(0 downto 0);
  signal bExp : std_logic_vector(4 downto 0);
  signal bFrac : std_logic_vector(9 downto 0);
  signal bExpZero : std_logic_vector(0 downto 0);
  signal bFracZero : std_logic_vector(0 downto 0);
  signal bExpOnes : std_logic_vector(0 downto 0);
  signal bFracNonZero : std_logic_vector(0 downto 0);
  signal bNan : std_logic_vector(0 downto 0);
  signal bInf : std_logic_vector(0 downto 0);
  signal bHidden : std_logic_vector(0 downto 0);
  signal bSignificand : std_logic_vector(10 downto 0);
  signal zeros_2 : std_logic_vector(10 downto 0);
  signal bM : std_logic_vector(10 downto 0);
  signal bExpAdj : std_logic_vector(4 downto 0);
  signal bBias : std_logic_vector(3 downto 0);
  signal bE : std_logic_vector(5 downto 0);
  signal bEInt : std_logic_vector(12 downto 0);
  signal bEZero : std_logic_vector(12 downto 0);
  signal bExponent : std_logic_vector(12 downto 0);
  signal product : std_logic_vector(21 downto 0);
  signal productExponent : std_logic_vector(13 downto 0);
  signal productFraction : std_logic_vector(4 downto 0);
  signal lsbExponent : std_logic_vector(14 downto 0);
  signal productSign : std_logic_vector(0 downto 0);
  signal operandInf : std_logic_vector(0 downto 0);
  signal zeroTimesInf : std_logic_vector(0 downto 0);
  signal infTimesZero : std_logic_vector(0 downto 0);
  signal invalid : std_logic_vector(0 downto 0);
  signal operandNan : std_logic_vector(0 downto 0);
  signal nan : std_logic_vector(0 downto 0);
  signal magnitudeZero : std_logic_vector(0 downto 0);
  signal normalise : std_logic_vector(21 downto 0);
  signal a_normaliseCount : std_logic_vector(4 downto 0);
  signal exponentOffset : std_logic_vector(5 downto 0);
  signal exponentPlusOffset : std_logic_vector(15 downto 0);
  signal biasedExponent : std_logic_vector(16 downto 0);
  signal fractionKept : std_logic_vector(9 downto 0);
  signal guard : std_logic_vector(0 downto 0);
  signal below : std_logic_vector(9 downto 0);
  signal sticky : std_logic_vector(0 downto 0);
  signal lastKept : std_logic_vector(0 downto 0);
  signal oddOrAbove : std_logic_vector(0 downto 0);
  signal roundUp : std_logic_vector(0 downto 0);
  signal packed : std_logic_vector(26 downto 0);
  signal rounded : std_logic_vector(27 downto 0);
  signal overflowBound : std_logic_vector(14 downto 0);
  signal overflow : std_logic_vector(0 downto 0);
  signal smallestNormal : std_logic_vector(10 downto 0);
  signal flushed : std_logic_vector(0 downto 0);
  signal resultZero : std_logic_vector(0 downto 0);
  signal fields : std_logic_vector(14 downto 0);
  signal notNan : std_logic_vector(0 downto 0);
  signal nonZero : std_logic_vector(0 downto 0);
  signal overflowed : std_logic_vector(0 downto 0);
  signal infOrOverflow : std_logic_vector(0 downto 0);
  signal infinite : std_logic_vector(0 downto 0);
  signal special : std_logic_vector(0 downto 0);
  signal finite : std_logic_vector(0 downto 0);
  signal zero : std_logic_vector(0 downto 0);
  signal code1 : std_logic_vector(0 downto 0);
  signal notZero : std_logic_vector(0 downto 0);
  signal notInfinite : std_logic_vector(0 downto 0);
  signal regular : std_logic_vector(0 downto 0);
  signal code0 : std_logic_vector(0 downto 0);
  signal code : std_logic_vector(1 downto 0);
  signal finiteSign : std_logic_vector(0 downto 0);
  signal signBeforeNan : std_logic_vector(0 downto 0);
  signal resultSign : std_logic_vector(0 downto 0);
  signal nanFields : std_logic_vector(14 downto 0);
  signal infFields : std_logic_vector(14 downto 0);
  signal zeroFields : std_logic_vector(14 downto 0);
  signal resultFields : std_logic_vector(14 downto 0);
  signal r_2 : std_logic_vector(15 downto 0);
  signal n95 : std_logic_vector(0 downto 0) := (others => '0');
  signal n96 : std_logic_vector(0 downto 0) := (others => '0');
  signal n97 : std_logic_vector(0 downto 0) := (others => '0');
  signal n98 : std_logic_vector(0 downto 0) := (others => '0');
  signal n99 : std_logic_vector(4 downto 0) := (others => '0');
  signal n100 : std_logic_vector(15 downto 0) := (others => '0');
  signal n101 : std_logic_vector(9 downto 0) := (others => '0');
  signal n102 : std_logic_vector(0 downto 0) := (others => '0');
  signal n103 : std_logic_vector(9 downto 0) := (others => '0');
  signal n104 : std_logic_vector(0 downto 0) := (others => '0');
  signal n105 : std_logic_vector(14 downto 0) := (others => '0');
  signal n106 : std_logic_vector(10 downto 0) := (others => '0');
  signal n107 : std_logic_vector(0 downto 0) := (others => '0');
  signal n108 : std_logic_vector(14 downto 0) := (others => '0');
  signal n109 : std_logic_vector(0 downto 0) := (others => '0');
  signal n110 : std_logic_vector(0 downto 0) := (others => '0');
  signal n111 : std_logic_vector(0 downto 0) := (others => '0');
  signal n112 : std_logic_vector(0 downto 0) := (others => '0');
  signal n113 : std_logic_vector(0 downto 0);
  signal n114 : std_logic_vector(14 downto 0);
  signal n115 : std_logic_vector(14 downto 0);
  signal n116 : std_logic_vector(14 downto 0);
  signal n117 : std_logic_vector(15 downto 0) := (others => '0');
  signal aFracNonZero_w : std_logic_vector(1 downto 0);
  signal aHidden_w : std_logic_vector(1 downto 0);
  signal aE_w : std_logic_vector(7 downto 0);
  signal bFracNonZero_w : std_logic_vector(1 downto 0);
  signal bHidden_w : std_logic_vector(1 downto 0);
  signal bE_w : std_logic_vector(7 downto 0);
  signal product_w : std_logic_vector(23 downto 0);
  signal productExponent_w : std_logic_vector(15 downto 0);
  signal lsbExponent_w : std_logic_vector(16 downto 0);
  signal a_normalise_count : std_logic_vector(5 downto 0);
  signal exponentPlusOffset_w : std_logic_vector(17 downto 0);
  signal biasedExponent_w : std_logic_vector(18 downto 0);
  signal rounded_w : std_logic_vector(29 downto 0);
  signal notNan_w : std_logic_vector(1 downto 0);
  signal nonZero_w : std_logic_vector(1 downto 0);
  signal finite_w : std_logic_vector(1 downto 0);
  signal notZero_w : std_logic_vector(1 downto 0);
  signal notInfinite_w : std_logic_vector(1 downto 0);
  type stages_1_t is array (natural range <>) of std_logic_vector(0 downto 0);
  signal n113_stages : stages_1_t(1 to 2) := (others => (others => '0'));
  type stages_15_t is array (natural range <>) of std_logic_vector(14 downto 0);
  signal n114_stages : stages_15_t(1 to 2) := (others => (others => '0'));
  signal n115_stages : stages_15_t(1 to 2) := (others => (others => '0'));
  signal n116_stages : stages_15_t(1 to 2) := (others => (others => '0'));
begin
  a_2 <= a;
  b_2 <= b;
  n2 <= (0 => en);
  r <= n117;
  aSign <= a_2(15 downto 15);
  aExp <= a_2(14 downto 10);
  aFrac <= a_2(9 downto 0);
  aExpZero <= std_logic_vector'(0 => (not (or aExp(4 downto 0))));
  aFracZero <= std_logic_vector'(0 => (not (or aFrac(9 downto 0))));
  aExpOnes <= std_logic_vector'(0 => (and aExp(4 downto 0)));
  aFracNonZero_w <= std_logic_vector(not signed('0' & aFracZero(0 downto 0)));
  aFracNonZero <= aFracNonZero_w(0 downto 0);
  aNan <= (aExpOnes(0 downto 0) and aFracNonZero(0 downto 0));
  aInf <= (aExpOnes(0 downto 0) and aFracZero(0 downto 0));
  aHidden_w <= std_logic_vector(not signed('0' & aExpZero(0 downto 0)));
  aHidden <= aHidden_w(0 downto 0);
  aSignificand <= std_logic_vector'(aHidden(0 downto 0) & aFrac(9 downto 0));
  zeros <= std_logic_vector'("00000000000");
  aM <=
    aSignificand(10 downto 0) when aExpZero(0 downto 0) = "0" else
    zeros(10 downto 0) when aExpZero(0 downto 0) = "1" else
    (others => '0');
  aExpAdj <= (aExp(4 downto 0) or std_logic_vector(resize(unsigned(aExpZero(0 downto 0)), 5)));
  aBias <= std_logic_vector'("1111");
  aE_w <= std_logic_vector((resize(signed('0' & aExpAdj(4 downto 0)), 8) - resize(signed('0' & aBias(3 downto 0)), 8)));
  aE <= aE_w(5 downto 0);
  aEInt <= std_logic_vector(resize(resize(resize(signed(aE(5 downto 0)), 7), 7), 13));
  aEZero <= std_logic_vector'("1000000000000");
  aExponent <=
    aEInt(12 downto 0) when aExpZero(0 downto 0) = "0" else
    aEZero(12 downto 0) when aExpZero(0 downto 0) = "1" else
    (others => '0');
  bSign <= b_2(15 downto 15);
  bExp <= b_2(14 downto 10);
  bFrac <= b_2(9 downto 0);
  bExpZero <= std_logic_vector'(0 => (not (or bExp(4 downto 0))));
  bFracZero <= std_logic_vector'(0 => (not (or bFrac(9 downto 0))));
  bExpOnes <= std_logic_vector'(0 => (and bExp(4 downto 0)));
  bFracNonZero_w <= std_logic_vector(not signed('0' & bFracZero(0 downto 0)));
  bFracNonZero <= bFracNonZero_w(0 downto 0);
  bNan <= (bExpOnes(0 downto 0) and bFracNonZero(0 downto 0));
  bInf <= (bExpOnes(0 downto 0) and bFracZero(0 downto 0));
  bHidden_w <= std_logic_vector(not signed('0' & bExpZero(0 downto 0)));
  bHidden <= bHidden_w(0 downto 0);
  bSignificand <= std_logic_vector'(bHidden(0 downto 0) & bFrac(9 downto 0));
  zeros_2 <= std_logic_vector'("00000000000");
  bM <=
    bSignificand(10 downto 0) when bExpZero(0 downto 0) = "0" else
    zeros_2(10 downto 0) when bExpZero(0 downto 0) = "1" else
    (others => '0');
  bExpAdj <= (bExp(4 downto 0) or std_logic_vector(resize(unsigned(bExpZero(0 downto 0)), 5)));
  bBias <= std_logic_vector'("1111");
  bE_w <= std_logic_vector((resize(signed('0' & bExpAdj(4 downto 0)), 8) - resize(signed('0' & bBias(3 downto 0)), 8)));
  bE <= bE_w(5 downto 0);
  bEInt <= std_logic_vector(resize(resize(resize(signed(bE(5 downto 0)), 7), 7), 13));
  bEZero <= std_logic_vector'("1000000000000");
  bExponent <=
    bEInt(12 downto 0) when bExpZero(0 downto 0) = "0" else
    bEZero(12 downto 0) when bExpZero(0 downto 0) = "1" else
    (others => '0');
  product_w <= std_logic_vector((signed('0' & aM(10 downto 0)) * signed('0' & bM(10 downto 0))));
  product <= product_w(21 downto 0);
  productExponent_w <= std_logic_vector((resize(resize(signed(aExponent(12 downto 0)), 14), 16) + resize(resize(signed(bExponent(12 downto 0)), 14), 16)));
  productExponent <= productExponent_w(13 downto 0);
  productFraction <= std_logic_vector'("10100");
  lsbExponent_w <= std_logic_vector((resize(resize(signed(productExponent(13 downto 0)), 15), 17) - resize(signed('0' & productFraction(4 downto 0)), 17)));
  lsbExponent <= lsbExponent_w(14 downto 0);
  productSign <= (aSign(0 downto 0) xor bSign(0 downto 0));
  operandInf <= (aInf(0 downto 0) or bInf(0 downto 0));
  zeroTimesInf <= (aExpZero(0 downto 0) and bInf(0 downto 0));
  infTimesZero <= (aInf(0 downto 0) and bExpZero(0 downto 0));
  invalid <= (infTimesZero(0 downto 0) or zeroTimesInf(0 downto 0));
  operandNan <= (aNan(0 downto 0) or bNan(0 downto 0));
  nan <= (operandNan(0 downto 0) or invalid(0 downto 0));
  magnitudeZero <= std_logic_vector'(0 => (not (or product(21 downto 0))));
  a_normalise_count <= std_logic_vector(mqx_lzc(unsigned(product(21 downto 0)), 6));
  normalise <= std_logic_vector(mqx_shl(unsigned(product(21 downto 0)), unsigned(a_normalise_count)));
  a_normaliseCount <= a_normalise_count(4 downto 0);
  exponentOffset <= std_logic_vector'("100100");
  exponentPlusOffset_w <= std_logic_vector((resize(resize(signed(lsbExponent(14 downto 0)), 16), 18) + resize(signed('0' & exponentOffset(5 downto 0)), 18)));
  exponentPlusOffset <= exponentPlusOffset_w(15 downto 0);
  biasedExponent_w <= std_logic_vector((resize(resize(signed(n100(15 downto 0)), 17), 19) - resize(signed('0' & n99(4 downto 0)), 19)));
  biasedExponent <= biasedExponent_w(16 downto 0);
  fractionKept <= normalise(20 downto 11);
  guard <= normalise(10 downto 10);
  below <= normalise(9 downto 0);
  sticky <= std_logic_vector'(0 => (or n103(9 downto 0)));
  lastKept <= normalise(11 downto 11);
  oddOrAbove <= (sticky(0 downto 0) or n104(0 downto 0));
  roundUp <= (n102(0 downto 0) and oddOrAbove(0 downto 0));
  packed <= std_logic_vector'(biasedExponent(16 downto 0) & n101(9 downto 0));
  rounded_w <= std_logic_vector((resize(resize(signed(packed(26 downto 0)), 28), 30) + resize(signed('0' & roundUp(0 downto 0)), 30)));
  rounded <= rounded_w(27 downto 0);
  overflowBound <= std_logic_vector'("111110000000000");
  overflow <= mqx_v(resize(resize(signed(rounded(27 downto 0)), 29), 30) >= resize(signed('0' & n105(14 downto 0)), 30));
  smallestNormal <= std_logic_vector'("10000000000");
  flushed <= mqx_v(resize(resize(signed(rounded(27 downto 0)), 29), 30) < resize(signed('0' & n106(10 downto 0)), 30));
  resultZero <= (n98(0 downto 0) or flushed(0 downto 0));
  fields <= rounded(14 downto 0);
  notNan_w <= std_logic_vector(not signed('0' & nan(0 downto 0)));
  notNan <= notNan_w(0 downto 0);
  nonZero_w <= std_logic_vector(not signed('0' & resultZero(0 downto 0)));
  nonZero <= nonZero_w(0 downto 0);
  overflowed <= (nonZero(0 downto 0) and overflow(0 downto 0));
  infOrOverflow <= (n95(0 downto 0) or overflowed(0 downto 0));
  infinite <= (n109(0 downto 0) and infOrOverflow(0 downto 0));
  special <= (n96(0 downto 0) or infinite(0 downto 0));
  finite_w <= std_logic_vector(not signed('0' & special(0 downto 0)));
  finite <= finite_w(0 downto 0);
  zero <= (n110(0 downto 0) and n107(0 downto 0));
  code1 <= (n96(0 downto 0) or infinite(0 downto 0));
  notZero_w <= std_logic_vector(not signed('0' & zero(0 downto 0)));
  notZero <= notZero_w(0 downto 0);
  notInfinite_w <= std_logic_vector(not signed('0' & infinite(0 downto 0)));
  notInfinite <= notInfinite_w(0 downto 0);
  regular <= (n112(0 downto 0) and notZero(0 downto 0));
  code0 <= (n97(0 downto 0) or regular(0 downto 0));
  code <= std_logic_vector'(n111(0 downto 0) & code0(0 downto 0));
  finiteSign <=
    productSign(0 downto 0) when magnitudeZero(0 downto 0) = "0" else
    productSign(0 downto 0) when magnitudeZero(0 downto 0) = "1" else
    (others => '0');
  signBeforeNan <=
    finiteSign(0 downto 0) when operandInf(0 downto 0) = "0" else
    productSign(0 downto 0) when operandInf(0 downto 0) = "1" else
    (others => '0');
  resultSign <= (signBeforeNan(0 downto 0) and notNan(0 downto 0));
  nanFields <= std_logic_vector'("111110000000001");
  infFields <= std_logic_vector'("111110000000000");
  zeroFields <= std_logic_vector'("000000000000000");
  resultFields <=
    n116(14 downto 0) when code(1 downto 0) = "00" else
    n108(14 downto 0) when code(1 downto 0) = "01" else
    n115(14 downto 0) when code(1 downto 0) = "10" else
    n114(14 downto 0) when code(1 downto 0) = "11" else
    (others => '0');
  r_2 <= std_logic_vector'(n113(0 downto 0) & resultFields(14 downto 0));
  n113 <= n113_stages(2);
  n114 <= n114_stages(2);
  n115 <= n115_stages(2);
  n116 <= n116_stages(2);

  registers : process (clk)
  begin
    if rising_edge(clk) then
      if areset = '1' then
        n95 <= (others => '0');
        n96 <= (others => '0');
        n97 <= (others => '0');
        n98 <= (others => '0');
        n99 <= (others => '0');
        n100 <= (others => '0');
        n101 <= (others => '0');
        n102 <= (others => '0');
        n103 <= (others => '0');
        n104 <= (others => '0');
        n105 <= (others => '0');
        n106 <= (others => '0');
        n107 <= (others => '0');
        n108 <= (others => '0');
        n109 <= (others => '0');
        n110 <= (others => '0');
        n111 <= (others => '0');
        n112 <= (others => '0');
        n113_stages <= (others => (others => '0'));
        n114_stages <= (others => (others => '0'));
        n115_stages <= (others => (others => '0'));
        n116_stages <= (others => (others => '0'));
        n117 <= (others => '0');
      elsif en = '1' then
        if n2(0) = '1' then
          n95 <= operandInf(0 downto 0);
          n96 <= nan(0 downto 0);
          n97 <= n96(0 downto 0);
          n98 <= magnitudeZero(0 downto 0);
          n99 <= a_normaliseCount(4 downto 0);
          n100 <= exponentPlusOffset(15 downto 0);
          n101 <= fractionKept(9 downto 0);
          n102 <= guard(0 downto 0);
          n103 <= below(9 downto 0);
          n104 <= lastKept(0 downto 0);
          n105 <= overflowBound(14 downto 0);
          n106 <= smallestNormal(10 downto 0);
          n107 <= resultZero(0 downto 0);
          n108 <= fields(14 downto 0);
          n109 <= notNan(0 downto 0);
          n110 <= finite(0 downto 0);
          n111 <= code1(0 downto 0);
          n112 <= notInfinite(0 downto 0);
          n113_stages <= std_logic_vector'(resultSign(0 downto 0)) & n113_stages(1 to 1);
          n114_stages <= std_logic_vector'(nanFields(14 downto 0)) & n114_stages(1 to 1);
          n115_stages <= std_logic_vector'(infFields(14 downto 0)) & n115_stages(1 to 1);
          n116_stages <= std_logic_vector'(zeroFields(14 downto 0)) & n116_stages(1 to 1);
          n117 <= r_2(15 downto 0);
        end if;
      end if;
    end if;
  end process registers;
end architecture rtl;

-- Model 'naming core'.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.naming_core_pkg.all;

entity naming_core is
  port (
    clk : in std_logic;
    areset : in std_logic;
    a_b : in std_logic_vector(15 downto 0);
    a_b_2 : in std_logic_vector(15 downto 0);
    A_B_3 : in std_logic_vector(11 downto 0);
    signal_x : in std_logic_vector(15 downto 0);
    n3rd : in std_logic_vector(15 downto 0);
    out_x : out std_logic_vector(17 downto 0);
    OUT_x_2 : out std_logic_vector(15 downto 0);
    q : out std_logic_vector(15 downto 0);
    sum : out std_logic_vector(15 downto 0);
    sum_2 : out std_logic_vector(15 downto 0)
  );
end entity naming_core;

architecture rtl of naming_core is
  constant en : std_logic := '1';
  signal a_b_4 : std_logic_vector(15 downto 0);
  signal a_b_5 : std_logic_vector(15 downto 0);
  signal A_B_6 : std_logic_vector(11 downto 0);
  signal signal_x_2 : std_logic_vector(15 downto 0);
  signal n3rd_2 : std_logic_vector(15 downto 0);
  signal n5 : std_logic_vector(0 downto 0);
  signal A_B_add : std_logic_vector(17 downto 0);
  signal A_B_rangeS : std_logic_vector(15 downto 0);
  signal A_B_sub : std_logic_vector(17 downto 0);
  signal A_B_rangeS_2 : std_logic_vector(15 downto 0);
  signal A_B_of : std_logic_vector(0 downto 0);
  signal A_B_rangeS_3 : std_logic_vector(15 downto 0);
  signal A_B_mux : std_logic_vector(15 downto 0);
  signal A_B_rangeS_4 : std_logic_vector(15 downto 0);
  signal A_B_range : std_logic_vector(2 downto 0);
  signal A_B_table : std_logic_vector(8 downto 0);
  signal A_B_rangeS_5 : std_logic_vector(15 downto 0);
  signal add_2 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_6 : std_logic_vector(15 downto 0);
  signal A_B_inv : std_logic_vector(15 downto 0);
  signal A_B_rangeS_7 : std_logic_vector(15 downto 0);
  signal A_B_add_3 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_8 : std_logic_vector(15 downto 0);
  signal A_B_sub_2 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_9 : std_logic_vector(15 downto 0);
  signal A_B_of_2 : std_logic_vector(0 downto 0);
  signal A_B_rangeS_10 : std_logic_vector(15 downto 0);
  signal A_B_mux_2 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_11 : std_logic_vector(15 downto 0);
  signal A_B_range_2 : std_logic_vector(2 downto 0);
  signal A_B_table_2 : std_logic_vector(8 downto 0);
  signal A_B_rangeS_12 : std_logic_vector(15 downto 0);
  signal acc : std_logic_vector(16 downto 0);
  signal A_B_rangeS_13 : std_logic_vector(15 downto 0);
  signal A_B_inv_2 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_14 : std_logic_vector(15 downto 0);
  signal A_B_add_4 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_15 : std_logic_vector(15 downto 0);
  signal A_B_sub_3 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_16 : std_logic_vector(15 downto 0);
  signal A_B_of_3 : std_logic_vector(0 downto 0);
  signal A_B_rangeS_17 : std_logic_vector(15 downto 0);
  signal A_B_mux_3 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_18 : std_logic_vector(15 downto 0);
  signal A_B_range_3 : std_logic_vector(2 downto 0);
  signal A_B_table_3 : std_logic_vector(8 downto 0);
  signal A_B_rangeS_19 : std_logic_vector(15 downto 0);
  signal add_2_2 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_20 : std_logic_vector(15 downto 0);
  signal A_B_inv_3 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_21 : std_logic_vector(15 downto 0);
  signal A_B_add_5 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_22 : std_logic_vector(15 downto 0);
  signal A_B_sub_4 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_23 : std_logic_vector(15 downto 0);
  signal A_B_of_4 : std_logic_vector(0 downto 0);
  signal A_B_rangeS_24 : std_logic_vector(15 downto 0);
  signal A_B_mux_4 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_25 : std_logic_vector(15 downto 0);
  signal A_B_range_4 : std_logic_vector(2 downto 0);
  signal A_B_table_4 : std_logic_vector(8 downto 0);
  signal A_B_rangeS_26 : std_logic_vector(15 downto 0);
  signal acc_2 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_27 : std_logic_vector(15 downto 0);
  signal A_B_inv_4 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_28 : std_logic_vector(15 downto 0);
  signal A_B_add_6 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_29 : std_logic_vector(15 downto 0);
  signal A_B_sub_5 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_30 : std_logic_vector(15 downto 0);
  signal A_B_of_5 : std_logic_vector(0 downto 0);
  signal A_B_rangeS_31 : std_logic_vector(15 downto 0);
  signal A_B_mux_5 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_32 : std_logic_vector(15 downto 0);
  signal A_B_range_5 : std_logic_vector(2 downto 0);
  signal A_B_table_5 : std_logic_vector(8 downto 0);
  signal A_B_rangeS_33 : std_logic_vector(15 downto 0);
  signal add_2_3 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_34 : std_logic_vector(15 downto 0);
  signal A_B_inv_5 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_35 : std_logic_vector(15 downto 0);
  signal A_B_add_7 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_36 : std_logic_vector(15 downto 0);
  signal A_B_sub_6 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_37 : std_logic_vector(15 downto 0);
  signal A_B_of_6 : std_logic_vector(0 downto 0);
  signal A_B_rangeS_38 : std_logic_vector(15 downto 0);
  signal A_B_mux_6 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_39 : std_logic_vector(15 downto 0);
  signal A_B_range_6 : std_logic_vector(2 downto 0);
  signal A_B_table_6 : std_logic_vector(8 downto 0);
  signal A_B_rangeS_40 : std_logic_vector(15 downto 0);
  signal acc_3 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_41 : std_logic_vector(15 downto 0);
  signal A_B_inv_6 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_42 : std_logic_vector(15 downto 0);
  signal A_B_add_8 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_43 : std_logic_vector(15 downto 0);
  signal A_B_sub_7 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_44 : std_logic_vector(15 downto 0);
  signal A_B_of_7 : std_logic_vector(0 downto 0);
  signal A_B_rangeS_45 : std_logic_vector(15 downto 0);
  signal A_B_mux_7 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_46 : std_logic_vector(15 downto 0);
  signal A_B_range_7 : std_logic_vector(2 downto 0);
  signal A_B_table_7 : std_logic_vector(8 downto 0);
  signal A_B_rangeS_47 : std_logic_vector(15 downto 0);
  signal add_2_4 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_48 : std_logic_vector(15 downto 0);
  signal A_B_inv_7 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_49 : std_logic_vector(15 downto 0);
  signal A_B_add_9 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_50 : std_logic_vector(15 downto 0);
  signal A_B_sub_8 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_51 : std_logic_vector(15 downto 0);
  signal A_B_of_8 : std_logic_vector(0 downto 0);
  signal A_B_rangeS_52 : std_logic_vector(15 downto 0);
  signal A_B_mux_8 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_53 : std_logic_vector(15 downto 0);
  signal A_B_range_8 : std_logic_vector(2 downto 0);
  signal A_B_table_8 : std_logic_vector(8 downto 0);
  signal A_B_rangeS_54 : std_logic_vector(15 downto 0);
  signal acc_4 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_55 : std_logic_vector(15 downto 0);
  signal A_B_inv_8 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_56 : std_logic_vector(15 downto 0);
  signal A_B_add_10 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_57 : std_logic_vector(15 downto 0);
  signal A_B_sub_9 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_58 : std_logic_vector(15 downto 0);
  signal A_B_of_9 : std_logic_vector(0 downto 0);
  signal A_B_rangeS_59 : std_logic_vector(15 downto 0);
  signal A_B_mux_9 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_60 : std_logic_vector(15 downto 0);
  signal A_B_range_9 : std_logic_vector(2 downto 0);
  signal A_B_table_9 : std_logic_vector(8 downto 0);
  signal A_B_rangeS_61 : std_logic_vector(15 downto 0);
  signal add_2_5 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_62 : std_logic_vector(15 downto 0);
  signal A_B_inv_9 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_63 : std_logic_vector(15 downto 0);
  signal A_B_add_11 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_64 : std_logic_vector(15 downto 0);
  signal A_B_sub_10 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_65 : std_logic_vector(15 downto 0);
  signal A_B_of_10 : std_logic_vector(0 downto 0);
  signal A_B_rangeS_66 : std_logic_vector(15 downto 0);
  signal A_B_mux_10 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_67 : std_logic_vector(15 downto 0);
  signal A_B_range_10 : std_logic_vector(2 downto 0);
  signal A_B_table_10 : std_logic_vector(8 downto 0);
  signal A_B_rangeS_68 : std_logic_vector(15 downto 0);
  signal acc_5 : std_logic_vector(16 downto 0);
  signal A_B_rangeS_69 : std_logic_vector(15 downto 0);
  signal A_B_inv_10 : std_logic_vector(15 downto 0);
  signal A_B_rangeS_70 : std_logic_vector(15 downto 0);
  signal A_B_sub_11 : std_logic_vector(16 downto 0);
  signal A_B_sub_12 : std_logic_vector(16 downto 0);
  signal A_B_sub_13 : std_logic_vector(16 downto 0);
  signal A_B_sub_11_2 : std_logic_vector(16 downto 0);
  signal A_B_sub_12_2 : std_logic_vector(16 downto 0);
  signal A_B_add_12 : std_logic_vector(17 downto 0);
  signal signal_fpAdd : std_logic_vector(15 downto 0);
  signal signal_fpMul : std_logic_vector(15 downto 0);
  signal n164 : std_logic_vector(15 downto 0) := (others => '0');
  signal n165 : std_logic_vector(2 downto 0) := (others => '0');
  signal n166 : std_logic_vector(15 downto 0) := (others => '0');
  signal n167 : std_logic_vector(15 downto 0) := (others => '0');
  signal n168 : std_logic_vector(15 downto 0) := (others => '0');
  signal n169 : std_logic_vector(15 downto 0) := (others => '0');
  signal n170 : std_logic_vector(2 downto 0) := (others => '0');
  signal n171 : std_logic_vector(15 downto 0) := (others => '0');
  signal n172 : std_logic_vector(15 downto 0) := (others => '0');
  signal n173 : std_logic_vector(15 downto 0) := (others => '0');
  signal n174 : std_logic_vector(2 downto 0) := (others => '0');
  signal n175 : std_logic_vector(15 downto 0) := (others => '0');
  signal n176 : std_logic_vector(15 downto 0) := (others => '0');
  signal n177 : std_logic_vector(15 downto 0) := (others => '0');
  signal n178 : std_logic_vector(2 downto 0) := (others => '0');
  signal n179 : std_logic_vector(15 downto 0) := (others => '0');
  signal n180 : std_logic_vector(15 downto 0) := (others => '0');
  signal n181 : std_logic_vector(15 downto 0) := (others => '0');
  signal n182 : std_logic_vector(2 downto 0) := (others => '0');
  signal n183 : std_logic_vector(15 downto 0) := (others => '0');
  signal n184 : std_logic_vector(15 downto 0) := (others => '0');
  signal n185 : std_logic_vector(15 downto 0) := (others => '0');
  signal n186 : std_logic_vector(2 downto 0) := (others => '0');
  signal n187 : std_logic_vector(15 downto 0) := (others => '0');
  signal n188 : std_logic_vector(15 downto 0) := (others => '0');
  signal n189 : std_logic_vector(15 downto 0) := (others => '0');
  signal n190 : std_logic_vector(2 downto 0) := (others => '0');
  signal n191 : std_logic_vector(15 downto 0) := (others => '0');
  signal n192 : std_logic_vector(15 downto 0) := (others => '0');
  signal n193 : std_logic_vector(15 downto 0) := (others => '0');
  signal n194 : std_logic_vector(2 downto 0) := (others => '0');
  signal n195 : std_logic_vector(15 downto 0) := (others => '0');
  signal n196 : std_logic_vector(15 downto 0) := (others => '0');
  signal n197 : std_logic_vector(15 downto 0) := (others => '0');
  signal n198 : std_logic_vector(2 downto 0) := (others => '0');
  signal n199 : std_logic_vector(15 downto 0) := (others => '0');
  signal n200 : std_logic_vector(15 downto 0) := (others => '0');
  signal n201 : std_logic_vector(15 downto 0);
  signal n202 : std_logic_vector(15 downto 0) := (others => '0');
  signal n203 : std_logic_vector(2 downto 0) := (others => '0');
  signal n204 : std_logic_vector(15 downto 0) := (others => '0');
  signal n205 : std_logic_vector(16 downto 0);
  signal n206 : std_logic_vector(16 downto 0) := (others => '0');
  signal n207 : std_logic_vector(17 downto 0);
  signal n208 : std_logic_vector(15 downto 0);
  signal n209 : std_logic_vector(15 downto 0);
  signal A_B_add_w : std_logic_vector(19 downto 0);
  signal A_B_rangeS_w : std_logic_vector(18 downto 0);
  signal A_B_sub_w : std_logic_vector(19 downto 0);
  signal A_B_rangeS_2_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_3_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_4_w : std_logic_vector(16 downto 0);
  type A_B_table_rom_t is array (0 to 7) of std_logic_vector(8 downto 0);
  constant A_B_table_rom : A_B_table_rom_t := (
    0 => "000000011",
    1 => "000000001",
    2 => "000000100",
    3 => "000000001",
    4 => "000000101",
    others => (others => '0'));
  signal A_B_rangeS_5_w : std_logic_vector(17 downto 0);
  signal add_2_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_6_w : std_logic_vector(17 downto 0);
  signal A_B_inv_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_7_w : std_logic_vector(24 downto 0);
  signal A_B_add_3_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_8_w : std_logic_vector(17 downto 0);
  signal A_B_sub_2_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_9_w : std_logic_vector(17 downto 0);
  signal A_B_rangeS_10_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_11_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_12_w : std_logic_vector(17 downto 0);
  signal acc_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_13_w : std_logic_vector(17 downto 0);
  signal A_B_inv_2_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_14_w : std_logic_vector(24 downto 0);
  signal A_B_add_4_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_15_w : std_logic_vector(17 downto 0);
  signal A_B_sub_3_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_16_w : std_logic_vector(17 downto 0);
  signal A_B_rangeS_17_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_18_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_19_w : std_logic_vector(17 downto 0);
  signal add_2_2_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_20_w : std_logic_vector(17 downto 0);
  signal A_B_inv_3_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_21_w : std_logic_vector(24 downto 0);
  signal A_B_add_5_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_22_w : std_logic_vector(17 downto 0);
  signal A_B_sub_4_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_23_w : std_logic_vector(17 downto 0);
  signal A_B_rangeS_24_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_25_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_26_w : std_logic_vector(17 downto 0);
  signal acc_2_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_27_w : std_logic_vector(17 downto 0);
  signal A_B_inv_4_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_28_w : std_logic_vector(24 downto 0);
  signal A_B_add_6_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_29_w : std_logic_vector(17 downto 0);
  signal A_B_sub_5_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_30_w : std_logic_vector(17 downto 0);
  signal A_B_rangeS_31_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_32_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_33_w : std_logic_vector(17 downto 0);
  signal add_2_3_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_34_w : std_logic_vector(17 downto 0);
  signal A_B_inv_5_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_35_w : std_logic_vector(24 downto 0);
  signal A_B_add_7_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_36_w : std_logic_vector(17 downto 0);
  signal A_B_sub_6_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_37_w : std_logic_vector(17 downto 0);
  signal A_B_rangeS_38_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_39_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_40_w : std_logic_vector(17 downto 0);
  signal acc_3_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_41_w : std_logic_vector(17 downto 0);
  signal A_B_inv_6_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_42_w : std_logic_vector(24 downto 0);
  signal A_B_add_8_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_43_w : std_logic_vector(17 downto 0);
  signal A_B_sub_7_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_44_w : std_logic_vector(17 downto 0);
  signal A_B_rangeS_45_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_46_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_47_w : std_logic_vector(17 downto 0);
  signal add_2_4_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_48_w : std_logic_vector(17 downto 0);
  signal A_B_inv_7_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_49_w : std_logic_vector(24 downto 0);
  signal A_B_add_9_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_50_w : std_logic_vector(17 downto 0);
  signal A_B_sub_8_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_51_w : std_logic_vector(17 downto 0);
  signal A_B_rangeS_52_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_53_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_54_w : std_logic_vector(17 downto 0);
  signal acc_4_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_55_w : std_logic_vector(17 downto 0);
  signal A_B_inv_8_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_56_w : std_logic_vector(24 downto 0);
  signal A_B_add_10_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_57_w : std_logic_vector(17 downto 0);
  signal A_B_sub_9_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_58_w : std_logic_vector(17 downto 0);
  signal A_B_rangeS_59_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_60_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_61_w : std_logic_vector(17 downto 0);
  signal add_2_5_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_62_w : std_logic_vector(17 downto 0);
  signal A_B_inv_9_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_63_w : std_logic_vector(24 downto 0);
  signal A_B_add_11_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_64_w : std_logic_vector(17 downto 0);
  signal A_B_sub_10_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_65_w : std_logic_vector(17 downto 0);
  signal A_B_rangeS_66_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_67_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_68_w : std_logic_vector(17 downto 0);
  signal acc_5_w : std_logic_vector(18 downto 0);
  signal A_B_rangeS_69_w : std_logic_vector(17 downto 0);
  signal A_B_inv_10_w : std_logic_vector(16 downto 0);
  signal A_B_rangeS_70_w : std_logic_vector(24 downto 0);
  signal A_B_sub_13_w : std_logic_vector(18 downto 0);
  signal A_B_sub_11_2_w : std_logic_vector(18 downto 0);
  signal A_B_sub_12_2_w : std_logic_vector(18 downto 0);
  signal A_B_add_12_w : std_logic_vector(19 downto 0);
  type stages_16_t is array (natural range <>) of std_logic_vector(15 downto 0);
  signal n201_stages : stages_16_t(1 to 2) := (others => (others => '0'));
  type stages_17_t is array (natural range <>) of std_logic_vector(16 downto 0);
  signal n205_stages : stages_17_t(1 to 2) := (others => (others => '0'));
  type stages_18_t is array (natural range <>) of std_logic_vector(17 downto 0);
  signal n207_stages : stages_18_t(1 to 15) := (others => (others => '0'));
  signal n208_stages : stages_16_t(1 to 17) := (others => (others => '0'));
  signal n209_stages : stages_16_t(1 to 17) := (others => (others => '0'));
begin
  a_b_4 <= a_b;
  a_b_5 <= a_b_2;
  A_B_6 <= A_B_3;
  signal_x_2 <= signal_x;
  n3rd_2 <= n3rd;
  out_x <= n207;
  OUT_x_2 <= n204;
  q <= n201;
  sum <= n208;
  sum_2 <= n209;
  n5 <= std_logic_vector'("1");
  A_B_add_w <= std_logic_vector((shift_left(resize(signed('0' & A_B_6(11 downto 0)), 20), 4) + resize(resize(signed(a_b_5(15 downto 0)), 17), 20)));
  A_B_add <= A_B_add_w(17 downto 0);
  A_B_rangeS_w <= std_logic_vector(resize(resize(signed(A_B_add(17 downto 0)), 19), 19));
  A_B_rangeS <= A_B_rangeS_w(15 downto 0);
  A_B_sub_w <= std_logic_vector((resize(resize(signed(A_B_rangeS(15 downto 0)), 17), 20) - shift_left(resize(signed('0' & A_B_6(11 downto 0)), 20), 4)));
  A_B_sub <= A_B_sub_w(17 downto 0);
  A_B_rangeS_2_w <= std_logic_vector(resize(resize(signed(A_B_sub(17 downto 0)), 19), 19));
  A_B_rangeS_2 <= A_B_rangeS_2_w(15 downto 0);
  A_B_of <= A_B_rangeS(0 downto 0);
  A_B_rangeS_3_w <= std_logic_vector(resize(resize(signed(A_B_rangeS(15 downto 0)), 17), 17));
  A_B_rangeS_3 <= A_B_rangeS_3_w(15 downto 0);
  A_B_mux <=
    A_B_rangeS_2(15 downto 0) when A_B_of(0 downto 0) = "0" else
    A_B_rangeS_3(15 downto 0) when A_B_of(0 downto 0) = "1" else
    (others => '0');
  A_B_rangeS_4_w <= std_logic_vector(resize(resize(signed(A_B_mux(15 downto 0)), 17), 17));
  A_B_rangeS_4 <= A_B_rangeS_4_w(15 downto 0);
  A_B_range <= A_B_rangeS_4(2 downto 0);
  A_B_table <= A_B_table_rom(to_integer(unsigned(n165(2 downto 0))));
  A_B_rangeS_5_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_table(8 downto 0)), 18), 8));
  A_B_rangeS_5 <= A_B_rangeS_5_w(15 downto 0);
  add_2_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_5(15 downto 0)), 17), 19) + resize(resize(signed(n164(15 downto 0)), 17), 19)));
  add_2 <= add_2_w(16 downto 0);
  A_B_rangeS_6_w <= std_logic_vector(resize(resize(signed(add_2(16 downto 0)), 18), 18));
  A_B_rangeS_6 <= A_B_rangeS_6_w(15 downto 0);
  A_B_inv_w <= std_logic_vector(not signed('0' & A_B_rangeS_6(15 downto 0)));
  A_B_inv <= A_B_inv_w(15 downto 0);
  A_B_rangeS_7_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_inv(15 downto 0)), 25), 8));
  A_B_rangeS_7 <= A_B_rangeS_7_w(15 downto 0);
  A_B_add_3_w <= std_logic_vector((resize(resize(signed(n167(15 downto 0)), 17), 19) + resize(resize(signed(n166(15 downto 0)), 17), 19)));
  A_B_add_3 <= A_B_add_3_w(16 downto 0);
  A_B_rangeS_8_w <= std_logic_vector(resize(resize(signed(A_B_add_3(16 downto 0)), 18), 18));
  A_B_rangeS_8 <= A_B_rangeS_8_w(15 downto 0);
  A_B_sub_2_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_8(15 downto 0)), 17), 19) - resize(resize(signed(n167(15 downto 0)), 17), 19)));
  A_B_sub_2 <= A_B_sub_2_w(16 downto 0);
  A_B_rangeS_9_w <= std_logic_vector(resize(resize(signed(A_B_sub_2(16 downto 0)), 18), 18));
  A_B_rangeS_9 <= A_B_rangeS_9_w(15 downto 0);
  A_B_of_2 <= A_B_rangeS_8(0 downto 0);
  A_B_rangeS_10_w <= std_logic_vector(resize(resize(signed(A_B_rangeS_8(15 downto 0)), 17), 17));
  A_B_rangeS_10 <= A_B_rangeS_10_w(15 downto 0);
  A_B_mux_2 <=
    A_B_rangeS_9(15 downto 0) when A_B_of_2(0 downto 0) = "0" else
    A_B_rangeS_10(15 downto 0) when A_B_of_2(0 downto 0) = "1" else
    (others => '0');
  A_B_rangeS_11_w <= std_logic_vector(resize(resize(signed(A_B_mux_2(15 downto 0)), 17), 17));
  A_B_rangeS_11 <= A_B_rangeS_11_w(15 downto 0);
  A_B_range_2 <= A_B_rangeS_11(2 downto 0);
  A_B_table_2 <= A_B_table_rom(to_integer(unsigned(n170(2 downto 0))));
  A_B_rangeS_12_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_table_2(8 downto 0)), 18), 8));
  A_B_rangeS_12 <= A_B_rangeS_12_w(15 downto 0);
  acc_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_12(15 downto 0)), 17), 19) + resize(resize(signed(n169(15 downto 0)), 17), 19)));
  acc <= acc_w(16 downto 0);
  A_B_rangeS_13_w <= std_logic_vector(resize(resize(signed(acc(16 downto 0)), 18), 18));
  A_B_rangeS_13 <= A_B_rangeS_13_w(15 downto 0);
  A_B_inv_2_w <= std_logic_vector(not signed('0' & A_B_rangeS_13(15 downto 0)));
  A_B_inv_2 <= A_B_inv_2_w(15 downto 0);
  A_B_rangeS_14_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_inv_2(15 downto 0)), 25), 8));
  A_B_rangeS_14 <= A_B_rangeS_14_w(15 downto 0);
  A_B_add_4_w <= std_logic_vector((resize(resize(signed(n172(15 downto 0)), 17), 19) + resize(resize(signed(n171(15 downto 0)), 17), 19)));
  A_B_add_4 <= A_B_add_4_w(16 downto 0);
  A_B_rangeS_15_w <= std_logic_vector(resize(resize(signed(A_B_add_4(16 downto 0)), 18), 18));
  A_B_rangeS_15 <= A_B_rangeS_15_w(15 downto 0);
  A_B_sub_3_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_15(15 downto 0)), 17), 19) - resize(resize(signed(n172(15 downto 0)), 17), 19)));
  A_B_sub_3 <= A_B_sub_3_w(16 downto 0);
  A_B_rangeS_16_w <= std_logic_vector(resize(resize(signed(A_B_sub_3(16 downto 0)), 18), 18));
  A_B_rangeS_16 <= A_B_rangeS_16_w(15 downto 0);
  A_B_of_3 <= A_B_rangeS_15(0 downto 0);
  A_B_rangeS_17_w <= std_logic_vector(resize(resize(signed(A_B_rangeS_15(15 downto 0)), 17), 17));
  A_B_rangeS_17 <= A_B_rangeS_17_w(15 downto 0);
  A_B_mux_3 <=
    A_B_rangeS_16(15 downto 0) when A_B_of_3(0 downto 0) = "0" else
    A_B_rangeS_17(15 downto 0) when A_B_of_3(0 downto 0) = "1" else
    (others => '0');
  A_B_rangeS_18_w <= std_logic_vector(resize(resize(signed(A_B_mux_3(15 downto 0)), 17), 17));
  A_B_rangeS_18 <= A_B_rangeS_18_w(15 downto 0);
  A_B_range_3 <= A_B_rangeS_18(2 downto 0);
  A_B_table_3 <= A_B_table_rom(to_integer(unsigned(n174(2 downto 0))));
  A_B_rangeS_19_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_table_3(8 downto 0)), 18), 8));
  A_B_rangeS_19 <= A_B_rangeS_19_w(15 downto 0);
  add_2_2_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_19(15 downto 0)), 17), 19) + resize(resize(signed(n173(15 downto 0)), 17), 19)));
  add_2_2 <= add_2_2_w(16 downto 0);
  A_B_rangeS_20_w <= std_logic_vector(resize(resize(signed(add_2_2(16 downto 0)), 18), 18));
  A_B_rangeS_20 <= A_B_rangeS_20_w(15 downto 0);
  A_B_inv_3_w <= std_logic_vector(not signed('0' & A_B_rangeS_20(15 downto 0)));
  A_B_inv_3 <= A_B_inv_3_w(15 downto 0);
  A_B_rangeS_21_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_inv_3(15 downto 0)), 25), 8));
  A_B_rangeS_21 <= A_B_rangeS_21_w(15 downto 0);
  A_B_add_5_w <= std_logic_vector((resize(resize(signed(n176(15 downto 0)), 17), 19) + resize(resize(signed(n175(15 downto 0)), 17), 19)));
  A_B_add_5 <= A_B_add_5_w(16 downto 0);
  A_B_rangeS_22_w <= std_logic_vector(resize(resize(signed(A_B_add_5(16 downto 0)), 18), 18));
  A_B_rangeS_22 <= A_B_rangeS_22_w(15 downto 0);
  A_B_sub_4_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_22(15 downto 0)), 17), 19) - resize(resize(signed(n176(15 downto 0)), 17), 19)));
  A_B_sub_4 <= A_B_sub_4_w(16 downto 0);
  A_B_rangeS_23_w <= std_logic_vector(resize(resize(signed(A_B_sub_4(16 downto 0)), 18), 18));
  A_B_rangeS_23 <= A_B_rangeS_23_w(15 downto 0);
  A_B_of_4 <= A_B_rangeS_22(0 downto 0);
  A_B_rangeS_24_w <= std_logic_vector(resize(resize(signed(A_B_rangeS_22(15 downto 0)), 17), 17));
  A_B_rangeS_24 <= A_B_rangeS_24_w(15 downto 0);
  A_B_mux_4 <=
    A_B_rangeS_23(15 downto 0) when A_B_of_4(0 downto 0) = "0" else
    A_B_rangeS_24(15 downto 0) when A_B_of_4(0 downto 0) = "1" else
    (others => '0');
  A_B_rangeS_25_w <= std_logic_vector(resize(resize(signed(A_B_mux_4(15 downto 0)), 17), 17));
  A_B_rangeS_25 <= A_B_rangeS_25_w(15 downto 0);
  A_B_range_4 <= A_B_rangeS_25(2 downto 0);
  A_B_table_4 <= A_B_table_rom(to_integer(unsigned(n178(2 downto 0))));
  A_B_rangeS_26_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_table_4(8 downto 0)), 18), 8));
  A_B_rangeS_26 <= A_B_rangeS_26_w(15 downto 0);
  acc_2_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_26(15 downto 0)), 17), 19) + resize(resize(signed(n177(15 downto 0)), 17), 19)));
  acc_2 <= acc_2_w(16 downto 0);
  A_B_rangeS_27_w <= std_logic_vector(resize(resize(signed(acc_2(16 downto 0)), 18), 18));
  A_B_rangeS_27 <= A_B_rangeS_27_w(15 downto 0);
  A_B_inv_4_w <= std_logic_vector(not signed('0' & A_B_rangeS_27(15 downto 0)));
  A_B_inv_4 <= A_B_inv_4_w(15 downto 0);
  A_B_rangeS_28_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_inv_4(15 downto 0)), 25), 8));
  A_B_rangeS_28 <= A_B_rangeS_28_w(15 downto 0);
  A_B_add_6_w <= std_logic_vector((resize(resize(signed(n180(15 downto 0)), 17), 19) + resize(resize(signed(n179(15 downto 0)), 17), 19)));
  A_B_add_6 <= A_B_add_6_w(16 downto 0);
  A_B_rangeS_29_w <= std_logic_vector(resize(resize(signed(A_B_add_6(16 downto 0)), 18), 18));
  A_B_rangeS_29 <= A_B_rangeS_29_w(15 downto 0);
  A_B_sub_5_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_29(15 downto 0)), 17), 19) - resize(resize(signed(n180(15 downto 0)), 17), 19)));
  A_B_sub_5 <= A_B_sub_5_w(16 downto 0);
  A_B_rangeS_30_w <= std_logic_vector(resize(resize(signed(A_B_sub_5(16 downto 0)), 18), 18));
  A_B_rangeS_30 <= A_B_rangeS_30_w(15 downto 0);
  A_B_of_5 <= A_B_rangeS_29(0 downto 0);
  A_B_rangeS_31_w <= std_logic_vector(resize(resize(signed(A_B_rangeS_29(15 downto 0)), 17), 17));
  A_B_rangeS_31 <= A_B_rangeS_31_w(15 downto 0);
  A_B_mux_5 <=
    A_B_rangeS_30(15 downto 0) when A_B_of_5(0 downto 0) = "0" else
    A_B_rangeS_31(15 downto 0) when A_B_of_5(0 downto 0) = "1" else
    (others => '0');
  A_B_rangeS_32_w <= std_logic_vector(resize(resize(signed(A_B_mux_5(15 downto 0)), 17), 17));
  A_B_rangeS_32 <= A_B_rangeS_32_w(15 downto 0);
  A_B_range_5 <= A_B_rangeS_32(2 downto 0);
  A_B_table_5 <= A_B_table_rom(to_integer(unsigned(n182(2 downto 0))));
  A_B_rangeS_33_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_table_5(8 downto 0)), 18), 8));
  A_B_rangeS_33 <= A_B_rangeS_33_w(15 downto 0);
  add_2_3_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_33(15 downto 0)), 17), 19) + resize(resize(signed(n181(15 downto 0)), 17), 19)));
  add_2_3 <= add_2_3_w(16 downto 0);
  A_B_rangeS_34_w <= std_logic_vector(resize(resize(signed(add_2_3(16 downto 0)), 18), 18));
  A_B_rangeS_34 <= A_B_rangeS_34_w(15 downto 0);
  A_B_inv_5_w <= std_logic_vector(not signed('0' & A_B_rangeS_34(15 downto 0)));
  A_B_inv_5 <= A_B_inv_5_w(15 downto 0);
  A_B_rangeS_35_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_inv_5(15 downto 0)), 25), 8));
  A_B_rangeS_35 <= A_B_rangeS_35_w(15 downto 0);
  A_B_add_7_w <= std_logic_vector((resize(resize(signed(n184(15 downto 0)), 17), 19) + resize(resize(signed(n183(15 downto 0)), 17), 19)));
  A_B_add_7 <= A_B_add_7_w(16 downto 0);
  A_B_rangeS_36_w <= std_logic_vector(resize(resize(signed(A_B_add_7(16 downto 0)), 18), 18));
  A_B_rangeS_36 <= A_B_rangeS_36_w(15 downto 0);
  A_B_sub_6_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_36(15 downto 0)), 17), 19) - resize(resize(signed(n184(15 downto 0)), 17), 19)));
  A_B_sub_6 <= A_B_sub_6_w(16 downto 0);
  A_B_rangeS_37_w <= std_logic_vector(resize(resize(signed(A_B_sub_6(16 downto 0)), 18), 18));
  A_B_rangeS_37 <= A_B_rangeS_37_w(15 downto 0);
  A_B_of_6 <= A_B_rangeS_36(0 downto 0);
  A_B_rangeS_38_w <= std_logic_vector(resize(resize(signed(A_B_rangeS_36(15 downto 0)), 17), 17));
  A_B_rangeS_38 <= A_B_rangeS_38_w(15 downto 0);
  A_B_mux_6 <=
    A_B_rangeS_37(15 downto 0) when A_B_of_6(0 downto 0) = "0" else
    A_B_rangeS_38(15 downto 0) when A_B_of_6(0 downto 0) = "1" else
    (others => '0');
  A_B_rangeS_39_w <= std_logic_vector(resize(resize(signed(A_B_mux_6(15 downto 0)), 17), 17));
  A_B_rangeS_39 <= A_B_rangeS_39_w(15 downto 0);
  A_B_range_6 <= A_B_rangeS_39(2 downto 0);
  A_B_table_6 <= A_B_table_rom(to_integer(unsigned(n186(2 downto 0))));
  A_B_rangeS_40_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_table_6(8 downto 0)), 18), 8));
  A_B_rangeS_40 <= A_B_rangeS_40_w(15 downto 0);
  acc_3_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_40(15 downto 0)), 17), 19) + resize(resize(signed(n185(15 downto 0)), 17), 19)));
  acc_3 <= acc_3_w(16 downto 0);
  A_B_rangeS_41_w <= std_logic_vector(resize(resize(signed(acc_3(16 downto 0)), 18), 18));
  A_B_rangeS_41 <= A_B_rangeS_41_w(15 downto 0);
  A_B_inv_6_w <= std_logic_vector(not signed('0' & A_B_rangeS_41(15 downto 0)));
  A_B_inv_6 <= A_B_inv_6_w(15 downto 0);
  A_B_rangeS_42_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_inv_6(15 downto 0)), 25), 8));
  A_B_rangeS_42 <= A_B_rangeS_42_w(15 downto 0);
  A_B_add_8_w <= std_logic_vector((resize(resize(signed(n188(15 downto 0)), 17), 19) + resize(resize(signed(n187(15 downto 0)), 17), 19)));
  A_B_add_8 <= A_B_add_8_w(16 downto 0);
  A_B_rangeS_43_w <= std_logic_vector(resize(resize(signed(A_B_add_8(16 downto 0)), 18), 18));
  A_B_rangeS_43 <= A_B_rangeS_43_w(15 downto 0);
  A_B_sub_7_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_43(15 downto 0)), 17), 19) - resize(resize(signed(n188(15 downto 0)), 17), 19)));
  A_B_sub_7 <= A_B_sub_7_w(16 downto 0);
  A_B_rangeS_44_w <= std_logic_vector(resize(resize(signed(A_B_sub_7(16 downto 0)), 18), 18));
  A_B_rangeS_44 <= A_B_rangeS_44_w(15 downto 0);
  A_B_of_7 <= A_B_rangeS_43(0 downto 0);
  A_B_rangeS_45_w <= std_logic_vector(resize(resize(signed(A_B_rangeS_43(15 downto 0)), 17), 17));
  A_B_rangeS_45 <= A_B_rangeS_45_w(15 downto 0);
  A_B_mux_7 <=
    A_B_rangeS_44(15 downto 0) when A_B_of_7(0 downto 0) = "0" else
    A_B_rangeS_45(15 downto 0) when A_B_of_7(0 downto 0) = "1" else
    (others => '0');
  A_B_rangeS_46_w <= std_logic_vector(resize(resize(signed(A_B_mux_7(15 downto 0)), 17), 17));
  A_B_rangeS_46 <= A_B_rangeS_46_w(15 downto 0);
  A_B_range_7 <= A_B_rangeS_46(2 downto 0);
  A_B_table_7 <= A_B_table_rom(to_integer(unsigned(n190(2 downto 0))));
  A_B_rangeS_47_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_table_7(8 downto 0)), 18), 8));
  A_B_rangeS_47 <= A_B_rangeS_47_w(15 downto 0);
  add_2_4_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_47(15 downto 0)), 17), 19) + resize(resize(signed(n189(15 downto 0)), 17), 19)));
  add_2_4 <= add_2_4_w(16 downto 0);
  A_B_rangeS_48_w <= std_logic_vector(resize(resize(signed(add_2_4(16 downto 0)), 18), 18));
  A_B_rangeS_48 <= A_B_rangeS_48_w(15 downto 0);
  A_B_inv_7_w <= std_logic_vector(not signed('0' & A_B_rangeS_48(15 downto 0)));
  A_B_inv_7 <= A_B_inv_7_w(15 downto 0);
  A_B_rangeS_49_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_inv_7(15 downto 0)), 25), 8));
  A_B_rangeS_49 <= A_B_rangeS_49_w(15 downto 0);
  A_B_add_9_w <= std_logic_vector((resize(resize(signed(n192(15 downto 0)), 17), 19) + resize(resize(signed(n191(15 downto 0)), 17), 19)));
  A_B_add_9 <= A_B_add_9_w(16 downto 0);
  A_B_rangeS_50_w <= std_logic_vector(resize(resize(signed(A_B_add_9(16 downto 0)), 18), 18));
  A_B_rangeS_50 <= A_B_rangeS_50_w(15 downto 0);
  A_B_sub_8_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_50(15 downto 0)), 17), 19) - resize(resize(signed(n192(15 downto 0)), 17), 19)));
  A_B_sub_8 <= A_B_sub_8_w(16 downto 0);
  A_B_rangeS_51_w <= std_logic_vector(resize(resize(signed(A_B_sub_8(16 downto 0)), 18), 18));
  A_B_rangeS_51 <= A_B_rangeS_51_w(15 downto 0);
  A_B_of_8 <= A_B_rangeS_50(0 downto 0);
  A_B_rangeS_52_w <= std_logic_vector(resize(resize(signed(A_B_rangeS_50(15 downto 0)), 17), 17));
  A_B_rangeS_52 <= A_B_rangeS_52_w(15 downto 0);
  A_B_mux_8 <=
    A_B_rangeS_51(15 downto 0) when A_B_of_8(0 downto 0) = "0" else
    A_B_rangeS_52(15 downto 0) when A_B_of_8(0 downto 0) = "1" else
    (others => '0');
  A_B_rangeS_53_w <= std_logic_vector(resize(resize(signed(A_B_mux_8(15 downto 0)), 17), 17));
  A_B_rangeS_53 <= A_B_rangeS_53_w(15 downto 0);
  A_B_range_8 <= A_B_rangeS_53(2 downto 0);
  A_B_table_8 <= A_B_table_rom(to_integer(unsigned(n194(2 downto 0))));
  A_B_rangeS_54_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_table_8(8 downto 0)), 18), 8));
  A_B_rangeS_54 <= A_B_rangeS_54_w(15 downto 0);
  acc_4_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_54(15 downto 0)), 17), 19) + resize(resize(signed(n193(15 downto 0)), 17), 19)));
  acc_4 <= acc_4_w(16 downto 0);
  A_B_rangeS_55_w <= std_logic_vector(resize(resize(signed(acc_4(16 downto 0)), 18), 18));
  A_B_rangeS_55 <= A_B_rangeS_55_w(15 downto 0);
  A_B_inv_8_w <= std_logic_vector(not signed('0' & A_B_rangeS_55(15 downto 0)));
  A_B_inv_8 <= A_B_inv_8_w(15 downto 0);
  A_B_rangeS_56_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_inv_8(15 downto 0)), 25), 8));
  A_B_rangeS_56 <= A_B_rangeS_56_w(15 downto 0);
  A_B_add_10_w <= std_logic_vector((resize(resize(signed(n196(15 downto 0)), 17), 19) + resize(resize(signed(n195(15 downto 0)), 17), 19)));
  A_B_add_10 <= A_B_add_10_w(16 downto 0);
  A_B_rangeS_57_w <= std_logic_vector(resize(resize(signed(A_B_add_10(16 downto 0)), 18), 18));
  A_B_rangeS_57 <= A_B_rangeS_57_w(15 downto 0);
  A_B_sub_9_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_57(15 downto 0)), 17), 19) - resize(resize(signed(n196(15 downto 0)), 17), 19)));
  A_B_sub_9 <= A_B_sub_9_w(16 downto 0);
  A_B_rangeS_58_w <= std_logic_vector(resize(resize(signed(A_B_sub_9(16 downto 0)), 18), 18));
  A_B_rangeS_58 <= A_B_rangeS_58_w(15 downto 0);
  A_B_of_9 <= A_B_rangeS_57(0 downto 0);
  A_B_rangeS_59_w <= std_logic_vector(resize(resize(signed(A_B_rangeS_57(15 downto 0)), 17), 17));
  A_B_rangeS_59 <= A_B_rangeS_59_w(15 downto 0);
  A_B_mux_9 <=
    A_B_rangeS_58(15 downto 0) when A_B_of_9(0 downto 0) = "0" else
    A_B_rangeS_59(15 downto 0) when A_B_of_9(0 downto 0) = "1" else
    (others => '0');
  A_B_rangeS_60_w <= std_logic_vector(resize(resize(signed(A_B_mux_9(15 downto 0)), 17), 17));
  A_B_rangeS_60 <= A_B_rangeS_60_w(15 downto 0);
  A_B_range_9 <= A_B_rangeS_60(2 downto 0);
  A_B_table_9 <= A_B_table_rom(to_integer(unsigned(n198(2 downto 0))));
  A_B_rangeS_61_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_table_9(8 downto 0)), 18), 8));
  A_B_rangeS_61 <= A_B_rangeS_61_w(15 downto 0);
  add_2_5_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_61(15 downto 0)), 17), 19) + resize(resize(signed(n197(15 downto 0)), 17), 19)));
  add_2_5 <= add_2_5_w(16 downto 0);
  A_B_rangeS_62_w <= std_logic_vector(resize(resize(signed(add_2_5(16 downto 0)), 18), 18));
  A_B_rangeS_62 <= A_B_rangeS_62_w(15 downto 0);
  A_B_inv_9_w <= std_logic_vector(not signed('0' & A_B_rangeS_62(15 downto 0)));
  A_B_inv_9 <= A_B_inv_9_w(15 downto 0);
  A_B_rangeS_63_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_inv_9(15 downto 0)), 25), 8));
  A_B_rangeS_63 <= A_B_rangeS_63_w(15 downto 0);
  A_B_add_11_w <= std_logic_vector((resize(resize(signed(n200(15 downto 0)), 17), 19) + resize(resize(signed(n199(15 downto 0)), 17), 19)));
  A_B_add_11 <= A_B_add_11_w(16 downto 0);
  A_B_rangeS_64_w <= std_logic_vector(resize(resize(signed(A_B_add_11(16 downto 0)), 18), 18));
  A_B_rangeS_64 <= A_B_rangeS_64_w(15 downto 0);
  A_B_sub_10_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_64(15 downto 0)), 17), 19) - resize(resize(signed(n200(15 downto 0)), 17), 19)));
  A_B_sub_10 <= A_B_sub_10_w(16 downto 0);
  A_B_rangeS_65_w <= std_logic_vector(resize(resize(signed(A_B_sub_10(16 downto 0)), 18), 18));
  A_B_rangeS_65 <= A_B_rangeS_65_w(15 downto 0);
  A_B_of_10 <= A_B_rangeS_64(0 downto 0);
  A_B_rangeS_66_w <= std_logic_vector(resize(resize(signed(A_B_rangeS_64(15 downto 0)), 17), 17));
  A_B_rangeS_66 <= A_B_rangeS_66_w(15 downto 0);
  A_B_mux_10 <=
    A_B_rangeS_65(15 downto 0) when A_B_of_10(0 downto 0) = "0" else
    A_B_rangeS_66(15 downto 0) when A_B_of_10(0 downto 0) = "1" else
    (others => '0');
  A_B_rangeS_67_w <= std_logic_vector(resize(resize(signed(A_B_mux_10(15 downto 0)), 17), 17));
  A_B_rangeS_67 <= A_B_rangeS_67_w(15 downto 0);
  A_B_range_10 <= A_B_rangeS_67(2 downto 0);
  A_B_table_10 <= A_B_table_rom(to_integer(unsigned(n203(2 downto 0))));
  A_B_rangeS_68_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_table_10(8 downto 0)), 18), 8));
  A_B_rangeS_68 <= A_B_rangeS_68_w(15 downto 0);
  acc_5_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_68(15 downto 0)), 17), 19) + resize(resize(signed(n202(15 downto 0)), 17), 19)));
  acc_5 <= acc_5_w(16 downto 0);
  A_B_rangeS_69_w <= std_logic_vector(resize(resize(signed(acc_5(16 downto 0)), 18), 18));
  A_B_rangeS_69 <= A_B_rangeS_69_w(15 downto 0);
  A_B_inv_10_w <= std_logic_vector(not signed('0' & A_B_rangeS_69(15 downto 0)));
  A_B_inv_10 <= A_B_inv_10_w(15 downto 0);
  A_B_rangeS_70_w <= std_logic_vector(shift_left(resize(signed('0' & A_B_inv_10(15 downto 0)), 25), 8));
  A_B_rangeS_70 <= A_B_rangeS_70_w(15 downto 0);
  A_B_sub_13_w <= std_logic_vector((resize(resize(signed(n168(15 downto 0)), 17), 19) - resize(resize(signed(n169(15 downto 0)), 17), 19)));
  A_B_sub_13 <= A_B_sub_13_w(16 downto 0);
  A_B_sub_11_2_w <= std_logic_vector((resize(resize(signed(A_B_rangeS_12(15 downto 0)), 17), 19) - resize(resize(signed(A_B_rangeS_13(15 downto 0)), 17), 19)));
  A_B_sub_11_2 <= A_B_sub_11_2_w(16 downto 0);
  A_B_sub_12_2_w <= std_logic_vector((resize(resize(signed(n172(15 downto 0)), 17), 19) - resize(resize(signed(A_B_rangeS_15(15 downto 0)), 17), 19)));
  A_B_sub_12_2 <= A_B_sub_12_2_w(16 downto 0);
  A_B_add_12_w <= std_logic_vector((resize(resize(signed(n205(16 downto 0)), 18), 20) + resize(resize(signed(n206(16 downto 0)), 18), 20)));
  A_B_add_12 <= A_B_add_12_w(17 downto 0);
  signal_fpAdd_i : entity work.naming_core_fp1
    port map (clk => clk, areset => areset, en => en, a => signal_x_2, b => n3rd_2, r => signal_fpAdd);
  signal_fpMul_i : entity work.naming_core_fp2
    port map (clk => clk, areset => areset, en => en, a => signal_x_2, b => n3rd_2, r => signal_fpMul);
  n201 <= n201_stages(2);
  n205 <= n205_stages(2);
  n207 <= n207_stages(15);
  n208 <= n208_stages(17);
  n209 <= n209_stages(17);

  registers : process (clk)
  begin
    if rising_edge(clk) then
      if areset = '1' then
        n164 <= (others => '0');
        n165 <= (others => '0');
        n166 <= (others => '0');
        n167 <= (others => '0');
        n168 <= (others => '0');
        n169 <= (others => '0');
        n170 <= (others => '0');
        n171 <= (others => '0');
        n172 <= (others => '0');
        n173 <= (others => '0');
        n174 <= (others => '0');
        n175 <= (others => '0');
        n176 <= (others => '0');
        n177 <= (others => '0');
        n178 <= (others => '0');
        n179 <= (others => '0');
        n180 <= (others => '0');
        n181 <= (others => '0');
        n182 <= (others => '0');
        n183 <= (others => '0');
        n184 <= (others => '0');
        n185 <= (others => '0');
        n186 <= (others => '0');
        n187 <= (others => '0');
        n188 <= (others => '0');
        n189 <= (others => '0');
        n190 <= (others => '0');
        n191 <= (others => '0');
        n192 <= (others => '0');
        n193 <= (others => '0');
        n194 <= (others => '0');
        n195 <= (others => '0');
        n196 <= (others => '0');
        n197 <= (others => '0');
        n198 <= (others => '0');
        n199 <= (others => '0');
        n200 <= (others => '0');
        n201_stages <= (others => (others => '0'));
        n202 <= (others => '0');
        n203 <= (others => '0');
        n204 <= (others => '0');
        n205_stages <= (others => (others => '0'));
        n206 <= (others => '0');
        n207_stages <= (others => (others => '0'));
        n208_stages <= (others => (others => '0'));
        n209_stages <= (others => (others => '0'));
      elsif en = '1' then
        n164 <= A_B_rangeS_4(15 downto 0);
        n165 <= A_B_range(2 downto 0);
        n166 <= A_B_rangeS_6(15 downto 0);
        n167 <= A_B_rangeS_7(15 downto 0);
        n168 <= A_B_rangeS_9(15 downto 0);
        n169 <= A_B_rangeS_11(15 downto 0);
        n170 <= A_B_range_2(2 downto 0);
        n171 <= A_B_rangeS_13(15 downto 0);
        n172 <= A_B_rangeS_14(15 downto 0);
        n173 <= A_B_rangeS_18(15 downto 0);
        n174 <= A_B_range_3(2 downto 0);
        n175 <= A_B_rangeS_20(15 downto 0);
        n176 <= A_B_rangeS_21(15 downto 0);
        n177 <= A_B_rangeS_25(15 downto 0);
        n178 <= A_B_range_4(2 downto 0);
        n179 <= A_B_rangeS_27(15 downto 0);
        n180 <= A_B_rangeS_28(15 downto 0);
        n181 <= A_B_rangeS_32(15 downto 0);
        n182 <= A_B_range_5(2 downto 0);
        n183 <= A_B_rangeS_34(15 downto 0);
        n184 <= A_B_rangeS_35(15 downto 0);
        n185 <= A_B_rangeS_39(15 downto 0);
        n186 <= A_B_range_6(2 downto 0);
        n187 <= A_B_rangeS_41(15 downto 0);
        n188 <= A_B_rangeS_42(15 downto 0);
        n189 <= A_B_rangeS_46(15 downto 0);
        n190 <= A_B_range_7(2 downto 0);
        n191 <= A_B_rangeS_48(15 downto 0);
        n192 <= A_B_rangeS_49(15 downto 0);
        n193 <= A_B_rangeS_53(15 downto 0);
        n194 <= A_B_range_8(2 downto 0);
        n195 <= A_B_rangeS_55(15 downto 0);
        n196 <= A_B_rangeS_56(15 downto 0);
        n197 <= A_B_rangeS_60(15 downto 0);
        n198 <= A_B_range_9(2 downto 0);
        n199 <= A_B_rangeS_62(15 downto 0);
        n200 <= A_B_rangeS_63(15 downto 0);
        n201_stages <= std_logic_vector'(n200(15 downto 0)) & n201_stages(1 to 1);
        n202 <= A_B_rangeS_67(15 downto 0);
        n203 <= A_B_range_10(2 downto 0);
        n204 <= A_B_rangeS_70(15 downto 0);
        n205_stages <= std_logic_vector'(A_B_sub_11_2(16 downto 0)) & n205_stages(1 to 1);
        n206 <= A_B_sub_12_2(16 downto 0);
        n207_stages <= std_logic_vector'(A_B_add_12(17 downto 0)) & n207_stages(1 to 14);
        n208_stages <= std_logic_vector'(signal_fpAdd(15 downto 0)) & n208_stages(1 to 16);
        n209_stages <= std_logic_vector'(signal_fpMul(15 downto 0)) & n209_stages(1 to 16);
      end if;
    end if;
  end process registers;
end architecture rtl;
