// MATLAB's view of the model through the functions each simulation
// registers in its host: handles and names, get_param over every kind of
// block, compiled port data, port connectivity, the 12-column block list,
// set_param, find_system, and the progress bar, dialogs and connectivity
// query that callbacks use.

#include "simhost/simulation.h"
#include "simhost_test_util.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using simhost::Commented;
using simhost::Model;
using simhost::Simulation;
using simhost_test::ask;
using simhost_test::number;
using simhost_test::render;
using simhost_test::text;
using simhost_test::textOf;

// The mask type given to f in everyKind and to four blocks of the FindSystem test, where a search
// for it must return several hits. The expected tables below spell the same text out, so a change
// here has to be repeated there.
const char* const kPrimitive = "Ostrel Advanced Blockset primitive";

// A small model with every kind of block (handles in model order):
//   x (source, sfix16_En8) -> s/in -> s/f (masked S-function) -> s/out -> g (Goto A)
//   e (ufix1 source) -> s's enable port (s/en)
//   fr (From A) -> y (recorder) and mux input 1; x -> ct (commented through)
//   -> mux input 2; mux (inert, its output declared) -> t (Terminator);
//   x -> c (commented out).
std::unique_ptr<Model> everyKind() {
  // Handles count up in model order, which here is the order of the add calls: x gets
  // 1.0001220703125, e 2.0001220703125, f 6.0001220703125. The tables below pin these numbers, so
  // a block inserted before the end renumbers those after it and breaks the expected rows.
  auto m = std::make_unique<Model>("top");
  m->parameter("StopTime", "20");
  auto& x = m->addSource("top/x", simhost::fixdt(true, 16, 8), {1.5, -2});
  auto& e = m->addSource("top/e", simhost::fixdt(false, 1, 0), {1});
  auto& s = m->addSubsystem("top/s").maskType("Ostrel Advanced Blockset subsystem").referenceBlock("lib/Sub");
  auto& in = m->addInport("top/s/in", 1);
  // The enable port block has no ports of its own. The line from e ends at s.enable(), so the
  // tables show eight zeros for en and a 1 in the third place of the Ports of s.
  m->addBuiltin("top/s/en", "EnablePort", 0, 0).param("ShowOutputPort", "off");
  auto& f = m->addSFunction("top/s/f", "sh_log", {"1", "1"})
                .maskType(kPrimitive)
                .referenceBlock("lib/Add")
                .ancestorBlock("oldlib/Add")
                .functionName("Add")
                .param("latency", "0");
  auto& o = m->addOutport("top/s/out", 1);
  auto& g = m->addGoto("top/g", "A", "local");
  // No connect call joins g and fr; the shared tag 'A' does. The compiled width 1 and type
  // sfix16_En8 of fr come from what arrives at g through that tag.
  auto& fr = m->addFrom("top/fr", "A");
  auto& y = m->addRecorder("top/y");
  // The simulation does not work out an inert block's output, so it is declared: output 0 carries
  // 2 elements of sfix16_En8. The compiled input width 2 of the Terminator t rests on this
  // declaration.
  auto& mux = m->addBuiltin("top/mux", "Mux", 2, 1).param("Inputs", "2").compiledOutput(0, 2, "sfix16_En8");
  auto& t = m->addBuiltin("top/t", "Terminator", 1, 0);
  // Both commented blocks stay wired and answer get_param, but the compiled block list leaves them
  // out: of the 14 blocks built here it shows 12, and with the row of the model itself that makes
  // 13.
  auto& ct = m->addSFunction("top/ct", "sh_log", {"1", "1"}).commented(Commented::Through);
  auto& c = m->addSFunction("top/c", "sh_log", {"1", "1"}).commented(Commented::On);
  m->connect(x.out(0), s.in(0));
  m->connect(e.out(0), s.enable());
  m->connect(in.out(0), f.in(0));
  m->connect(f.out(0), o.in(0));
  m->connect(s.out(0), g.in(0));
  m->connect(fr.out(0), y.in(0));
  m->connect(fr.out(0), mux.in(0));
  m->connect(x.out(0), ct.in(0));
  m->connect(ct.out(0), mux.in(1));
  m->connect(mux.out(0), t.in(0));
  m->connect(x.out(0), c.in(0));
  // The caller owns the model and must keep it alive as long as the Simulation built on it, which
  // works on this very object and not on a copy. Declaring the model before the simulation gives
  // the right order of destruction.
  return m;
}

// get_param(block, name): the answer as text, or the error.
std::string getParam(Simulation& sim, const matlab::ArrayPtr& block, const std::string& name) {
  // ask takes pointers to the array holders, so the name needs a variable that outlives the call.
  // A failure turns into text with the prefix "error: ", which lets one table column expect values
  // and errors alike.
  auto n = text(name);
  auto r = ask(sim, "get_param", {&block, &n});
  return r.ok ? render(r.outputs.at(0).get()) : "error: " + r.error;
}

// The array made from the path is a temporary of this full expression, so it lives until the inner
// getParam has returned its text.
std::string getParam(Simulation& sim, const std::string& path, const std::string& name) {
  return getParam(sim, text(path), name);
}

