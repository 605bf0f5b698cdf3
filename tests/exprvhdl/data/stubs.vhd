-- Behavioural stand-ins for the component library that designs written by
-- exprvhdl instantiate. Each has the port list the writer declares and an
-- internal latency one cycle below the operation's latency, since the
-- design registers every instance output once more. Fixed-point parts
-- compute their result (low bits of the product, shifts, sign or zero
-- extension, truncation); floating-point parts only keep the timing and
-- drive a fixed pattern.

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity mulfx is
  generic (unsignedleft : integer := 1;
           unsignedright : integer := 1;
           width : positive := 8);
  port (sysclk : in std_logic;
        reset : in std_logic;
        aa : in std_logic_vector(width downto 1);
        bb : in std_logic_vector(width downto 1);
        cc : out std_logic_vector(width downto 1));
end mulfx;

architecture stub of mulfx is
  type stages is array (1 to 2) of std_logic_vector(width downto 1);
  signal st : stages;
  signal product : std_logic_vector(2 * width downto 1);
begin
  -- The low bits of the product do not depend on signedness.
  product <= std_logic_vector(ieee.numeric_std.unsigned(aa) * ieee.numeric_std.unsigned(bb));
  process (sysclk)
  begin
    if rising_edge(sysclk) then
      st(1) <= product(width downto 1);
      st(2) <= st(1);
    end if;
  end process;
  cc <= st(2);
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity shlfx is
  generic (width : positive := 8);
  port (sysclk : in std_logic;
        reset : in std_logic;
        aa : in std_logic_vector(width downto 1);
        bb : in std_logic_vector(width downto 1);
        cc : out std_logic_vector(width downto 1));
end shlfx;

architecture stub of shlfx is
begin
  process (aa, bb)
    variable amount : natural;
  begin
    -- Shifts by the width or more leave nothing.
    if ieee.numeric_std.unsigned(bb) >= width then
      cc <= (others => '0');
    else
      amount := to_integer(ieee.numeric_std.unsigned(bb));
      cc <= std_logic_vector(shift_left(ieee.numeric_std.unsigned(aa), amount));
    end if;
  end process;
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity shrfx is
  generic (unsigned : integer := 0;
           width : positive := 8);
  port (sysclk : in std_logic;
        reset : in std_logic;
        aa : in std_logic_vector(width downto 1);
        bb : in std_logic_vector(width downto 1);
        cc : out std_logic_vector(width downto 1));
end shrfx;

architecture stub of shrfx is
begin
  process (aa, bb)
    variable amount : natural;
  begin
    -- Unsigned operands shift in zeros, signed ones their sign.
    if ieee.numeric_std.unsigned(bb) >= width then
      amount := width;
    else
      amount := to_integer(ieee.numeric_std.unsigned(bb));
    end if;
    if unsigned = 1 then
      if amount >= width then
        cc <= (others => '0');
      else
        cc <= std_logic_vector(shift_right(ieee.numeric_std.unsigned(aa), amount));
      end if;
    else
      if amount >= width then
        cc <= (others => aa(width));
      else
        cc <= std_logic_vector(shift_right(ieee.numeric_std.signed(aa), amount));
      end if;
    end if;
  end process;
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity mulfp is
  port (sysclk : in std_logic;
        reset : in std_logic;
        aa : in std_logic_vector(42 downto 1);
        aasat, aazip : in std_logic;
        bb : in std_logic_vector(42 downto 1);
        bbsat, bbzip : in std_logic;
        cc : out std_logic_vector(42 downto 1);
        ccsat, cczip : out std_logic);
end mulfp;

architecture stub of mulfp is
  type stages is array (1 to 2) of std_logic_vector(42 downto 1);
  signal st : stages;
