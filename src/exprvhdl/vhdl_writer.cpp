// VHDL writer: the balanced graph as the design "vgen", with one clocked
// process for all registers and delay lines and one instance per
// multiplier, shifter, cast and floating-point operation. Also adds up the
// size estimate.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "exprvhdl/exprvhdl.h"

namespace exprvhdl {

namespace {

// These fragments are pasted into the port lists of the floating-point components. The 42 data
// bits travel apart from the two flags, and the instances wire those flags from bits 43 and 44 of
// a 44-bit signal. kA42 and kB42 end in a semicolon because more ports follow; kC42 has none
// because it closes the list.
const char* const kA42 = "\n        aa : IN STD_LOGIC_VECTOR (42 DOWNTO 1);\n        aasat, aazip : IN STD_LOGIC;";
const char* const kB42 = "\n        bb : IN STD_LOGIC_VECTOR (42 DOWNTO 1);\n        bbsat, bbzip : IN STD_LOGIC;";
const char* const kC42 = "\n\n        cc : OUT STD_LOGIC_VECTOR (42 DOWNTO 1);\n        ccsat, cczip : OUT STD_LOGIC\n";
const char* const kEnd = "       );\n  end component;\n";
const char* const kClockPorts = "\n        sysclk : IN STD_LOGIC;\n        reset : IN STD_LOGIC;";
// The word width is resolved by VHDL, so this fragment fits only a component that declares a
// generic of that name.
const char* const kFixedShiftPorts =
    "\n        aa : IN STD_LOGIC_VECTOR (width DOWNTO 1);\n        bb : IN STD_LOGIC_VECTOR (width "
    "DOWNTO 1);"
    "\n\n        cc : OUT STD_LOGIC_VECTOR (width DOWNTO 1)\n";

// The letter is the first or last character of a cast name. For 'x' the result is the 42 data bits
// alone, since the cast components declare the flags as separate ports.
Int letter_width(char letter) {
  switch (letter) {
  case 'c': return 8;
  case 's': return 16;
  case 'l':
  case 'f': return 32;
  case 'x': return 42;
  default: return 0;
  }
}

// A cast that widens a fixed-point value takes a generic telling whether the
// value is unsigned.
bool is_widening(const std::string& cast_name) {
  // The name must not be empty. For "xtof", from is 'x' and to is 'f', which is no widening.
  // write_components and write_instances both ask this function, so a GENERIC MAP appears exactly
  // where the component declares the generic.
  const char from = cast_name.front();
  const char to = cast_name.back();
  return from == 'c' || (from == 's' && (to == 'l' || to == 'f' || to == 'x')) ||
         (from == 'l' && (to == 'f' || to == 'x'));
}

} // namespace

// Counts data bits only, which is what entity ports and the aa, bb and cc ports carry. An unknown
// type gives 0.
Int Generator::width_of(const GraphNode* node) {
  const std::string& t = node->type;
  if (t == "Long" || t == "Float") return 32;
  if (t == "XFloat") return 42;
  if (t == "Char") return 8;
  if (t == "Short") return 16;
  return 0;
}

// Inside the architecture an XFloat signal is two bits wider than its data: bits 42 to 1 hold the
// value, bit 43 the sat flag and bit 44 the zip flag. Registers, delay lines and node signals must
// share this width, as they are assigned to each other whole.
Int Generator::signal_width_of(const GraphNode* node) { return node->type == "XFloat" ? 44 : width_of(node); }

// Decides between a component and an expression inside the clocked process. Sums and logic
// operations on other types are written inline; on XFloat they need a component. The declarations,
// the process and the instances all rely on this answer, so a new operation has to be handled in
// each of them.
bool Generator::is_instantiated(const GraphNode* node) {
  switch (node->operation) {
  case '*':
  case '<':
  case '>':
  case 'X': return true;
  case '+':
  case '-':
  case '&':
  case '^':
  case '|': return node->type == "XFloat";
  default: return false;
  }
}

// Needs an open vhd_. Write errors are not examined here, because the stream remembers them until
// write_vhdl asks ferror at the end.
void Generator::vhd(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(vhd_, format, args);
  va_end(args);
}

// An 'N' node has no register, only a "node" signal that follows its source. Other sources are
// read from their "ff" register, even when they also have a "node" signal carrying the component's
// output.
std::string Generator::read_name(const GraphNode* source) const {
  return source->name + (source->operation == 'N' ? "node" : "ff");
}

// Tells how many clocks the source value must wait before the consumer takes it. With a consumer
// depth of 5, a latency of 2 and a source depth of 1 the result is 2, so the operand is read from
// stage 2 of the source's delay line. Zero or less reads the source signal directly.
Int Generator::slack(const GraphNode* consumer, const GraphNode* source) {
  return consumer->depth - consumer->latency - source->depth;
}

void Generator::write_entity() {
  vhd("ENTITY vgen IS\nPORT (\n");
  // The input ports are gathered in a string instead of being written at once, because whether the
  // last one keeps its semicolon depends on the outputs, which are collected later.
  std::string inputs = "      sysclk : IN STD_LOGIC;\n";
  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    if (n->source1 != nullptr) continue;
    char line[160];
    std::snprintf(line, sizeof line, "      %s : IN STD_LOGIC_VECTOR (%d DOWNTO 1);\n", n->name.c_str(),
                  static_cast<int>(width_of(n)));
    inputs += line;
  }
  // Outputs are the nodes without consumers; a variable that nothing
  // assigns stays an input only, so no port name appears twice.
  std::vector<const GraphNode*> outputs;
  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    if (n->sinks == nullptr && n->operation != 'I') outputs.push_back(n);
  }
  // The last port of the list takes no semicolon.
  if (outputs.empty()) inputs.erase(inputs.size() - 2, 1);
  vhd("%s", inputs.c_str());
  vhd("\n");
  bool first = true;
  for (const GraphNode* n : outputs) {
    // The separator goes in front of each port but the first, which leaves the last one without a
    // semicolon as VHDL demands.
    if (!first) vhd(";\n");
    first = false;
    vhd("      %s : OUT STD_LOGIC_VECTOR (%d DOWNTO 1)", n->name.c_str(), static_cast<int>(width_of(n)));
  }
}

