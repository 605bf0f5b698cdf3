// Structure: virtual subsystems, Goto/From and commented blocks route one
// computation as the flat model does (same samples, same S-function calls);
// inert blocks stand in the model without being simulated; what the
// structure cannot resolve is a compile error naming the blocks.

#include "simhost/simulation.h"
#include "simhost_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using simhost::Commented;
using simhost::Model;
using simhost::Simulation;

// The computation: x -> a (gain 2) -> b (gain 3) -> y, and b also feeding
// the logging block l. Each layout builds it with the simulated blocks in
// the same model order (x, a, b, l, y); `connectX` false leaves a's input
// unconnected in every layout.
struct Computation {
  Model m{"m"};
  // The pointers refer to blocks that belong to m. They are null until a layout's build has called
  // source, gains and sinks.
  simhost::Block* x = nullptr;
  simhost::Block* a = nullptr;
  simhost::Block* b = nullptr;
  simhost::Block* l = nullptr;
  simhost::Recorder* y = nullptr;

  // Three samples for the three steps of run(3). With the gains 2 and 3 they become 6, -12 and 3.
  void source(const std::string& path) { x = &m.addSource(path, simhost::doubleType(), {1.0, -2.0, 0.5}); }
  // Joins a to b and leaves a's input and b's output open, because the way in and out is what
  // differs between the layouts.
  void gains(const std::string& system) {
    a = &m.addSFunction(system + "/a", "sh_gain", {"2", "0"});
    b = &m.addSFunction(system + "/b", "sh_gain", {"3", "0"});
    m.connect(a->out(0), b->in(0));
  }
  // l and y do not feed each other, so their data gives no order between them. l is added first in
  // every layout so that the sorted order can be compared.
  void sinks(const std::string& system) {
    l = &m.addSFunction(system + "/l", "sh_log", {"1", "0"});
    y = &m.addRecorder(system + "/y");
  }
};

// build must leave a and y set, since the test reads the samples from y and asks for the path of
// a.
struct Layout {
  const char* name;
  bool connectX;
  std::function<void(Computation&)> build;
};

