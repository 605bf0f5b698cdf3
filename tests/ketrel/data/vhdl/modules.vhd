-- The library modules as entities for the co-simulated circuits: the
-- behaviour of the model libraries of the vexl layer (the layer's README and
-- its own test benches in tests/platform/host/vexl/data/vhdl describe it), written for the
-- configurations the circuits use. Every port is a std_logic_vector, every
-- clocked module has "clk" for all of its clocks (a node's clocks tick
-- together), and every register starts at zero unless said otherwise.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;

-- Multiplier: the exact a * b + sum by the representation (SGN 1 signed),
-- cut to the low WP bits or extended, through P stages that move at an
-- enabled edge and clear at once with aclr.
entity mod_lpm_mult is
  generic (WA, WB, WS, WP : positive; SGN : natural; P : positive);
  port (clk : in std_logic;
        dataa : in std_logic_vector(WA - 1 downto 0);
        datab : in std_logic_vector(WB - 1 downto 0);
        sum : in std_logic_vector(WS - 1 downto 0);
        aclr, clken : in std_logic_vector(0 downto 0);
        result : out std_logic_vector(WP - 1 downto 0));
end entity;

architecture module of mod_lpm_mult is
  constant TW : positive := WA + WB + WS + 1;
  type stages_t is array (1 to P) of std_logic_vector(WP - 1 downto 0);
  signal now_v : std_logic_vector(WP - 1 downto 0);
  signal st : stages_t := (others => (others => '0'));
begin
  process (dataa, datab, sum)
    variable t : std_logic_vector(TW - 1 downto 0);
  begin
    if SGN = 1 then
      t := std_logic_vector(resize(signed(dataa) * signed(datab), TW) + resize(signed(sum), TW));
      now_v <= sx(t, WP);
    else
      t := std_logic_vector(resize(unsigned(dataa) * unsigned(datab), TW) + resize(unsigned(sum), TW));
      now_v <= zx(t, WP);
    end if;
  end process;

  process (clk, aclr)
  begin
    if aclr(0) = '1' then
      st <= (others => (others => '0'));
    elsif rising_edge(clk) then
      if clken(0) = '1' then
        st(1) <= now_v;
        for k in 2 to P loop st(k) <= st(k - 1); end loop;
      end if;
    end if;
  end process;
  result <= st(P);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Accumulator (unsigned representation, no extra latency): at an enabled
-- edge the sum becomes (0 when sload, else the sum) plus data and cin, or
-- minus data and cin (a borrow) when add_sub is 0, in WO bits, data extended
-- by sign when sign_data is 1; cout the carry (the absence of a borrow when
-- subtracting), overflow the signed overflow when data is signed, else cout;
-- aclr clears all three at once.
entity mod_pdcaccumulate is
  generic (WI, WO : positive);
  port (clk : in std_logic;
        cin : in std_logic_vector(0 downto 0);
        data : in std_logic_vector(WI - 1 downto 0);
        add_sub, sload, clken, sign_data, aclr : in std_logic_vector(0 downto 0);
        result : out std_logic_vector(WO - 1 downto 0);
        cout, overflow : out std_logic_vector(0 downto 0));
end entity;

architecture module of mod_pdcaccumulate is
  signal acc : std_logic_vector(WO - 1 downto 0) := (others => '0');
  signal c, o : std_logic := '0';
begin
  process (clk, aclr)
    variable d, base : std_logic_vector(WO - 1 downto 0);
    variable u, ci : unsigned(WO downto 0);
    variable s : signed(WO downto 0);
    variable carry : std_logic;
  begin
    if aclr(0) = '1' then
      acc <= (others => '0'); c <= '0'; o <= '0';
    elsif rising_edge(clk) then
      if clken(0) = '1' then
        if sign_data(0) = '1' then d := sx(data, WO); else d := zx(data, WO); end if;
        if sload(0) = '1' then base := (others => '0'); else base := acc; end if;
        ci := (0 => cin(0), others => '0');
        if add_sub(0) = '1' then
          u := unsigned('0' & base) + unsigned('0' & d) + ci;
          s := resize(signed(base), WO + 1) + resize(signed(d), WO + 1) + signed(ci);
          carry := u(WO);
        else
          u := unsigned('0' & base) - unsigned('0' & d) - ci;
          s := resize(signed(base), WO + 1) - resize(signed(d), WO + 1) - signed(ci);
          carry := not u(WO);
        end if;
        acc <= std_logic_vector(u(WO - 1 downto 0));
        c <= carry;
        if sign_data(0) = '1' then o <= s(WO) xor s(WO - 1); else o <= carry; end if;
      end if;
    end if;
  end process;
  result <= acc;
  cout(0) <= c;
  overflow(0) <= o;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Counter of W bits modulo M (below 2^W), direction from updown (1 up),
