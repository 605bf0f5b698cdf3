-- Registers, latch and shift register with taps, described from their cell
-- definitions. Every register starts at zero.
library ieee;
use ieee.std_logic_1164.all;
use work.cells_pkg.all;

-- Register of W bits: asynchronous preset (ORs its bits in) over clear
-- (clears its bits) over load (any bit of aload loads adata); at the rising
-- edge each bit whose enable is 1 takes the data. sclr and sload are unused.
entity dffe_reg is
  generic (W : positive);
  port (clk : in std_logic;
        datain, adata, preset, clear, aload, ena, sclr, sload : in std_logic_vector(W - 1 downto 0);
        dataout : out std_logic_vector(W - 1 downto 0));
end entity;

architecture cell of dffe_reg is
  signal q : std_logic_vector(W - 1 downto 0) := (others => '0');
begin
  process (clk, preset, clear, aload, adata)
  begin
    if any_one(preset) = '1' then
      q <= q or preset;
    elsif any_one(clear) = '1' then
      q <= q and not clear;
    elsif any_one(aload) = '1' then
      q <= adata;
    elsif rising_edge(clk) then
      q <= (ena and datain) or (not ena and q);
    end if;
  end process;
  dataout <= q;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use work.cells_pkg.all;
-- One-bit register: preset sets, clear clears, aload loads adata; at the
-- rising edge the data loads while ena is 1.
entity dffe_bit is
  port (clk : in std_logic;
        datain, adata, preset, clear, aload, ena, sclr, sload : in std_logic_vector(0 downto 0);
        dataout : out std_logic_vector(0 downto 0));
end entity;

architecture cell of dffe_bit is
  signal q : std_logic := '0';
begin
  process (clk, preset, clear, aload, adata)
  begin
    if preset(0) = '1' then
      q <= '1';
    elsif clear(0) = '1' then
      q <= '0';
    elsif aload(0) = '1' then
      q <= adata(0);
    elsif rising_edge(clk) then
      if ena(0) = '1' then
        q <= datain(0);
      end if;
    end if;
  end process;
  dataout(0) <= q;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use work.cells_pkg.all;
-- Level-sensitive latch: clear over preset over the enable; holds otherwise.
entity latch_cc is
  port (datain, latch_enable, aclr, apre : in std_logic_vector(0 downto 0);
        dataout : out std_logic_vector(0 downto 0));
end entity;

architecture cell of latch_cc is
  signal q : std_logic := '0';
begin
  process (datain, latch_enable, aclr, apre)
  begin
    if aclr(0) = '1' then
      q <= '0';
    elsif apre(0) = '1' then
      q <= '1';
    elsif latch_enable(0) = '1' then
      q <= datain(0);
    end if;
  end process;
  dataout(0) <= q;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use work.cells_pkg.all;
-- Shift register of T * D stages of W bits moving at enabled rising edges;
-- tap i shows stage (i + 1) * D - 1, shiftout the last stage. aclr is unused.
entity shift_taps is
  generic (W, T, D : positive);
  port (clk : in std_logic;
        shiftin : in std_logic_vector(W - 1 downto 0);
        clken, aclr : in std_logic_vector(0 downto 0);
        shiftout : out std_logic_vector(W - 1 downto 0);
        taps : out std_logic_vector(W * T - 1 downto 0));
end entity;

architecture cell of shift_taps is
  type chain_t is array (0 to T * D - 1) of std_logic_vector(W - 1 downto 0);
  signal chain : chain_t := (others => (others => '0'));
begin
  process (clk)
  begin
    if rising_edge(clk) and clken(0) = '1' then
      chain(0) <= shiftin;
      for k in 1 to T * D - 1 loop
        chain(k) <= chain(k - 1);
      end loop;
    end if;
  end process;
  shiftout <= chain(T * D - 1);
  each_tap : for i in 0 to T - 1 generate
    taps((i + 1) * W - 1 downto i * W) <= chain((i + 1) * D - 1);
  end generate;
end architecture;