// Gives one of three texts: "error: " with the message when the call fails, "(none)" when it
// succeeds without an output, or the first output rendered. Further outputs are ignored. Functions
// called as statements, such as set_param, are asked with nlhs 0 and are expected to give
// "(none)".
std::string call(Simulation& sim, const std::string& fn, const std::vector<const matlab::ArrayPtr*>& arguments,
                 int nlhs = 1) {
  auto r = ask(sim, fn, arguments, nlhs);
  if (!r.ok) return "error: " + r.error;
  return r.outputs.empty() ? "(none)" : render(r.outputs.at(0).get());
}

// Checks that a handle and a path are interchangeable as arguments, that handles are distinct and
// repeatable, and that a wrong one is reported by its value. The lookups run without a compile,
// since names and handles exist as soon as the model is built.
TEST(ModelView, HandlesAndNames) {
  auto model = everyKind();
  Simulation sim(*model);
  // The set starts with the model's own handle, so a block that shared it would fail the insert
  // below just like two blocks sharing one.
  std::set<double> handles{Model::rootHandle()};
  for (const auto& b : model->blocks()) {
    SCOPED_TRACE(b->path());
    EXPECT_TRUE(handles.insert(b->handle()).second); // distinct
    auto byHandle = number(b->handle());
    auto byPath = text(b->path());
    EXPECT_EQ(call(sim, "getfullname", {&byHandle}), "'" + b->path() + "'");
    EXPECT_EQ(call(sim, "getfullname", {&byPath}), "'" + b->path() + "'");
    EXPECT_EQ(getParam(sim, byPath, "Handle"), render(byHandle.get()));
    // Here the two ways of asking only have to agree with each other; the values themselves are
    // pinned by the table in the next test.
    for (const char* name : {"Name", "Parent", "BlockType", "Commented", "MaskType", "Ports"})
      EXPECT_EQ(getParam(sim, byHandle, name), getParam(sim, byPath, name)) << name;
  }
  // The same model built again has the same handles.
  auto again = everyKind();
  // Handles depend on the order of construction alone and not on addresses or a running counter,
  // which is what allows the golden rows below to contain them as literals.
  for (size_t i = 0; i < model->blocks().size(); ++i)
    EXPECT_EQ(again->blocks()[i]->handle(), model->blocks()[i]->handle());
  auto root = number(Model::rootHandle());
  EXPECT_EQ(call(sim, "getfullname", {&root}), "'top'");
  EXPECT_EQ(getParam(sim, "top", "Handle"), render(root.get()));
  // An array of handles: a cell of the array's shape.
  auto several = simhost_test::numbers({model->find("top/s/f")->handle(), Model::rootHandle(), model->find("top/g")->handle()});
  // The three handles form a row, which render shows without a size; a column of several cells
  // would start with its size, such as "4x1". The model's handle sits between two block handles to
  // show that both kinds mix in one array.
  EXPECT_EQ(call(sim, "getfullname", {&several}), "{'top/s/f', 'top', 'top/g'}");
  EXPECT_EQ(getParam(sim, several, "Name"), "{'f', 'top', 'g'}");
  // bdroot and gcs.
  auto inner = text("top/s/f");
  auto innerHandle = number(model->find("top/s/f")->handle());
  EXPECT_EQ(call(sim, "bdroot", {}), "'top'");
  EXPECT_EQ(call(sim, "gcs", {}), "'top'");
  // bdroot answers in the form it was asked: a path gives the model's name, a handle gives the
  // model's handle.
  EXPECT_EQ(call(sim, "bdroot", {&inner}), "'top'");
  EXPECT_EQ(call(sim, "bdroot", {&innerHandle}), render(root.get()));
  // What names nothing is an error naming it.
  auto unknown = text("top/s/nothing");
  // The handles of this model are a whole number plus 0.0001220703125, so neither 42 nor the 7.5
  // used further down can match one.
  auto bad = number(42);
  auto other = text("other");
  EXPECT_EQ(call(sim, "getfullname", {&unknown}), "error: getfullname: 'top/s/nothing' names no block of the model 'top'");
  EXPECT_EQ(call(sim, "getfullname", {&bad}), "error: getfullname: 42 is not the handle of a block of the model 'top'");
  EXPECT_EQ(getParam(sim, bad, "Name"), "error: get_param: 42 is not the handle of a block of the model 'top'");
  EXPECT_EQ(call(sim, "bdroot", {&other}), "error: bdroot: 'other' names no block of the model 'top'");
  // The first element is a valid handle and the second is not: one bad element fails the whole
  // call, with no partial cell, and the message names the offending value.
  auto several2 = simhost_test::numbers({model->find("top/g")->handle(), 7.5});
  EXPECT_EQ(call(sim, "getfullname", {&several2}), "error: getfullname: 7.5 is not the handle of a block of the model 'top'");
}

