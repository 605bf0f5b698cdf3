-- Single-clock FIFO: 6 words of 8 bits, showahead (q the head; when empty,
-- the word last read), usedw in 3 bits, almost full from 4 words, almost
-- empty below 2; sclr empties at an edge, aclr at once; a read and a write at
-- one edge both happen when the FIFO is neither empty nor full.
-- Stimulus: data wrreq rdreq aclr sclr.
-- Response: q usedw full empty almost_full almost_empty.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.tb_io.all;

entity tb is
end entity;

architecture sim of tb is
  constant depth : integer := 6;
  type store_t is array (0 to depth - 1) of std_logic_vector(7 downto 0);
  signal clock, wrreq, rdreq, aclr, sclr : std_logic := '0';
  signal data, last : std_logic_vector(7 downto 0) := (others => '0');
  signal store : store_t := (others => (others => '0'));
  signal head, count : integer := 0;
  signal q : std_logic_vector(7 downto 0);
  signal full, empty, almost_full, almost_empty : std_logic;
begin
  process (clock, aclr)
    variable h, n : integer;
  begin
    if aclr = '1' then
      head <= 0; count <= 0; last <= (others => '0');
    elsif rising_edge(clock) then
      if sclr = '1' then
        head <= 0; count <= 0; last <= (others => '0');
      else
        h := head; n := count;
        if rdreq = '1' and count > 0 then
          last <= store(head);
          h := (head + 1) mod depth; n := n - 1;
        end if;
        if wrreq = '1' and count < depth then
          store((head + count) mod depth) <= data;
          n := n + 1;
        end if;
        head <= h; count <= n;
      end if;
    end if;
  end process;

  q <= store(head) when count > 0 else last;
  full <= '1' when count = depth else '0';
  empty <= '1' when count = 0 else '0';
  almost_full <= '1' when count >= 4 else '0';
  almost_empty <= '1' when count < 2 else '0';

  process
    file fin : text open read_mode is "stimulus.txt";
    file fout : text open write_mode is "response.txt";
    variable li, lo : line;
    variable d : std_logic_vector(7 downto 0);
    variable v : std_logic_vector(3 downto 0);
    procedure observe is
    begin
      put(lo, q); put(lo, std_logic_vector(to_unsigned(count mod 8, 3)));
      put(lo, full); put(lo, empty); put(lo, almost_full); put(lo, almost_empty);
      writeline(fout, lo);
    end procedure;
  begin
    while not endfile(fin) loop
      readline(fin, li);
      get(li, d);
      for k in 3 downto 0 loop get(li, v(k)); end loop;
      data <= d; wrreq <= v(3); rdreq <= v(2); aclr <= v(1); sclr <= v(0);
      wait for 1 ns;
      observe;
      clock <= '1'; wait for 1 ns; clock <= '0'; wait for 1 ns;
      observe;
    end loop;
    wait;
  end process;
end architecture;
