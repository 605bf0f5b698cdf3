// Names of the generation layer: the unit names CModel::CreateLocalName
// gives and the VHDL identifiers of a generated file stay exactly as they
// were (a fixed netlist against its golden files, clashes, removed units
// and a second Make included); sanitised names are stable and never
// reserved; the identifiers of one scope never clash and are never
// reserved.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mqx_common/builders.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
#include "mqx_common/synth.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"
#include "mqx_test_support.h"
#include "ostrel_test_paths.h"

namespace naming_test {

using mqx::Format;
namespace fs = std::filesystem;

using mqx_test::readWhole;

// Compares a text with a golden file of the test data; on a difference the
// text is left next to the test program as "<golden>.actual" to look at.
void expectGolden(const std::string& text, const std::string& golden) {
  const fs::path path = fs::path(ostrel_test::testDataDir()) / golden;
  ASSERT_TRUE(fs::exists(path)) << path;
  const std::string expected = readWhole(path.string());
  if (text == expected) return;
  std::ofstream(golden + ".actual", std::ios::binary) << text;
  ADD_FAILURE() << "differs from " << path << "; the text written is in " << fs::absolute(golden + ".actual");
}

// A fixed netlist whose nodes mostly have no name of their own, so that
// they share their builders' stems: inputs and outputs whose names clash
// once sanitised, nodes named like numbered names, a float node, a unit
// removed and one added after it, made twice at two clock frequencies (the
// second Make removes the first one's registers and inserts its own).
struct NamingNetlist {
  NamingNetlist() {
    options.clockFrequencyMHz = 250;
    model = std::make_unique<CModel>(&options, "naming core");
    std::unique_ptr<vorsk::Type> fixed(Format::fixed(16, 8, true).newType());
    std::unique_ptr<vorsk::Type> narrow(Format::fixed(12, 4, false).newType());
    std::unique_ptr<vorsk::Type> half(Format::ieee(5, 10).newType());
    vorsk::Signal* a = model->AddInputPort("a b", fixed.get());
    vorsk::Signal* b = model->AddInputPort("a_b", fixed.get());
    vorsk::Signal* c = model->AddInputPort("A-B", narrow.get());
    vorsk::Signal* f = model->AddInputPort("signal", half.get());
    vorsk::Signal* g = model->AddInputPort("3rd", half.get());
    std::vector<vorsk::Signal*> chain{a, b, c};
    vorsk::Unsigned u9(9);
    for (int k = 0; k < 60; ++k) {
      vorsk::Signal* x = chain[chain.size() - 1];
      vorsk::Signal* y = chain[chain.size() - 2];
      vorsk::Signal* out = nullptr;
      switch (k % 6) {
      case 0: out = add(x, y, nullptr, ""); break;
      case 1: out = sub(x, y); break;
      case 2: out = mux(x, rangeS(y, model->newType(Format::of(x->getType()))), of(y, 0)); break;
      case 3: out = table(range(x, 2, 0), std::vector<std::int64_t>{3, 1, 4, 1, 5}, &u9); break;
      case 4: out = add(x, y, nullptr, k % 12 == 4 ? "add_2" : "acc"); break;
      default: out = inv(x); break;
      }
      chain.push_back(rangeS(out, fixed.get()));
    }
    // Units removed free their names for the next ones of their stem.
    std::vector<CFuncUnit*> spares;
    for (int k = 0; k < 3; ++k)
      spares.push_back(static_cast<CNet*>(sub(chain[10], chain[11])->getConnection())->GetDriver()->GetUnit());
    model->RemoveUnit(spares[0]);
    model->RemoveUnit(spares[1]);
    vorsk::Signal* again = sub(chain[12], chain[13]);
    model->AddOutputPort("out", add(again, sub(chain[14], chain[15]), nullptr, ""));
    model->AddOutputPort("OUT", chain.back());
    model->AddOutputPort("q", chain[chain.size() - 7]);
    model->AddOutputPort("sum", fpAdd(f, g));
    model->AddOutputPort("sum", fpMul(f, g));
    model->Make();
    options.clockFrequencyMHz = 400;
    model->Make();
  }
  ~NamingNetlist() { SignalManager::clearCreatedSignals(); }

  std::string unitNames() const {
    std::string text;
    for (CFuncUnit* unit : model->GetFuncUnits()) text += unit->GetName() + "\n";
    return text;
  }