begin
  process (sysclk)
  begin
    if rising_edge(sysclk) then
      st(1) <= aa xor bb;
      st(2) <= st(1);
    end if;
  end process;
  cc <= st(2);
  ccsat <= '0';
  cczip <= '0';
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity alufp is
  port (sysclk : in std_logic;
        reset : in std_logic;
        addsub : in std_logic;
        aa : in std_logic_vector(42 downto 1);
        aasat, aazip : in std_logic;
        bb : in std_logic_vector(42 downto 1);
        bbsat, bbzip : in std_logic;
        cc : out std_logic_vector(42 downto 1);
        ccsat, cczip : out std_logic);
end alufp;

architecture stub of alufp is
  type stages is array (1 to 3) of std_logic_vector(42 downto 1);
  signal st : stages;
begin
  process (sysclk)
  begin
    if rising_edge(sysclk) then
      st(1) <= aa xor bb;
      st(2) <= st(1);
      st(3) <= st(2);
    end if;
  end process;
  cc <= st(3);
  ccsat <= '0';
  cczip <= '0';
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity shlfp is
  port (sysclk : in std_logic;
        reset : in std_logic;
        aa : in std_logic_vector(42 downto 1);
        aasat, aazip : in std_logic;
        bb : in std_logic_vector(42 downto 1);
        bbsat, bbzip : in std_logic;
        cc : out std_logic_vector(42 downto 1);
        ccsat, cczip : out std_logic);
end shlfp;

architecture stub of shlfp is
  type stages is array (1 to 3) of std_logic_vector(42 downto 1);
  signal st : stages;
begin
  process (sysclk)
  begin
    if rising_edge(sysclk) then
      st(1) <= aa xor bb;
      st(2) <= st(1);
      st(3) <= st(2);
    end if;
  end process;
  cc <= st(3);
  ccsat <= '0';
  cczip <= '0';
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity shrfp is
  port (sysclk : in std_logic;
        reset : in std_logic;
        aa : in std_logic_vector(42 downto 1);
        aasat, aazip : in std_logic;
        bb : in std_logic_vector(42 downto 1);
        bbsat, bbzip : in std_logic;
        cc : out std_logic_vector(42 downto 1);
        ccsat, cczip : out std_logic);
end shrfp;

architecture stub of shrfp is
  type stages is array (1 to 3) of std_logic_vector(42 downto 1);
  signal st : stages;
begin
  process (sysclk)
  begin
    if rising_edge(sysclk) then
      st(1) <= aa xor bb;
      st(2) <= st(1);
      st(3) <= st(2);
    end if;
  end process;
  cc <= st(3);
  ccsat <= '0';
  cczip <= '0';
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity andfp is
  port (aa : in std_logic_vector(42 downto 1);
        aasat, aazip : in std_logic;
        bb : in std_logic_vector(42 downto 1);
        bbsat, bbzip : in std_logic;
        cc : out std_logic_vector(42 downto 1);
        ccsat, cczip : out std_logic);
end andfp;

architecture stub of andfp is
begin
  cc <= aa xor bb;
  ccsat <= '0';
  cczip <= '0';
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity xorfp is
  port (aa : in std_logic_vector(42 downto 1);
        aasat, aazip : in std_logic;
        bb : in std_logic_vector(42 downto 1);
        bbsat, bbzip : in std_logic;
        cc : out std_logic_vector(42 downto 1);
        ccsat, cczip : out std_logic);
end xorfp;

architecture stub of xorfp is
begin
  cc <= aa xor bb;
  ccsat <= '0';
  cczip <= '0';
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity orfp is
  port (aa : in std_logic_vector(42 downto 1);
        aasat, aazip : in std_logic;
        bb : in std_logic_vector(42 downto 1);
        bbsat, bbzip : in std_logic;
        cc : out std_logic_vector(42 downto 1);
        ccsat, cczip : out std_logic);
end orfp;

architecture stub of orfp is
begin
  cc <= aa xor bb;
  ccsat <= '0';
  cczip <= '0';
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castctos is
  generic (unsigned : std_logic := '0');
  port (
        aa : in std_logic_vector(8 downto 1);
        cc : out std_logic_vector(16 downto 1));
end castctos;

