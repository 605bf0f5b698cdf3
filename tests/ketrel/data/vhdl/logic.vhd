-- Reduction gates and buffers, described from their cell definitions.
library ieee;
use ieee.std_logic_1164.all;
use work.cells_pkg.all;

entity comb_or is
  generic (W : positive);
  port (datain : in std_logic_vector(W - 1 downto 0); dataout : out std_logic_vector(0 downto 0));
end entity;
architecture cell of comb_or is
begin
  dataout(0) <= or datain;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use work.cells_pkg.all;
entity comb_and is
  generic (W : positive);
  port (datain : in std_logic_vector(W - 1 downto 0); dataout : out std_logic_vector(0 downto 0));
end entity;
architecture cell of comb_and is
begin
  dataout(0) <= and datain;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use work.cells_pkg.all;
entity comb_xor is
  generic (W : positive);
  port (datain : in std_logic_vector(W - 1 downto 0); dataout : out std_logic_vector(0 downto 0));
end entity;
architecture cell of comb_xor is
begin
  dataout(0) <= xor datain;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use work.cells_pkg.all;
-- The small gates: the low 32 bits; AND and XOR under the mask of the low
-- (W mod 32) bits, all 32 when that is 0.
entity comb_or_sm is
  generic (W : positive);
  port (datain : in std_logic_vector(W - 1 downto 0); dataout : out std_logic_vector(0 downto 0));
end entity;
architecture cell of comb_or_sm is
begin
  dataout(0) <= or zx(datain, 32);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use work.cells_pkg.all;
entity comb_and_sm is
  generic (W : positive);
  port (datain : in std_logic_vector(W - 1 downto 0); dataout : out std_logic_vector(0 downto 0));
end entity;
architecture cell of comb_and_sm is
  function mask_bits return positive is
  begin
    if W mod 32 = 0 then return 32; end if;
    return W mod 32;
  end function;
  constant mask : std_logic_vector(31 downto 0) := zx(ones(mask_bits), 32);
begin
  dataout(0) <= '1' when zx(datain, 32) = mask else '0';
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use work.cells_pkg.all;
entity comb_xor_sm is
  generic (W : positive);
  port (datain : in std_logic_vector(W - 1 downto 0); dataout : out std_logic_vector(0 downto 0));
end entity;
architecture cell of comb_xor_sm is
  function mask_bits return positive is
  begin
    if W mod 32 = 0 then return 32; end if;
    return W mod 32;
  end function;
  constant mask : std_logic_vector(31 downto 0) := zx(ones(mask_bits), 32);
begin
  dataout(0) <= xor (zx(datain, 32) and mask);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use work.cells_pkg.all;
-- Tri-state buffer: released (Z) while disabled.
entity buf_tri is
  generic (W : positive);
  port (datain : in std_logic_vector(W - 1 downto 0);
        enable : in std_logic_vector(0 downto 0);
        dataout : out std_logic_vector(W - 1 downto 0));
end entity;
architecture cell of buf_tri is
begin
  dataout <= datain when enable(0) = '1' else (others => 'Z');
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use work.cells_pkg.all;
-- Open-drain buffer: drives a zero input, releases (Z) any other.
entity buf_drn is
  generic (W : positive);
  port (datain : in std_logic_vector(W - 1 downto 0);
        dataout : out std_logic_vector(W - 1 downto 0));
end entity;
architecture cell of buf_drn is
begin
  dataout <= datain when datain = zeros(W) else (others => 'Z');
end architecture;
