-- Helpers of the cell descriptions: zero extension and sign extension that
-- cut a wider vector to its low bits (numeric_std's resize of a signed value
-- keeps the sign bit instead), and vectors of ones.
library ieee;
use ieee.std_logic_1164.all;

package cells_pkg is
  -- v zero-extended or cut to n bits.
  function zx(v : std_logic_vector; n : positive) return std_logic_vector;
  -- v sign-extended or cut to n bits.
  function sx(v : std_logic_vector; n : positive) return std_logic_vector;
  function ones(n : positive) return std_logic_vector;
  function zeros(n : positive) return std_logic_vector;
  -- The OR of all bits ('1' when any bit is '1').
  function any_one(v : std_logic_vector) return std_logic;
end package;

package body cells_pkg is
  function zx(v : std_logic_vector; n : positive) return std_logic_vector is
    constant x : std_logic_vector(v'length - 1 downto 0) := v;
    variable r : std_logic_vector(n - 1 downto 0) := (others => '0');
  begin
    for i in 0 to n - 1 loop
      if i < v'length then
        r(i) := x(i);
      end if;
    end loop;
    return r;
  end function;

  function sx(v : std_logic_vector; n : positive) return std_logic_vector is
    constant x : std_logic_vector(v'length - 1 downto 0) := v;
    variable r : std_logic_vector(n - 1 downto 0);
  begin
    for i in 0 to n - 1 loop
      if i < v'length then
        r(i) := x(i);
      else
        r(i) := x(v'length - 1);
      end if;
    end loop;
    return r;
  end function;

  function ones(n : positive) return std_logic_vector is
    variable r : std_logic_vector(n - 1 downto 0) := (others => '1');
  begin
    return r;
  end function;

  function zeros(n : positive) return std_logic_vector is
    variable r : std_logic_vector(n - 1 downto 0) := (others => '0');
  begin
    return r;
  end function;

  function any_one(v : std_logic_vector) return std_logic is
  begin
    for i in v'range loop
      if v(i) = '1' then
        return '1';
      end if;
    end loop;
    return '0';
  end function;
end package body;