TEST(ModelView, GetParamOverEveryKindOfBlock) {
  auto model = everyKind();
  Simulation sim(*model);
  // One question and its expected text. An answer beginning with "error: " is matched through
  // getParam in the same way as a value.
  struct Row {
    const char* path;
    const char* name;
    const char* answer;
  };
  // In Ports the first number counts data inputs, the second outputs and the third enable ports,
  // so s with one of each is [1 1 1 0 0 0 0 0]. The row "masktype" shows that parameter names are
  // matched without regard to case.
  const Row rows[] = {
      // The root.
      {"top", "Name", "'top'"},
      {"top", "Type", "'block_diagram'"},
      {"top", "Parent", "''"},
      {"top", "StopTime", "'20'"},
      {"top", "FixedStep", "'auto'"},
      {"top", "BlockType", "error: get_param: the model 'top' has no parameter 'BlockType'"},
      // An S-function.
      {"top/s/f", "Name", "'f'"},
      {"top/s/f", "Parent", "'top/s'"},
      {"top/s/f", "Type", "'block'"},
      {"top/s/f", "BlockType", "'S-Function'"},
      {"top/s/f", "Ports", "[1 1 0 0 0 0 0 0]"},
      {"top/s/f", "MaskType", "'Ostrel Advanced Blockset primitive'"},
      {"top/s/f", "masktype", "'Ostrel Advanced Blockset primitive'"},
      {"top/s/f", "ReferenceBlock", "'lib/Add'"},
      {"top/s/f", "AncestorBlock", "'oldlib/Add'"},
      {"top/s/f", "FunctionName", "'Add'"},
      {"top/s/f", "Commented", "'off'"},
      {"top/s/f", "latency", "'0'"},
      {"top/s/f", "Handle", "6.0001220703125"},
      {"top/s/f", "Nope", "error: get_param: block 'top/s/f' has no parameter 'Nope'"},
      // Sources and recorders.
      {"top/x", "BlockType", "'FromWorkspace'"},
      {"top/x", "Ports", "[0 1 0 0 0 0 0 0]"},
      {"top/x", "MaskType", "''"},
      {"top/x", "FunctionName", "error: get_param: block 'top/x' has no parameter 'FunctionName'"},
      {"top/y", "BlockType", "'ToWorkspace'"},
      {"top/y", "Ports", "[1 0 0 0 0 0 0 0]"},
      // A subsystem with an enable port, and its port blocks.
      {"top/s", "BlockType", "'SubSystem'"},
      {"top/s", "Ports", "[1 1 1 0 0 0 0 0]"},
      {"top/s", "MaskType", "'Ostrel Advanced Blockset subsystem'"},
      {"top/s", "ReferenceBlock", "'lib/Sub'"},
      {"top/s", "Parent", "'top'"},
      {"top/s/in", "BlockType", "'Inport'"},
      {"top/s/in", "Port", "'1'"},
      {"top/s/in", "Ports", "[0 1 0 0 0 0 0 0]"},
      {"top/s/out", "BlockType", "'Outport'"},
      {"top/s/out", "Ports", "[1 0 0 0 0 0 0 0]"},
      {"top/s/en", "BlockType", "'EnablePort'"},
      {"top/s/en", "Ports", "[0 0 0 0 0 0 0 0]"},
      {"top/s/en", "ShowOutputPort", "'off'"},
      // Goto and From.
      {"top/g", "BlockType", "'Goto'"},
      {"top/g", "GotoTag", "'A'"},
      {"top/g", "TagVisibility", "'local'"},
      {"top/g", "Ports", "[1 0 0 0 0 0 0 0]"},
      {"top/fr", "BlockType", "'From'"},
      {"top/fr", "GotoTag", "'A'"},
      {"top/fr", "Ports", "[0 1 0 0 0 0 0 0]"},
      // Inert blocks.
      {"top/mux", "BlockType", "'Mux'"},
      {"top/mux", "Inputs", "'2'"},
      {"top/mux", "Ports", "[2 1 0 0 0 0 0 0]"},
      {"top/t", "BlockType", "'Terminator'"},
      {"top/t", "Ports", "[1 0 0 0 0 0 0 0]"},
      // Commented blocks still answer; an S-function's function name is
      // its module's unless given.
      {"top/c", "Commented", "'on'"},
      {"top/ct", "Commented", "'through'"},
      {"top/c", "FunctionName", "'sh_log'"},
      {"top/ct", "Ports", "[1 1 0 0 0 0 0 0]"},
  };
  // Before compile and after it, the same answers.
  for (int compiled = 0; compiled < 2; ++compiled) {
    // The model is compiled between the two passes, so the second pass catches a static answer
    // that compiling has altered. A failed compile ends the test here, before the rows are asked
    // again.
    if (compiled) {
      ASSERT_TRUE(sim.compile()) << sim.errorText();
    }
    for (const Row& row : rows) EXPECT_EQ(getParam(sim, row.path, row.name), row.answer) << row.path << " " << row.name;
  }
}