// Four layouts for each value of connected, eight in all. The flat one must come first in each
// group, because the test takes the first layout it meets for a value of connectX as the reference
// for the others.
std::vector<Layout> layouts() {
  std::vector<Layout> out;
  for (bool connected : {true, false}) {
    // connected is captured by value: the lambdas run after this function has returned, when a
    // reference to the loop variable would dangle.
    out.push_back({"flat", connected, [connected](Computation& c) {
                     c.source("m/x");
                     c.gains("m");
                     c.sinks("m");
                     if (connected) c.m.connect(c.x->out(0), c.a->in(0));
                     c.m.connect(c.b->out(0), c.l->in(0));
                     c.m.connect(c.b->out(0), c.y->in(0));
                   }});
    // The gains inside one subsystem (its input unconnected when x is).
    out.push_back({"one subsystem", connected, [connected](Computation& c) {
                     c.source("m/x");
                     auto& s = c.m.addSubsystem("m/s");
                     auto& in = c.m.addInport("m/s/in", 1);
                     c.gains("m/s");
                     auto& o = c.m.addOutport("m/s/out", 1);
                     c.sinks("m");
                     // This is the one line left out when x is unconnected. The wiring inside the
                     // subsystem stays, so the missing connection has to be traced through the
                     // Inport to a.
                     if (connected) c.m.connect(c.x->out(0), s.in(0));
                     c.m.connect(in.out(0), c.a->in(0));
                     c.m.connect(c.b->out(0), o.in(0));
                     c.m.connect(s.out(0), c.l->in(0));
                     c.m.connect(s.out(0), c.y->in(0));
                   }});
    // Nested two deep, the second port numbers swapped around.
    out.push_back({"nested two deep", connected, [connected](Computation& c) {
                     c.source("m/x");
                     auto& s = c.m.addSubsystem("m/s");
                     auto& unused = c.m.addInport("m/s/unused", 1);
                     auto& in = c.m.addInport("m/s/in", 2);
                     auto& t = c.m.addSubsystem("m/s/t");
                     auto& tin = c.m.addInport("m/s/t/in", 1);
                     c.gains("m/s/t");
                     auto& tout = c.m.addOutport("m/s/t/out", 1);
                     auto& o = c.m.addOutport("m/s/out", 1);
                     c.sinks("m");
                     (void)unused;
                     // Port numbers count from 1 and in() from 0, so Inport number 2 is in(1).
                     // in(0) belongs to the unused Inport and stays open; mixing up the two would
                     // leave a unconnected.
                     if (connected) c.m.connect(c.x->out(0), s.in(1));
                     c.m.connect(in.out(0), t.in(0));
                     c.m.connect(tin.out(0), c.a->in(0));
                     c.m.connect(c.b->out(0), tout.in(0));
                     c.m.connect(t.out(0), o.in(0));
                     c.m.connect(s.out(0), c.l->in(0));
                     c.m.connect(s.out(0), c.y->in(0));
                   }});
    // x reaches a through a global Goto/From pair and a subsystem inside,
    // b the subsystem's output through a scoped pair (its tag scoped by a
    // GotoTagVisibility a level up) and a local one.
    out.push_back({"global, scoped and local Goto/From", connected, [connected](Computation& c) {
                     c.source("m/x");
                     auto& gx = c.m.addGoto("m/gx", "X", "global");
                     auto& s = c.m.addSubsystem("m/s");
                     // The visibility block opens the tag B to m/s and the systems below it. That
                     // lets fb in m/s see gb, which sits one level deeper in m/s/inner.
                     c.m.addGotoTagVisibility("m/s/vis", "B");
                     auto& fx = c.m.addFrom("m/s/fx", "X");
                     auto& inner = c.m.addSubsystem("m/s/inner");
                     auto& in = c.m.addInport("m/s/inner/in", 1);
                     c.gains("m/s/inner");
                     auto& gb = c.m.addGoto("m/s/inner/gb", "B", "scoped");
                     auto& fb = c.m.addFrom("m/s/fb", "B");
                     auto& gl = c.m.addGoto("m/s/gl", "L", "local");
                     auto& fl = c.m.addFrom("m/s/fl", "L");
                     auto& o = c.m.addOutport("m/s/out", 1);
                     c.sinks("m");
                     // The whole route is x, gx, fx, inner, a, b, gb, fb, gl, fl, the Outport of
                     // s, and then l and y.
                     if (connected) c.m.connect(c.x->out(0), gx.in(0));
                     c.m.connect(fx.out(0), inner.in(0));
                     c.m.connect(in.out(0), c.a->in(0));
                     c.m.connect(c.b->out(0), gb.in(0));
                     // A From drives a Goto here, so finding the source of l and y takes several
                     // hops through tags, not one.
                     c.m.connect(fb.out(0), gl.in(0));
                     c.m.connect(fl.out(0), o.in(0));
                     c.m.connect(s.out(0), c.l->in(0));
                     c.m.connect(s.out(0), c.y->in(0));
                   }});
  }
  return out;
}

// The last element of each path.
std::vector<std::string> names(const std::vector<std::string>& paths) {
  // "m/s/t/a" becomes "a". A path without a slash is kept whole, since npos + 1 wraps round to 0.
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.substr(p.rfind('/') + 1));
  return out;
}

