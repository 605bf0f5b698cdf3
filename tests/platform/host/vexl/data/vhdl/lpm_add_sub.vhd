-- Adder-subtractor: 10 bits, signed, direction from add_sub (1 adds), cin a
-- carry when adding and a borrow when subtracting, one pipeline stage over
-- result, cout and overflow.
-- Stimulus: cin dataa datab add_sub clken aclr. Response: result cout overflow.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.tb_io.all;

entity tb is
end entity;

architecture sim of tb is
  signal clock, cin, add_sub, clken, aclr : std_logic := '0';
  signal dataa, datab : std_logic_vector(9 downto 0) := (others => '0');
  signal r_now, r_reg : std_logic_vector(9 downto 0) := (others => '0');
  signal c_now, o_now, c_reg, o_reg : std_logic := '0';
begin
  process (all)
    variable u : unsigned(10 downto 0);
    variable s : signed(10 downto 0);
    variable ci : unsigned(10 downto 0);
  begin
    ci := (0 => cin, others => '0');
    if add_sub = '1' then
      u := unsigned('0' & dataa) + unsigned('0' & datab) + ci;
      s := resize(signed(dataa), 11) + resize(signed(datab), 11) + signed(ci);
      c_now <= u(10);
    else
      u := unsigned('0' & dataa) - unsigned('0' & datab) - ci;
      s := resize(signed(dataa), 11) - resize(signed(datab), 11) - signed(ci);
      c_now <= not u(10);
    end if;
    r_now <= std_logic_vector(u(9 downto 0));
    o_now <= s(10) xor s(9);
  end process;

  process (clock, aclr)
  begin
    if aclr = '1' then
      r_reg <= (others => '0'); c_reg <= '0'; o_reg <= '0';
    elsif rising_edge(clock) then
      if clken = '1' then
        r_reg <= r_now; c_reg <= c_now; o_reg <= o_now;
      end if;
    end if;
  end process;

  process
    file fin : text open read_mode is "stimulus.txt";
    file fout : text open write_mode is "response.txt";
    variable li, lo : line;
    variable a, b : std_logic_vector(9 downto 0);
    variable ci, asub, e, c : std_logic;
  begin
    while not endfile(fin) loop
      readline(fin, li);
      get(li, ci); get(li, a); get(li, b); get(li, asub); get(li, e); get(li, c);
      cin <= ci; dataa <= a; datab <= b; add_sub <= asub; clken <= e; aclr <= c;
      wait for 1 ns;
      put(lo, r_reg); put(lo, c_reg); put(lo, o_reg); writeline(fout, lo);
      clock <= '1'; wait for 1 ns; clock <= '0'; wait for 1 ns;
      put(lo, r_reg); put(lo, c_reg); put(lo, o_reg); writeline(fout, lo);
    end loop;
    wait;
  end process;
end architecture;
