// The walk over the list of all blocks: the tree mirrors the compiled model
// (classes, parents, named and compiled ports), extra and enable inputs,
// placeholders, port types inside and outside device subsystems, the checks
// after the walk, and the errors of malformed rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "device/device.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/simulink_blocks.h"
#include "sim_util/sim_util.h"
#include "tree_fixture.h"

namespace {

using namespace mctl_test;
using mqx::sfunc::parentPath;

// The type of a compiled type name by the host's naming rules, written here
// independently of the parser under test.
struct ExpectedType {
  // Stays false for a name that no rule below reads; the mirror test asserts on it before it
  // compares any width.
  bool known = false;
  // A positive frac counts bits below the binary point and a negative one scales up: sfix8_E3 has
  // width 8 and frac -3.
  int width = 0, frac = 0;
  bool isSigned = false, isBoolean = false, isFloat = false;
};
// Reads decimal digits at `at`: false when there are none.
bool readNumber(const std::string& text, size_t& at, int& number) {
  // The position moves past the digits even when the result is false, so a caller must give up on
  // failure and not go on from `at`.
  const size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  // Nine digits at most keep std::stoi within int: 999999999 fits, while a longer run of digits
  // could throw.
  if (at == start || at - start > 9) return false;
  number = std::stoi(text.substr(start, at - start));
  return true;
}

// Tries the fixed names first, then the integer names, then the fixed-point pattern. The braced
// results follow the member order: known, width, frac, isSigned, isBoolean, isFloat. For the
// floating types frac is the stored mantissa length, 52 or 23.
ExpectedType expectedType(const std::string& name) {
  ExpectedType t;
  if (name == "double") return {true, 64, 52, true, false, true};
  if (name == "single") return {true, 32, 23, true, false, true};
  if (name == "boolean") return {true, 1, 0, false, true, false};
  // int8, int16, int32 and their unsigned forms uint8, uint16, uint32.
  for (const bool isSigned : {true, false}) {
    for (const int width : {8, 16, 32}) {
      // Builds the six names and compares whole strings, so "int8" matches but "int64" does not
      // and ends up unknown.
      if (name == (isSigned ? "int" : "uint") + std::to_string(width)) return {true, width, 0, isSigned, false, false};
    }
  }
  // sfix<w> / ufix<w>, optionally followed by _En<f> (f fraction bits) or
  // _E<f> (f bits above the point: a fraction of -f).
  if (name.size() > 4 && (name[0] == 's' || name[0] == 'u') && name.compare(1, 3, "fix") == 0) {
    // Starts just behind "sfix" or "ufix". For "sfix16_En8" the first number is 16 and leaves the
    // position at 6, "_En" moves it to 9, and the 8 ends at 10, the length of the name: width 16,
    // frac 8.
    size_t at = 4;
    int width = 0, frac = 0;
    if (!readNumber(name, at, width)) return t;
    if (at < name.size()) {
      int sign = 0;
      // "_En" has to be tried before "_E", which is its beginning; the other way round the "n"
      // would be left in front of the digits and the name refused.
      if (name.compare(at, 3, "_En") == 0) {
        at += 3;
        sign = 1;
      } else if (name.compare(at, 2, "_E") == 0) {
        at += 2;
        sign = -1;
      } else {
        return t;
      }
      int magnitude = 0;
      // Text behind the last digit makes the name unknown, so "sfix16_En8x" is refused and not
      // read as sfix16_En8.
      if (!readNumber(name, at, magnitude) || at != name.size()) return t;
      frac = sign * magnitude;
    }
    // Without a suffix frac is still 0, so "ufix4" gives an unsigned type of 4 bits.
    return {true, width, frac, name[0] == 's', false, false};
  }
  return t;
}

// Reads a field of doubles by its number: 0 holds the inputs and 1 the outputs in the compiled
// columns. An unset field comes back as null and gives an empty vector.
std::vector<double> numbers(const mxArray* structure, int field) {
  std::vector<double> out;
  const mxArray* v = mxGetFieldByNumber(structure, 0, field);
  for (size_t i = 0; v && i < mxGetNumberOfElements(v); ++i) out.push_back(mxGetPr(v)[i]);
  return out;
}
// Reads the cell array of type names in the same field layout. Each cell must hold text, because a
// null string pointer cannot become a std::string.
std::vector<std::string> typeNames(const mxArray* structure, int field) {
  std::vector<std::string> out;
  const mxArray* v = mxGetFieldByNumber(structure, 0, field);
  for (size_t i = 0; v && i < mxGetNumberOfElements(v); ++i) {
    // mxArrayToString allocates the text, so it is copied into the vector before it is freed.
    char* s = mxArrayToString(mxGetCell(v, i));
    out.push_back(s);
    mxFree(s);
  }
  return out;
}
std::string textCell(const mxArray* list, size_t r, size_t c) {
  // MATLAB arrays are stored by columns: in a list of 5 rows, row 4 of column 2 is element 4 + 5 *
  // 2 = 14.
  char* s = mxArrayToString(mxGetCell(list, r + mxGetM(list) * c));
  // A cell that is not text gives null and is returned as an empty string.
  std::string out = s ? s : "";
  mxFree(s);
  return out;
}

// The model of the mirror test: the design-level blocks, a device
// subsystem "dut" with the kinds of blocks a design holds, and blocks
// beside it that generation leaves alone.
struct MirrorModel {
  simhost::Model m{"top"};
  // The port counts given here must agree with the parameters and with the names in the test's
  // expected table, since those names follow from the parameters and not from the connections.
  MirrorModel() {
    addDesign(m);
    auto& src = m.addSource("top/src", simhost::fixdt(true, 16, 8), {1.0, 2.0});
    auto& dut = m.addSubsystem("top/dut");
    addDevice(m, "top/dut/Device");
    auto& in1 = m.addInport("top/dut/in1", 1);
    auto& out1 = m.addOutport("top/dut/out1", 1);
    auto& out2 = m.addOutport("top/dut/out2", 2);
    auto& add = addPrimitive(m, "top/dut/add", "Add", 3, 1, "sfix18_En8");
    add.param("nInputs", "3").param("value", "3");
    // A value of 2 stands for two pairs of inputs behind the default one, 1 + 2 * 2 = 5, which the
    // test expects as d, 0, a, 1, b.
    auto& select = addPrimitive(m, "top/dut/select", "Select", 5, 2, "sfix16_En8;boolean");
    select.param("value", "2");
    // With the packet begin switched on, the channel in has one more input (dsop, dv, dc) and the
    // channel out further down one more output (qsop, qv, qc).
    auto& chin = addPrimitive(m, "top/dut/chin", "ChannelIn", 3, 2, "boolean;uint8");
    chin.param("packetBeginPresent", "on").param("packetBeginEnabled", "on").param("Value", "[1 2 3]");
    auto& chout = addPrimitive(m, "top/dut/chout", "ChannelOut", 2, 3, "boolean;boolean;ufix4");
    chout.param("packetBeginPresent", "on").param("packetBeginEnabled", "on").param("Value", "[4 5]");
    // No port names are expected for the FIFO, so its compiled ports must end up with empty names.
    auto& fifo = addPrimitive(m, "top/dut/fifo", "FIFO", 1, 1, "sfix16_En8");
    fifo.param("value", "[1 2 3 4; 5 6 7 8]");
    auto& demux = addPrimitive(m, "top/dut/demux", "Demux", 3, 0);
    demux.param("value", "4").param("shift_vec", "[0 1 2 3]");
    auto& clz = addPrimitive(m, "top/dut/clz", "CountLeading", 1, 1, "uint8");
    clz.param("value", "count leading ones");
    addPrimitive(m, "top/dut/synth", "SynthInfo", 0, 0)
        .param("style", "1")
        .param("constraintInUse", "on")
        .param("constraintLimit", "12")
        .param("constraintRelation", "<=")
        .param("bitAccurate", "on");
    // One Goto of each visibility. A scoped tag needs the GotoTagVisibility block below to be seen
    // by its From block; the local and global ones do not.
    auto& gotoL = m.addGoto("top/dut/gotoL", "L", "local");
    auto& gotoS = m.addGoto("top/dut/gotoS", "S", "scoped");
    auto& gotoG = m.addGoto("top/dut/gotoG", "G", "global");
    m.addGotoTagVisibility("top/dut/visS", "S");
    auto& fromL = m.addFrom("top/dut/fromL", "L");
    m.addFrom("top/dut/fromS", "S");
    m.addFrom("top/dut/fromG", "G");
    auto& mux = m.addBuiltin("top/dut/mux", "Mux", 3, 1).param("Inputs", "3");
    // compiledOutput takes the port index, the vector width and the type name. The optional last
    // argument, used for the gain below, marks the output as complex.
    mux.compiledOutput(0, 3, "sfix16_En8");
    auto& dmx = m.addBuiltin("top/dut/dmx", "Demux", 1, 2).param("Outputs", "[2 3]");
    dmx.compiledOutput(0, 1, "sfix16_En8").compiledOutput(1, 2, "sfix16_En8");
    auto& term = m.addBuiltin("top/dut/term", "Terminator", 1, 0);
    auto& gain = m.addBuiltin("top/dut/gain", "Gain", 1, 1);
    gain.compiledOutput(0, 1, "sfix32_En16", true);
    auto& conv = m.addBuiltin("top/dut/conv", "DataTypeConversion", 1, 1);
    conv.compiledOutput(0, 2, "single");
    // A sink like this and the scope below must get no node; the test lists both in noNode.
    auto& ws = m.addBuiltin("top/dut/ws", "ToWorkspace", 1, 0);
    auto& scope = m.addBuiltin("top/dut/scope", "Scope", 1, 0);

    m.connect(src.out(0), dut.in(0));
    // in1 feeds nearly everything, as the test compares structure and not signal values. The loop
    // bounds repeat the input counts given when the blocks were added.
    for (int i = 0; i < 3; ++i) m.connect(in1.out(0), add.in(i));
    for (int i = 0; i < 5; ++i) m.connect(in1.out(0), select.in(i));
    for (int i = 0; i < 3; ++i) m.connect(in1.out(0), chin.in(i));
    for (int i = 0; i < 2; ++i) m.connect(in1.out(0), chout.in(i));
    m.connect(in1.out(0), fifo.in(0));
    for (int i = 0; i < 3; ++i) m.connect(in1.out(0), demux.in(i));
    m.connect(in1.out(0), clz.in(0));
    m.connect(add.out(0), gotoL.in(0));
    m.connect(add.out(0), gotoS.in(0));
    m.connect(add.out(0), gotoG.in(0));
    m.connect(in1.out(0), mux.in(0));
    m.connect(in1.out(0), mux.in(1));
    m.connect(in1.out(0), mux.in(2));
    m.connect(mux.out(0), dmx.in(0));
    m.connect(fromL.out(0), term.in(0));
    m.connect(in1.out(0), gain.in(0));
    m.connect(in1.out(0), ws.in(0));
    m.connect(in1.out(0), conv.in(0));
    m.connect(in1.out(0), scope.in(0));
    m.connect(fifo.out(0), out1.in(0));
    m.connect(clz.out(0), out2.in(0));

    // Beside the device subsystem.
    m.addSource("top/dsrc", simhost::doubleType(), {0.5, 1.5, 2.5}).width(3);
    // The library reference decides the class here: the one into Kitcore gives a TModelBlock,
    // while mylib, for the next block, gives a plain TSubSystemBlock as placeholder.
    m.addSFunction("top/nco", "sfc_test_prim", {"'NCO'", "0", "1"}).maskType("NCO").referenceBlock("Kitcore/NCO");
    m.addSFunction("top/odd", "sfc_test_prim", {"'Odd'", "1", "1"}).maskType("Odd").referenceBlock("mylib/Odd");
    m.addSubsystem("top/delay").referenceBlock("simulink/Discrete/Tapped Delay").maskType("Tapped Delay");
    // A block inside a subsystem that becomes a single black box. It has a row in the list but
    // must get no node of its own.
    m.addBuiltin("top/delay/k", "Constant", 0, 1);
    m.addSubsystem("top/fold").maskType(product("ALU Folding")).param("simRate", "Data rate");
  }
};

// What the Parts give each block: the node's class, its named ports before
// the compiled ones, and whether compiled ports are numbered.
struct Expected {
  Expected(std::function<bool(TBlock*)> isClass, std::vector<std::string> inputs = {},
           std::vector<std::string> outputs = {}, bool numbered = false)
      : isClass(std::move(isClass)), inputs(std::move(inputs)), outputs(std::move(outputs)), numbered(numbered) {}
  // A predicate instead of a type, so that one table can mix is and exactly across classes.
  std::function<bool(TBlock*)> isClass;
  std::vector<std::string> inputs, outputs;
  // Applies to ports beyond the named ones: true expects "i0", "o0" and so on, false an empty
  // name.
  bool numbered;
};
// Accepts T and the classes derived from it; null gives false.
template <class T> std::function<bool(TBlock*)> is() {
  return [](TBlock* b) { return dynamic_cast<T*>(b) != nullptr; };
}
// Refuses classes derived from T. The rows for TSubSystemBlock need this, because is would let a
// more special subsystem class pass for the plain one.
template <class T> std::function<bool(TBlock*)> exactly() {
  // The null test must come first, since typeid of a dereferenced null pointer to a polymorphic
  // class throws.
  return [](TBlock* b) { return b && typeid(*b) == typeid(T); };
}

// Walks the rows of the same list that create was given and compares each node with two sources:
// the hand-written table for class and port names, and the list itself for widths, types and
// complexity.
TEST(CreateBlocks, TheTreeMirrorsTheCompiledModel) {
  MirrorModel model;
  TreeRun run(model.m);
  ASSERT_EQ(run.problem(), "");
  PFloatPrecisionDict::newPrecision("floatSilver", 23, 1000, false);
  // Must be alive before create runs, so that it can collect the warnings checked at the end.
  WarningRecord warnings;
  matlab::ArrayPtr list = run.blockList();
  ASSERT_EQ(run.create(list.get()), 0);

  const std::map<std::string, Expected> expected = {
      {"top", {exactly<TSubSystemBlock>()}},
      {"top/Control", {is<TControlBlock>()}},
      {"top/Signals", {is<TSignalsBlock>()}},
      {"top/src", {is<TBlackBox>(), {}, {}, true}},
      {"top/dsrc", {is<TBlackBox>(), {}, {}, true}},
      // The subsystem's ports take the names of its port blocks.
      {"top/dut", {exactly<TSubSystemBlock>(), {"in1"}, {"out1", "out2"}}},
      {"top/dut/Device", {is<TDeviceBlock>()}},
      {"top/dut/in1", {is<TPortBlock>(), {}, {"in1"}}},
      {"top/dut/out1", {is<TPortBlock>(), {"out1"}, {}}},
      {"top/dut/out2", {is<TPortBlock>(), {"out2"}, {}}},
      {"top/dut/add", {is<TPrimBlock>(), {"d0", "d1", "d2"}, {"q"}}},
      {"top/dut/select", {is<TPrimBlock>(), {"d", "0", "a", "1", "b"}, {"q", "v"}}},
      {"top/dut/chin", {is<TPrimChannelBlock>(), {"dsop", "dv", "dc"}, {"qv", "qc"}}},
      {"top/dut/chout", {is<TPrimChannelBlock>(), {"dv", "dc"}, {"qsop", "qv", "qc"}}},
      {"top/dut/fifo", {is<TPrimBlock>()}},
      {"top/dut/demux", {is<TPrimDemuxBlock>(), {"q", "v", "c"}, {}}},
      {"top/dut/clz", {is<TPrimCLZBlock>()}},
      {"top/dut/synth", {is<TPrimBlock>()}},
      {"top/dut/gotoL", {is<TLinkBlock>(), {"a"}, {"q"}}},
      {"top/dut/gotoS", {is<TLinkBlock>(), {"a"}, {"q"}}},
      {"top/dut/gotoG", {is<TLinkBlock>(), {"a"}, {"q"}}},
      {"top/dut/visS", {is<TLinkBlock>()}},
      {"top/dut/fromL", {is<TLinkBlock>(), {"a"}, {"q"}}},
      {"top/dut/fromS", {is<TLinkBlock>(), {"a"}, {"q"}}},
      {"top/dut/fromG", {is<TLinkBlock>(), {"a"}, {"q"}}},
      {"top/dut/mux", {is<TSimulinkMuxBlock>(), {"a", "b", "c"}, {"q_0"}}},
      {"top/dut/dmx", {is<TSimulinkDemuxBlock>(), {"d_0"}, {"a0", "b0"}}},
      {"top/dut/term", {is<TTerminatorBlock>()}},
      {"top/dut/gain", {is<TBlackBox>(), {"a"}, {"q"}}},
      {"top/dut/conv", {is<TBlackBox>(), {"a"}, {"q"}}},
      {"top/nco", {is<TModelBlock>()}},
      {"top/odd", {exactly<TSubSystemBlock>(), {}, {}, true}},
      {"top/delay", {is<TBlackBox>(), {}, {}, true}},
      {"top/fold", {is<TFoldingBlock>()}},
  };
  const std::set<std::string> noNode = {"top/dut/ws", "top/dut/scope", "top/delay/k"};

  const size_t rows = mxGetM(list.get());
  size_t checked = 0;
  for (size_t r = 0; r < rows; ++r) {
    const std::string path = textCell(list.get(), r, 0);
    SCOPED_TRACE(path);
    // Every row's handle is in the map, the model's included.
    const double handle = mxGetPr(mxGetCell(list.get(), r + rows * 8))[0];
    // An assertion and not an expectation, because the next line's at() would throw for a missing
    // handle.
    ASSERT_EQ(run.handles.count(handle), 1u);
    EXPECT_EQ(run.handles.at(handle), path);

    TBlock* node = run.node(path);
    if (noNode.count(path)) {
      EXPECT_EQ(node, nullptr);
      continue;
    }
    // A row missing from the table fails here. The opposite slip, a table entry without a row,
    // shows in the count of checked nodes after the loop.
    ASSERT_TRUE(expected.count(path)) << "the test names every row";
    const Expected& e = expected.at(path);
    ASSERT_NE(node, nullptr);
    ++checked;
    EXPECT_TRUE(e.isClass(node)) << typeid(*node).name();
    EXPECT_EQ(node->m_path, path);
    // The model itself has no parent; for it both sides are the empty string.
    EXPECT_EQ(node->m_parent ? node->m_parent->m_path : std::string(), parentPath(path.c_str()));
    if (path == "top") continue;
    // The link must hold both ways: a node that points to its parent must also stand in that
    // parent's list of blocks.
    if (node->m_parent) {
      const auto& siblings = node->m_parent->GetBlocks();
      EXPECT_NE(std::find(siblings.begin(), siblings.end(), node), siblings.end()) << "placed in its parent";
    }
    if (dynamic_cast<TControlBlock*>(node)) {
      EXPECT_TRUE(node->m_inputs.empty() && node->m_outputs.empty()) << "the Control block gets no ports";
      continue;
    }

    // Ports: the named ones first, then the compiled ones ("i%d"/"o%d" or
    // empty), with the compiled widths, types and complexity.
    const mxArray* widths = mxGetCell(list.get(), r + rows * 9);
    // Columns 9, 10 and 11 carry widths, types and complexity. Each cell is a structure with the
    // inputs in field 0 and the outputs in field 1, which is why side can serve as the field
    // number.
    const mxArray* types = mxGetCell(list.get(), r + rows * 10);
    const mxArray* complexity = mxGetCell(list.get(), r + rows * 11);
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(side == 0 ? "inputs" : "outputs");
      const std::vector<TPort*>& ports = side == 0 ? node->m_inputs : node->m_outputs;
      const std::vector<std::string>& named = side == 0 ? e.inputs : e.outputs;
      const std::vector<double> w = numbers(widths, side);
      const std::vector<std::string> t = typeNames(types, side);
      const std::vector<double> c = numbers(complexity, side);
      // A node can have more ports than were compiled: a Goto has no compiled output, yet its node
      // has the named output q, so the size is max(1, 0) = 1. The loops below index ports by these
      // sizes, so a mismatch has to stop the test.
      ASSERT_EQ(ports.size(), std::max(named.size(), w.size()));
      for (size_t i = 0; i < ports.size(); ++i) {
        if (i < named.size()) {
          EXPECT_EQ(ports[i]->m_name, named[i]) << i;
        } else {
          char n[16];
          // Builds the numbered form, such as "i0" for the input of top/odd. It is compared only
          // for entries marked as numbered.
          std::snprintf(n, sizeof n, side == 0 ? "i%zu" : "o%zu", i);
          EXPECT_EQ(ports[i]->m_name, e.numbered ? std::string(n) : std::string()) << i;
        }
      }
      // This loop and the next ones run over the compiled entries, so a port that exists by name
      // alone has no width or type checked.
      for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(ports[i]->m_vecWidth, static_cast<int>(w[i])) << i;
      for (size_t i = 0; i < t.size(); ++i) {
        const ExpectedType x = expectedType(t[i]);
        ASSERT_TRUE(x.known) << t[i];
        EXPECT_EQ(ports[i]->m_bitWidth, x.width) << i << " " << t[i];
        EXPECT_EQ(ports[i]->m_fracWidth, x.frac) << i << " " << t[i];
        EXPECT_EQ(ports[i]->m_boolean, x.isBoolean) << i << " " << t[i];
        EXPECT_EQ(ports[i]->m_float, x.isFloat) << i << " " << t[i];
        // For a boolean, expectedType fills isSigned with a fixed false that says nothing about
        // the node, so signedness is left out.
        if (!x.isBoolean) {
          EXPECT_EQ(ports[i]->m_signed, x.isSigned) << i << " " << t[i];
        }
      }
      for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(ports[i]->m_complex, c[i] != 0) << i;
    }
  }
  EXPECT_EQ(checked, expected.size());
  // The gain's complex output and the typed outputs were in the list.
  EXPECT_TRUE(run.node("top/dut/gain")->m_outputs.at(0)->m_complex);
  // Fixed values on purpose: the loop above takes its expectations from the list, so a list that
  // had lost a width or type would agree with a tree that lacks it too.
  EXPECT_EQ(run.node("top/dut/add")->m_outputs.at(0)->m_bitWidth, 18);
  EXPECT_TRUE(run.node("top/dut/conv")->m_outputs.at(0)->m_float);
  EXPECT_EQ(run.node("top/dut/conv")->m_outputs.at(0)->m_vecWidth, 2);
  EXPECT_TRUE(run.node("top/dsrc")->m_outputs.at(0)->m_float);
  EXPECT_EQ(run.node("top/dsrc")->m_outputs.at(0)->m_vecWidth, 3);