TEST(Structure, LayoutsOfOneComputationGiveTheSameSamplesAndCalls) {
  struct Result {
    std::vector<double> samples;
    std::vector<std::string> order, calls;
    bool connected = false;
  };
  // One reference for each value of connectX, because an unconnected x gives zeros and cannot be
  // compared with the connected runs.
  std::map<bool, Result> reference;
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(std::string(layout.name) + (layout.connectX ? "" : ", x unconnected"));
    Computation c;
    layout.build(c);
    Simulation sim(c.m);
    ASSERT_TRUE(sim.run(3)) << sim.errorText();
    Result r;
    r.samples = c.y->values();
    r.order = names(sim.sortedOrder());
    // Cuts off everything up to the last slash, so "m/s/l" and "m/l" followed by the same callback
    // compare equal although the layouts put the blocks in different systems.
    for (const auto& line : simhost_test::lines(sim.host().console())) r.calls.push_back(line.substr(line.rfind('/') + 1));
    // The flag is read from the SimStruct, which is where the S-function itself would look, and
    // must reflect the line from x even when it crosses subsystems and tags.
    r.connected = ssGetInputPortConnected(sim.block(c.a->path()).simstruct(), 0) != 0;
    EXPECT_EQ(r.connected, layout.connectX);
    if (!reference.count(layout.connectX)) {
      // The flat layout: its own values.
      EXPECT_EQ(r.samples, layout.connectX ? (std::vector<double>{6, -12, 3}) : (std::vector<double>{0, 0, 0}));
      EXPECT_EQ(r.order, (std::vector<std::string>{"x", "a", "b", "l", "y"}));
      reference[layout.connectX] = r;
      continue;
    }
    // at() would throw if the flat layout had not been stored first.
    const Result& flat = reference.at(layout.connectX);
    EXPECT_EQ(r.samples, flat.samples);
    EXPECT_EQ(r.order, flat.order);
    EXPECT_EQ(r.calls, flat.calls);
  }
}

TEST(Structure, CommentedBlocks) {
  // Out: a is not simulated and b's input is unconnected. Through: x feeds b
  // as if a were not there. The same for a subsystem around a.
  struct Case {
    const char* name;
    bool subsystem;
    Commented commented;
    // The gain of b is 3, so the source's 1 and 2 give 3 and 6 when a is passed through. With a
    // commented out, b reads 0 from its unconnected input and gives 0 and 0.
    std::vector<double> samples;
  };
  for (const Case& k : {Case{"out", false, Commented::On, {0, 0}}, Case{"through", false, Commented::Through, {3, 6}},
                        Case{"subsystem out", true, Commented::On, {0, 0}},
                        Case{"subsystem through", true, Commented::Through, {3, 6}}}) {
    SCOPED_TRACE(k.name);
    Model m("m");
    auto& x = m.addSource("m/x", simhost::doubleType(), {1.0, 2.0});
    // Points to the block that carries the comment, either the S-function or the subsystem around
    // it, so that the wiring below is the same for both.
    simhost::Block* a;
    if (k.subsystem) {
      auto& s = m.addSubsystem("m/s").commented(k.commented);
      auto& in = m.addInport("m/s/in", 1);
      auto& inner = m.addSFunction("m/s/a", "sh_log", {"1", "1"});
      auto& o = m.addOutport("m/s/out", 1);
      m.connect(in.out(0), inner.in(0));
      m.connect(inner.out(0), o.in(0));
      // The subsystem itself is wired to x and b. The logging block inside it is not commented on
      // its own and must drop out because of its parent.
      a = &s;
    } else {
      a = &m.addSFunction("m/a", "sh_log", {"1", "1"}).commented(k.commented);
    }
    auto& b = m.addSFunction("m/b", "sh_gain", {"3", "0"});
    auto& y = m.addRecorder("m/y");
    m.connect(x.out(0), a->in(0));
    m.connect(a->out(0), b.in(0));
    m.connect(b.out(0), y.in(0));
    Simulation sim(m);
    ASSERT_TRUE(sim.run(2)) << sim.errorText();
    EXPECT_EQ(y.values(), k.samples);
    EXPECT_EQ(sim.host().console(), ""); // the logging block never ran
    EXPECT_EQ(sim.sortedOrder(), (std::vector<std::string>{"m/x", "m/b", "m/y"}));
    // Commented through, b counts as connected because its input is traced back to x; commented
    // out, it does not.
    EXPECT_EQ(ssGetInputPortConnected(sim.block("m/b").simstruct(), 0) != 0, k.commented == Commented::Through);
    // Blocks taken out by a comment are still in the model but have no compiled counterpart to
    // return.
    EXPECT_THROW(sim.block(k.subsystem ? "m/s/a" : "m/a"), std::out_of_range);
  }
}

