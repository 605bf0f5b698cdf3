-- Accumulator: 6-bit data into 10 bits, unsigned unless sign_data is 1,
-- sload starting from 0, add_sub 1 adding, cin a carry or a borrow, one
-- further stage (extra latency 1) over result, cout and overflow.
-- Stimulus: cin data add_sub sload clken sign_data aclr.
-- Response: result cout overflow.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.tb_io.all;

entity tb is
end entity;

architecture sim of tb is
  signal clock, cin, add_sub, sload, clken, sign_data, aclr : std_logic := '0';
  signal data : std_logic_vector(5 downto 0) := (others => '0');
  signal acc, acc_x : std_logic_vector(9 downto 0) := (others => '0');
  signal c, o, c_x, o_x : std_logic := '0';
begin
  process (clock, aclr)
    variable d, base : std_logic_vector(9 downto 0);
    variable u : unsigned(10 downto 0);
    variable s : signed(10 downto 0);
    variable ci : unsigned(10 downto 0);
    variable cout : std_logic;
  begin
    if aclr = '1' then
      acc <= (others => '0'); c <= '0'; o <= '0';
      acc_x <= (others => '0'); c_x <= '0'; o_x <= '0';
    elsif rising_edge(clock) then
      if clken = '1' then
        acc_x <= acc; c_x <= c; o_x <= o;
        if sign_data = '1' then
          d := std_logic_vector(resize(signed(data), 10));
        else
          d := std_logic_vector(resize(unsigned(data), 10));
        end if;
        if sload = '1' then base := (others => '0'); else base := acc; end if;
        ci := (0 => cin, others => '0');
        if add_sub = '1' then
          u := unsigned('0' & base) + unsigned('0' & d) + ci;
          s := resize(signed(base), 11) + resize(signed(d), 11) + signed(ci);
          cout := u(10);
        else
          u := unsigned('0' & base) - unsigned('0' & d) - ci;
          s := resize(signed(base), 11) - resize(signed(d), 11) - signed(ci);
          cout := not u(10);
        end if;
        acc <= std_logic_vector(u(9 downto 0));
        c <= cout;
        if sign_data = '1' then o <= s(10) xor s(9); else o <= cout; end if;
      end if;
    end if;
  end process;

  process
    file fin : text open read_mode is "stimulus.txt";
    file fout : text open write_mode is "response.txt";
    variable li, lo : line;
    variable dv : std_logic_vector(5 downto 0);
    variable ci, asub, sl, e, sd, cl : std_logic;
  begin
    while not endfile(fin) loop
      readline(fin, li);
      get(li, ci); get(li, dv); get(li, asub); get(li, sl); get(li, e); get(li, sd); get(li, cl);
      cin <= ci; data <= dv; add_sub <= asub; sload <= sl; clken <= e; sign_data <= sd; aclr <= cl;
      wait for 1 ns;
      put(lo, acc_x); put(lo, c_x); put(lo, o_x); writeline(fout, lo);
      clock <= '1'; wait for 1 ns; clock <= '0'; wait for 1 ns;
      put(lo, acc_x); put(lo, c_x); put(lo, o_x); writeline(fout, lo);
    end loop;
    wait;
  end process;
end architecture;