// PortConnectivity as text: per port "Type:source/port" for inputs and
// "Type>destination/port,..." for outputs, blocks by path below the root.
std::string connectivity(const Model& model, const mxArray* s) {
  // Turns a handle into a path without the model's name: "top/s/f" becomes "s/f". The value -1,
  // which marks an unconnected input, stays "-1", and a handle the model does not know shows as
  // "?" with its number, so that the comparison fails with readable text and not with a null
  // pointer.
  auto name = [&](double h) {
    if (h == -1) return std::string("-1");
    const simhost::Block* b = model.findByHandle(h);
    return b ? b->path().substr(b->path().find('/') + 1) : "?" + std::to_string(h);
  };
  std::string out;
  EXPECT_EQ(mxGetN(s), mxGetNumberOfElements(s) ? 1u : 1u); // a column
  for (size_t i = 0; i < mxGetNumberOfElements(s); ++i) {
    auto field = [&](const char* f) { return mxGetField(s, i, f); };
    out += (i ? " " : "") + textOf(field("Type"));
    // Inputs and outputs are told apart by DstBlock alone. When it is empty, the element is read
    // as an input and its source is printed; otherwise the source fields must be empty and the
    // destinations are listed.
    const mxArray* dst = field("DstBlock");
    if (mxIsEmpty(dst)) {
      EXPECT_TRUE(mxIsEmpty(field("DstPort")));
      // Type counts ports from 1 but SrcPort counts from 0, so "2:A/0" means that the second input
      // is fed by the first output of A. An unconnected input prints "-1/-1".
      out += ":" + name(mxGetScalar(field("SrcBlock"))) + "/" + render(field("SrcPort"));
    } else {
      EXPECT_TRUE(mxIsEmpty(field("SrcBlock")));
      EXPECT_TRUE(mxIsEmpty(field("SrcPort")));
      EXPECT_EQ(mxGetNumberOfElements(dst), mxGetNumberOfElements(field("DstPort")));
      out += ">";
      // DstBlock and DstPort run in parallel, one entry per branch of the line. Destination ports
      // count from 0 as well, so "1>B/1,C/2" reaches the second input of B and the third of C.
      for (size_t d = 0; d < mxGetNumberOfElements(dst); ++d)
        out += (d ? "," : "") + name(mxGetPr(dst)[d]) + "/" + render(number(mxGetPr(field("DstPort"))[d]).get());
    }
    EXPECT_EQ(render(field("Position")), "[0 0]");
  }
  return out;
}

TEST(ModelView, TheBlockListOfACompiledModel) {
  auto model = everyKind();
  Simulation sim(*model);
  auto root = text("top");
  // Compiled data are refused before the compile, both through the list and through get_param.
  // These two checks must stay ahead of sim.compile(), after which the same questions succeed.
  EXPECT_EQ(call(sim, "getBlocksAndParametersForKitcore", {&root}),
            "error: getBlocksAndParametersForKitcore: the model 'top' is not compiled");
  EXPECT_EQ(getParam(sim, "top/s/f", "CompiledPortWidths"),
            "error: get_param: 'CompiledPortWidths' of block 'top/s/f' is known only once the model is compiled");
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  auto r = ask(sim, "getBlocksAndParametersForKitcore", {&root});
  ASSERT_TRUE(r.ok) << r.error;
  const mxArray* list = r.outputs.at(0).get();
  ASSERT_TRUE(mxIsCell(list));
  ASSERT_EQ(mxGetN(list), 12u);
  const size_t n = mxGetM(list);
  // Path | kind | block type | second reference | mask type | reference |
  // function name | connectivity | handle | widths | types | complexity
  // (compiled: inputs/outputs).
  const std::vector<std::string> golden = {
      "'top' | 'block_diagram' | '' | '' | '' | '' | '' |  | 0.0001220703125 | []/[] | {}/{} | []/[]",
      "'top/x' | 'block' | 'FromWorkspace' | '' | '' | '' | '' | 1>s/0,ct/0,c/0 | 1.0001220703125 | []/1 | {}/{'sfix16_En8'} | []/0",
      "'top/e' | 'block' | 'FromWorkspace' | '' | '' | '' | '' | 1>s/1 | 2.0001220703125 | []/1 | {}/{'ufix1'} | []/0",
      "'top/s' | 'block' | 'SubSystem' | '' | 'Ostrel Advanced Blockset subsystem' | 'lib/Sub' | '' | "
      "1:x/0 enable:e/0 1>g/0 | 3.0001220703125 | 1/1 | {'sfix16_En8'}/{'sfix16_En8'} | 0/0",
      "'top/s/in' | 'block' | 'Inport' | '' | '' | '' | '' | 1>s/f/0 | 4.0001220703125 | []/1 | {}/{'sfix16_En8'} | []/0",
      "'top/s/en' | 'block' | 'EnablePort' | '' | '' | '' | '' |  | 5.0001220703125 | []/[] | {}/{} | []/[]",
      "'top/s/f' | 'block' | 'S-Function' | 'oldlib/Add' | 'Ostrel Advanced Blockset primitive' | 'lib/Add' | 'Add' | "
      "1:s/in/0 1>s/out/0 | 6.0001220703125 | 1/1 | {'sfix16_En8'}/{'sfix16_En8'} | 0/0",
      "'top/s/out' | 'block' | 'Outport' | '' | '' | '' | '' | 1:s/f/0 | 7.0001220703125 | 1/[] | {'sfix16_En8'}/{} | 0/[]",
      "'top/g' | 'block' | 'Goto' | '' | '' | '' | '' | 1:s/0 | 8.0001220703125 | 1/[] | {'sfix16_En8'}/{} | 0/[]",
      "'top/fr' | 'block' | 'From' | '' | '' | '' | '' | 1>y/0,mux/0 | 9.0001220703125 | []/1 | {}/{'sfix16_En8'} | []/0",
      "'top/y' | 'block' | 'ToWorkspace' | '' | '' | '' | '' | 1:fr/0 | 10.0001220703125 | 1/[] | {'sfix16_En8'}/{} | 0/[]",
      "'top/mux' | 'block' | 'Mux' | '' | '' | '' | '' | 1:fr/0 2:ct/0 1>t/0 | 11.0001220703125 | [1 1]/2 | "
      "{'sfix16_En8', 'sfix16_En8'}/{'sfix16_En8'} | [0 0]/0",
      "'top/t' | 'block' | 'Terminator' | '' | '' | '' | '' | 1:mux/0 | 12.0001220703125 | 2/[] | {'sfix16_En8'}/{} | 0/[]",
  };
  // The loop below indexes golden by row, so a wrong number of rows has to end the test here. In
  // the golden text, x still lists ct and c as destinations although neither has a row, and the
  // widths of s cover its data input but not its enable input.
  ASSERT_EQ(n, golden.size());
  for (size_t row = 0; row < n; ++row) {
    // Cells are stored column by column, so row r of column k lies at r + n * k. With 13 rows, the
    // connectivity of row 2 (top/e) is cell 2 + 13 * 7 = 93.
    auto cell = [&](size_t column) { return mxGetCell(list, row + n * column); };
    // Columns 9 to 11 each hold a struct with the fields Inport and Outport. They are joined as
    // "in/out", so "[1 1]/2" is a block with two scalar inputs and one output of width 2.
    auto compiled = [&](size_t column) {
      return render(mxGetField(cell(column), 0, "Inport")) + "/" + render(mxGetField(cell(column), 0, "Outport"));
    };
    std::string line;
    for (size_t column = 0; column < 7; ++column) line += render(cell(column)) + " | ";
    // Column 7 goes through connectivity because it holds a struct array of ports with handles
    // inside, which the golden text shows as paths.
    line += connectivity(*model, cell(7)) + " | " + render(cell(8)) + " | " + compiled(9) + " | " + compiled(10) + " | " +
            compiled(11);
    EXPECT_EQ(line, golden[row]);
  }
  // Commented blocks are not listed, but still answer by handle.
  auto c = number(model->find("top/c")->handle());
  EXPECT_EQ(call(sim, "getfullname", {&c}), "'top/c'");
  EXPECT_EQ(getParam(sim, c, "Commented"), "'on'");
  // The message tells "commented out" from "commented through", and both differ from the message
  // given before a compile, so a caller can see why the data are missing.
  EXPECT_EQ(getParam(sim, "top/c", "CompiledPortWidths"),
            "error: get_param: block 'top/c' is commented out: it has no 'CompiledPortWidths'");
  EXPECT_EQ(getParam(sim, "top/ct", "CompiledPortDataTypes"),
            "error: get_param: block 'top/ct' is commented through: it has no 'CompiledPortDataTypes'");
  // get_param answers the same as the list.
  EXPECT_EQ(getParam(sim, "top/mux", "CompiledPortWidths"), "<Inport=[1 1];Outport=2>");
  EXPECT_EQ(getParam(sim, "top/s", "CompiledPortComplexSignals"), "<Inport=0;Outport=0>");
  auto handle = number(model->find("top/s")->handle());
  auto notRoot = text("top/s");
  // The list exists for the model as a whole. A subsystem is refused whether it is given by handle
  // or by path, and either way the message shows the path.
  EXPECT_EQ(call(sim, "getBlocksAndParametersForKitcore", {&handle}),
            "error: getBlocksAndParametersForKitcore: 'top/s' is not the model");
  EXPECT_EQ(call(sim, "getBlocksAndParametersForKitcore", {&notRoot}),
            "error: getBlocksAndParametersForKitcore: 'top/s' is not the model");
}

