#pragma once
// The VHDL procedures with which the generated test benches walk over a line
// of a stimulus or response file: drop_leading, skip_blanks and at_end. A
// line is shortened with one copy per call: textio's read of a character
// copies the rest of the line each time, which made reading a line
// quadratic in its length.

namespace mqx {

inline constexpr const char* kBenchLineReading = R"(
  -- Drops the first n characters of the line, with one copy of the rest.
  procedure drop_leading(variable l : inout line; n : natural) is
    variable rest : line;
  begin
    if n > 0 then
      rest := new string'(l(l'left + n to l'right));
      deallocate(l);
      l := rest;
    end if;
  end procedure;

  -- Skips blanks (spaces, tabs, carriage returns) at the start of the line.
  procedure skip_blanks(variable l : inout line) is
    variable n : natural := 0;
  begin
    if l /= null then
      while n < l'length loop
        exit when l(l'left + n) /= ' ' and l(l'left + n) /= HT and l(l'left + n) /= CR;
        n := n + 1;
      end loop;
      drop_leading(l, n);
    end if;
  end procedure;

  -- Whether nothing but blanks is left on the line.
  procedure at_end(variable l : inout line; variable ok : out boolean) is
  begin
    skip_blanks(l);
    ok := l = null or l'length = 0;
  end procedure;
)";

} // namespace mqx