// Begins by closing the port list that write_entity left open, so it has to run directly after it.
void Generator::write_declarations() {
  vhd("\n     );\nEND vgen;\n\nARCHITECTURE gen OF vgen IS\n\n");
  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    // VHDL needs a named array type for a delay line, and the type must be declared before the
    // signals that use it. Index 1 is the newest stage and index delay the oldest.
    if (n->delay > 0) {
      vhd("  type %stype IS ARRAY(%d DOWNTO 1) OF STD_LOGIC_VECTOR (%d DOWNTO 1);\n", n->name.c_str(),
          static_cast<int>(n->delay), static_cast<int>(signal_width_of(n)));
    }
  }
  vhd("\n");
  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    if (n->delay > 0) vhd("  signal del%sff : %stype;\n", n->name.c_str(), n->name.c_str());
  }
  vhd("\n");
  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    const int w = static_cast<int>(signal_width_of(n));
    if (n->operation == 'N') {
      vhd("  signal %snode : STD_LOGIC_VECTOR (%d DOWNTO 1);\n", n->name.c_str(), w);
    } else if (n->operation != 'O') {
      vhd("  signal %sff : STD_LOGIC_VECTOR (%d DOWNTO 1);\n", n->name.c_str(), w);
      // The estimate grows by the register's width, so a Char node adds 8 and an XFloat node 44.
      // Delay lines are not counted here.
      size_estimate_ += w;
    }
    // Such a node gets two signals: the component drives "node", and the clocked process copies it
    // into "ff".
    if (is_instantiated(n)) {
      vhd("  signal %snode : STD_LOGIC_VECTOR (%d DOWNTO 1);\n", n->name.c_str(), w);
    }
  }
  write_components();
  vhd("\nBEGIN\n\n");
}