TEST(ModelView, PortConnectivityOfTheControlBlocksCases) {
  // A's output feeds B's second and C's third input (B first in the list),
  // X's a subsystem's input, E its enable; CT (commented through) feeds D,
  // CO (commented out) feeds F.
  Model m("m");
  // The two parameters of sh_log are the numbers of its inputs and outputs: A has no input and one
  // output, B two inputs and no output. Inputs that no connect call below reaches, such as the
  // first of B, are left open on purpose and must show as -1.
  auto& a = m.addSFunction("m/A", "sh_log", {"0", "1"});
  auto& b = m.addSFunction("m/B", "sh_log", {"2", "0"});
  auto& c = m.addSFunction("m/C", "sh_log", {"3", "0"});
  auto& x = m.addSource("m/X", simhost::doubleType(), {1});
  auto& e = m.addSource("m/E", simhost::booleanType(), {1});
  auto& s = m.addSubsystem("m/S");
  m.addInport("m/S/in", 1);
  m.addBuiltin("m/S/en", "EnablePort", 0, 0);
  auto& ct = m.addSource("m/CT", simhost::doubleType(), {1}).commented(Commented::Through);
  auto& d = m.addSFunction("m/D", "sh_log", {"1", "0"});
  auto& co = m.addSource("m/CO", simhost::doubleType(), {1}).commented(Commented::On);
  auto& f = m.addSFunction("m/F", "sh_log", {"1", "0"});
  m.connect(a.out(0), b.in(1));
  m.connect(a.out(0), c.in(2));
  m.connect(x.out(0), s.in(0));
  // The enable input has no index of its own here, yet seen from E it is port 1 of S, because it
  // is counted after the single data input, which is port 0.
  m.connect(e.out(0), s.enable());
  m.connect(ct.out(0), d.in(0));
  m.connect(co.out(0), f.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  // Asks for the raw struct array and hands it to connectivity, since the getParam helper would
  // render it without resolving the handles. A failure returns the message itself, which then
  // shows up in the comparison.
  auto conn = [&](const std::string& path) {
    auto p = text(path), name = text("PortConnectivity");
    auto r = ask(sim, "get_param", {&p, &name});
    return r.ok ? connectivity(m, r.outputs.at(0).get()) : r.error;
  };
  EXPECT_EQ(conn("m/A"), "1>B/1,C/2");
  EXPECT_EQ(conn("m/B"), "1:-1/-1 2:A/0");
  EXPECT_EQ(conn("m/C"), "1:-1/-1 2:-1/-1 3:A/0");
  EXPECT_EQ(conn("m/X"), "1>S/0");
  // The enable input follows the data inputs: a label at position 1, whose
  // destination index on E's side is 1.
  EXPECT_EQ(conn("m/S"), "1:X/0 enable:E/0");
  EXPECT_EQ(conn("m/E"), "1>S/1");
  // A commented source keeps its place in PortConnectivity, so a block can follow the line back
  // and ask the source for its Commented state, as the lines below do.
  EXPECT_EQ(conn("m/D"), "1:CT/0");
  EXPECT_EQ(conn("m/F"), "1:CO/0");
  // What the commented-through check reads of D's source.
  auto ctHandle = number(ct.handle());
  EXPECT_EQ(getParam(sim, ctHandle, "Commented"), "'through'");
  EXPECT_EQ(call(sim, "getfullname", {&ctHandle}), "'m/CT'");
  auto coHandle = number(co.handle());
  EXPECT_EQ(getParam(sim, coHandle, "Commented"), "'on'");
  // Neither commented source is in the block list; D and F read zeros.
  auto root = text("m");
  auto r = ask(sim, "getBlocksAndParametersForKitcore", {&root});
  ASSERT_TRUE(r.ok) << r.error;
  const mxArray* list = r.outputs.at(0).get();
  std::vector<std::string> paths;
  // With column-by-column storage the first mxGetM cells are the first column, which holds the
  // paths.
  for (size_t i = 0; i < mxGetM(list); ++i) paths.push_back(textOf(mxGetCell(list, i)));
  EXPECT_EQ(paths, (std::vector<std::string>{"m", "m/A", "m/B", "m/C", "m/X", "m/E", "m/S", "m/S/in", "m/S/en", "m/D", "m/F"}));
  // The block's own view differs from PortConnectivity here: the struct still names CT and CO as
  // sources, while the S-function is told that its input is not connected.
  EXPECT_EQ(ssGetInputPortConnected(sim.block("m/D").simstruct(), 0), 0);
  EXPECT_EQ(ssGetInputPortConnected(sim.block("m/F").simstruct(), 0), 0);
  // Several destinations: a cell of answers.
  auto both = simhost_test::numbers({ct.handle(), co.handle()});
  EXPECT_EQ(getParam(sim, both, "Commented"), "{'through', 'on'}");
}

TEST(ModelView, SetParam) {
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {1, 2});
  // The first S-function parameter, the text "2", gets the name "Gain", so setting "Gain" changes
  // what the block computes. "note" is a plain parameter that is merely stored.
  auto& g = m.addSFunction("m/g", "sh_gain", {"2", "0"}).dialogParameterName(0, "Gain").param("note", "");
  auto& y = m.addRecorder("m/y");
  m.connect(x.out(0), g.in(0));
  m.connect(g.out(0), y.in(0));
  Simulation sim(m);
  auto path = text("m/g");
  // Sets one parameter of m/g as a statement without outputs, so success reads "(none)".
  auto set = [&](const std::string& name, const std::string& value) {
    auto n = text(name), v = text(value);
    return call(sim, "set_param", {&path, &n, &v}, 0);
  };
  // Stored, recorded and read back; names without regard to case.
  EXPECT_EQ(set("NOTE", "first"), "(none)");
  EXPECT_EQ(getParam(sim, "m/g", "note"), "'first'");
  // The host logs the calls it receives. The count of 1 holds only at this point, since later
  // set_param calls are logged too, and it also guards the [0] on the next line.
  ASSERT_EQ(sim.host().calls("set_param").size(), 1u);
  EXPECT_EQ(textOf(sim.host().calls("set_param")[0].arguments[2].get()), "first");
  // A quote doubled in an evaluated statement arrives single.
  ASSERT_TRUE(sim.host().eval("set_param('m/g', 'note', 'it''s');")) << sim.host().lastError();
  EXPECT_EQ(getParam(sim, "m/g", "note"), "'it's'");
  // Several pairs at once, and a number.
  auto n1 = text("note"), v1 = text("a"), n2 = text("MaskType"), v2 = number(3);
  // The value 3 is passed as a number but read back as the text '3': parameters are kept as text.
  EXPECT_EQ(call(sim, "set_param", {&path, &n1, &v1, &n2, &v2}, 0), "(none)");
  EXPECT_EQ(getParam(sim, "m/g", "MaskType"), "'3'");
  // A bound dialog parameter: before compile the text the compile evaluates,
  // after it re-evaluated and checked by the block.
  EXPECT_EQ(set("Gain", "3"), "(none)");
  EXPECT_EQ(getParam(sim, "m/g", "Gain"), "'3'");
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  // The source's first value is 1 and the gain was set to 3 before the compile, so one step
  // records 1 * 3 = 3; the initial gain of 2 has been replaced.
  EXPECT_EQ(y.values(), std::vector<double>{3});
  EXPECT_EQ(set("Gain", "5"), "(none)");
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  // Two steps with the new gain give 1 * 5 and 2 * 5. The 3 of the earlier run is gone, so the
  // recorder holds the values of the latest run.
  EXPECT_EQ(y.values(), (std::vector<double>{5, 10}));
  EXPECT_EQ(set("Gain", "1e9"), "error: set_param: block 'm/g' refused 'Gain' = '1e9': Gain must lie within -1e6 and 1e6");
  // A refused value must leave the old one in place, so the parameter still reads '5' after the
  // attempt with 1e9.
  EXPECT_EQ(getParam(sim, "m/g", "Gain"), "'5'");
  EXPECT_EQ(sim.errorText(), ""); // the refusal is the call's, not the run's
  // What cannot be set.
  EXPECT_EQ(set("CompiledPortWidths", "[1]"), "error: set_param: the parameter 'CompiledPortWidths' of block 'm/g' cannot be set");
  EXPECT_EQ(set("Handle", "3"), "error: set_param: the parameter 'Handle' of block 'm/g' cannot be set");
  EXPECT_EQ(set("Nope", "1"), "error: set_param: block 'm/g' has no parameter 'Nope'");
  EXPECT_EQ(set("Commented", "maybe"), "error: set_param: 'Commented' of block 'm/g' is 'on', 'off' or 'through', not 'maybe'");
  auto value = simhost_test::numbers({1, 2});
  auto note = text("note");
  // A two-element array is neither text nor a single number, so it is refused even for "note",
  // which accepts other values freely.
  EXPECT_EQ(call(sim, "set_param", {&path, &note, &value}, 0),
            "error: set_param: the value of 'note' for block 'm/g' must be text or a number");
  // The model's parameters.
  auto root = text("m"), stop = text("StopTime"), twenty = text("20");
  EXPECT_EQ(call(sim, "set_param", {&root, &stop, &twenty}, 0), "(none)");
  EXPECT_EQ(getParam(sim, "m", "StopTime"), "'20'");
  // The change reaches the model object itself, not just the simulation's view of it.
  EXPECT_EQ(m.parameters().at("StopTime"), "20");
  // Commented on takes effect at the next compile.
  EXPECT_EQ(set("Commented", "through"), "(none)");
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  // Commented through, the gain block passes its input on, so the source values 1 and 2 arrive
  // unscaled although "Gain" is still 5.
  EXPECT_EQ(y.values(), (std::vector<double>{1, 2}));
}