  // The unknown S-function outside every device subsystem: no warning.
  EXPECT_TRUE(warnings.entries.empty()) << warnings.entries.front().first;
  // The device: selected once, with the system settings.
  auto* deviceNode = dynamic_cast<TDeviceBlock*>(run.node("top/dut/Device"));
  ASSERT_NE(deviceNode, nullptr);
  EXPECT_NE(deviceNode->GetDevice(), nullptr);
}

// A model with the design blocks and an extra block or subsystem, for the
// smaller cases.
struct SmallModel {
  simhost::Model m{"top"};
  SmallModel() { addDesign(m); }
};

TEST(CreateBlocks, PortsParameterGivesTheEnableInputAndExtraInputs) {
  SmallModel s;
  // [1 1 1 1]: one data input, one output, an enable and a trigger port.
  auto& src = s.m.addSource("top/src", simhost::fixdt(true, 8, 0), {1.0});
  // The subsystem gets its control ports from the EnablePort and TriggerPort blocks inside it.
  // They are connected through enable() and trigger(), apart from the numbered data inputs.
  auto& en = s.m.addSubsystem("top/en");
  auto& in = s.m.addInport("top/en/u", 1);
  auto& out = s.m.addOutport("top/en/y", 1);
  s.m.addBuiltin("top/en/Enable", "EnablePort", 0, 0);
  s.m.addBuiltin("top/en/Trigger", "TriggerPort", 0, 0);
  s.m.connect(in.out(0), out.in(0));
  s.m.connect(src.out(0), en.in(0));
  s.m.connect(src.out(0), en.enable());
  s.m.connect(src.out(0), en.trigger());
  // [2 1]: two data inputs and no extra one.
  auto& two = s.m.addSubsystem("top/two");
  auto& a = s.m.addInport("top/two/a", 1);
  // Input b drives nothing inside; the Inport block alone is enough to give the subsystem its
  // second named port.
  s.m.addInport("top/two/b", 2);
  auto& q = s.m.addOutport("top/two/q", 1);
  s.m.connect(a.out(0), q.in(0));
  s.m.connect(src.out(0), two.in(0));
  s.m.connect(src.out(0), two.in(1));
  // An unknown host block type with two inputs and one output, and a Gain.
  auto& foo = s.m.addBuiltin("top/foo", "Foo", 2, 1);
  auto& gain = s.m.addBuiltin("top/gain", "Gain", 1, 1);
  s.m.connect(src.out(0), foo.in(0));
  s.m.connect(src.out(0), foo.in(1));
  s.m.connect(src.out(0), gain.in(0));

  TreeRun run(s.m);
  ASSERT_EQ(run.problem(), "");
  matlab::ArrayPtr list = run.blockList();
  ASSERT_EQ(run.create(list.get()), 0);

  TBlock* enNode = run.node("top/en");
  ASSERT_NE(enNode, nullptr);
  // The enable input after the data input, then the trigger as extra port 0;
  // the enable port's node named the enable input after itself.
  EXPECT_EQ(names(enNode->m_inputs), (std::vector<std::string>{"u", "Enable", "_mystery_port_0"}));
  // The flag tells the enable input from the trigger, which also stands behind the data input but
  // must not be marked.
  EXPECT_TRUE(enNode->m_inputs.at(1)->m_isEnable);
  EXPECT_FALSE(enNode->m_inputs.at(2)->m_isEnable);
  EXPECT_EQ(names(run.node("top/two")->m_inputs), (std::vector<std::string>{"a", "b"}));

  auto* fooNode = dynamic_cast<TBlackBox*>(run.node("top/foo"));
  ASSERT_NE(fooNode, nullptr);
  // Foo and Gain both become black boxes. Foo keeps its host type in m_typeName and has its ports
  // numbered, while Gain's ports have the fixed names a and q.
  EXPECT_STREQ(fooNode->m_typeName, "Foo");
  EXPECT_EQ(names(fooNode->m_inputs), (std::vector<std::string>{"i0", "i1"}));
  EXPECT_EQ(names(fooNode->m_outputs), (std::vector<std::string>{"o0"}));
  TBlock* gainNode = run.node("top/gain");
  EXPECT_EQ(names(gainNode->m_inputs), (std::vector<std::string>{"a"}));
  EXPECT_EQ(names(gainNode->m_outputs), (std::vector<std::string>{"q"}));
}

