// Vector pack, unpack, concatenate and split blocks, and complex and
// aggregate pack and unpack blocks: their type rules (the newer-protocol
// rules called directly on a table-driven view, and through real type
// inference) and the concatenation and split unrollers driven by the vector
// unrolling pass.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/block.h"
#include "vorsk/commonblocks/commonblock_registration.h"
#include "vorsk/commonblocks/compoundpackblocks.h"
#include "vorsk/commonblocks/vectorblocks.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace {

namespace vi = vorsk::internal;

// A TypeInferAPI2 over tables of names and types: ports and wires as given
// (in name order), each with a known type or none; recorded types are kept
// apart from the known ones, and a differing second record is refused and
// counted, as type inference does.
class VecTableApi : public vorsk::TypeInferAPI2 {
public:
  VecTableApi() : TypeInferAPI2(GLOBAL_INFERENCE) {}

  // A key missing from params gives an invalid reference, so a rule that asks for it sees a
  // parameter that is not set.
  vorsk::ValueRefBase<const vorsk::Value> getParam(const vorsk::PureValueRef& key) const override {
    auto it = params.find(key);
    return it == params.end() ? vorsk::ValueRefBase<const vorsk::Value>() : it->second;
  }
  vorsk::ValueRefBase<const vorsk::Value> getModelParam(const vorsk::PureValueRef&) const override { return {}; }
  vorsk::NameEnumerator getPortNames() const override { return names(ports); }
  vorsk::NameEnumerator getWireNames() const override { return names(wires); }
  // A type the rule has recorded hides the one given in ports, so a rule that sets a type and
  // reads it back sees its own record.
  vorsk::PureValueRef getPortType(const vorsk::PureValueRef& name) override { return lookup(ports, setPorts, name); }
  vorsk::PureValueRef getWireType(const vorsk::PureValueRef& name) override { return lookup(wires, setWires, name); }
  // Goes to setPorts and leaves ports as it was; that separation lets recorded() show what the
  // rule set and nothing the case put in.
  void setPortType(const vorsk::PureValueRef& name, const vorsk::PureValueRef& type) override {
    record(setPorts, name, type);
  }
  void setWireType(const vorsk::PureValueRef& name, const vorsk::PureValueRef& type) override {
    record(setWires, name, type);
  }

  using Table = std::map<vorsk::PureValueRef, vorsk::PureValueRef, vorsk::NameCmp>;
  // A name mapped to an invalid reference is a port that exists but has no type. It is still
  // enumerated, unlike a name that is absent, and rules may treat the two differently.
  Table ports;
  Table wires;
  std::map<vorsk::PureValueRef, vorsk::ValueRefBase<const vorsk::Value>> params;
  Table setPorts;
  Table setWires;
  int refused = 0;

private:
  class Names : public vorsk::NameEnumeratorSrc {
  public:
    explicit Names(std::vector<vorsk::PureValueRef> names) : mNames(std::move(names)) {}
    // Past the last name this returns an invalid reference and leaves mAt alone, so further calls
    // keep returning invalid ones.
    vorsk::PureValueRef next() override { return mAt < mNames.size() ? mNames[mAt++] : vorsk::PureValueRef(); }

  private:
    std::vector<vorsk::PureValueRef> mNames;
    std::size_t mAt = 0;
  };
  // The keys are copied before the enumeration starts, and they come from the given tables only:
  // recording a type while walking the names neither disturbs the walk nor adds a name to it.
  static vorsk::NameEnumerator names(const Table& table) {
    std::vector<vorsk::PureValueRef> list;
    for (const auto& entry : table) list.push_back(entry.first);
    return vorsk::NameEnumerator(new Names(list));
  }
  // The recorded table is searched first. An unknown name and a known but untyped one both come
  // back as an invalid reference, so callers can't tell them apart here.
  static vorsk::PureValueRef lookup(const Table& known, const Table& recorded, const vorsk::PureValueRef& name) {
    auto own = recorded.find(name);
    if (own != recorded.end()) return own->second;
    auto it = known.find(name);
    return it == known.end() ? vorsk::PureValueRef() : it->second;
  }
  // The first record for a name stays. Types are compared by pointer, not by content, so a
  // repeated record passes quietly only if it is the very same type object.
  void record(Table& table, const vorsk::PureValueRef& name, const vorsk::PureValueRef& type) {
    // An invalid type leaves no entry, so each entry recorded() prints holds a valid type.
    if (!type.valid()) return;
    auto it = table.find(name);
    if (it == table.end())
      table[name] = type;
    else if (it->second.get_ptr() != type.get_ptr())
      ++refused;
  }
};