void Generator::write_components() {
  // Declares a component once per file; returns false when already declared.
  auto declare = [this](const std::string& name) {
    if (std::find(declared_components_.begin(), declared_components_.end(), name) != declared_components_.end()) {
      return false;
    }
    declared_components_.push_back(name);
    return true;
  };

  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    const bool xfloat = n->type == "XFloat";
    switch (n->operation) {
    case '*':
      if (xfloat) {
        // Size is added for each node, outside the declare test, while the component text appears
        // once. Two XFloat multiplications add 84 but share one declaration.
        size_estimate_ += 42;
        if (declare("mulfp")) {
          vhd("\n  component mulfp\n  PORT (%s", kClockPorts);
          vhd("%s%s%s%s", kA42, kB42, kC42, kEnd);
        }
      } else if (declare("mulfx")) {
        vhd("\n  component mulfx\n  GENERIC (unsignedleft : integer := 1;\n"
            "           unsignedright : integer := 1;");
        vhd("\n           width : positive := 8\n           );");
        vhd("\n  PORT (%s", kClockPorts);
        vhd("\n        aa : IN STD_LOGIC_VECTOR (width DOWNTO 1);\n"
            "        bb : IN STD_LOGIC_VECTOR (width DOWNTO 1);");
        vhd("\n\n        cc : OUT STD_LOGIC_VECTOR (width DOWNTO 1)\n%s", kEnd);
      }
      break;
    case '+':
    case '-':
      if (xfloat) {
        size_estimate_ += 233;
        // Addition and subtraction share this component; the instances tell them apart through
        // addsub, '0' for a sum and '1' for a difference.
        if (declare("alufp")) {
          vhd("\n  component alufp\n  PORT (%s\n        addsub : IN STD_LOGIC;", kClockPorts);
          vhd("%s%s%s%s", kA42, kB42, kC42, kEnd);
        }
      }
      break;
    case '<':
    case '>': {
      const char* dir = n->operation == '<' ? "shl" : "shr";
      if (xfloat) {
        size_estimate_ += 233;
        if (declare(std::string(dir) + "fp")) {
          vhd("\n  component %sfp\n  PORT (%s", dir, kClockPorts);
          vhd("%s%s%s%s", kA42, kB42, kC42, kEnd);
        }
      } else {
        size_estimate_ += 100;
        if (declare(std::string(dir) + "fx")) {
          // The instances map a clock, a reset and the shift amount bb;
          // the right shift also takes whether its operand is unsigned.
          if (n->operation == '<') {
            vhd("\n  component shlfx\n  GENERIC (width : positive := 8);\n  PORT (");
          } else {
            vhd("\n  component shrfx\n  GENERIC (unsigned : integer := 0;\n"
                "           width : positive := 8);\n  PORT (");
          }
          vhd("%s%s%s", kClockPorts, kFixedShiftPorts, kEnd);
        }
      }
      break;
    }
    case '&':
    case '^':
    case '|':
      if (xfloat) {
        size_estimate_ += 233;
        const char* name = n->operation == '&' ? "andfp" : n->operation == '^' ? "xorfp" : "orfp";
        if (declare(name)) {
          // These components have no clock or reset, and the matching PORT MAPs in write_instances
          // therefore start directly with aa.
          vhd("\n  component %s\n  PORT (", name);
          vhd("%s%s%s%s", kA42, kB42, kC42, kEnd);
        }
      }
      break;
    case 'X': {
      size_estimate_ += 27;
      const char from = n->cast_name.front();
      const char to = n->cast_name.back();
      if (from == 'f' && (to == 'c' || to == 's' || to == 'l')) {
        // The file is half written at this point, so it is closed and deleted before the exception
        // leaves. Clearing vhd_ keeps a closed stream from being used again.
        std::fclose(vhd_);
        vhd_ = nullptr;
        std::remove(vhd_path_.c_str());
        throw FatalError("Error: VHDL 1: direct cast from float to fixed not allowed\n");
      }
      if (declare("cast" + n->cast_name)) {
        // This share is counted once, with the declaration, while the 27 above is counted for each
        // cast. Three xtof casts add 3 * 27 + 165 = 246.
        if (n->cast_name == "xtof") size_estimate_ += 165;
        vhd("\n  component cast%s", n->cast_name.c_str());
        if (is_widening(n->cast_name)) vhd("\n  GENERIC (unsigned : STD_LOGIC := '0');");
        vhd("\n  PORT (");
        // Casts to 'f' are the clocked ones. write_instances maps sysclk and reset under the same
        // condition, so both places must change together.
        if (to == 'f') vhd("%s", kClockPorts);
        vhd("\n        aa : IN STD_LOGIC_VECTOR (%d DOWNTO 1);", static_cast<int>(letter_width(from)));
        if (from == 'x') vhd("\n        aasat,aazip : IN STD_LOGIC;");
        vhd("\n\n        cc : OUT STD_LOGIC_VECTOR (%d DOWNTO 1)", static_cast<int>(letter_width(to)));
        if (to == 'x') vhd(";\n        ccsat,cczip : OUT STD_LOGIC");
        vhd("\n       );\n  end component;\n");
      }
      break;
    }
    default: break;
    }
  }
}

