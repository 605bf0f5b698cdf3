-- Dual-clock FIFO with both clocks ticking together: 8 words of 8 bits,
-- normal read (q the word last read), both sides' flags and counts (4 bits)
-- equal; aclr empties it at once.
-- Stimulus: data aclr rdreq wrreq.
-- Response: rdfull wrfull rdempty wrempty rdusedw wrusedw q.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.tb_io.all;

entity tb is
end entity;

architecture sim of tb is
  constant depth : integer := 8;
  type store_t is array (0 to depth - 1) of std_logic_vector(7 downto 0);
  signal rdclk, wrclk, aclr, rdreq, wrreq : std_logic := '0';
  signal data, q : std_logic_vector(7 downto 0) := (others => '0');
  signal store : store_t := (others => (others => '0'));
  signal head, count : integer := 0;
  signal full, empty : std_logic;
begin
  process (rdclk, aclr)
    variable h, n : integer;
  begin
    if aclr = '1' then
      head <= 0; count <= 0; q <= (others => '0');
    elsif rising_edge(rdclk) then
      h := head; n := count;
      if rdreq = '1' and count > 0 then
        q <= store(head);
        h := (head + 1) mod depth; n := n - 1;
      end if;
      if wrreq = '1' and count < depth then
        store((head + count) mod depth) <= data;
        n := n + 1;
      end if;
      head <= h; count <= n;
    end if;
  end process;

  full <= '1' when count = depth else '0';
  empty <= '1' when count = 0 else '0';

  process
    file fin : text open read_mode is "stimulus.txt";
    file fout : text open write_mode is "response.txt";
    variable li, lo : line;
    variable d : std_logic_vector(7 downto 0);
    variable v : std_logic_vector(2 downto 0);
    procedure observe is
      variable used : std_logic_vector(3 downto 0);
    begin
      used := std_logic_vector(to_unsigned(count, 4));
      put(lo, full); put(lo, full); put(lo, empty); put(lo, empty); put(lo, used); put(lo, used); put(lo, q);
      writeline(fout, lo);
    end procedure;
  begin
    while not endfile(fin) loop
      readline(fin, li);
      get(li, d);
      for k in 2 downto 0 loop get(li, v(k)); end loop;
      data <= d; aclr <= v(2); rdreq <= v(1); wrreq <= v(0);
      wait for 1 ns;
      observe;
      rdclk <= '1'; wrclk <= '1'; wait for 1 ns; rdclk <= '0'; wrclk <= '0'; wait for 1 ns;
      observe;
    end loop;
    wait;
  end process;
end architecture;