-- power-up value 0; asynchronously aclr (0), aset (all ones), aload (data);
-- at an edge with clk_en: sclr, sset (all ones), sload (data), else with
-- cnt_en one step. cout while cnt_en is 1 at the direction's last value; eq
-- bit k while the count is k.
entity mod_lpm_counter is
  generic (W : positive; M : positive);
  port (clk : in std_logic;
        data : in std_logic_vector(W - 1 downto 0);
        clk_en, cnt_en, updown, aclr, aset, aload, sclr, sset, sload, cin : in std_logic_vector(0 downto 0);
        q : out std_logic_vector(W - 1 downto 0);
        cout : out std_logic_vector(0 downto 0);
        eq : out std_logic_vector(15 downto 0));
end entity;

architecture module of mod_lpm_counter is
  -- The eq bits a count of W bits can reach.
  function reach(bits : positive) return natural is
  begin
    if bits >= 5 then return 16; else return 2 ** bits; end if;
  end function;
  signal cnt : unsigned(W - 1 downto 0) := (others => '0');
begin
  process (clk, aclr, aset, aload, data)
  begin
    if aclr(0) = '1' then
      cnt <= (others => '0');
    elsif aset(0) = '1' then
      cnt <= (others => '1');
    elsif aload(0) = '1' then
      cnt <= unsigned(data);
    elsif rising_edge(clk) then
      if clk_en(0) = '1' then
        if sclr(0) = '1' then
          cnt <= (others => '0');
        elsif sset(0) = '1' then
          cnt <= (others => '1');
        elsif sload(0) = '1' then
          cnt <= unsigned(data);
        elsif cnt_en(0) = '1' then
          if updown(0) = '1' then
            if cnt = M - 1 then cnt <= (others => '0'); else cnt <= cnt + 1; end if;
          else
            if cnt = 0 then cnt <= to_unsigned(M - 1, W); else cnt <= cnt - 1; end if;
          end if;
        end if;
      end if;
    end if;
  end process;
  q <= std_logic_vector(cnt);
  cout(0) <= cnt_en(0) when (updown(0) = '1' and cnt = M - 1) or (updown(0) = '0' and cnt = 0) else '0';
  gen : for k in 0 to 15 generate
    eq(k) <= '1' when k < reach(W) and to_integer(cnt) = k else '0';
  end generate;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Parallel adder: N operands of W bits side by side, operand k weighted by
-- 2^(k * S), the last one subtracted when MSW is 1, extended by SGN, summed
-- in WR bits, one pipeline stage with aclr and clken.
entity mod_parallel_add is
  generic (W, N, WR : positive; S, SGN, MSW : natural);
  port (clk : in std_logic;
        data : in std_logic_vector(N * W - 1 downto 0);
        aclr, clken : in std_logic_vector(0 downto 0);
        result : out std_logic_vector(WR - 1 downto 0));
end entity;

architecture module of mod_parallel_add is
  signal total, r : unsigned(WR - 1 downto 0) := (others => '0');
begin
  process (data)
    variable sum, term : unsigned(WR - 1 downto 0);
    variable operand : std_logic_vector(W - 1 downto 0);
  begin
    sum := (others => '0');
    for k in 0 to N - 1 loop
      operand := data((k + 1) * W - 1 downto k * W);
      if SGN = 1 then term := unsigned(sx(operand, WR)); else term := unsigned(zx(operand, WR)); end if;
      if k * S >= WR then term := (others => '0'); else term := shift_left(term, k * S); end if;
      if MSW = 1 and k = N - 1 then sum := sum - term; else sum := sum + term; end if;
    end loop;
    total <= sum;
  end process;

  process (clk, aclr)
  begin
    if aclr(0) = '1' then
      r <= (others => '0');
    elsif rising_edge(clk) then
      if clken(0) = '1' then r <= total; end if;
    end if;
  end process;
  result <= std_logic_vector(r);
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.cells_pkg.all;
-- Synchronous RAM as a ROM of 2^AW words of W bits read from the text file
-- WORDS (one word per line, most significant bit first): port A's address
-- register loads at an edge with clocken0 unless addressstall_a is 1, and
-- the word at the new address shows on q_a (no output register); q_b and
-- eccstatus are 0.
entity mod_syncram_rom is
  generic (W, AW, WB, AWB, BEA, BEB : positive; WORDS : string);
  port (clk : in std_logic;
        data_a : in std_logic_vector(W - 1 downto 0);
        data_b : in std_logic_vector(WB - 1 downto 0);
        address_a : in std_logic_vector(AW - 1 downto 0);
        address_b : in std_logic_vector(AWB - 1 downto 0);
        wren_a, rden_a, wren_b, rden_b, clocken0, clocken1, clocken2, clocken3, aclr0, aclr1,
        addressstall_a, addressstall_b : in std_logic_vector(0 downto 0);
        byteena_a : in std_logic_vector(BEA - 1 downto 0);
        byteena_b : in std_logic_vector(BEB - 1 downto 0);
        q_a : out std_logic_vector(W - 1 downto 0);
        q_b : out std_logic_vector(WB - 1 downto 0);
        eccstatus : out std_logic_vector(1 downto 0));
