-- Shifters, rotators and comparators, described from their cell
-- definitions with numeric_std. The comparators' "out" is "out_p" here.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;

-- Shift left within M = max(I, O) bits, then cut to O bits. With F = 1 the
-- input is sign-extended to M bits first; the fill input shifts ones in.
entity shl_cell is
  generic (I, N, O, F : natural);
  port (datain : in std_logic_vector(I - 1 downto 0);
        amount : in std_logic_vector(N - 1 downto 0);
        fill : in std_logic_vector(0 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;
architecture cell of shl_cell is
  function max(x, y : natural) return natural is
  begin
    if x > y then return x; end if;
    return y;
  end function;
  constant M : positive := max(I, O);
begin
  process (datain, amount, fill)
    variable v : unsigned(M - 1 downto 0);
    variable k : natural;
  begin
    if F = 1 then
      v := unsigned(sx(datain, M));
    else
      v := unsigned(zx(datain, M));
    end if;
    if unsigned(amount) >= M then
      v := (others => fill(0));
    else
      k := to_integer(unsigned(zx(amount, 31)));
      v := shift_left(v, k);
      if fill(0) = '1' then
        for b in 0 to M - 1 loop
          if b < k then v(b) := '1'; end if;
        end loop;
      end if;
    end if;
    dataout <= zx(std_logic_vector(v), O);
  end process;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Shift right within M bits: logical with F = 0 (the fill input shifts ones
-- in at the top), arithmetic otherwise (the fill input unused).
entity shr_cell is
  generic (I, N, O, F : natural);
  port (datain : in std_logic_vector(I - 1 downto 0);
        amount : in std_logic_vector(N - 1 downto 0);
        fill : in std_logic_vector(0 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;
architecture cell of shr_cell is
  function max(x, y : natural) return natural is
  begin
    if x > y then return x; end if;
    return y;
  end function;
  constant M : positive := max(I, O);
begin
  process (datain, amount, fill)
    variable v : unsigned(M - 1 downto 0);
    variable s : signed(M - 1 downto 0);
    variable k : natural;
  begin
    if F = 0 then
      v := unsigned(zx(datain, M));
      if unsigned(amount) >= M then
        v := (others => fill(0));
      else
        k := to_integer(unsigned(zx(amount, 31)));
        v := shift_right(v, k);
        if fill(0) = '1' then
          for b in 0 to M - 1 loop
            if b >= M - k then v(b) := '1'; end if;
          end loop;
        end if;
      end if;
    else
      s := signed(sx(datain, M));
      if unsigned(amount) >= M then
        s := (others => s(M - 1));
      else
        s := shift_right(s, to_integer(unsigned(zx(amount, 31))));
      end if;
      v := unsigned(s);
    end if;
    dataout <= zx(std_logic_vector(v), O);
  end process;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Rotation within I bits by (amount mod I), then cut or zero-extended to O.
entity rol_cell is
  generic (I, N, O : positive);
  port (datain : in std_logic_vector(I - 1 downto 0);
        amount : in std_logic_vector(N - 1 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;
architecture cell of rol_cell is
begin
  dataout <= zx(std_logic_vector(rotate_left(unsigned(datain),
                                             to_integer(unsigned(zx(std_logic_vector(unsigned(amount) mod I), 31))))), O);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
entity ror_cell is
  generic (I, N, O : positive);
  port (datain : in std_logic_vector(I - 1 downto 0);
        amount : in std_logic_vector(N - 1 downto 0);
        dataout : out std_logic_vector(O - 1 downto 0));
end entity;
architecture cell of ror_cell is
begin
  dataout <= zx(std_logic_vector(rotate_right(unsigned(datain),
                                              to_integer(unsigned(zx(std_logic_vector(unsigned(amount) mod I), 31))))), O);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- a < b, or a <= b while equ_ok is 1.
entity unsn_cmple is
  generic (A, B : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        equ_ok : in std_logic_vector(0 downto 0);
        out_p : out std_logic_vector(0 downto 0));
end entity;
architecture cell of unsn_cmple is
begin
  out_p(0) <= '1' when (equ_ok(0) = '0' and unsigned(dataa) < unsigned(datab)) or
                       (equ_ok(0) = '1' and unsigned(dataa) <= unsigned(datab)) else '0';
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
entity sign_cmple is
  generic (A, B : positive);
  port (dataa : in std_logic_vector(A - 1 downto 0);
        datab : in std_logic_vector(B - 1 downto 0);
        equ_ok : in std_logic_vector(0 downto 0);
        out_p : out std_logic_vector(0 downto 0));
end entity;
architecture cell of sign_cmple is
begin
  out_p(0) <= '1' when (equ_ok(0) = '0' and signed(dataa) < signed(datab)) or
                       (equ_ok(0) = '1' and signed(dataa) <= signed(datab)) else '0';
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- The six flags of a against b (SGN = 1: signed), all 0 while aclr is 1.
entity lpm_flags is
  generic (W : positive; SGN : natural);
  port (dataa, datab : in std_logic_vector(W - 1 downto 0);
        flags : out std_logic_vector(5 downto 0));
end entity;
architecture cell of lpm_flags is
  function bit_of(b : boolean) return std_logic is
  begin
    if b then return '1'; end if;
    return '0';
  end function;
begin
  process (dataa, datab)
    variable lt, eq, gt : boolean;
  begin
    if SGN = 1 then
      lt := signed(dataa) < signed(datab);
      gt := signed(dataa) > signed(datab);
    else
      lt := unsigned(dataa) < unsigned(datab);
      gt := unsigned(dataa) > unsigned(datab);
    end if;
    eq := dataa = datab;
    flags <= (0 => bit_of(lt), 1 => bit_of(eq), 2 => bit_of(gt), 3 => bit_of(not gt), 4 => bit_of(not eq),
              5 => bit_of(not lt));
  end process;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
entity lpm_compare is
  generic (W : positive; SGN : natural);
  port (dataa, datab : in std_logic_vector(W - 1 downto 0);
        aclr, clken : in std_logic_vector(0 downto 0);
        alb, aeb, agb, aleb, aneb, ageb : out std_logic_vector(0 downto 0));
end entity;
architecture cell of lpm_compare is
  signal f, r : std_logic_vector(5 downto 0);
begin
  flags : entity work.lpm_flags generic map (W => W, SGN => SGN) port map (dataa => dataa, datab => datab, flags => f);
  r <= (others => '0') when aclr(0) = '1' else f;
  alb(0) <= r(0); aeb(0) <= r(1); agb(0) <= r(2); aleb(0) <= r(3); aneb(0) <= r(4); ageb(0) <= r(5);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- The flags followed by P registers that move at enabled rising edges and
-- clear at once with aclr.
entity lpm_compare_piped is
  generic (W : positive; SGN : natural; P : positive);
  port (clk : in std_logic;
        dataa, datab : in std_logic_vector(W - 1 downto 0);
        aclr, clken : in std_logic_vector(0 downto 0);
        alb, aeb, agb, aleb, aneb, ageb : out std_logic_vector(0 downto 0));
end entity;
architecture cell of lpm_compare_piped is
  type stages_t is array (0 to P - 1) of std_logic_vector(5 downto 0);
  signal stages : stages_t := (others => (others => '0'));
  signal f, r : std_logic_vector(5 downto 0);
begin
  flags : entity work.lpm_flags generic map (W => W, SGN => SGN) port map (dataa => dataa, datab => datab, flags => f);
  process (clk, aclr)
  begin
    if aclr(0) = '1' then
      stages <= (others => (others => '0'));
    elsif rising_edge(clk) and clken(0) = '1' then
      stages(0) <= f;
      for k in 1 to P - 1 loop
        stages(k) <= stages(k - 1);
      end loop;
    end if;
  end process;
  r <= stages(P - 1);
  alb(0) <= r(0); aeb(0) <= r(1); agb(0) <= r(2); aleb(0) <= r(3); aneb(0) <= r(4); ageb(0) <= r(5);
end architecture;
