-- Counter: 5 bits, modulus 21, direction from updown (1 up), asynchronous
-- value 7, synchronous set to all ones, power-up value 3.
-- Stimulus: data clk_en cnt_en updown aclr aset aload sclr sset sload cin.
-- Response: q cout eq.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;
use work.tb_io.all;

entity tb is
end entity;

architecture sim of tb is
  signal clock, clk_en, cnt_en, updown, aclr, aset, aload, sclr, sset, sload, cin : std_logic := '0';
  signal data : std_logic_vector(4 downto 0) := (others => '0');
  signal cnt : unsigned(4 downto 0) := to_unsigned(3, 5);
  signal cout : std_logic;
  signal eq : std_logic_vector(15 downto 0);
begin
  process (clock, aclr, aset, aload, data)
  begin
    if aclr = '1' then
      cnt <= (others => '0');
    elsif aset = '1' then
      cnt <= to_unsigned(7, 5);
    elsif aload = '1' then
      cnt <= unsigned(data);
    elsif rising_edge(clock) then
      if clk_en = '1' then
        if sclr = '1' then
          cnt <= (others => '0');
        elsif sset = '1' then
          cnt <= (others => '1');
        elsif sload = '1' then
          cnt <= unsigned(data);
        elsif cnt_en = '1' then
          if updown = '1' then
            if cnt = 20 then cnt <= (others => '0'); else cnt <= cnt + 1; end if;
          else
            if cnt = 0 then cnt <= to_unsigned(20, 5); else cnt <= cnt - 1; end if;
          end if;
        end if;
      end if;
    end if;
  end process;

  cout <= cnt_en when (updown = '1' and cnt = 20) or (updown = '0' and cnt = 0) else '0';
  gen : for k in 0 to 15 generate
    eq(k) <= '1' when cnt = k else '0';
  end generate;

  process
    file fin : text open read_mode is "stimulus.txt";
    file fout : text open write_mode is "response.txt";
    variable li, lo : line;
    variable dv : std_logic_vector(4 downto 0);
    variable v : std_logic_vector(9 downto 0);
  begin
    while not endfile(fin) loop
      readline(fin, li);
      get(li, dv);
      for k in 9 downto 0 loop get(li, v(k)); end loop;
      data <= dv;
      clk_en <= v(9); cnt_en <= v(8); updown <= v(7); aclr <= v(6); aset <= v(5);
      aload <= v(4); sclr <= v(3); sset <= v(2); sload <= v(1); cin <= v(0);
      wait for 1 ns;
      put(lo, std_logic_vector(cnt)); put(lo, cout); put(lo, eq); writeline(fout, lo);
      clock <= '1'; wait for 1 ns; clock <= '0'; wait for 1 ns;
      put(lo, std_logic_vector(cnt)); put(lo, cout); put(lo, eq); writeline(fout, lo);
    end loop;
    wait;
  end process;
end architecture;