TEST(ModelView, FindSystem) {
  // A Signals block and a Control block by mask type, as the Kitcore blocks
  // look them up; blocks in depth-first model order.
  Model m("m");
  m.addSFunction("m/p1", "sh_log", {"0", "0"}).maskType(kPrimitive);
  m.addSubsystem("m/s");
  m.addSFunction("m/s/p2", "sh_log", {"0", "0"}).maskType(kPrimitive);
  m.addSFunction("m/ctl", "sh_log", {"0", "0"}).maskType("Ostrel Advanced Blockset Control Block");
  m.addSFunction("m/s/sig", "sh_log", {"0", "0"}).maskType("Ostrel Advanced Blockset Signals Block").param("freq", "200");
  m.addSFunction("m/p3", "sh_log", {"0", "0"}).maskType(kPrimitive).commented(Commented::On);
  m.addSFunction("m/s/p4", "sh_log", {"0", "0"}).maskType(kPrimitive);
  Simulation sim(m);
  // Calls find_system with texts, where "#1" stands for the number 1, needed for SearchDepth. With
  // byHandle set, the first argument is replaced by the model's handle and its text is ignored.
  auto find = [&](std::vector<std::string> arguments, bool byHandle = false) {
    std::vector<matlab::ArrayPtr> owned;
    owned.push_back(byHandle ? number(Model::rootHandle()) : text(arguments[0]));
    for (size_t i = 1; i < arguments.size(); ++i)
      owned.push_back(arguments[i] == "#1" ? number(1) : text(arguments[i]));
    // The pointers are collected after owned has reached its full size. Taken while it was still
    // growing, they would dangle as soon as a push_back moved the elements.
    std::vector<const matlab::ArrayPtr*> raw;
    for (const auto& a : owned) raw.push_back(&a);
    return call(sim, "find_system", raw);
  };
  // As the Kitcore blocks ask: the root from bdroot, then find_system.
  auto root = ask(sim, "bdroot", {});
  ASSERT_TRUE(root.ok);
  for (const char* kind : {"Signals Block", "Control Block"}) {
    auto type = text("type"), block = text("block"), mask = text("MaskType");
    auto value = text(std::string("Ostrel Advanced Blockset ") + kind);
    // The holder frees the array it owns, so it gets a duplicate; the original still belongs to
    // root.outputs and is needed again in the second round.
    matlab::ArrayPtr system(mxDuplicateArray(root.outputs[0].get()));
    EXPECT_EQ(call(sim, "find_system", {&system, &type, &block, &mask, &value}),
              kind == std::string("Signals Block") ? "{'m/s/sig'}" : "{'m/ctl'}");
  }
  // p4 was added last but comes before p3, because the search finishes the subsystem m/s before it
  // goes on. p3 is commented out and is found all the same, unless IncludeCommented is "off" as in
  // the third search.
  EXPECT_EQ(find({"m", "type", "block", "MaskType", kPrimitive}), "4x1{'m/p1', 'm/s/p2', 'm/s/p4', 'm/p3'}");
  EXPECT_EQ(find({"m", "type", "block", "MaskType", kPrimitive, "Parent", "m/s"}), "2x1{'m/s/p2', 'm/s/p4'}");
  EXPECT_EQ(find({"m", "type", "block", "MaskType", kPrimitive, "IncludeCommented", "off"}),
            "3x1{'m/p1', 'm/s/p2', 'm/s/p4'}");
  // Depth 1 reaches the direct children of m and stops there, so p2 and p4 inside m/s drop out.
  EXPECT_EQ(find({"m", "SearchDepth", "#1", "type", "block", "MaskType", kPrimitive}), "2x1{'m/p1', 'm/p3'}");
  // The system where the search starts is itself a candidate, so m/s heads its own result.
  EXPECT_EQ(find({"m/s", "type", "block"}), "4x1{'m/s', 'm/s/p2', 'm/s/sig', 'm/s/p4'}");
  // Blocks without a parameter "freq" simply do not match; they cause no error.
  EXPECT_EQ(find({"m", "type", "block", "freq", "200"}), "{'m/s/sig'}");
  EXPECT_EQ(find({"m", "type", "block_diagram"}), "{'m'}");
  EXPECT_EQ(find({"m", "type", "block", "MaskType", "nothing"}), "{}");
  // A search started from a handle answers with handles, here a single one rendered as a plain
  // number.
  EXPECT_EQ(find({"m", "type", "block", "MaskType", "Ostrel Advanced Blockset Control Block"}, true),
            render(number(m.find("m/ctl")->handle()).get()));
  EXPECT_EQ(find({"m", "type"}), "error: find_system: options and criteria come in name-value pairs");
  EXPECT_EQ(find({"m/none", "type", "block"}), "error: find_system: 'm/none' names no block of the model 'm'");
}