TEST(Structure, InertBlocksStandInTheModelWithoutRunning) {
  // x -> mux (with a second input from a gain) -> terminator; the gain and
  // the recorder run, the inert blocks do not stop the compile.
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {2.0});
  auto& g = m.addSFunction("m/g", "sh_gain", {"5", "0"});
  // The mux has simulated blocks on its inputs and drives nothing but another inert block, which
  // is the arrangement a compile accepts.
  auto& mux = m.addBuiltin("m/mux", "Mux", 2, 1).param("Inputs", "2");
  auto& t = m.addBuiltin("m/t", "Terminator", 1, 0);
  auto& y = m.addRecorder("m/y");
  m.connect(x.out(0), g.in(0));
  m.connect(x.out(0), mux.in(0));
  m.connect(g.out(0), mux.in(1));
  m.connect(mux.out(0), t.in(0));
  m.connect(g.out(0), y.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  // The source's 2 times the gain's 5.
  EXPECT_EQ(y.values(), std::vector<double>{10});
  EXPECT_EQ(sim.sortedOrder(), (std::vector<std::string>{"m/x", "m/g", "m/y"}));
  // The gain's output feeds the recorder only, as far as simulation goes.
  EXPECT_EQ(ssGetOutputPortConnected(sim.block("m/g").simstruct(), 0), 1);
  // An inert block cannot be asked for here, even though the compile accepted it.
  EXPECT_THROW(sim.block("m/mux"), std::out_of_range);
}