// A design with a device subsystem "top/dev" and a plain subsystem
// "top/plain", each holding the same block.
struct InsideOutside {
  simhost::Model m{"top"};
  // The callback runs twice with the path of the subsystem to fill. The two subsystems differ in
  // the Device block alone, so a difference in the result comes from that.
  explicit InsideOutside(const std::function<void(simhost::Model&, const std::string&)>& add) {
    addDesign(m);
    m.addSubsystem("top/dev");
    addDevice(m, "top/dev/Device");
    m.addSubsystem("top/plain");
    add(m, "top/dev");
    add(m, "top/plain");
  }
};

TEST(CreateBlocks, UnmatchedSFunctionsWarnOnlyInsideADeviceSubsystem) {
  InsideOutside model([](simhost::Model& m, const std::string& system) {
    m.addSFunction(system + "/odd", "sfc_test_prim", {"'Odd'", "0", "1"}).maskType("Odd").referenceBlock("mylib/Odd");
    // An empty mask type and a library path with line breaks, as Simulink block names may hold.
    // This block becomes a placeholder like the others, but must not warn even inside the device
    // subsystem.
    m.addSFunction(system + "/prop", "sfc_test_prim", {"'Prop'", "0", "1"})
        .maskType("")
        .referenceBlock("simulink/Signal\nAttributes/Data Type\nPropagation");
    // A primitive whose function name is no kind: the same placeholder.
    addPrimitive(m, system + "/nokind", "NoSuchKind", 0, 1);
  });
  TreeRun run(model.m);
  ASSERT_EQ(run.problem(), "");
  WarningRecord warnings;
  ASSERT_EQ(run.create(), 0);
  for (const char* system : {"top/dev", "top/plain"})
    for (const char* block : {"/odd", "/prop", "/nokind"}) {
      TBlock* node = run.node(std::string(system) + block);
      ASSERT_NE(node, nullptr) << system << block;
      // Compares the exact class, so a more special subsystem node would fail.
      EXPECT_EQ(typeid(*node), typeid(TSubSystemBlock)) << system << block;
      EXPECT_EQ(names(node->m_outputs), (std::vector<std::string>{"o0"}));
    }
  // Six placeholders but two warnings: odd and nokind inside top/dev. The size must be right
  // before the two entries are indexed below.
  ASSERT_EQ(warnings.ids(), (std::vector<std::string>{"FAILED_TO_LOCATE_REGISTERED_MODEL",
                                                      "FAILED_TO_LOCATE_REGISTERED_MODEL"}));
  // The warnings come in the order the blocks were added to top/dev, odd before nokind.
  EXPECT_NE(warnings.entries[0].second.find("top/dev/odd"), std::string::npos);
  EXPECT_NE(warnings.entries[1].second.find("top/dev/nokind"), std::string::npos);
}