architecture stub of castctos is
  signal value : std_logic_vector(16 downto 1);
begin
  -- Widening: zero extension of unsigned values, sign extension otherwise.
  value <= std_logic_vector(resize(ieee.numeric_std.unsigned(aa), 16)) when unsigned = '1'
           else std_logic_vector(resize(ieee.numeric_std.signed(aa), 16));
  cc <= value;
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castctol is
  generic (unsigned : std_logic := '0');
  port (
        aa : in std_logic_vector(8 downto 1);
        cc : out std_logic_vector(32 downto 1));
end castctol;

architecture stub of castctol is
  signal value : std_logic_vector(32 downto 1);
begin
  -- Widening: zero extension of unsigned values, sign extension otherwise.
  value <= std_logic_vector(resize(ieee.numeric_std.unsigned(aa), 32)) when unsigned = '1'
           else std_logic_vector(resize(ieee.numeric_std.signed(aa), 32));
  cc <= value;
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castctox is
  generic (unsigned : std_logic := '0');
  port (
        aa : in std_logic_vector(8 downto 1);
        cc : out std_logic_vector(42 downto 1);
        ccsat, cczip : out std_logic);
end castctox;

architecture stub of castctox is
  signal value : std_logic_vector(42 downto 1);
begin
  value <= (others => '0');
  cc <= value;
  ccsat <= '0';
  cczip <= '0';
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castctof is
  generic (unsigned : std_logic := '0');
  port (
        sysclk : in std_logic;
        reset : in std_logic;
        aa : in std_logic_vector(8 downto 1);
        cc : out std_logic_vector(32 downto 1));
end castctof;

architecture stub of castctof is
  type stages is array (1 to 3) of std_logic_vector(32 downto 1);
  signal st : stages;
  signal value : std_logic_vector(32 downto 1);
begin
  value <= (others => '0');
  process (sysclk)
  begin
    if rising_edge(sysclk) then
      st(1) <= value;
      st(2) <= st(1);
      st(3) <= st(2);
    end if;
  end process;
  cc <= st(3);
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity caststoc is
  port (
        aa : in std_logic_vector(16 downto 1);
        cc : out std_logic_vector(8 downto 1));
end caststoc;

architecture stub of caststoc is
  signal value : std_logic_vector(8 downto 1);
begin
  -- Narrowing keeps the low bits.
  value <= aa(8 downto 1);
  cc <= value;
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity caststol is
  generic (unsigned : std_logic := '0');
  port (
        aa : in std_logic_vector(16 downto 1);
        cc : out std_logic_vector(32 downto 1));
end caststol;

architecture stub of caststol is
  signal value : std_logic_vector(32 downto 1);
begin
  -- Widening: zero extension of unsigned values, sign extension otherwise.
  value <= std_logic_vector(resize(ieee.numeric_std.unsigned(aa), 32)) when unsigned = '1'
           else std_logic_vector(resize(ieee.numeric_std.signed(aa), 32));
  cc <= value;
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity caststox is
  generic (unsigned : std_logic := '0');
  port (
        aa : in std_logic_vector(16 downto 1);
        cc : out std_logic_vector(42 downto 1);
        ccsat, cczip : out std_logic);
end caststox;

architecture stub of caststox is
  signal value : std_logic_vector(42 downto 1);
begin
  value <= (others => '0');
  cc <= value;
  ccsat <= '0';
  cczip <= '0';
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity caststof is
  generic (unsigned : std_logic := '0');
  port (
        sysclk : in std_logic;
        reset : in std_logic;
        aa : in std_logic_vector(16 downto 1);
        cc : out std_logic_vector(32 downto 1));
end caststof;

architecture stub of caststof is
  type stages is array (1 to 3) of std_logic_vector(32 downto 1);
  signal st : stages;
  signal value : std_logic_vector(32 downto 1);