end entity;

architecture module of mod_syncram_rom is
  type words_t is array (0 to 2 ** AW - 1) of std_logic_vector(W - 1 downto 0);
  impure function load return words_t is
    file f : text open read_mode is WORDS;
    variable l : line;
    variable contents : words_t := (others => (others => '0'));
  begin
    for k in words_t'range loop
      exit when endfile(f);
      readline(f, l);
      read(l, contents(k));
    end loop;
    return contents;
  end function;
  constant ROM : words_t := load;
  signal address : std_logic_vector(AW - 1 downto 0) := (others => '0');
  signal word : std_logic_vector(W - 1 downto 0) := (others => '0');
begin
  process (clk)
    variable a : std_logic_vector(AW - 1 downto 0);
  begin
    if rising_edge(clk) then
      if clocken0(0) = '1' then
        if addressstall_a(0) = '1' then a := address; else a := address_a; end if;
        address <= a;
        word <= ROM(to_integer(unsigned(a)));
      end if;
    end if;
  end process;
  q_a <= word;
  q_b <= (others => '0');
  eccstatus <= "00";
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Dual-port RAM of 2^AW words of W bits, initially zero: read address and
-- output registered, reads gated by rden; at one edge the output takes the
-- word at the registered address as it was before this edge's write.
entity mod_lpm_ram_dp is
  generic (W, AW : positive);
  port (clk : in std_logic;
        data : in std_logic_vector(W - 1 downto 0);
        rdaddress, wraddress : in std_logic_vector(AW - 1 downto 0);
        rdclken, wrclken, rden, wren : in std_logic_vector(0 downto 0);
        q : out std_logic_vector(W - 1 downto 0));
end entity;

architecture module of mod_lpm_ram_dp is
  type words_t is array (0 to 2 ** AW - 1) of std_logic_vector(W - 1 downto 0);
  signal mem : words_t := (others => (others => '0'));
  signal address_reg : std_logic_vector(AW - 1 downto 0) := (others => '0');
  signal r : std_logic_vector(W - 1 downto 0) := (others => '0');
begin
  process (clk)
  begin
    if rising_edge(clk) then
      if rdclken(0) = '1' and rden(0) = '1' then r <= mem(to_integer(unsigned(address_reg))); end if;
      if rdclken(0) = '1' then address_reg <= rdaddress; end if;
      if wrclken(0) = '1' and wren(0) = '1' then mem(to_integer(unsigned(wraddress))) <= data; end if;
    end if;
  end process;
  q <= r;
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Multiply-add of four products (the node's other families' ports), operand
-- a signed and b unsigned, product 1 added and product 3 subtracted by their
-- fixed directions; all registers on clock 0 with ena0: the input stage
-- (operands, the sign of a, the add/subtract flags, which start at 0 and
-- load their fixed values) and the multiplier stage (products, the flags'
-- pipeline copies) cleared by aclr3, the output stage by aclr0. Products and
-- the sum are taken modulo 2^WR.
entity mod_pdcmult_add4 is
  generic (WA, WB, WR : positive);
  port (clk : in std_logic;
        dataa : in std_logic_vector(4 * WA - 1 downto 0);
        datab : in std_logic_vector(4 * WB - 1 downto 0);
        scanina : in std_logic_vector(WA - 1 downto 0);
        scaninb : in std_logic_vector(WB - 1 downto 0);
        aclr3, aclr2, aclr1, aclr0, ena3, ena2, ena1, ena0, signa, signb, mult01_round, mult23_round,
        mult01_saturation, mult23_saturation, addnsub1_round, addnsub3_round, addnsub1, addnsub3
          : in std_logic_vector(0 downto 0);
        sourcea, sourceb : in std_logic_vector(3 downto 0);
        result : out std_logic_vector(WR - 1 downto 0);
        scanouta : out std_logic_vector(WA - 1 downto 0);
        scanoutb : out std_logic_vector(WB - 1 downto 0);
        mult0_is_saturated, mult1_is_saturated, mult2_is_saturated, mult3_is_saturated
          : out std_logic_vector(0 downto 0));