// Signal assignments in a clocked process take effect together after it suspends, so each
// right-hand side reads the value from before the clock edge and the order of the lines does not
// matter.
void Generator::write_process() {
  vhd("  paa: PROCESS (sysclk)\n  BEGIN\n\n");
  vhd("    if (rising_edge(sysclk)) then\n\n");

  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    if (n->operation == 'I') vhd("      %sff <= %s;\n", n->name.c_str(), n->name.c_str());
  }
  vhd("\n");

  bool any_delay = false;
  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    if (n->delay <= 0) continue;
    any_delay = true;
    const int w = static_cast<int>(signal_width_of(n));
    // An 'O' node has no register of its own, so its delay line is fed from its source. Other
    // nodes feed theirs from their own signal.
    const GraphNode* r = (n->operation == 'O') ? n->source1 : n;
    vhd("      del%sff(1)(%d DOWNTO 1) <= %s;\n", n->name.c_str(), w, read_name(r).c_str());
    // With a delay of 3, stage 2 takes stage 1 and stage 3 takes stage 2, so a value moves on by
    // one stage per clock.
    for (Int i = 2; i <= n->delay; ++i) {
      vhd("      del%sff(%d)(%d DOWNTO 1) <= del%sff(%d)(%d DOWNTO 1);\n", n->name.c_str(), static_cast<int>(i), w,
          n->name.c_str(), static_cast<int>(i - 1), w);
    }
  }
  if (any_delay) vhd("\n");

  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    // Inputs were registered above, while 'N' and 'O' nodes hold no register and are assigned
    // outside the process.
    if (n->source1 == nullptr || n->operation == 'N' || n->operation == 'O') continue;
    const int w = static_cast<int>(signal_width_of(n));
    vhd("      %sff <= ", n->name.c_str());
    if (is_instantiated(n)) {
      vhd("%snode;\n", n->name.c_str());
      continue;
    }
    auto operand = [&](const GraphNode* s) {
      const Int k = slack(n, s);
      if (k > 0) {
        vhd("del%sff(%d)(%d DOWNTO 1)", s->name.c_str(), static_cast<int>(k), w);
      } else {
        vhd("%s", read_name(s).c_str());
      }
    };
    operand(n->source1);
    switch (n->operation) {
    case '+': vhd(" + "); break;
    case '-': vhd(" - "); break;
    case '&': vhd(" AND "); break;
    case '^': vhd(" XOR "); break;
    case '|': vhd(" OR "); break;
    default: break;
    }
    // A node with one source gets no operator text either, so its register simply copies that
    // source.
    if (n->source2 != nullptr) operand(n->source2);
    vhd(";\n");
  }

  vhd("\n    end if;\n\n  END PROCESS; \n\n");

  write_instances();

  bool any_internal = false;
  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    // Written as concurrent assignments outside the process, these signals follow their source
    // without costing a clock.
    if (n->operation != 'N') continue;
    any_internal = true;
    vhd(" %snode <= %s;\n", n->name.c_str(), read_name(n->source1).c_str());
  }
  if (any_internal) vhd("\n");

  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    if (n->operation != 'O') continue;
    // The last stage holds the value that has waited the full delay. The slice takes width_of, so
    // an XFloat output passes its 42 data bits and leaves the flags behind.
    if (n->delay > 0) {
      vhd(" %s <= del%sff(%d)(%d DOWNTO 1);\n", n->name.c_str(), n->name.c_str(), static_cast<int>(n->delay),
          static_cast<int>(width_of(n)));
    } else {
      vhd(" %s <= %s;\n", n->name.c_str(), read_name(n->source1).c_str());
    }
  }
  vhd("\nEND gen;\n\n");
}

