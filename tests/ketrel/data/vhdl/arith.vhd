-- Adders, adder-subtractors, multipliers, dividers, remainders and the
-- absolute value, described from their cell definitions with numeric_std.
-- Division by zero and the signed overflow give unknown outputs.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;

-- (a + b + cin) modulo 2^(W + 1): the low W bits and the carry bit W.
entity unsn_add is
  generic (A, B, W : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        cin : in std_logic_vector(0 downto 0);
        dataout : out std_logic_vector(W - 1 downto 0);
        cout : out std_logic_vector(0 downto 0));
end entity;
architecture cell of unsn_add is
  signal t : unsigned(W downto 0);
begin
  t <= unsigned(zx(dataa, W + 1)) + unsigned(zx(datab, W + 1)) + unsigned(zx(cin, W + 1));
  dataout <= std_logic_vector(t(W - 1 downto 0));
  cout(0) <= t(W);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- The two's-complement sum in W + 1 bits.
entity sign_add is
  generic (A, B, W : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        cin : in std_logic_vector(0 downto 0);
        dataout : out std_logic_vector(W - 1 downto 0);
        cout : out std_logic_vector(0 downto 0));
end entity;
architecture cell of sign_add is
  signal t : signed(W downto 0);
begin
  t <= signed(sx(dataa, W + 1)) + signed(sx(datab, W + 1)) + signed(zx(cin, W + 1));
  dataout <= std_logic_vector(t(W - 1 downto 0));
  cout(0) <= t(W);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- The 32-bit sum; the carry is bit (W mod 32).
entity unsn_add_sm is
  generic (A, B, W : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        cin : in std_logic_vector(0 downto 0);
        dataout : out std_logic_vector(W - 1 downto 0);
        cout : out std_logic_vector(0 downto 0));
end entity;
architecture cell of unsn_add_sm is
  signal s : unsigned(31 downto 0);
begin
  s <= unsigned(zx(dataa, 32)) + unsigned(zx(datab, 32)) + unsigned(zx(cin, 32));
  dataout <= zx(std_logic_vector(s), W);
  cout(0) <= s(W mod 32);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- a + b when flag is 1, a - b otherwise, modulo 2^O.
entity unsn_addsub is
  generic (A, B, O : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        flag : in std_logic_vector(0 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;
architecture cell of unsn_addsub is
begin
  dataout <= std_logic_vector(unsigned(zx(dataa, O)) + unsigned(zx(datab, O))) when flag(0) = '1' else
             std_logic_vector(unsigned(zx(dataa, O)) - unsigned(zx(datab, O)));
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
entity sign_addsub is
  generic (A, B, O : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        flag : in std_logic_vector(0 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;
architecture cell of sign_addsub is
begin
  dataout <= std_logic_vector(signed(sx(dataa, O)) + signed(sx(datab, O))) when flag(0) = '1' else
             std_logic_vector(signed(sx(dataa, O)) - signed(sx(datab, O)));
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- The exact product, cut or zero-extended to O bits.
entity unsn_mul is
  generic (A, B, O : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;
architecture cell of unsn_mul is
begin
  dataout <= zx(std_logic_vector(unsigned(dataa) * unsigned(datab)), O);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
entity sign_mul is
  generic (A, B, O : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;
-- The product of A + B bits resized as numeric_std resizes a signed value
-- (sign-extended) into a wider output, its low O bits in a narrower one.
architecture cell of sign_mul is
  signal product : signed(A + B - 1 downto 0);
begin
  product <= signed(dataa) * signed(datab);
  wider : if O >= A + B generate
    dataout <= std_logic_vector(resize(product, O));
  end generate;
  narrower : if O < A + B generate
    dataout <= std_logic_vector(product(O - 1 downto 0));
  end generate;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- The dividend cut to O bits, divided by datab (quotient or remainder).
entity unsn_div is
  generic (A, B, O : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;
architecture cell of unsn_div is
begin
  dataout <= (others => 'X') when unsigned(datab) = 0 else
             std_logic_vector(unsigned(zx(dataa, O)) / unsigned(datab));
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
entity unsn_mod is
  generic (A, B, O : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;
architecture cell of unsn_mod is
begin
  dataout <= (others => 'X') when unsigned(datab) = 0 else
             zx(std_logic_vector(unsigned(zx(dataa, O)) rem unsigned(datab)), O);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- The dividend read signed and cut or extended to O bits; the quotient
-- truncates toward zero, the remainder takes the dividend's sign.
entity sign_div is
  generic (A, B, O : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;
architecture cell of sign_div is
  signal v : signed(O - 1 downto 0);
  signal most_negative : boolean;
begin
  v <= signed(sx(dataa, O));
  most_negative <= v(O - 1) = '1' and (O = 1 or unsigned(v(O - 2 downto 0)) = 0);
  dataout <= (others => 'X') when signed(datab) = 0 or (most_negative and signed(datab) = -1) else
             std_logic_vector(v / signed(datab));
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
entity sign_mod is
  generic (A, B, O : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;
architecture cell of sign_mod is
  signal v : signed(O - 1 downto 0);
  signal most_negative : boolean;
begin
  v <= signed(sx(dataa, O));
  most_negative <= v(O - 1) = '1' and (O = 1 or unsigned(v(O - 2 downto 0)) = 0);
  dataout <= (others => 'X') when signed(datab) = 0 or (most_negative and signed(datab) = -1) else
             sx(std_logic_vector(v rem signed(datab)), O);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- |data|; the most negative value passes unchanged with overflow set.
entity abs_cell is
  generic (W : positive);
  port (data : in std_logic_vector(W - 1 downto 0);
        result : out std_logic_vector(W - 1 downto 0);
        overflow : out std_logic_vector(0 downto 0));
end entity;
architecture cell of abs_cell is
begin
  process (data)
    variable most_negative : boolean;
  begin
    most_negative := data(W - 1) = '1';
    for i in 0 to W - 2 loop
      if data(i) = '1' then
        most_negative := false;
      end if;
    end loop;
    if data(W - 1) = '0' or most_negative then
      result <= data;
    else
      result <= std_logic_vector(-signed(data));
    end if;
    overflow(0) <= '1' when most_negative else '0';
  end process;
end architecture;