TEST(Structure, WhatCannotBeResolvedIsACompileErrorNamingTheBlocks) {
  // Returns the block so that a case can pick a port in the same expression. The cases capture
  // this lambda by reference, which holds because they run before the test ends.
  auto gain = [](Model& m, const std::string& path) -> simhost::SFunctionBlock& {
    return m.addSFunction(path, "sh_gain", {"1", "0"});
  };
  const std::vector<simhost_test::CompileError> cases = {
      {"a From without its Goto",
       [&](Model& m) {
         auto& f = m.addFrom("m/f", "A");
         m.connect(f.out(0), gain(m, "m/g").in(0));
         // This Goto is global and so visible from m/f; the tag alone rules it out.
         m.addGoto("m/other", "B", "global");
       },
       "m/f", "From 'm/f': no Goto block with the tag 'A' is visible from it"},
      {"a local Goto in another system",
       [&](Model& m) {
         m.addSubsystem("m/s");
         m.addGoto("m/s/g", "A", "local");
         // The From drives nothing, yet its missing Goto is still an error.
         m.addFrom("m/f", "A");
       },
       "m/f", "From 'm/f': no Goto block with the tag 'A' is visible from it"},
      {"two Gotos a From could see",
       [&](Model& m) {
         m.addGoto("m/g1", "A", "local");
         m.addSubsystem("m/s");
         // m/g1 is visible because it is in the same system and m/s/g2 because it is global. The
         // nearer one is not preferred.
         m.addGoto("m/s/g2", "A", "global");
         m.addFrom("m/f", "A");
       },
       "m/f", "From 'm/f' sees two Goto blocks with the tag 'A': 'm/g1' and 'm/s/g2'"},
      {"a scoped Goto without a GotoTagVisibility above it",
       [&](Model& m) {
         m.addSubsystem("m/s");
         // There is a visibility block at the right level, but it is for another tag and so does
         // not count.
         m.addGotoTagVisibility("m/s/vis", "Other");
         m.addGoto("m/s/g", "A", "scoped");
       },
       "m/s/g", "scoped Goto 'm/s/g' with the tag 'A' has no GotoTagVisibility block of that tag in its system or above it"},
      {"a From outside a scoped Goto's scope",
       [&](Model& m) {
         m.addSubsystem("m/s");
         m.addGotoTagVisibility("m/s/vis", "A");
         m.addGoto("m/s/g", "A", "scoped");
         // The scope covers m/s and what is below it; m/f is one level above.
         m.addFrom("m/f", "A");
       },
       "m/f", "From 'm/f': no Goto block with the tag 'A' is visible from it"},
      {"a gap in the Inport numbers",
       [&](Model& m) {
         m.addSubsystem("m/s");
         m.addInport("m/s/a", 1);
         // Port numbers must run from 1 without gaps. With 1 and 3 the first one missing is 2, and
         // the error belongs to the subsystem, not to an Inport.
         m.addInport("m/s/b", 3);
       },
       "m/s", "the Inport blocks of 'm/s' have the port numbers 1, 3: port 2 is missing"},
      {"two Outports with one number",
       [&](Model& m) {
         m.addSubsystem("m/s");
         m.addOutport("m/s/a", 1);
         // The error is put on the second of the two blocks, while the text names both.
         m.addOutport("m/s/b", 1);
       },
       "m/s/b", "Outport blocks 'm/s/a' and 'm/s/b' of 'm/s' both have the port number 1"},
      {"a port number that is not a number",
       [&](Model& m) {
         m.addSubsystem("m/s");
         // Replaces the number 1 given to addInport. The text is taken as it is here and is judged
         // during compile.
         m.addInport("m/s/a", 1).param("Port", "one");
       },
       "m/s/a", "Inport 'm/s/a': the port number 'one' is not a whole number from 1 to 1000"},
      {"an inert block driving a simulated input",
       [&](Model& m) {
         auto& mux = m.addBuiltin("m/mux", "Mux", 2, 1);
         auto& s = m.addSubsystem("m/s");
         auto& in = m.addInport("m/s/in", 1);
         // The line enters through a subsystem, but the error names its real ends, m/mux and
         // m/s/g, and not m/s in between.
         m.connect(mux.out(0), s.in(0));
         m.connect(in.out(0), gain(m, "m/s/g").in(0));
       },
       "m/mux", "inert block 'm/mux' (Mux) drives input port 0 of 'm/s/g', which is simulated: the host does not simulate built-in blocks"},
      {"an enable input without an EnablePort",
       [&](Model& m) {
         auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
         auto& s = m.addSubsystem("m/s");
         m.connect(x.out(0), s.enable());
       },
       "m/s", "connection to the enable port of 'm/s', which holds no EnablePort block"},
      {"a subsystem input beyond its Inports",
       [&](Model& m) {
         auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
         auto& s = m.addSubsystem("m/s");
         m.addInport("m/s/in", 1);
         // in() counts from 0, so this is the second input of a subsystem that has one Inport.
         m.connect(x.out(0), s.in(1));
       },
       "m/s", "connection to input port 1 of 'm/s', which has 1 input ports"},
      {"commented through with two inputs",
       [&](Model& m) { m.addBuiltin("m/mux", "Mux", 2, 1).commented(Commented::Through); }, "m/mux",
       "block 'm/mux' is commented through, which needs a block of one input and one output"},
      {"commented through, connected at a second port",
       [&](Model& m) {
         auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
         auto& c = gain(m, "m/c");
         c.commented(Commented::Through);
         // Passing through ties one input to one output, so a line arriving at a second input has
         // nowhere to go. The connection itself is accepted and the compile reports it.
         m.connect(x.out(0), c.in(1));
       },
       "m/c", "block 'm/c' is commented through, which needs a block of one input and one output"},
  };
  simhost_test::expectCompileErrors(cases);
}

TEST(Structure, ACompileThatFailsOnTheStructureLeavesNothingOfTheLastOne) {
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
  auto& y = m.addRecorder("m/y");
  m.connect(x.out(0), y.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  // Shows that there is a compiled order to lose before the failing compile clears it.
  EXPECT_EQ(sim.sortedOrder().size(), 2u);
  // The model is changed after the simulation was made from it, and the next compile sees the new
  // block.
  m.addFrom("m/f", "missing");
  EXPECT_FALSE(sim.compile());
  EXPECT_TRUE(sim.sortedOrder().empty());
  // m/x is still in the model and was compiled before, but with the last compile failed there is
  // no compiled block to return.
  EXPECT_THROW(sim.block("m/x"), std::logic_error);
  EXPECT_FALSE(sim.start());
}

} // namespace
