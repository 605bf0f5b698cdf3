-- The circuit of hand_library.vo, written by hand over the cell and module
-- descriptions of tests/ketrel/data/vhdl, wired as the netlist wires them:
-- each instance with the generics its parameters and port widths give, the
-- netlist's constant connections as constants and its concatenations as
-- concatenations.
library ieee;
use ieee.std_logic_1164.all;

entity top is
  port (clk : in std_logic;
        v : in std_logic_vector(3 downto 0);
        oe, ld, le, lclr, lpre : in std_logic_vector(0 downto 0);
        k : in std_logic_vector(1 downto 0);
        ce, ud, gclr : in std_logic_vector(0 downto 0);
        acc_in : in std_logic_vector(7 downto 0);
        as, sl : in std_logic_vector(0 downto 0);
        ra, wa : in std_logic_vector(2 downto 0);
        we, wr, rd : in std_logic_vector(0 downto 0);
        tristate, drain : out std_logic_vector(3 downto 0);
        latched : out std_logic_vector(0 downto 0);
        shifted : out std_logic_vector(3 downto 0);
        taps : out std_logic_vector(11 downto 0);
        word, gray, gray_bin : out std_logic_vector(3 downto 0);
        acc : out std_logic_vector(11 downto 0);
        acc_cout, acc_ov : out std_logic_vector(0 downto 0);
        psum, ram_q, sq : out std_logic_vector(7 downto 0);
        sused : out std_logic_vector(2 downto 0);
        sfull, sempty, salmost_full, salmost_empty : out std_logic_vector(0 downto 0);
        dq : out std_logic_vector(7 downto 0);
        dused : out std_logic_vector(3 downto 0);
        dfull, dempty : out std_logic_vector(0 downto 0));
end entity;

architecture hand of top is
  signal words_in : std_logic_vector(15 downto 0);
  signal operands : std_logic_vector(11 downto 0);
  signal rdfull_open, wrempty_open : std_logic_vector(0 downto 0);
  signal wrusedw_open : std_logic_vector(3 downto 0);
begin
  driver : entity work.buf_tri generic map (W => 4)
    port map (datain => v, enable => oe, dataout => tristate);
  sink : entity work.buf_drn generic map (W => 4)
    port map (datain => v, dataout => drain);
  hold : entity work.latch_cc
    port map (datain => ld, latch_enable => le, aclr => lclr, apre => lpre, dataout => latched);
  line : entity work.shift_taps generic map (W => 4, T => 3, D => 2)
    port map (clk => clk, shiftin => v, clken => ce, aclr => "0", shiftout => shifted, taps => taps);
  words_in <= v & not v & v(1 downto 0) & v(3 downto 2) & "0000";
  words : entity work.mux_conc generic map (W => 4, N => 4, S => 2)
    port map (data => words_in, sel => k, aclr => "0", clken => "1", result => word);
  counter : entity work.mod_graycounter generic map (W => 4, PV => 5)
    port map (clk => clk, cnt_en => ce, clk_en => "1", updown => ud, aclr => "0", sclr => gclr, q => gray,
              qbin => gray_bin);
  accumulator : entity work.mod_pdcaccumulate generic map (WI => 8, WO => 12)
    port map (clk => clk, cin => "0", data => acc_in, add_sub => as, sload => sl, clken => "1", sign_data => "0",
              aclr => "0", result => acc, cout => acc_cout, overflow => acc_ov);
  operands <= v & acc_in;
  adder : entity work.mod_parallel_add generic map (W => 4, N => 3, WR => 8, S => 1, SGN => 0, MSW => 0)
    port map (clk => clk, data => operands, aclr => "0", clken => "1", result => psum);
  ram : entity work.mod_lpm_ram_dp generic map (W => 8, AW => 3)
    port map (clk => clk, data => acc_in, rdaddress => ra, wraddress => wa, rdclken => "1", wrclken => "1",
              rden => "1", wren => we, q => ram_q);
  single : entity work.mod_scfifo generic map (W => 8, WU => 3, D => 6, SHOW => 1, AF => 4, AE => 2)
    port map (clk => clk, data => acc_in, wrreq => wr, rdreq => rd, aclr => "0", sclr => "0", q => sq,
              usedw => sused, full => sfull, empty => sempty, almost_full => salmost_full,
              almost_empty => salmost_empty);
  dual : entity work.mod_dcfifo generic map (W => 8, WU => 4, D => 8, SHOW => 0)
    port map (clk => clk, data => acc_in, aclr => "0", rdreq => rd, wrreq => wr, rdfull => rdfull_open,
              wrfull => dfull, rdempty => dempty, wrempty => wrempty_open, rdusedw => dused,
              wrusedw => wrusedw_open, q => dq);
end architecture;