begin
  value <= (others => '0');
  process (sysclk)
  begin
    if rising_edge(sysclk) then
      st(1) <= value;
      st(2) <= st(1);
      st(3) <= st(2);
    end if;
  end process;
  cc <= st(3);
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castxtoc is
  port (
        aa : in std_logic_vector(42 downto 1);
        aasat, aazip : in std_logic;
        cc : out std_logic_vector(8 downto 1));
end castxtoc;

architecture stub of castxtoc is
  signal value : std_logic_vector(8 downto 1);
begin
  value <= (others => '0');
  cc <= value;
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castxtos is
  port (
        aa : in std_logic_vector(42 downto 1);
        aasat, aazip : in std_logic;
        cc : out std_logic_vector(16 downto 1));
end castxtos;

architecture stub of castxtos is
  signal value : std_logic_vector(16 downto 1);
begin
  value <= (others => '0');
  cc <= value;
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castxtol is
  port (
        aa : in std_logic_vector(42 downto 1);
        aasat, aazip : in std_logic;
        cc : out std_logic_vector(32 downto 1));
end castxtol;

architecture stub of castxtol is
  signal value : std_logic_vector(32 downto 1);
begin
  value <= (others => '0');
  cc <= value;
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castxtof is
  port (
        sysclk : in std_logic;
        reset : in std_logic;
        aa : in std_logic_vector(42 downto 1);
        aasat, aazip : in std_logic;
        cc : out std_logic_vector(32 downto 1));
end castxtof;

architecture stub of castxtof is
  type stages is array (1 to 3) of std_logic_vector(32 downto 1);
  signal st : stages;
  signal value : std_logic_vector(32 downto 1);
begin
  value <= (others => '0');
  process (sysclk)
  begin
    if rising_edge(sysclk) then
      st(1) <= value;
      st(2) <= st(1);
      st(3) <= st(2);
    end if;
  end process;
  cc <= st(3);
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castltoc is
  port (
        aa : in std_logic_vector(32 downto 1);
        cc : out std_logic_vector(8 downto 1));
end castltoc;

architecture stub of castltoc is
  signal value : std_logic_vector(8 downto 1);
begin
  -- Narrowing keeps the low bits.
  value <= aa(8 downto 1);
  cc <= value;
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castltos is
  port (
        aa : in std_logic_vector(32 downto 1);
        cc : out std_logic_vector(16 downto 1));
end castltos;

architecture stub of castltos is
  signal value : std_logic_vector(16 downto 1);
begin
  -- Narrowing keeps the low bits.
  value <= aa(16 downto 1);
  cc <= value;
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castltox is
  generic (unsigned : std_logic := '0');
  port (
        aa : in std_logic_vector(32 downto 1);
        cc : out std_logic_vector(42 downto 1);
        ccsat, cczip : out std_logic);
end castltox;

architecture stub of castltox is
  signal value : std_logic_vector(42 downto 1);
begin
  value <= (others => '0');
  cc <= value;
  ccsat <= '0';
  cczip <= '0';
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castltof is
  generic (unsigned : std_logic := '0');
  port (
        sysclk : in std_logic;
        reset : in std_logic;
        aa : in std_logic_vector(32 downto 1);
        cc : out std_logic_vector(32 downto 1));
end castltof;

architecture stub of castltof is
  type stages is array (1 to 3) of std_logic_vector(32 downto 1);
  signal st : stages;
  signal value : std_logic_vector(32 downto 1);
begin
  value <= (others => '0');
  process (sysclk)
  begin
    if rising_edge(sysclk) then
      st(1) <= value;
      st(2) <= st(1);
      st(3) <= st(2);
    end if;
  end process;
  cc <= st(3);
end stub;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity castftox is
  port (
        aa : in std_logic_vector(32 downto 1);
        cc : out std_logic_vector(42 downto 1);
        ccsat, cczip : out std_logic);
end castftox;

architecture stub of castftox is
  signal value : std_logic_vector(42 downto 1);
begin
  value <= (others => '0');
  cc <= value;
  ccsat <= '0';
  cczip <= '0';
end stub;
