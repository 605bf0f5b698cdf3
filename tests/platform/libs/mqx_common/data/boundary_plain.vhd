-- Model 'plain': VHDL-2008 written by the generation layer.
-- Entity plain, latency 2 cycle(s).

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

-- Functions of the nodes: conditions as bits, leading-zero count, shifts
-- by a data amount and bit reversal.
package plain_pkg is
  function mqx_b(c : boolean) return std_logic;
  function mqx_v(c : boolean) return std_logic_vector;
  function mqx_lzc(x : unsigned; cw : positive) return unsigned;
  function mqx_shift(x : unsigned; a : unsigned; left : boolean; arith : boolean) return unsigned;
  function mqx_shl(x : unsigned; a : unsigned) return unsigned;
  function mqx_shr(x : unsigned; a : unsigned) return unsigned;
  function mqx_sra(x : signed; a : unsigned) return signed;
  function mqx_rev(x : unsigned) return unsigned;
end package plain_pkg;

package body plain_pkg is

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

end package body plain_pkg;

-- Model 'plain'.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.plain_pkg.all;

entity plain is
  port (
    clk : in std_logic;
    areset : in std_logic;
    xv : in std_logic;
    xc : in std_logic_vector(7 downto 0);
    n_h_vec_0 : in std_logic_vector(7 downto 0);
    n_h_vec_1 : in std_logic_vector(7 downto 0);
    c_x1 : in std_logic_vector(9 downto 0);
    d_y1 : in std_logic_vector(5 downto 0);
    e_packet : in std_logic_vector(0 downto 0);
    i_signal : in std_logic_vector(11 downto 0);
    qv : out std_logic;
    qc : out std_logic_vector(7 downto 0);
    r_flag : out std_logic_vector(0 downto 0);
    s_sum : out std_logic_vector(16 downto 0);
    t_diff : out std_logic_vector(12 downto 0);
    u_chan : out std_logic_vector(7 downto 0)
  );
end entity plain;

architecture rtl of plain is
  constant en : std_logic := '1';
  signal n_h_vec_0_2 : std_logic_vector(7 downto 0);
  signal n_h_vec_1_2 : std_logic_vector(7 downto 0);
  signal c_x1_2 : std_logic_vector(9 downto 0);
  signal d_y1_2 : std_logic_vector(5 downto 0);
  signal e_packet_2 : std_logic_vector(0 downto 0);
  signal i_signal_2 : std_logic_vector(11 downto 0);
  signal xv_2 : std_logic_vector(0 downto 0);
  signal xc_2 : std_logic_vector(7 downto 0);
  signal n8 : std_logic_vector(0 downto 0);
  signal product : std_logic_vector(15 downto 0);
  signal flag : std_logic_vector(0 downto 0);
  signal diff : std_logic_vector(12 downto 0);
  signal sum : std_logic_vector(16 downto 0);
  signal n13 : std_logic_vector(7 downto 0) := (others => '0');
  signal n14 : std_logic_vector(0 downto 0);
  signal n15 : std_logic_vector(7 downto 0);
  signal n16 : std_logic_vector(15 downto 0) := (others => '0');
  signal n17 : std_logic_vector(0 downto 0);
  signal n18 : std_logic_vector(12 downto 0);
  signal n19 : std_logic_vector(16 downto 0) := (others => '0');
  signal product_w : std_logic_vector(17 downto 0);
  signal diff_w : std_logic_vector(14 downto 0);
  signal sum_w : std_logic_vector(18 downto 0);
  type stages_1_t is array (natural range <>) of std_logic_vector(0 downto 0);
  signal n14_stages : stages_1_t(1 to 2) := (others => (others => '0'));
  type stages_8_t is array (natural range <>) of std_logic_vector(7 downto 0);
  signal n15_stages : stages_8_t(1 to 2) := (others => (others => '0'));
  signal n17_stages : stages_1_t(1 to 2) := (others => (others => '0'));
  type stages_13_t is array (natural range <>) of std_logic_vector(12 downto 0);
  signal n18_stages : stages_13_t(1 to 2) := (others => (others => '0'));
begin
  n_h_vec_0_2 <= n_h_vec_0;
  n_h_vec_1_2 <= n_h_vec_1;
  c_x1_2 <= c_x1;
  d_y1_2 <= d_y1;
  e_packet_2 <= e_packet;
  i_signal_2 <= i_signal;
  xv_2 <= (0 => xv);
  xc_2 <= xc;
  r_flag <= n17;
  s_sum <= n19;
  t_diff <= n18;
  u_chan <= n15;
  qv <= n14(0);
  qc <= n15;
  n8 <= std_logic_vector'("1");
  product_w <= std_logic_vector((resize(signed(c_x1_2(9 downto 0)), 11) * signed('0' & d_y1_2(5 downto 0))));
  product <= product_w(15 downto 0);
  flag <= (e_packet_2(0 downto 0) and xv_2(0 downto 0));
  diff_w <= std_logic_vector((resize(resize(signed(n_h_vec_1_2(7 downto 0)), 9), 15) - resize(resize(signed(i_signal_2(11 downto 0)), 13), 15)));
  diff <= diff_w(12 downto 0);
  sum_w <= std_logic_vector((resize(resize(signed(n16(15 downto 0)), 17), 19) + resize(resize(signed(n13(7 downto 0)), 9), 19)));
  sum <= sum_w(16 downto 0);
  n14 <= n14_stages(2);
  n15 <= n15_stages(2);
  n17 <= n17_stages(2);
  n18 <= n18_stages(2);

  registers : process (clk)
  begin
    if rising_edge(clk) then
      if areset = '1' then
        n13 <= (others => '0');
        n14_stages <= (others => (others => '0'));
        n15_stages <= (others => (others => '0'));
        n16 <= (others => '0');
        n17_stages <= (others => (others => '0'));
        n18_stages <= (others => (others => '0'));
        n19 <= (others => '0');
      elsif en = '1' then
        n13 <= n_h_vec_0_2(7 downto 0);
        n14_stages <= std_logic_vector'(xv_2(0 downto 0)) & n14_stages(1 to 1);
        n15_stages <= std_logic_vector'(xc_2(7 downto 0)) & n15_stages(1 to 1);
        n16 <= product(15 downto 0);
        n17_stages <= std_logic_vector'(flag(0 downto 0)) & n17_stages(1 to 1);
        n18_stages <= std_logic_vector'(diff(12 downto 0)) & n18_stages(1 to 1);
        n19 <= sum(16 downto 0);
      end if;
    end if;
  end process registers;
end architecture rtl;