// Serves two ways of testing. fill() and recorded() surround a direct call of a handler on a
// VecTableApi, which shows exactly what one rule call sets; typeBlock() builds a real model and
// runs the type passes, which shows the final result.
class VecBlockTest : public test_design::TypeDesignTest {
protected:
  // The test classes replace the pack blocks' rules in some fixtures; the
  // kit's own are put back.
  VecBlockTest() { vorsk::registerCommonBlockHandlers(ctx); }

  // "port <name> <type>" and "wire <name> <type>" of what a table view
  // recorded, sorted.
  std::vector<std::string> recorded(const VecTableApi& api) const {
    // The lines are sorted by test_design::lines, and the tests pass their expected lists through
    // the same function, so the order in which a rule records types does not matter.
    std::vector<std::string> out;
    for (const auto& [n, t] : api.setPorts) out.push_back("port " + n->toString() + " " + test_design::typeText(t));
    for (const auto& [n, t] : api.setWires) out.push_back("wire " + n->toString() + " " + test_design::typeText(t));
    return test_design::lines(out);
  }
  void fill(VecTableApi::Table& table, const std::vector<std::pair<std::string, std::string>>& entries) {
    // An empty type text still creates the entry, with an invalid reference: the name exists but
    // is untyped.
    for (const auto& [n, t] : entries) table[nameValue(n)] = t.empty() ? vorsk::PureValueRef() : type(t);
  }

  // Block b of the type in a new model; each input driven by a source of
  // the short type ("" types nothing), each output read by a sink that asks
  // for the short type ("" asks nothing). Returns the model's type lines.
  std::vector<std::string> typeBlock(const vorsk::StaticString& kind,
                                     const std::vector<std::pair<std::string, std::string>>& inputs,
                                     const std::vector<std::pair<std::string, std::string>>& outputs,
                                     const std::vector<std::pair<const vorsk::StaticString*, std::string>>& params = {}) {
    // The counter gives each call its own model name, because a test calls this once per case on
    // the same design and nothing here removes the earlier models.
    vorsk::Model* m = model("m" + std::to_string(mModels++));
    vorsk::Block* b = block(m, "b", &kind);
    // One counter numbers sources and sinks alike: two inputs and one output give s0, s1 and r2.
    int k = 0;
    // An input with an empty type still gets a source and a connection, so the block has that port
    // and the rule meets it untyped. To test a missing port, leave it out of the list.
    for (const auto& [port, t] : inputs) connect(sourceWire(m, "s" + std::to_string(k++), t), b, nameValue(port));
    for (const auto& [w, t] : outputs) {
      vorsk::Block* sink = block(m, "r" + std::to_string(k++), test_design::kSourceBlock);
      // This parameter is what gives inference a type on the output side. Without it the wire can
      // be typed only from the block's inputs.
      if (!t.empty()) sink->setParam(str(test_design::kSourcePortTypeParam), type(t));
      connect(vorsk::Wire::create(*b, nameValue(w)), sink, "in");
    }
    for (const auto& [p, v] : params) setParam(b, *p, pv(v));
    // Inference runs once the block has its connections and parameters, and only the lines of this
    // call's model are returned.
    return typeLines(*runTypePasses().types, *m);
  }

  int mModels = 0;
};

// One direct rule call: ports and wires fill the table view, and expected lists every record the
// call may leave. A name missing from expected must not have been recorded, so an empty list means
// the rule set nothing.
struct VecTypeCase {
  std::string what;
  std::vector<std::pair<std::string, std::string>> ports;
  std::vector<std::pair<std::string, std::string>> wires;
  std::vector<std::string> expected;
};

