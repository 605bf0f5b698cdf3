-- Gray-code counter: 4 bits from 5, up while updown is 0.
-- Stimulus: cnt_en clk_en updown aclr sclr. Response: q qbin.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.tb_io.all;

entity tb is
end entity;

architecture sim of tb is
  signal clock, cnt_en, clk_en, updown, aclr, sclr : std_logic := '0';
  signal cnt : unsigned(3 downto 0) := to_unsigned(5, 4);
begin
  process (clock, aclr)
  begin
    if aclr = '1' then
      cnt <= (others => '0');
    elsif rising_edge(clock) then
      if clk_en = '1' then
        if sclr = '1' then
          cnt <= (others => '0');
        elsif cnt_en = '1' then
          if updown = '0' then cnt <= cnt + 1; else cnt <= cnt - 1; end if;
        end if;
      end if;
    end if;
  end process;

  process
    file fin : text open read_mode is "stimulus.txt";
    file fout : text open write_mode is "response.txt";
    variable li, lo : line;
    variable v : std_logic_vector(4 downto 0);
  begin
    while not endfile(fin) loop
      readline(fin, li);
      for k in 4 downto 0 loop get(li, v(k)); end loop;
      cnt_en <= v(4); clk_en <= v(3); updown <= v(2); aclr <= v(1); sclr <= v(0);
      wait for 1 ns;
      put(lo, std_logic_vector(cnt xor shift_right(cnt, 1))); put(lo, std_logic_vector(cnt)); writeline(fout, lo);
      clock <= '1'; wait for 1 ns; clock <= '0'; wait for 1 ns;
      put(lo, std_logic_vector(cnt xor shift_right(cnt, 1))); put(lo, std_logic_vector(cnt)); writeline(fout, lo);
    end loop;
    wait;
  end process;
end architecture;
