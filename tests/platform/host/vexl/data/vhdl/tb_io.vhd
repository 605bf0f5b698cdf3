-- Text input and output of the test benches: one stimulus line per step
-- (the inputs' bits, most significant first, fields separated by blanks) and
-- one response line per observation (the outputs' bits the same way).
library ieee;
use ieee.std_logic_1164.all;
use std.textio.all;

package tb_io is
  procedure get(variable l : inout line; v : out std_logic_vector);
  procedure get(variable l : inout line; v : out std_logic);
  procedure put(variable l : inout line; v : in std_logic_vector);
  procedure put(variable l : inout line; v : in std_logic);
end package;

package body tb_io is
  procedure get(variable l : inout line; v : out std_logic_vector) is
    variable x : std_logic_vector(v'length - 1 downto 0);
    variable ok : boolean;
  begin
    read(l, x, ok);
    assert ok report "bad stimulus field" severity failure;
    v := x;
  end procedure;

  procedure get(variable l : inout line; v : out std_logic) is
    variable x : std_logic_vector(0 downto 0);
  begin
    get(l, x);
    v := x(0);
  end procedure;

  procedure put(variable l : inout line; v : in std_logic_vector) is
  begin
    write(l, to_string(v) & " ");
  end procedure;

  procedure put(variable l : inout line; v : in std_logic) is
  begin
    write(l, std_logic'image(v)(2) & " ");
  end procedure;
end package body;