// Lets S-functions call the host from inside their callbacks and then reads what the host logged.
// The parameters of sh_fail are evaluated as MATLAB expressions, hence the inner quotes around the
// callback's name and the action.
TEST(ModelView, ProgressBarDialogsAndTheConnectivityQueryFromCallbacks) {
  Model m("top");
  m.addSFunction("top/p", "sh_fail", {"'mdlStart'", "'progress'"});
  m.addSFunction("top/f", "sh_fail", {"'mdlStart'", "'fatal'"});
  m.addSFunction("top/h", "sh_fail", {"'mdlStart'", "'hilite'"});
  m.addSFunction("top/q", "sh_fail", {"'mdlOutputs'", "'connectivity'"});
  Simulation sim(m);
  // The run succeeds although f raises a "Fatal Error" dialog: the dialog is logged as a call and
  // does not stop the simulation by itself.
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  EXPECT_EQ(simhost_test::linesWith(sim, "progress"), std::vector<std::string>{"progress 0 0"});
  for (const char* name : {"osrla.openProgressBar", "osrla.closeProgressBar"}) {
    const auto& calls = sim.host().calls(name);
    ASSERT_EQ(calls.size(), 1u) << name;
    ASSERT_EQ(calls[0].arguments.size(), 1u);
    EXPECT_EQ(textOf(calls[0].arguments[0].get()), "top");
  }
  const auto& dialogs = sim.host().calls("errordlg");
  ASSERT_EQ(dialogs.size(), 1u);
  std::vector<std::string> texts;
  for (const auto& a : dialogs[0].arguments) texts.push_back(textOf(a.get()));
  EXPECT_EQ(texts, (std::vector<std::string>{"Input port 3 read outside 0..1", "Fatal Error", "modal"}));
  ASSERT_EQ(sim.host().calls("hilite_system").size(), 1u);
  EXPECT_EQ(textOf(sim.host().calls("hilite_system")[0].arguments[0].get()), "top/h");
  // q asks from mdlOutputs, so it asks once per step: one line after run(1), two lines after
  // run(2) below.
  EXPECT_EQ(simhost_test::linesWith(sim, "connectivity"), std::vector<std::string>{"connectivity ok"});
  // On request the query fails; the trapped caller finds the message in
  // lasterr.
  sim.failConnectivityQuery("no connectivity for this model");
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  EXPECT_EQ(simhost_test::linesWith(sim, "connectivity failed"),
            (std::vector<std::string>{"connectivity failed: no connectivity for this model",
                                      "connectivity failed: no connectivity for this model"}));
  const auto& queries = sim.host().calls("pdc_ostrel_internal_get_connectivity");
  // One query in the first run and two in the second make 3. Failed queries are counted too, and
  // the last of them is read at index 2.
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_EQ(textOf(queries[2].arguments[0].get()), "query of top/q");
  // hilite_system of a block the model does not have is an error.
  auto none = text("top/none");
  EXPECT_EQ(call(sim, "hilite_system", {&none}, 0), "error: hilite_system: 'top/none' names no block of the model 'top'");
}

} // namespace