end entity;

architecture module of mod_pdcmult_add4 is
  type a_t is array (0 to 3) of std_logic_vector(WA - 1 downto 0);
  type b_t is array (0 to 3) of std_logic_vector(WB - 1 downto 0);
  type p_t is array (0 to 3) of unsigned(WR - 1 downto 0);
  signal a : a_t := (others => (others => '0'));
  signal b : b_t := (others => (others => '0'));
  signal p : p_t := (others => (others => '0'));
  signal sa, add1, add3, add1p, add3p : std_logic := '0';
  signal r : unsigned(WR - 1 downto 0) := (others => '0');
begin
  process (clk, aclr3)
    variable ea : std_logic_vector(WR - 1 downto 0);
    variable prod : unsigned(2 * WR - 1 downto 0);
  begin
    if aclr3(0) = '1' then
      a <= (others => (others => '0')); b <= (others => (others => '0')); p <= (others => (others => '0'));
      sa <= '0'; add1 <= '0'; add3 <= '0'; add1p <= '0'; add3p <= '0';
    elsif rising_edge(clk) then
      if ena0(0) = '1' then
        for k in 0 to 3 loop
          a(k) <= dataa((k + 1) * WA - 1 downto k * WA);
          b(k) <= datab((k + 1) * WB - 1 downto k * WB);
          if sa = '1' then ea := sx(a(k), WR); else ea := zx(a(k), WR); end if;
          prod := unsigned(ea) * unsigned(zx(b(k), WR));
          p(k) <= prod(WR - 1 downto 0);
        end loop;
        sa <= '1'; add1 <= '1'; add3 <= '0'; add1p <= add1; add3p <= add3;
      end if;
    end if;
  end process;

  process (clk, aclr0)
    variable s : unsigned(WR - 1 downto 0);
  begin
    if aclr0(0) = '1' then
      r <= (others => '0');
    elsif rising_edge(clk) then
      if ena0(0) = '1' then
        s := p(0) + p(2);
        if add1p = '1' then s := s + p(1); else s := s - p(1); end if;
        if add3p = '1' then s := s + p(3); else s := s - p(3); end if;
        r <= s;
      end if;
    end if;
  end process;
  result <= std_logic_vector(r);
  scanouta <= a(3);
  scanoutb <= b(3);
  mult0_is_saturated <= "0"; mult1_is_saturated <= "0"; mult2_is_saturated <= "0"; mult3_is_saturated <= "0";
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- Gray-code counter of W bits from PV: aclr to 0 at once; at an edge with
-- clk_en, sclr to 0 or with cnt_en one step (up while updown is 0); qbin the
-- count, q its Gray code.
entity mod_graycounter is
  generic (W : positive; PV : natural);
  port (clk : in std_logic;
        cnt_en, clk_en, updown, aclr, sclr : in std_logic_vector(0 downto 0);
        q, qbin : out std_logic_vector(W - 1 downto 0));
end entity;

architecture module of mod_graycounter is
  signal cnt : unsigned(W - 1 downto 0) := to_unsigned(PV, W);