TEST(CreateBlocks, PortTypesThatCannotBeGeneratedCountOnlyInsideADeviceSubsystem) {
  // Every type name the host gives for a model parses; a float precision
  // that cannot be synthesised makes the result -1 inside a device
  // subsystem only.
  PFloatPrecisionDict::newPrecision("floatSilver", 23, 1000, false);
  PFloatPrecisionDict::newPrecision("float32_m23", 8, 23, true);
  struct Case {
    std::string type;
    bool inside;
    int result;
    // Null means that create returns and its result is compared; otherwise the keyed error is
    // expected and result is not looked at.
    const char* error;
  };
  // Two kinds of failure: a known precision that cannot be generated returns -1, while a name that
  // does not parse raises an error. Outside the device subsystem neither has an effect and the
  // result is 0.
  const Case cases[] = {
      {"floatSilver", true, -1, nullptr},
      {"floatSilver", false, 0, nullptr},
      {"float32_m23", true, 0, nullptr},
      {"notAType", true, 0, "CANNOT_GENERATE_USING_TYPE"},
      {"notAType", false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + (c.inside ? " inside" : " outside"));
    simhost::Model m("top");
    addDesign(m);
    m.addSubsystem("top/dev");
    addDevice(m, "top/dev/Device");
    // Both subsystems exist in every case, so that the place of the constant is all that changes.
    m.addSubsystem("top/plain");
    const std::string system = c.inside ? "top/dev" : "top/plain";
    m.addBuiltin(system + "/k", "Constant", 0, 1).compiledOutput(0, 1, c.type);
    TreeRun run(m);
    ASSERT_EQ(run.problem(), "");
    // 99 is no expected result, so a value that create never assigned would show up.
    std::int32_t result = 99;
    const auto raised = sfunc_test::keyedError([&] { result = run.create(); });
    if (c.error) {
      ASSERT_TRUE(raised.has_value());
      EXPECT_EQ(raised->id, c.error);
      EXPECT_NE(raised->message.find(c.type), std::string::npos);
    } else {
      ASSERT_FALSE(raised.has_value()) << raised->id;
      EXPECT_EQ(result, c.result);
    }
  }
}

