// The program's driver: runs the passes in order, prints the report and
// sets the exit status.
#include <cstdio>
#include <string>

#include "exprvhdl/exprvhdl.h"
#include "util/printable_text.h"

namespace exprvhdl {

namespace {

// The design file, written under a temporary name first: a run that ends in
// a failure or with syntax errors leaves no vgen.vhd of its own.
constexpr const char* kOutput = "vgen.vhd";
constexpr const char* kPartial = "vgen.vhd.part";

const char* const kUsage = "\nUsage:\n\t exprvhdl <program> \n\n";

std::string errors_found(int count) {
  return std::to_string(count) + (count == 1 ? " syntax error" : " syntax errors");
}

void print_report_head(std::FILE* out) {
  std::fputs("**************************\n", out);
  std::fputs("* REPORT                 *\n", out);
  std::fputs("**************************\n\n", out);
}

int run_passes(Generator& g, const char* path, std::FILE* out, std::FILE* err) {
  // Binary read: CR before LF is dropped by the scanner's source set-up.
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(err, "Can't open source program file %s\n", util::printableText(path).c_str());
    return 1;
  }
  std::string bytes;
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  const bool unreadable = std::ferror(file) != 0;
  std::fclose(file);
  if (unreadable) {
    std::fprintf(err, "Can't open source program file %s\n", util::printableText(path).c_str());
    return 1;
  }

  // A file that is not text (a program, an image) is refused before it is
  // parsed: its bytes would reach the trace and the error lines raw.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const bool text = c >= 0x20 ? c != 0x7f : c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if (!text) {
      std::fprintf(err, "Source program file %s is not a text file (byte 0x%02X at offset %zu); nothing read\n",
                   util::printableText(path).c_str(), c, i);
      return 1;
    }
  }
  g.set_line(1);
  g.set_source(bytes);
  g.parse_source();

  // After syntax errors the tree holds what the parser could read; the
  // hint says what the first error most likely is (a missing ';', a
  // statement outside a function's body).
  const std::string hint = g.first_error_hint().empty() ? std::string() : "; " + g.first_error_hint();
  const std::string after_errors = g.parse_errors() == 0 || !g.first_error_at_token()
                                       ? std::string()
                                       : " (the parser found " + errors_found(g.parse_errors()) +
                                             ", shown above" + hint + ")";
  if (g.root() == nullptr) {
    throw FatalError("Error: no declaration or function found in the source file" + after_errors + "\n");
  }
  g.dump_tree(g.root());
  g.flatten_tree();
  g.build_symbol_table();
  g.dump_symbol_table();
  if (g.symbols_in_order().empty()) {
    throw FatalError("Error: no variable declared in the source file" + after_errors + "\n");
  }

  g.build_graph();
  g.dump_graph();

  if (g.unbalanced()) {
    std::fputs("Error: Graph 3: a variable depends on itself, latencies cannot be balanced; "
               "vgen.vhd not written\n",
               out);
    print_report_head(out);
    std::fputs(" Unbalanced Circuit, Cannot Calculate Latency\n", out);
    return 1;
  }

  // Without syntax errors the design is written: its names must be VHDL's.
  if (g.parse_errors() == 0) g.check_vhdl_names();
  g.write_vhdl(kPartial);
  if (g.parse_errors() == 0) {
    if (std::rename(kPartial, kOutput) != 0) {
      std::remove(kPartial);
      throw FatalError(std::string("Error: VHDL 2: can't write ") + kOutput + "\n");
    }
  } else {
    std::remove(kPartial);
    std::fprintf(out, "Error: the parser found %s; %s not written\n", errors_found(g.parse_errors()).c_str(), kOutput);
    if (!g.first_error_hint().empty()) std::fprintf(out, "The first error: %s\n", g.first_error_hint().c_str());
  }

  print_report_head(out);
  std::fprintf(out, " Maximum Latency %d    \n", static_cast<int>(g.max_latency()));
  std::fprintf(out, " Size Estimate %d XLUTs \n\n\n", static_cast<int>(g.size_estimate()));

  if (g.parse_errors() == 0) {
    std::fputs("\n\n\n<====    No syntax error was found by the parser    ====>\n\n\n", out);
    return 0;
  }
  std::fflush(out);
  std::fprintf(err, "\n\n<====    %d error%s found by the parser    ====>\n\n\n", g.parse_errors(),
               g.parse_errors() == 1 ? "" : "s");
  std::fflush(err);
  std::fprintf(out, "linenumber %d\n", static_cast<int>(g.line()));
  return 1;
}

} // namespace

int run(int argc, char** argv, std::FILE* out, std::FILE* err) {
  if (argc < 2) {
    std::fputs(kUsage, err);
    return 1;
  }
  const std::string first = argv[1];
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (argc > 2) {
    std::fprintf(err, "exprvhdl reads one C source file: the argument '%s' after '%s' is one too many\n",
                 util::printableText(argv[2]).c_str(), util::printableText(argv[1]).c_str());
    return 1;
  }
  Generator g(out, err);
  int status = 1;
  try {
    status = run_passes(g, argv[1], out, err);
  } catch (const FatalError& e) {
    std::fflush(out);
    std::FILE* to = e.to_stderr() ? err : out;
    std::fputs(e.what(), to);
    std::remove(kPartial);
    status = 1;
  }
  std::fflush(out);
  std::fflush(err);
  return status;
}

} // namespace exprvhdl