void Generator::write_instances() {
  bool any = false;
  for (const GraphNode* n = first_node_; n != nullptr; n = n->next) {
    if (!is_instantiated(n)) continue;
    any = true;
    const bool xfloat = n->type == "XFloat";
    // One counter numbers all kinds of instance, so a label such as mul4 never shares its number
    // with a cast in the same run.
    const int k = static_cast<int>(instance_counter_++);
    const GraphNode* s1 = n->source1;
    const GraphNode* s2 = n->source2;
    switch (n->operation) {
    case '*':
      if (xfloat) {
        vhd("  fpmul%d: mulfp\n  PORT MAP (sysclk=>sysclk,reset=>'0',\n            ", k);
      } else {
        vhd("  mul%d: mulfx\n", k);
        // The signedness of each operand comes from its own source node, but the common width is
        // taken from the left one.
        vhd("  GENERIC MAP (unsignedleft=>%d,unsignedright=>%d,width=>%d)\n", s1->unsigned_flag, s2->unsigned_flag,
            static_cast<int>(width_of(s1)));
        vhd("  PORT MAP (sysclk=>sysclk,reset=>'0',\n            ");
      }
      break;
    // Only XFloat sums and differences get here, because is_instantiated has skipped the others.
    case '+': vhd("  fpsum%d: alufp\n  PORT MAP (sysclk=>sysclk,reset=>'0',addsub=>'0',\n            ", k); break;
    case '-': vhd("  fpsum%d: alufp\n  PORT MAP (sysclk=>sysclk,reset=>'0',addsub=>'1',\n            ", k); break;
    case '<':
      if (xfloat) {
        vhd("  sftl%d: shlfp\n  PORT MAP (sysclk=>sysclk,reset=>'0',", k);
      } else {
        vhd("  sftl%d: shlfx\n  GENERIC MAP (width=>%d)\n  PORT MAP (sysclk=>sysclk,reset=>'0',", k,
            static_cast<int>(width_of(s1)));
      }
      break;
    case '>':
      if (xfloat) {
        vhd("  sftr%d: shrfp\n  PORT MAP (sysclk=>sysclk,reset=>'0',", k);
      } else {
        vhd("  sftr%d: shrfx\n  GENERIC MAP (unsigned=>%d,width=>%d)\n"
            "  PORT MAP (sysclk=>sysclk,reset=>'0',\n            ",
            k, s1->unsigned_flag, static_cast<int>(width_of(s1)));
      }
      break;
    case '&': vhd("  andit%d: andfp\n  PORT MAP (", k); break;
    case '^': vhd("  xorit%d: xorfp\n  PORT MAP (", k); break;
    case '|': vhd("  orit%d: orfp\n  PORT MAP (", k); break;
    case 'X':
      vhd("  cast%d: cast%s\n", k, n->cast_name.c_str());
      // The quotes are needed because this generic is a STD_LOGIC, whereas the unsigned generic of
      // shrfx is an integer.
      if (is_widening(n->cast_name)) vhd("  GENERIC MAP (unsigned=>'%d')\n", s1->unsigned_flag);
      vhd("  PORT MAP (");
      if (n->cast_name.back() == 'f') vhd("sysclk=>sysclk,reset=>'0',\n            ");
      break;
    default: break;
    }

    {
      const int w = static_cast<int>(width_of(s1));
      const Int k1 = slack(n, s1);
      const char* sn = s1->name.c_str();
      if (k1 > 0) {
        vhd("aa=>del%sff(%d)(%d DOWNTO 1),", sn, static_cast<int>(k1), w);
        if (s1->type == "XFloat") {
          // The flags must come from the same delay stage as the data, or they would describe a
          // value from another clock.
          vhd("aasat=>del%sff(%d)(43),aazip=>del%sff(%d)(44),", sn, static_cast<int>(k1), sn, static_cast<int>(k1));
        }
      } else {
        const std::string r = read_name(s1);
        vhd("aa=>%s(%d DOWNTO 1),", r.c_str(), w);
        if (s1->type == "XFloat") vhd("aasat=>%s(43),aazip=>%s(44),", r.c_str(), r.c_str());
      }
      vhd("\n            ");
    }

    // A cast component has no bb port, so its second operand is never mapped.
    if (n->operation != 'X' && s2 != nullptr) {
      const int w = static_cast<int>(width_of(s2));
      const Int k2 = slack(n, s2);
      const char* sn = s2->name.c_str();
      vhd("bb=>");
      if (k2 > 0) {
        vhd("del%sff(%d)(%d DOWNTO 1),", sn, static_cast<int>(k2), w);
        if (xfloat) {
          vhd("bbsat=>del%sff(%d)(43),bbzip=>del%sff(%d)(44),", sn, static_cast<int>(k2), sn, static_cast<int>(k2));
        }
      } else {
        const std::string r = read_name(s2);
        vhd("%s(%d DOWNTO 1),", r.c_str(), w);
        if (s2->type == "XFloat") vhd("bbsat=>%s(43),bbzip=>%s(44),", r.c_str(), r.c_str());
      }
      vhd("\n            ");
    }

    // The output comes last because the operand lines each end in a comma and the list must not.
    vhd("cc=>%snode(%d DOWNTO 1)", n->name.c_str(), static_cast<int>(width_of(n)));
    if (xfloat) vhd(",ccsat=>%snode(43),cczip=>%snode(44)", n->name.c_str(), n->name.c_str());
    vhd(");\n");
  }
  if (any) vhd("\n");
}