TEST_F(VecBlockTest, PackForwardAndBackwardRules) {
  const vi::VecPackTypeHandler handler;
  const std::string out = "vectorPackWireOut";
  // The port lines show how far the rule got. Untyped ports before the first typed one are passed
  // over, but a later untyped or different one ends the walk: with s8.0 then u8.0, port 0 is
  // recorded and the wire is not. The length is the highest port number plus one, so ports 0 and 3
  // alone give v4.
  const std::vector<VecTypeCase> forward = {
      {"three alike", {{"0", "s16.0"}, {"1", "s16.0"}, {"2", "s16.0"}}, {},
       {"port 0 s16.0", "port 1 s16.0", "port 2 s16.0", "wire " + out + " v3:s16.0"}},
      {"different types", {{"0", "s8.0"}, {"1", "u8.0"}}, {}, {"port 0 s8.0"}},
      {"untyped before the first typed", {{"0", ""}, {"1", "s4.0"}}, {}, {"port 1 s4.0", "wire " + out + " v2:s4.0"}},
      {"untyped after the first typed", {{"0", "s4.0"}, {"1", ""}}, {}, {"port 0 s4.0"}},
      {"vectors", {{"0", "v3:u1.0"}, {"1", "v3:u1.0"}}, {},
       {"port 0 v3:u1.0", "port 1 v3:u1.0", "wire " + out + " v2:v3:u1.0"}},
      {"highest number counts", {{"0", "s4.0"}, {"3", "s4.0"}, {"other", "u9.0"}}, {},
       {"port 0 s4.0", "port 3 s4.0", "wire " + out + " v4:s4.0"}},
      {"no numbered port", {{"other", "u9.0"}}, {}, {}},
  };
  for (const VecTypeCase& c : forward) {
    // Each case needs a fresh view, since records pile up and the first one for a name wins.
    VecTableApi api;
    fill(api.ports, c.ports);
    handler.inferForward(api);
    EXPECT_EQ(recorded(api), test_design::lines(c.expected)) << c.what;
  }
  // One outer level is taken off the wire's type: v2:v3:s8.0 gives port 0 v3:s8.0. Numbers at or
  // past the length get nothing, so port 4 of a v4 stays out, as does the unnumbered x. The nested
  // case has no port 1 and expects none to be recorded. A wire that is no vector, or has no type,
  // leaves no record, not even its own.
  const std::vector<VecTypeCase> backward = {
      {"vector of 4", {{"0", ""}, {"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"x", ""}}, {{out, "v4:s8.0"}},
       {"port 0 s8.0", "port 1 s8.0", "port 2 s8.0", "port 3 s8.0", "wire " + out + " v4:s8.0"}},
      {"nested", {{"0", ""}}, {{out, "v2:v3:s8.0"}}, {"port 0 v3:s8.0", "wire " + out + " v2:v3:s8.0"}},
      {"scalar wire", {{"0", ""}}, {{out, "s8.0"}}, {}},
      {"untyped wire", {{"0", ""}}, {{out, ""}}, {}},
  };
  for (const VecTypeCase& c : backward) {
    VecTableApi api;
    fill(api.ports, c.ports);
    fill(api.wires, c.wires);
    handler.inferBackward(api);
    EXPECT_EQ(recorded(api), test_design::lines(c.expected)) << c.what;
  }
}

TEST_F(VecBlockTest, PackTypesThroughRealInference) {
  const std::vector<std::string> typed =
      typeBlock(vorsk::A_VPACK_BLOCK, {{"0", "s16.0"}, {"1", "s16.0"}, {"2", "s16.0"}}, {{"vectorPackWireOut", ""}});
  EXPECT_EQ(test_design::typeOf(typed, "wire b.vectorPackWireOut"), "v3:s16.0");
}

TEST_F(VecBlockTest, UnpackFromTheInputAndFromItsWires) {
  const std::string in = "vectorUnpackPortIn";
  struct Case {
    std::string what;
    std::string input;
    std::vector<std::pair<std::string, std::string>> wires;  // name, reader's type
    std::vector<std::pair<std::string, std::string>> expected;
  };
  // With a typed input, each wire numbered below the length gets the element type; wire 7 of a v5
  // stays untyped, printed as "-". With an untyped input the wires decide: 0 and 2 as u3.0 give
  // v3:u3.0, the highest number plus one, though wire 1 does not exist. A wire that exists without
  // a type, or with a different one, leaves the input untyped.
  const std::vector<Case> cases = {
      {"vector of 5",
       "v5:s8.0",
       {{"0", ""}, {"1", ""}, {"4", ""}, {"7", ""}},
       {{"wire b.0", "s8.0"}, {"wire b.1", "s8.0"}, {"wire b.4", "s8.0"}, {"wire b.7", "-"}, {"port b." + in, "v5:s8.0"}}},
      {"nested", "v2:v3:u1.0", {{"0", ""}, {"1", ""}}, {{"wire b.0", "v3:u1.0"}, {"wire b.1", "v3:u1.0"}}},
      {"from the wires",
       "",
       {{"0", "u3.0"}, {"2", "u3.0"}},
       {{"port b." + in, "v3:u3.0"}, {"wire b.0", "u3.0"}, {"wire b.2", "u3.0"}}},
      {"one wire untyped", "", {{"0", "u3.0"}, {"1", ""}}, {{"port b." + in, "-"}}},
      {"wires differ", "", {{"0", "u3.0"}, {"1", "s3.0"}}, {{"port b." + in, "-"}}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> typed = typeBlock(vorsk::A_VUNPACK_BLOCK, {{in, c.input}}, c.wires);
    // Only the listed names are compared, so a case may leave out wires it does not care about.
    for (const auto& [what, t] : c.expected) EXPECT_EQ(test_design::typeOf(typed, what), t) << c.what << ": " << what;
  }
}

TEST_F(VecBlockTest, ConcatenationCountsOuterLengthsOverOneBase) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> inputs;
    std::string output;
  };
  // A vector adds its outer length and a scalar adds one: v3:s8.0 with s8.0 makes v4:s8.0. Inner
  // levels are not multiplied in, so v2:v3:s8.0 with v3:s8.0 counts 2 + 3 and gives v5:s8.0. A
  // total of one stays a scalar. One untyped or differing numbered input leaves the output
  // untyped, while port x takes no part, even with another base.
  const std::vector<Case> cases = {
      {"vector and scalar", {{"0", "v3:s8.0"}, {"1", "s8.0"}}, "v4:s8.0"},
      {"two scalars", {{"0", "s8.0"}, {"1", "s8.0"}}, "v2:s8.0"},
      {"one scalar", {{"0", "s8.0"}}, "s8.0"},
      {"only outer lengths", {{"0", "v2:v3:s8.0"}, {"1", "v3:s8.0"}}, "v5:s8.0"},
      {"one untyped", {{"0", "s8.0"}, {"1", ""}}, "-"},
      {"different bases", {{"0", "s8.0"}, {"1", "u8.0"}}, "-"},
      {"other names left out", {{"0", "s8.0"}, {"x", "u8.0"}, {"1", "v2:s8.0"}}, "v3:s8.0"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> typed = typeBlock(vorsk::A_VCONCAT_BLOCK, c.inputs, {{"vectorConcatWireOut", ""}});
    EXPECT_EQ(test_design::typeOf(typed, "wire b.vectorConcatWireOut"), c.output) << c.what;
  }
}

TEST_F(VecBlockTest, SplitEvenlyOrByLayout) {
  struct Case {
    std::string what;
    std::string input;
    std::vector<std::string> outputs;
    std::string layout;  // "" for none
    std::vector<std::string> expected;  // per output
  };
  // Without a layout the earlier outputs take the remainder: 10 over 3 gives 4, 3, 3. A length of
  // one is the element type itself, not v1. Fewer elements than outputs types none of them. With a
  // layout each output goes by its own entry, so "(2 x)" types output 0 and leaves 1 and 2, whose
  // entries are no number or absent, untyped. The entries need not add up to the input's length.
  const std::vector<Case> cases = {
      {"10 into 3", "v10:s8.0", {"0", "1", "2"}, "", {"v4:s8.0", "v3:s8.0", "v3:s8.0"}},
      {"3 into 3", "v3:s8.0", {"0", "1", "2"}, "", {"s8.0", "s8.0", "s8.0"}},
      {"2 into 3", "v2:s8.0", {"0", "1", "2"}, "", {"-", "-", "-"}},
      {"keeps inner levels", "v4:v2:u1.0", {"0", "1"}, "", {"v2:v2:u1.0", "v2:v2:u1.0"}},
      {"scalar input", "s8.0", {"0"}, "", {"-"}},
      {"layout", "v8:s8.0", {"0", "1", "2"}, "(2 1 5)", {"v2:s8.0", "s8.0", "v5:s8.0"}},
      {"layout too short", "v8:s8.0", {"0", "1", "2"}, "(2 x)", {"v2:s8.0", "-", "-"}},
      {"layout on a scalar", "s8.0", {"0"}, "(4)", {"s8.0"}},
      // Lengths beyond the int range, infinite or not, give one element;
      // so do lengths of 1 and below; NaN gives nothing.
      {"layout beyond the int range", "v8:s8.0", {"0", "1", "2", "3", "4", "5"},
       "(+inf 4294967296 2 -inf -3 +nan)", {"s8.0", "s8.0", "v2:s8.0", "s8.0", "s8.0", "-"}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> outputs;
    for (const std::string& o : c.outputs) outputs.push_back({o, ""});
    std::vector<std::pair<const vorsk::StaticString*, std::string>> params;
    // The parameter is left unset, not set to an empty value, when the case has no layout; that is
    // what selects the even division.
    if (!c.layout.empty()) params.push_back({&vorsk::A_VSPLIT_LAYOUT, c.layout});
    const std::vector<std::string> typed = typeBlock(vorsk::A_VSPLIT_BLOCK, {{"vectorSplitPortIn", c.input}}, outputs, params);
    // expected is read by the output's position, so it must hold as many entries as outputs.
    for (std::size_t i = 0; i < c.outputs.size(); ++i) {
      EXPECT_EQ(test_design::typeOf(typed, "wire b." + c.outputs[i]), c.expected[i]) << c.what << " output " << i;
    }
  }
}

// ---------------------------------------------------------------- unrollers

class VecUnrollTest : public VecBlockTest {
protected:
  // Types the design and runs the vector unrolling passes.
  void unrollVectors() { test_design::runUnrollPasses(design, {"UnrollVectorCrossModelPass", "UnrollVectorPass"}); }
  // Every connection of the model as "block.port <- block.wire", sorted.
  std::vector<std::string> connections(const vorsk::Model& m) const {
    // The lines are made from the port side: a wire read by two ports gives two lines, and a wire
    // nobody reads gives none.
    std::vector<std::string> out;
    for (const vorsk::Block& b : m)
      for (const vorsk::Port& p : b.ports())
        out.push_back(b.getName()->toString() + "." + p.getName()->toString() + " <- " +
                      p.getWire().getBlock().getName()->toString() + "." + p.getWire().getName()->toString());
    return test_design::lines(out);
  }
  std::vector<std::string> blockLines(const vorsk::Model& m) const {
    std::vector<std::string> out;
    for (const vorsk::Block& b : m) {
      // The block type is read as a parameter and may be absent; such a block is printed with "-".
      const vorsk::ValueRefBase<const vorsk::Value> kind = b[key(vorsk::A_BLOCK_TYPE)];
      out.push_back(b.getName()->toString() + " " + (kind.valid() ? kind->toString() : "-"));
    }
    return test_design::lines(out);
  }
};

TEST_F(VecUnrollTest, ConcatenationBecomesPackAndUnpackBlocks) {
  // Both models go into one design and are unrolled by a single run. The second name holds a
  // space, so its printed form needs quotes.
  for (const std::string name : {"cat", "odd name"}) {
    vorsk::Model* m = model(name == "cat" ? "plain" : "quoted");
    vorsk::Block* cat = block(m, name, &vorsk::A_VCONCAT_BLOCK);
    connect(sourceWire(m, "a", "v3:s8.0"), cat, 0);
    connect(sourceWire(m, "b", "s8.0"), cat, 1);
    connect(sourceWire(m, "c", "v2:s8.0"), cat, 2);
    vorsk::Block* r1 = block(m, "r1", test_design::kSourceBlock);
    vorsk::Block* r2 = block(m, "r2", test_design::kSourceBlock);
    // Both readers hang on the same wire, so the unroller has to move each of them to the new
    // block's output.
    vorsk::Wire* out = wire(cat, "vectorConcatWireOut");
    connect(out, r1, "in");
    connect(out, r2, "in");
  }
  unrollVectors();
  struct Expect {
    std::string model;
    std::string prefix;
  };
  for (const Expect& e : {Expect{"plain", "cat"}, Expect{"quoted", "odd name"}}) {
    // The models are fetched again by name, as the pointers from the building loop are out of
    // scope here.
    vorsk::Model* m = design.getModel(str(e.model));
    ASSERT_NE(m, nullptr);
    // The new blocks' names as they print: the printed old name (quoted
    // when it is no plain identifier) with the suffix, as one string value.
    auto made = [&](const std::string& suffix) { return str(vorsk::internal::printedName(str(e.prefix), suffix))->toString(); };
    const std::string vp = made("vp");
    // The number in the suffix is that of the concatenation's input. Inputs 0 and 2 are vectors
    // and get an unpack block each; input 1 is a scalar and goes straight to the pack block, so
    // there is no vup1.
    const std::string vup0 = made("vup0");
    const std::string vup2 = made("vup2");
    if (e.model == "quoted") {
      EXPECT_EQ(vorsk::internal::printedName(str(e.prefix), "vp"), "\"odd name\"_vp");
    }
    // The full list is compared, so it also shows that the concatenation block itself is gone.
    EXPECT_EQ(blockLines(*m), test_design::lines({"a " + std::string(test_design::kSourceBlock),
                                                  "b " + std::string(test_design::kSourceBlock),
                                                  "c " + std::string(test_design::kSourceBlock),
                                                  "r1 " + std::string(test_design::kSourceBlock),
                                                  "r2 " + std::string(test_design::kSourceBlock),
                                                  vp + " vectorPackBlock", vup0 + " vectorUnpackBlock",
                                                  vup2 + " vectorUnpackBlock"}))
        << e.model;
    // Pack ports are numbered on through the inputs: a's three elements take 0 to 2, the scalar b
    // takes 3, and c's two take 4 and 5, which makes the 3 + 1 + 2 = 6 elements of the
    // concatenation.
    EXPECT_EQ(connections(*m),
              test_design::lines({vup0 + ".vectorUnpackPortIn <- a.out", vup2 + ".vectorUnpackPortIn <- c.out",
                                  vp + ".0 <- " + vup0 + ".0", vp + ".1 <- " + vup0 + ".1", vp + ".2 <- " + vup0 + ".2",
                                  vp + ".3 <- b.out", vp + ".4 <- " + vup2 + ".0", vp + ".5 <- " + vup2 + ".1",
                                  "r1.in <- " + vp + ".vectorPackWireOut", "r2.in <- " + vp + ".vectorPackWireOut"}))
        << e.model;
  }
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(VecUnrollTest, SplitBecomesUnpackAndPackBlocksEvenWhenAllScalar) {
  vorsk::Model* m = model("top");
  vorsk::Block* sp = block(m, "sp", &vorsk::A_VSPLIT_BLOCK);
  connect(sourceWire(m, "a", "v5:s8.0"), sp, "vectorSplitPortIn");
  // Output 0 is one element long and output 1 takes the other four. A single element needs no pack
  // block, so r0 reads the unpack block directly and only sp_vp1, numbered after its output, is
  // made.
  setParam(sp, vorsk::A_VSPLIT_LAYOUT, pv("(1 4)"));
  connect(wire(sp, 0), block(m, "r0", test_design::kSourceBlock), "in");
  connect(wire(sp, 1), block(m, "r1", test_design::kSourceBlock), "in");
  // An all-scalar split still goes (its unrolling is mandatory).
  vorsk::Block* one = block(m, "one", &vorsk::A_VSPLIT_BLOCK);
  connect(sourceWire(m, "b", "s8.0"), one, "vectorSplitPortIn");
  setParam(one, vorsk::A_VSPLIT_LAYOUT, pv("(1)"));
  connect(wire(one, 0), block(m, "r2", test_design::kSourceBlock), "in");
  unrollVectors();
  // The blocks are looked up by name: sp and one pointed at blocks the pass has removed and must
  // not be used after it.
  EXPECT_EQ(m->getBlock(str("sp")), nullptr);
  EXPECT_EQ(m->getBlock(str("one")), nullptr);
  // The unpack wires run on across the outputs while each pack block counts its ports from 0, so
  // sp_vup.1 to sp_vup.4 land on sp_vp1.0 to sp_vp1.3. The scalar split also gets its unpack
  // block, with r2 on wire 0.
  EXPECT_EQ(connections(*m),
            test_design::lines({"sp_vup.vectorUnpackPortIn <- a.out", "r0.in <- sp_vup.0", "sp_vp1.0 <- sp_vup.1",
                                "sp_vp1.1 <- sp_vup.2", "sp_vp1.2 <- sp_vup.3", "sp_vp1.3 <- sp_vup.4",
                                "r1.in <- sp_vp1.vectorPackWireOut", "one_vup.vectorUnpackPortIn <- b.out",
                                "r2.in <- one_vup.0"}));
}

// Numbered names that are negative, not integers or beyond the block's own
// ports must neither index nor grow the unrollers' tables.
TEST_F(VecUnrollTest, OddNumberedNamesArePassedOver) {
  vorsk::Model* m = model("top");
  vorsk::Block* cat = block(m, "cat", &vorsk::A_VCONCAT_BLOCK);
  vorsk::Wire* a = sourceWire(m, "a", "s8.0");
  connect(a, cat, 0);
  // The three odd names differ in kind: a negative number, a fraction that would become port 1 if
  // cut to an integer, and a number far beyond the block's four ports, which would call for a huge
  // table if it were used as a size.
  connect(sourceWire(m, "b", "s8.0"), cat, vorsk::PureValueRef(vorsk::NumberValue::get(-3, ctx)));
  connect(sourceWire(m, "c", "s8.0"), cat, vorsk::PureValueRef(vorsk::NumberValue::get(1.5, ctx)));
  connect(sourceWire(m, "d", "s8.0"), cat, vorsk::PureValueRef(vorsk::NumberValue::get(2000000000, ctx)));
  connect(wire(cat, "vectorConcatWireOut"), block(m, "r", test_design::kSourceBlock), "in");

  vorsk::Block* sp = block(m, "sp", &vorsk::A_VSPLIT_BLOCK);
  connect(sourceWire(m, "e", "v2:s8.0"), sp, "vectorSplitPortIn");
  // The layout has an entry for output 0 only. That output is as long as the input, yet it is
  // still rebuilt through an unpack and a pack block.
  setParam(sp, vorsk::A_VSPLIT_LAYOUT, pv("(2)"));
  connect(wire(sp, 0), block(m, "r0", test_design::kSourceBlock), "in");
  // The odd outputs are typed by their readers, so the split can be unrolled.
  for (const auto& [reader, number] : {std::pair<const char*, int>{"rneg", -1}, {"rfar", 1000000000}}) {
    vorsk::Block* r = block(m, reader, test_design::kSourceBlock);
    r->setParam(str(test_design::kSourcePortTypeParam), type("s8.0"));
    connect(vorsk::Wire::create(*sp, vorsk::PureValueRef(vorsk::NumberValue::get(number, ctx))), r, "in");
  }

  unrollVectors();
  // Sources b, c and d remain in the model but have no line here, because no port reads their
  // wires any more.
  const std::vector<std::string> conns = connections(*m);
  // Only the concatenation's port 0 reaches the pack block; the split's
  // output 0 is rebuilt, the odd outputs' readers are left unconnected.
  EXPECT_EQ(conns, test_design::lines({"cat_vp.0 <- a.out", "r.in <- cat_vp.vectorPackWireOut",
                                       "sp_vup.vectorUnpackPortIn <- e.out", "sp_vp0.0 <- sp_vup.0",
                                       "sp_vp0.1 <- sp_vup.1", "r0.in <- sp_vp0.vectorPackWireOut"}));
}

// ---------------------------------------------------------------- complex and aggregate

TEST_F(VecBlockTest, ComplexPackAndUnpackTypeRules) {
  // Each case is run on both blocks. What is an input of the pack is an output of the unpack, so
  // one set of expected types, in the order compound, real, imaginary, must hold for both
  // directions.
  struct Case {
    std::string what;
    std::string compound;  // the output's reader (pack) or the input (unpack)
    std::string real;
    std::string imag;
    std::vector<std::string> expected;  // compound, real, imag
  };
  // The join takes the larger integer part and the larger fraction: s1.15 with s1.11 gives cs1.15.
  // An unsigned part needs one more bit for the sign when joined with a signed one, so u4.0 with
  // s4.0 gives cs5.0, but u3.0 with s4.0 fits cs4.0. The parts keep their own types. An untyped
  // part, a fixed and float mix or a part that is already complex gives no compound type. Vectors
  // are joined by element and keep their length.
  const std::vector<Case> cases = {
      {"known complex wins", "cs3.15", "", "", {"cs3.15", "s3.15", "s3.15"}},
      {"join of fractions", "", "s1.15", "s1.11", {"cs1.15", "s1.15", "s1.11"}},
      {"unsigned and signed, equal integer bits", "", "u4.0", "s4.0", {"cs5.0", "u4.0", "s4.0"}},
      {"unsigned narrower", "", "u3.0", "s4.0", {"cs4.0", "u3.0", "s4.0"}},
      {"one part untyped", "", "s4.0", "", {"-", "s4.0", "-"}},
      {"fixed with float", "", "s4.0", "f23.8", {"-", "s4.0", "f23.8"}},
      {"a complex part", "", "cs4.0", "s4.0", {"-", "cs4.0", "s4.0"}},
      {"complex vector", "", "v4:s8.0", "v4:s8.0", {"v4:cs8.0", "v4:s8.0", "v4:s8.0"}},
      {"known complex vector", "v4:cs8.0", "", "", {"v4:cs8.0", "v4:s8.0", "v4:s8.0"}},
  };
  for (const Case& c : cases) {
    // Pack: the parts come from sources, the compound type from the reader.
    const std::vector<std::string> packed = typeBlock(vorsk::A_CPACK_BLOCK,
        {{"complexPackPortReal", c.real}, {"complexPackPortImag", c.imag}}, {{"complexPackWireOut", c.compound}});
    EXPECT_EQ(test_design::typeOf(packed, "wire b.complexPackWireOut"), c.expected[0]) << "pack " << c.what;
    EXPECT_EQ(test_design::typeOf(packed, "port b.complexPackPortReal"), c.expected[1]) << "pack " << c.what;
    EXPECT_EQ(test_design::typeOf(packed, "port b.complexPackPortImag"), c.expected[2]) << "pack " << c.what;
    // Unpack: the mirror image.
    const std::vector<std::string> unpacked = typeBlock(vorsk::A_CUNPACK_BLOCK, {{"complexUnpackPortIn", c.compound}},
        {{"complexUnpackWireReal", c.real}, {"complexUnpackWireImag", c.imag}});
    EXPECT_EQ(test_design::typeOf(unpacked, "port b.complexUnpackPortIn"), c.expected[0]) << "unpack " << c.what;
    EXPECT_EQ(test_design::typeOf(unpacked, "wire b.complexUnpackWireReal"), c.expected[1]) << "unpack " << c.what;
    EXPECT_EQ(test_design::typeOf(unpacked, "wire b.complexUnpackWireImag"), c.expected[2]) << "unpack " << c.what;
  }
}

TEST_F(VecBlockTest, AggregatePackAndUnpackBothWays) {
  const vi::AggPackTypeHandler pack;
  const vi::AggUnpackTypeHandler unpack;
  const std::string packOut = "aggregateWireOut";
  const std::string unpackIn = "aggregateUnpackPortIn";
  struct Case {
    std::string what;
    // Points at one of the two handlers above, which live as long as the cases; forward chooses
    // which of its rules is called.
    const vorsk::TypeInferHandler2* handler;
    bool forward;
    std::vector<std::pair<std::string, std::string>> ports;
    std::vector<std::pair<std::string, std::string>> wires;
    std::vector<std::string> expected;
  };
  // Members may differ in type, but the numbers must run from 0 without a gap: ports 0 and 2 give
  // nothing, where the vector pack would go by the highest number. Backward takes off one level,
  // so a(s8.0,a(u1.0,u2.0)) gives port 1 the inner aggregate whole. The forward unpack case lists
  // no wires in its view, yet one record per member is expected.
  const std::vector<Case> cases = {
      {"pack three", &pack, true, {{"0", "s8.0"}, {"1", "u1.0"}, {"2", "cs4.2"}}, {},
       {"wire " + packOut + " a(s8.0,u1.0,cs4.2)"}},
      {"pack with a gap", &pack, true, {{"0", "s8.0"}, {"2", "u1.0"}}, {}, {}},
      {"pack one untyped", &pack, true, {{"0", "s8.0"}, {"1", ""}}, {}, {}},
      {"pack without numbered ports", &pack, true, {{"x", "s8.0"}}, {}, {}},
      {"pack backward", &pack, false, {{"0", ""}, {"1", ""}}, {{packOut, "a(s8.0,a(u1.0,u2.0))"}},
       {"port 0 s8.0", "port 1 a(u1.0,u2.0)"}},
      {"pack backward from a plain type", &pack, false, {{"0", ""}}, {{packOut, "s8.0"}}, {}},
      {"unpack forward", &unpack, true, {{unpackIn, "a(s8.0,u1.0,cs4.2)"}}, {},
       {"wire 0 s8.0", "wire 1 u1.0", "wire 2 cs4.2"}},
      {"unpack forward from a plain type", &unpack, true, {{unpackIn, "s8.0"}}, {}, {}},
      {"unpack backward", &unpack, false, {}, {{"0", "s8.0"}, {"1", "u1.0"}},
       {"port " + unpackIn + " a(s8.0,u1.0)"}},
      {"unpack backward, one untyped", &unpack, false, {}, {{"0", "s8.0"}, {"1", ""}}, {}},
  };
  for (const Case& c : cases) {
    VecTableApi api;
    fill(api.ports, c.ports);
    fill(api.wires, c.wires);
    if (c.forward)
      c.handler->inferForward(api);
    else
      c.handler->inferBackward(api);
    EXPECT_EQ(recorded(api), test_design::lines(c.expected)) << c.what;
  }
  // Through real inference, a pack feeding an unpack.
  vorsk::Model* m = model("agg");
  vorsk::Block* p = block(m, "p", &vorsk::A_APACK_BLOCK);
  connect(sourceWire(m, "s0", "s8.0"), p, 0);
  connect(sourceWire(m, "s1", "v2:u1.0"), p, 1);
  vorsk::Block* u = block(m, "u", &vorsk::A_AUNPACK_BLOCK);
  connect(wire(p, packOut), u, unpackIn);
  connect(wire(u, 1), block(m, "r", test_design::kPassBlock), "in");
  // Called for the wire itself: nothing reads output 0, but its type is asked for below.
  wire(u, 0);
  const std::vector<std::string> typed = typeLines(*runTypePasses().types, *m);
  // A vector member stays one member, and the unpack block hands it back under the number it was
  // packed with.
  EXPECT_EQ(test_design::typeOf(typed, "wire p." + packOut), "a(s8.0,v2:u1.0)");
  EXPECT_EQ(test_design::typeOf(typed, "wire u.0"), "s8.0");
  EXPECT_EQ(test_design::typeOf(typed, "wire u.1"), "v2:u1.0");
}

} // namespace