// Each case puts Device blocks into the listed subsystems and runs the walk. The second row
// expects the same error for the siblings top/a and top/ab, where one path is the beginning of the
// other, while top/a and top/b are accepted.
TEST(CreateBlocks, DeviceSubsystemsMustNotNestAndMustNotBeTheModel) {
  struct Case {
    std::vector<std::string> systems; // subsystems that hold a Device block ("" the model)
    const char* error;
    // Both paths must appear in the message. For the model case they are empty, and searching for
    // an empty string succeeds at position 0, so nothing is demanded there.
    std::string subsystem1, subsystem2;
  };
  const Case cases[] = {
      {{"top/a", "top/a/b"}, "ILLEGAL_DEVICE_BLOCK_COMBINATION", "top/a", "top/a/b"},
      {{"top/a", "top/ab"}, "ILLEGAL_DEVICE_BLOCK_COMBINATION", "top/a", "top/ab"},
      {{""}, "DEVICE_BLOCK_NOT_IN_SUBSYSTEM", "", ""},
      {{"top/a", "top/b"}, nullptr, "", ""},
  };
  for (const Case& c : cases) {
    simhost::Model m("top");
    addDesign(m);
    for (const std::string& s : c.systems) {
      // An empty name stands for the model, which exists already. Others are added once, and a
      // nested subsystem needs its parent in the model first.
      if (!s.empty() && !m.find(s)) {
        if (s == "top/a/b" && !m.find("top/a")) m.addSubsystem("top/a");
        m.addSubsystem(s);
      }
      // An empty name gives "top/Device", a Device block directly in the model.
      addDevice(m, (s.empty() ? "top" : s) + "/Device");
    }
    SCOPED_TRACE(c.systems.front());
    TreeRun run(m);
    ASSERT_EQ(run.problem(), "");
    const auto raised = sfunc_test::keyedError([&] { run.create(); });
    if (!c.error) {
      EXPECT_FALSE(raised.has_value()) << raised->id;
      continue;
    }
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, c.error);
    EXPECT_NE(raised->message.find(c.subsystem1), std::string::npos) << raised->message;
    EXPECT_NE(raised->message.find(c.subsystem2), std::string::npos) << raised->message;
  }
}