begin
  process (clk, aclr)
  begin
    if aclr(0) = '1' then
      cnt <= (others => '0');
    elsif rising_edge(clk) then
      if clk_en(0) = '1' then
        if sclr(0) = '1' then
          cnt <= (others => '0');
        elsif cnt_en(0) = '1' then
          if updown(0) = '0' then cnt <= cnt + 1; else cnt <= cnt - 1; end if;
        end if;
      end if;
    end if;
  end process;
  qbin <= std_logic_vector(cnt);
  q <= std_logic_vector(cnt xor shift_right(cnt, 1));
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- FIFO of D words of W bits on one clock (SC 1: the single-clock FIFO with
-- sclr and the almost flags; SC 0: the dual-clock FIFO, whose clocks tick
-- together, with both sides' flags and counts equal). At an edge sclr
-- empties it, else a read when rdreq is 1 and it is not empty and a write
-- when wrreq is 1 and it is not full; aclr empties it at once; emptying also
-- clears the word last read. q is the word last read, or with SHOW 1 the
-- head (the word last read while empty); the counts are taken modulo 2^WU.
entity mod_fifo is
  generic (W, WU, D : positive; SHOW, AF, AE : natural);
  port (clk : in std_logic;
        data : in std_logic_vector(W - 1 downto 0);
        wrreq, rdreq, aclr, sclr : in std_logic_vector(0 downto 0);
        q : out std_logic_vector(W - 1 downto 0);
        count : out natural;
        full, empty, almost_full, almost_empty : out std_logic_vector(0 downto 0));
end entity;

architecture module of mod_fifo is
  type store_t is array (0 to D - 1) of std_logic_vector(W - 1 downto 0);
  signal store : store_t := (others => (others => '0'));
  signal last : std_logic_vector(W - 1 downto 0) := (others => '0');
  signal head, n : natural := 0;
begin
  process (clk, aclr)
    variable h, c : natural;
  begin
    if aclr(0) = '1' then
      head <= 0; n <= 0; last <= (others => '0');
    elsif rising_edge(clk) then
      if sclr(0) = '1' then
        head <= 0; n <= 0; last <= (others => '0');
      else
        h := head; c := n;
        if rdreq(0) = '1' and n > 0 then
          last <= store(head);
          h := (head + 1) mod D; c := c - 1;
        end if;
        if wrreq(0) = '1' and n < D then
          store((head + n) mod D) <= data;
          c := c + 1;
        end if;
        head <= h; n <= c;
      end if;
    end if;
  end process;
  q <= store(head) when SHOW = 1 and n > 0 else last;
  count <= n;
  full(0) <= '1' when n = D else '0';
  empty(0) <= '1' when n = 0 else '0';
  almost_full(0) <= '1' when AF > 0 and n >= AF else '0';
  almost_empty(0) <= '1' when n < AE else '0';
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- The single-clock FIFO's ports over mod_fifo.
entity mod_scfifo is
  generic (W, WU, D : positive; SHOW, AF, AE : natural);
  port (clk : in std_logic;
        data : in std_logic_vector(W - 1 downto 0);
        wrreq, rdreq, aclr, sclr : in std_logic_vector(0 downto 0);
        q : out std_logic_vector(W - 1 downto 0);
        usedw : out std_logic_vector(WU - 1 downto 0);
        full, empty, almost_full, almost_empty : out std_logic_vector(0 downto 0));
end entity;

architecture module of mod_scfifo is
  signal n : natural;
begin
  f : entity work.mod_fifo generic map (W => W, WU => WU, D => D, SHOW => SHOW, AF => AF, AE => AE)
    port map (clk => clk, data => data, wrreq => wrreq, rdreq => rdreq, aclr => aclr, sclr => sclr, q => q,
              count => n, full => full, empty => empty, almost_full => almost_full, almost_empty => almost_empty);
  usedw <= std_logic_vector(to_unsigned(n mod 2 ** WU, WU));
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.cells_pkg.all;
-- The dual-clock FIFO's ports over mod_fifo: no sclr, both sides equal.
entity mod_dcfifo is
  generic (W, WU, D : positive; SHOW : natural);
  port (clk : in std_logic;
        data : in std_logic_vector(W - 1 downto 0);
        aclr, rdreq, wrreq : in std_logic_vector(0 downto 0);
        rdfull, wrfull, rdempty, wrempty : out std_logic_vector(0 downto 0);
        rdusedw, wrusedw : out std_logic_vector(WU - 1 downto 0);
        q : out std_logic_vector(W - 1 downto 0));
end entity;

architecture module of mod_dcfifo is
  signal n : natural;
  signal full, empty, af, ae : std_logic_vector(0 downto 0);
begin
  f : entity work.mod_fifo generic map (W => W, WU => WU, D => D, SHOW => SHOW, AF => 0, AE => 0)
    port map (clk => clk, data => data, wrreq => wrreq, rdreq => rdreq, aclr => aclr, sclr => "0", q => q,
              count => n, full => full, empty => empty, almost_full => af, almost_empty => ae);
  rdfull <= full; wrfull <= full; rdempty <= empty; wrempty <= empty;
  rdusedw <= std_logic_vector(to_unsigned(n mod 2 ** WU, WU));
  wrusedw <= std_logic_vector(to_unsigned(n mod 2 ** WU, WU));
end architecture;