  CModelOptions options{true};
  std::unique_ptr<CModel> model;
};

TEST(MqxNaming, AFixedNetlistKeepsEveryName) {
  NamingNetlist netlist;
  expectGolden(netlist.unitNames(), "naming_units.txt");

  mqx_test::ScratchDirectory scratch;
  netlist.model->SetOutputDirectory(scratch.path);
  netlist.model->EnableGeneration(4);
  ASSERT_TRUE(netlist.model->Generate());
  expectGolden(readWhole(netlist.model->GetFileInModelDir(netlist.model->GetFileName() + ".vhd")),
               "naming_core.vhd");
}

// A table of names made from pieces that each rule of SanitiseName acts
// on: reserved words in any case, the layer's own prefix, digits first,
// empty parts and characters VHDL does not take, joined by separators.
std::vector<std::string> generatedNames() {
  const std::vector<std::string> pieces = {"",       "a",     "A",        "x1",      "3rd",      "_",
                                           "signal", "SIGNAL", "in",      "mqx",     "mqx_",     "MQX_a",
                                           "std",    "std_logic", "std_logic_1164", "resize", "n",  "null",
                                           "_x",     "x_",    "\xc3\xa9",  "2",       "a.b",      "to"};
  const std::vector<std::string> separators = {"", "_", "__", ".", " ", "/", "-"};
  std::vector<std::string> names;
  for (const std::string& first : pieces) {
    names.push_back(first);
    for (const std::string& separator : separators)
      for (const std::string& second : pieces) {
        names.push_back(first + separator + second);
        names.push_back(first + separator + second + "_2");
      }
  }
  return names;
}

using mqx_test::isBasicIdentifier;

TEST(MqxNaming, SanitisingIsStable) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"mqx_a", "nmqx_a"},  {"MQX_shl", "nMQX_shl"}, {"mqx", "mqx"},         {"mqx_", "mqx"},
      {"_mqx_a", "n_mqx_a"}, {"signal", "signal_x"}, {"signal_x", "signal_x"}, {"std_logic_1164", "std_logic_1164_x"},
  };
  for (const auto& [name, expected] : rows) EXPECT_EQ(SanitiseName(name), expected) << "'" << name << "'";
  const std::vector<std::string> names = generatedNames();
  ASSERT_GT(names.size(), 8000u);
  for (const std::string& name : names) {
    const std::string once = SanitiseName(name);
    ASSERT_EQ(SanitiseName(once), once) << "'" << name << "'";
    ASSERT_TRUE(isBasicIdentifier(once)) << "'" << name << "' gives '" << once << "'";
    ASSERT_FALSE(mqx::isReservedVhdlName(once)) << "'" << name << "' gives '" << once << "'";
  }
}

TEST(MqxNaming, AScopeNeverHandsOutAReservedOrTakenName) {
  // The layer's prefix with a number would be reserved.
  mqx::VhdlNames prefix;
  EXPECT_EQ(prefix.claim("mqx"), "mqx");
  EXPECT_EQ(prefix.claim("mqx"), "nmqx_2");
  EXPECT_EQ(prefix.claim("MQX"), "nMQX_3");
  EXPECT_EQ(prefix.claim("nmqx_2"), "nmqx_2_2");
  EXPECT_EQ(prefix.claim("mqx_2"), "nmqx_2_3");

  // Every generated name twice (the second time numbered) in one scope.
  mqx::VhdlNames names({"clk", "areset", "en", "xv", "xc", "qv", "qc"});
  std::set<std::string> handedOut;
  for (int round = 0; round < 2; ++round)
    for (const std::string& name : generatedNames()) {
      const std::string identifier = names.claim(name);
      ASSERT_TRUE(isBasicIdentifier(identifier)) << "'" << name << "' gives '" << identifier << "'";
      ASSERT_FALSE(mqx::isReservedVhdlName(identifier)) << "'" << name << "' gives '" << identifier << "'";
      std::string lower = identifier;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      ASSERT_TRUE(handedOut.insert(lower).second) << "'" << name << "' gives '" << identifier << "' twice";
      ASSERT_TRUE(names.isTaken(identifier));
    }
}

// A stem asked for again and again gets the next free number each time,
// also after names in the middle were freed and when numbered names were
// taken by others first.
TEST(MqxNaming, LocalNamesNumberFromTheFirstFreeOne) {
  CModelOptions options(true);
  CModel model(&options, "names");
  std::vector<std::string> got;
  for (int k = 0; k < 5; ++k) got.push_back(model.CreateLocalName("s", "add"));
  EXPECT_EQ(got, (std::vector<std::string>{"add_s", "add_s_2", "add_s_3", "add_s_4", "add_s_5"}));
  EXPECT_EQ(model.CreateLocalName("", ""), "unit");
  EXPECT_EQ(model.CreateLocalName("unit", ""), "unit_2");
  EXPECT_EQ(model.CreateLocalName("x_3", ""), "x_3");
  EXPECT_EQ(model.CreateLocalName("x", ""), "x");
  EXPECT_EQ(model.CreateLocalName("x", ""), "x_2");
  EXPECT_EQ(model.CreateLocalName("x", ""), "x_4");
  EXPECT_EQ(model.CreateLocalName("x_2", ""), "x_2_2");
}

} // namespace naming_test