TEST(CreateBlocks, DesignBlocksAreCheckedInOrderAfterTheWalk) {
  struct Case {
    int controls, signals;
    const char* error;
  };
  // Rows with two things wrong fix the order of the checks: with 2 controls and no Signals block,
  // or with neither, the error about the Control block must win.
  const Case cases[] = {
      {0, 1, "UNABLE_TO_FIND_CONTROL_BLOCK"},
      {2, 1, "MULTIPLE_CONTROL_BLOCKS"},
      {1, 0, "UNABLE_TO_FIND_SIGNALS_BLOCK"},
      {2, 0, "MULTIPLE_CONTROL_BLOCKS"}, // the Control block is checked first
      {0, 0, "UNABLE_TO_FIND_CONTROL_BLOCK"},
      {1, 2, "MULTIPLE_SIGNALS_BLOCKS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.controls) + " controls, " + std::to_string(c.signals) + " signals");
    simhost::Model m("top");
    // The stand-in control module always runs (its slot holds the control
    // object); without a Control block its mask type names no kind.
    auto& first = addControl(m, "top/Control");
    if (c.controls == 0) first.maskType("Something Else");
    // Starts at 1 because the first control block was added above.
    for (int i = 1; i < c.controls; ++i) {
      addControl(m, "top/Control" + std::to_string(i));
    }
    for (int i = 0; i < c.signals; ++i) addSignals(m, "top/Signals" + std::to_string(i));
    TreeRun run(m);
    ASSERT_EQ(run.problem(), "");
    // Each further control block needs its own control object in the cache under its path before
    // create runs. release() gives up the test's ownership of it.
    for (int i = 1; i < c.controls; ++i) {
      const std::string path = "top/Control" + std::to_string(i);
      run.cache->registerModel(path, sfunc_test::newControl(path).release());
    }
    const auto raised = sfunc_test::keyedError([&] { run.create(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, c.error);
  }
}

// Each case takes a good list, spoils one row in place and expects the walk to stop with a given
// error. All cases share one model and one run, so a fault can come from the tampered cell alone.
TEST(CreateBlocks, MalformedRowsGiveTheirErrors) {
  simhost::Model m("top");
  addDesign(m);
  m.addSFunction("top/lib", "sfc_test_prim", {"'X'", "0", "1"}).maskType("X").referenceBlock("mylib/X");
  m.addBuiltin("top/gain", "Gain", 0, 1);
  TreeRun run(m);
  ASSERT_EQ(run.problem(), "");

  using Tamper = std::function<void(const mxArray* list)>;
  struct Case {
    const char* what;
    // Changes cells in place although the list is const. The columns touched are 0 for the path, 1
    // for the kind, 2 for the block type, 3 and 5 for the library references, 8 for the handle and
    // 10 for the compiled types.
    Tamper tamper;
    const char* error;
    // Parts the message must contain. "row 4 " ends with a blank so that a longer number beginning
    // with 4 would not match.
    std::vector<std::string> inMessage;
  };
  const Case cases[] = {
      {"two handles",
       [](const mxArray* l) { setCell(l, rowOf(l, "top/gain"), 8, sfunc_test::matrix(1, 2, {1, 2}).release()); },
       "HANDLE_FOR_BLOCK_NOT_SCALAR_DOUBLE", {"top/gain", "row 4 "}},
      {"a text handle", [](const mxArray* l) { setCell(l, rowOf(l, "top/gain"), 8, mxCreateString("1")); },
       "HANDLE_FOR_BLOCK_NOT_SCALAR_DOUBLE", {"top/gain"}},
      {"a blank name", [](const mxArray* l) { setCell(l, rowOf(l, "top/gain"), 0, mxCreateString("top/ \t")); },
       "BLOCK_HAS_BLANK_NAME", {"top/ \t"}},
      {"no library reference",
       [](const mxArray* l) {
         // Both reference columns have to be emptied: with one of them filled the row is still
         // accepted, as the end of this test shows.
         setCell(l, rowOf(l, "top/lib"), 5, mxCreateString(""));
         setCell(l, rowOf(l, "top/lib"), 3, mxCreateString(""));
       },
       "BLOCK_HAS_NO_LIBRARY_REFERENCE", {"top/lib"}},
      {"a number as the kind", [](const mxArray* l) { setCell(l, rowOf(l, "top/gain"), 1, mxCreateDoubleScalar(1)); },
       "COULD_NOT_CONVERT_STRING_DATA", {}},
      {"a number as a type name",
       [](const mxArray* l) {
         mxArray* types = mxGetCell(l, rowOf(l, "top/gain") + mxGetM(l) * 10);
         mxArray* names = mxCreateCellMatrix(1, 1);
         mxSetCell(names, 0, mxCreateDoubleScalar(8));
         // The old field is fetched before it is replaced, because mxSetFieldByNumber does not
         // free what was there.
         mxArray* old = mxGetFieldByNumber(types, 0, 1);
         mxSetFieldByNumber(types, 0, 1, names);
         mxDestroyArray(old);
       },
       "COULD_NOT_CONVERT_TYPE_STRING_DATA", {}},
      {"a type name of 256 characters",
       [](const mxArray* l) {
         mxArray* types = mxGetCell(l, rowOf(l, "top/gain") + mxGetM(l) * 10);
         mxArray* names = mxCreateCellMatrix(1, 1);
         // 10 characters of a valid type and 246 blanks make 256, so the length is the fault and
         // not the type. The path in the next case is 4 + 252 = 256 characters long.
         mxSetCell(names, 0, mxCreateString(("sfix16_En8" + std::string(246, ' ')).c_str()));
         mxArray* old = mxGetFieldByNumber(types, 0, 1);
         mxSetFieldByNumber(types, 0, 1, names);
         mxDestroyArray(old);
       },
       "COULD_NOT_CONVERT_TYPE_STRING_DATA", {}},
      {"a path of 256 characters",
       [](const mxArray* l) { setCell(l, rowOf(l, "top/gain"), 0, mxCreateString(("top/" + std::string(252, 'g')).c_str())); },
       "COULD_NOT_CONVERT_STRING_DATA", {}},
      {"a block type of 200 characters",
       [](const mxArray* l) { setCell(l, rowOf(l, "top/gain"), 2, mxCreateString(std::string(200, 'G').c_str())); },
       "COULD_NOT_CONVERT_STRING_DATA", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh list for each case, since the tampering of the last one would otherwise still be in
    // it.
    matlab::ArrayPtr list = run.blockList();
    // The first case expects "row 4 " in its message, so the gain's row must not move when blocks
    // are added to this model.
    ASSERT_EQ(rowOf(list.get(), "top/gain"), 4u) << "the row counted from 0 in the message";
    c.tamper(list.get());
    const auto raised = sfunc_test::keyedError([&] { run.create(list.get()); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, c.error);
    for (const std::string& part : c.inMessage) EXPECT_NE(raised->message.find(part), std::string::npos) << raised->message;
  }

  // A path of 255 characters and a block type of 199 still convert; a
  // second library reference stands in for an empty first one.
  matlab::ArrayPtr list = run.blockList();
  setCell(list.get(), rowOf(list.get(), "top/lib"), 5, mxCreateString(""));
  setCell(list.get(), rowOf(list.get(), "top/lib"), 3, mxCreateString("Kitcore/X"));
  EXPECT_FALSE(sfunc_test::keyedError([&] { run.create(list.get()); }).has_value());
  // The class shows that column 3 was really used: a reference into mylib would have left a
  // placeholder.
  EXPECT_NE(dynamic_cast<TModelBlock*>(run.node("top/lib")), nullptr);
  EXPECT_EQ(dynamic_cast<TModelBlock*>(run.node("top/lib"))->GetLibraryRef(), "Kitcore/X");
}

TEST(CreateBlocks, CompiledInformationBeyondTheNodesPortsIsRefused) {
  simhost::Model m("top");
  addDesign(m);
  auto& src = m.addSource("top/src", simhost::fixdt(true, 8, 0), {1.0});
  auto& gain = m.addBuiltin("top/gain", "Gain", 1, 1);
  m.connect(src.out(0), gain.in(0));
  TreeRun run(m);
  ASSERT_EQ(run.problem(), "");
  // The compiled types of the Gain name three outputs, the widths one: the
  // node has one output after the port steps.
  matlab::ArrayPtr list = run.blockList();
  const size_t row = rowOf(list.get(), "top/gain");
  mxArray* types = mxGetCell(list.get(), row + mxGetM(list.get()) * 10);
  // Three type names against a single width. Only the types are replaced, so the node still gets
  // its one output from the widths and the second type has no port to go to.
  mxArray* three = mxCreateCellMatrix(1, 3);
  for (mwIndex i = 0; i < 3; ++i) mxSetCell(three, i, mxCreateString("int8"));
  mxArray* old = mxGetFieldByNumber(types, 0, 1);
  mxSetFieldByNumber(types, 0, 1, three);
  mxDestroyArray(old);
  const auto raised = sfunc_test::keyedError([&] { run.create(list.get()); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->id, "COMPILED_PORTS_EXCEED_NODE");
  // The message must name the block, the number of compiled entries, the side and the number of
  // ports on the node.
  for (const char* part : {"top/gain", "3", "output", "1"})
    EXPECT_NE(raised->message.find(part), std::string::npos) << raised->message;
  // The node was placed and kept its one output.
  EXPECT_EQ(run.node("top/gain")->m_outputs.size(), 1u);
}

TEST(CreateBlocksDeath, TheListMustHaveTwelveColumnsAndNoShadowInports) {
  // The kit context belongs to the thread that made it: the dying child
  // runs the test again from the start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  simhost::Model m("top");
  addDesign(m);
  m.addBuiltin("top/gain", "Gain", 0, 1);
  TreeRun run(m);
  ASSERT_EQ(run.problem(), "");
  // One column short and with empty cells: the width has to be checked before a cell is read.
  matlab::ArrayPtr narrow(mxCreateCellMatrix(1, 11));
  // The statement runs in a child process, so the exit leaves this process and its run intact for
  // the second check. The text is matched against what the child writes to stderr.
  EXPECT_EXIT(run.create(narrow.get()), ::testing::ExitedWithCode(100), "actualWidth == EXPECTED_CELL_WIDTH");
  matlab::ArrayPtr list = run.blockList();
  // Column 2 is the block type. The row is otherwise valid, so the type alone must end the walk.
  setCell(list.get(), rowOf(list.get(), "top/gain"), 2, mxCreateString("InportShadow"));
  EXPECT_EXIT(run.create(list.get()), ::testing::ExitedWithCode(100), "InportShadow block should have been removed");
}

} // namespace