// Runs the parts in the only order that gives valid VHDL: write_entity leaves its port list open,
// write_declarations closes it and opens the architecture body, and write_process fills and ends
// that body. A failure removes the file before throwing.
void Generator::write_vhdl(const std::string& path) {
  size_estimate_ = 0;
  // Kept so that write_components can delete the file when it rejects a cast.
  vhd_path_ = path;
  vhd_ = std::fopen(path.c_str(), "w");
  if (vhd_ == nullptr) throw FatalError("Error: VHDL 2: can't create " + path + "\n");
  vhd("\nLIBRARY ieee;\nLIBRARY work;\nUSE ieee.std_logic_1164.all;\n");
  vhd("USE ieee.std_logic_signed.all;\nUSE ieee.std_logic_arith.all;\n\n");
  write_entity();
  write_declarations();
  write_process();
  // The error flag has to be read before fclose, after which the stream no longer exists. The
  // result of fclose matters too, since buffered text may reach the disk only then.
  const bool failed = std::ferror(vhd_) != 0;
  const bool close_failed = std::fclose(vhd_) != 0;
  vhd_ = nullptr;
  if (failed || close_failed) {
    std::remove(path.c_str());
    throw FatalError("Error: VHDL 2: can't write " + path + "\n");
  }
}

} // namespace exprvhdl
