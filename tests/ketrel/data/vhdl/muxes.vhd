-- Multiplexers, selectors and the decoder, described from their cell
-- definitions. Ports named "select" and "out" by the simulator are
-- "select_p" and "out_p" here.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;

-- dataa or datab as 32-bit numbers: the low 32 bits of the chosen input.
entity mux_simple is
  generic (W : positive);
  port (dataa, datab : in std_logic_vector(W - 1 downto 0);
        outputselect : in std_logic_vector(0 downto 0);
        dataout : out std_logic_vector(W - 1 downto 0));
end entity;

architecture cell of mux_simple is
begin
  dataout <= zx(zx(dataa, 32), W) when outputselect(0) = '0' else zx(zx(datab, 32), W);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Bitwise choice on 32-bit numbers: datab where the select bit is 1.
entity mux_small is
  generic (W : positive);
  port (dataa, datab, outputselect : in std_logic_vector(W - 1 downto 0);
        dataout : out std_logic_vector(W - 1 downto 0));
end entity;

architecture cell of mux_small is
  signal a, b, s : std_logic_vector(31 downto 0);
begin
  a <= zx(dataa, 32);
  b <= zx(datab, 32);
  s <= zx(outputselect, 32);
  dataout <= zx((not s and a) or (b and s), W);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- The bitwise choice over the whole width.
entity mux_2to1 is
  generic (W : positive);
  port (dataa, datab, outputselect : in std_logic_vector(W - 1 downto 0);
        dataout : out std_logic_vector(W - 1 downto 0));
end entity;

architecture cell of mux_2to1 is
begin
  dataout <= (not outputselect and dataa) or (datab and outputselect);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Two buses fitted to the output width.
entity bus_mux2 is
  generic (A, B, O : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        select_p : in std_logic_vector(0 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;

architecture cell of bus_mux2 is
begin
  dataout <= zx(dataa, O) when select_p(0) = '0' else zx(datab, O);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Bit n of datain for the select value n; 0 at or above the data width.
entity mux_bit is
  generic (D, S : positive);
  port (datain : in std_logic_vector(D - 1 downto 0);
        select_p : in std_logic_vector(S - 1 downto 0);
        dataout : out std_logic_vector(0 downto 0));
end entity;

architecture cell of mux_bit is
begin
  process (datain, select_p)
  begin
    if unsigned(select_p) < D then
      dataout(0) <= datain(to_integer(unsigned(zx(select_p, 31))));
    else
      dataout(0) <= '0';
    end if;
  end process;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Bit (select mod 32) of the low 32 bits of datain.
entity mux_bit_sm is
  generic (D, S : positive);
  port (datain : in std_logic_vector(D - 1 downto 0);
        select_p : in std_logic_vector(S - 1 downto 0);
        dataout : out std_logic_vector(0 downto 0));
end entity;

architecture cell of mux_bit_sm is
  signal low : std_logic_vector(31 downto 0);
begin
  low <= zx(datain, 32);
  dataout(0) <= low(to_integer(unsigned(zx(select_p, 5))));
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- 1 when data and mask share a one bit (over the narrower width).
entity selector is
  generic (D, S : positive);
  port (data : in std_logic_vector(D - 1 downto 0);
        mask : in std_logic_vector(S - 1 downto 0);
        out_p : out std_logic_vector(0 downto 0));
end entity;

architecture cell of selector is
  function min(x, y : positive) return positive is
  begin
    if x < y then return x; end if;
    return y;
  end function;
  constant M : positive := min(D, S);
begin
  out_p(0) <= any_one(zx(data, M) and zx(mask, M));
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- The same on the low 32 bits.
entity selector_sm is
  generic (D, S : positive);
  port (data : in std_logic_vector(D - 1 downto 0);
        mask : in std_logic_vector(S - 1 downto 0);
        out_p : out std_logic_vector(0 downto 0));
end entity;

architecture cell of selector_sm is
begin
  out_p(0) <= any_one(zx(data, 32) and zx(mask, 32));
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- One-hot: bit n for the input value n, none at or above the output width.
entity decoder is
  generic (I, O : positive);
  port (datain : in std_logic_vector(I - 1 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;

architecture cell of decoder is
begin
  process (datain)
    variable r : std_logic_vector(O - 1 downto 0);
  begin
    r := (others => '0');
    if unsigned(datain) < O then
      r(to_integer(unsigned(zx(datain, 31)))) := '1';
    end if;
    dataout <= r;
  end process;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Word k of N words of W bits for the select value k. Out of range the word
-- is undefined: unknown from 32 bits up, and below 32 bits (where a value
-- carries no unknown bits) the lowest word.
entity mux_conc is
  generic (W, N, S : positive);
  port (data : in std_logic_vector(W * N - 1 downto 0);
        sel : in std_logic_vector(S - 1 downto 0);
        aclr, clken : in std_logic_vector(0 downto 0);
        result : out std_logic_vector(W - 1 downto 0));
end entity;

architecture cell of mux_conc is
begin
  process (data, sel)
    variable k : natural;
  begin
    if unsigned(sel) < N then
      k := to_integer(unsigned(zx(sel, 31)));
      result <= data(k * W + W - 1 downto k * W);
    elsif W < 32 then
      result <= data(W - 1 downto 0);
    else
      result <= (others => 'X');
    end if;
  end process;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- The word multiplexer followed by P registers that move at enabled rising
-- edges and clear at once with aclr.
entity mux_piped is
  generic (W, N, S, P : positive);
  port (clk : in std_logic;
        data : in std_logic_vector(W * N - 1 downto 0);
        sel : in std_logic_vector(S - 1 downto 0);
        aclr, clken : in std_logic_vector(0 downto 0);
        result : out std_logic_vector(W - 1 downto 0));
end entity;

architecture cell of mux_piped is
  type stages_t is array (0 to P - 1) of std_logic_vector(W - 1 downto 0);
  signal stages : stages_t := (others => (others => '0'));
  signal word : std_logic_vector(W - 1 downto 0);
begin
  choose : entity work.mux_conc
    generic map (W => W, N => N, S => S)
    port map (data => data, sel => sel, aclr => aclr, clken => clken, result => word);
  process (clk, aclr)
  begin
    if aclr(0) = '1' then
      stages <= (others => (others => '0'));
    elsif rising_edge(clk) and clken(0) = '1' then
      stages(0) <= word;
      for k in 1 to P - 1 loop
        stages(k) <= stages(k - 1);
      end loop;
    end if;
  end process;
  result <= stages(P - 1);
end architecture;
