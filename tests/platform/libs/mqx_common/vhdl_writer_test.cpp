// Names, file layout and the refusals of the file writers, without running
// a simulator: sanitised names and numbered clashes, flat and nested
// layouts, byte-identical files, keyed errors for files that cannot be
// written and for requests the writers refuse, the project and pin
// listings, and no wide value written as a VHDL integer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mqx_common/builders.h"
#include "mqx_common/messages.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "mqx_common/synth.h"
#include "mqx_common/testbench_writer.h"
#include "mqx_common/units.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"
#include "mqx_test_support.h"

namespace vhdl_writer_test {

using mqx::Format;
namespace fs = std::filesystem;

using WriterScratch = mqx_test::ScratchDirectory;
using mqx_test::readWhole;

using mqx_test::isAsciiLetterOrDigit;
using mqx_test::isBasicIdentifier;
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first number of ten or more digits that stands in the text as a
// number of its own: after a character that is neither a letter, a digit,
// an underscore nor a quote, and before one that is not a quote. Empty when
// there is none.
std::string firstLongBareNumber(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!isDigit(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && isDigit(text[end])) ++end;
    const bool bareBefore = i > 0 && !isAsciiLetterOrDigit(text[i - 1]) && text[i - 1] != '_' && text[i - 1] != '"';
    const bool bareAfter = end < text.size() && text[end] != '"';
    if (end - i >= 10 && bareBefore && bareAfter) return text.substr(i, end - i);
    i = end;
  }
  return "";
}

// The id of the keyed error the call raises, empty when it raises none.
template <class F> std::string keyedErrorOf(F&& call, std::string* message = nullptr) {
  try {
    call();
  } catch (const OSRLAException& e) {
    if (message) *message = e.getMessage();
    return e.getId();
  }
  return std::string();
}

// A small model with a float node, fixed-point nodes and a table, made at
// 300 MHz.
struct WriterModel {
  explicit WriterModel(const std::string& name) {
    options.clockFrequencyMHz = 300;
    options.stimulusBase2 = true;
    model = std::make_unique<CModel>(&options, name);
    std::unique_ptr<vorsk::Type> f(Format::ieee(5, 10).newType());
    std::unique_ptr<vorsk::Type> x(Format::fixed(12, 4, true).newType());
    vorsk::Signal* a = model->AddInputPort("a", f.get());
    vorsk::Signal* b = model->AddInputPort("b", f.get());
    vorsk::Signal* c = model->AddInputPort("count", x.get());
    model->AddOutputPort("sum", fpAdd(a, b, nullptr, "sum"));
    vorsk::Unsigned u9(9);
    model->AddOutputPort("word", table(range(c, 2, 0), std::vector<std::int64_t>{3, 1, 4, 1, 5}, &u9));
    model->AddOutputPort("twice", add(c, c, nullptr, "twice"));
  }
  ~WriterModel() { SignalManager::clearCreatedSignals(); }
  void make() { model->Make(); }

  CModelOptions options{true};
  std::unique_ptr<CModel> model;
};

TEST(MqxNames, SanitiseNameTable) {
  const std::vector<std::pair<std::string, std::string>> rows{
      {"fpAddTest", "fpAddTest"},
      {"a b-c.d", "a_b_c_d"},
      {"a__b", "a_b"},
      {"x_", "x"},
      {"3rd", "n3rd"},
      {"_hidden", "n_hidden"},
      {"", "n"},
      {"___", "n"},
      {"../../etc/passwd", "n_etc_passwd"},
      {"a/b", "a_b"},
      {"signal", "signal_x"},
      {"SIGNAL", "SIGNAL_x"},
      {"In", "In_x"},
      {"unsigned", "unsigned_x"},
      {"resize", "resize_x"},
      {"mqx_shl", "nmqx_shl"},
      {"\xc3\x9cml\xc3\xa4ut", "n_ml_ut"},
  };
  for (const auto& [name, expected] : rows) {
    EXPECT_EQ(SanitiseName(name), expected) << "'" << name << "'";
    const std::string s = SanitiseName(name);
    EXPECT_TRUE(isBasicIdentifier(s)) << s;
  }
  // Clashes are numbered without regard to case, also with names taken
  // from the start and with numbered names claimed later.
  mqx::VhdlNames names({"clk", "areset", "en"});
  EXPECT_EQ(names.claim("a"), "a");
  EXPECT_EQ(names.claim("A"), "A_2");
  EXPECT_EQ(names.claim("a"), "a_3");
  EXPECT_EQ(names.claim("CLK"), "CLK_2");
  EXPECT_EQ(names.claim("a_2"), "a_2_2");
  EXPECT_EQ(names.claim("a.2"), "a_2_3");
  EXPECT_EQ(names.claim("signal"), "signal_x");
  EXPECT_EQ(names.claim("Signal"), "Signal_x_2");
  EXPECT_TRUE(names.isTaken("A_3"));
}

TEST(MqxGenerate, LayoutsAndByteIdenticalFiles) {
  WriterScratch scratch;
  WriterModel first("core 1");
  first.make();
  first.model->SetOutputDirectory(scratch.path);
  first.model->EnableGeneration(4);
  EXPECT_EQ(first.model->GetFileName(), "core_1");

  // Nested: ./core_1/core_1.vhd.
  first.options.setCreateFlatFileStructure(false);
  ASSERT_TRUE(first.model->Generate());
  const std::string nested = scratch.path + "/core_1/core_1.vhd";
  EXPECT_EQ(first.model->GetFileInModelDir("core_1.vhd"), nested);
  ASSERT_TRUE(fs::exists(nested));
  const std::string text = readWhole(nested);
  EXPECT_NE(text.find("entity core_1 is"), std::string::npos);
  EXPECT_NE(text.find("package core_1_pkg is"), std::string::npos);
  EXPECT_NE(text.find("entity core_1_fp1 is"), std::string::npos);  // the float add's lowering
  EXPECT_FALSE(fs::exists(nested + ".tmp"));

  // Generate again, and again from a second model built the same way: the
  // same bytes.
  ASSERT_TRUE(first.model->Generate());
  EXPECT_EQ(readWhole(nested), text);
  WriterModel second("core 1");
  second.make();
  second.model->SetOutputDirectory(scratch.path + "/again");
  second.model->EnableGeneration(3);
  second.options.setCreateFlatFileStructure(false);
  ASSERT_TRUE(second.model->Generate());
  EXPECT_EQ(readWhole(scratch.path + "/again/core_1/core_1.vhd"), text);

  // Flat: ./core_1.vhd.
  first.options.setCreateFlatFileStructure(true);
  ASSERT_TRUE(first.model->Generate());
  EXPECT_EQ(first.model->GetFileInModelDir("core_1.vhd"), scratch.path + "/core_1.vhd");
  EXPECT_EQ(readWhole(scratch.path + "/core_1.vhd"), text);

  // Names of users never leave the output directory.
  WriterModel escape("../../escape");
  escape.make();
  escape.model->SetOutputDirectory(scratch.path + "/inside");
  escape.model->EnableGeneration(3);
  ASSERT_TRUE(escape.model->Generate());
  EXPECT_TRUE(fs::exists(scratch.path + "/inside/n_escape/n_escape.vhd"));
  for (const char* bad : {"../x.vhd", "a/b.vhd", "..", ".", ""}) {
    EXPECT_EQ(keyedErrorOf([&] { (void)escape.model->GetFileInModelDir(bad); }), "MQX_FILE_NAME") << bad;
    EXPECT_EQ(escape.model->OpenFileDesc(bad), nullptr) << bad;
  }
}

TEST(MqxGenerate, RefusalsAndFilesThatCannotBeWritten) {
  WriterScratch scratch;
  WriterModel m("core");
  m.model->SetOutputDirectory(scratch.path);

  // Level 0 writes nothing; an unmade model is refused.
  EXPECT_FALSE(m.model->Generate());
  EXPECT_FALSE(m.model->WriteAutomaticKitcoreTestBench());
  m.model->EnableGeneration(4);
  EXPECT_EQ(keyedErrorOf([&] { m.model->Generate(); }), "MQX_MODEL_NOT_MADE");
  m.make();
  EXPECT_TRUE(fs::is_empty(scratch.path));

  // Languages other than VHDL.
  std::string message;
  m.options.setLanguage(GetLanguageFromName("Verilog"));
  EXPECT_EQ(keyedErrorOf([&] { m.model->Generate(); }, &message), "MQX_LANGUAGE_NOT_SUPPORTED");
  EXPECT_NE(message.find("Verilog"), std::string::npos) << message;
  EXPECT_EQ(keyedErrorOf([&] { m.model->WriteAutomaticKitcoreTestBench(); }), "MQX_LANGUAGE_NOT_SUPPORTED");
  m.options.setLanguage(GetLanguageFromName("SystemC"));
  EXPECT_EQ(keyedErrorOf([&] { m.model->Generate(); }), "MQX_LANGUAGE_NOT_SUPPORTED");
  m.options.setLanguage(GetLanguageFromName("VHDL"));
  EXPECT_TRUE(fs::is_empty(scratch.path));

  // The project needs its VHDL file.
  EXPECT_EQ(keyedErrorOf([&] { m.model->GenerateFabrixProject(); }), "MQX_PROJECT_SOURCE_MISSING");

  // A directory that cannot be created (a file stands in its way): keyed
  // error, OpenFileDesc null, nothing half-written.
  std::ofstream(scratch.path + "/blocker") << "x";
  m.model->SetOutputDirectory(scratch.path + "/blocker");
  EXPECT_EQ(keyedErrorOf([&] { m.model->Generate(); }, &message), "MQX_FILE_OPEN");
  EXPECT_NE(message.find("blocker"), std::string::npos) << message;
  EXPECT_EQ(m.model->OpenFileDesc("note.txt"), nullptr);
  EXPECT_EQ(keyedErrorOf([&] { m.model->OpenFile("note.txt"); }), "MQX_FILE_OPEN");
  EXPECT_EQ(keyedErrorOf([&] { m.model->WriteAutomaticKitcoreTestBench(); }), "MQX_FILE_OPEN");

  // A file that cannot be put in place (a directory has its name): keyed
  // error, and no temporary file left behind.
  m.model->SetOutputDirectory(scratch.path + "/out");
  fs::create_directories(scratch.path + "/out/core/core.vhd");
  EXPECT_EQ(keyedErrorOf([&] { m.model->Generate(); }), "MQX_FILE_WRITE");
  EXPECT_FALSE(fs::exists(scratch.path + "/out/core/core.vhd.tmp"));
  std::FILE* note = m.model->OpenFile("note.txt");
  ASSERT_NE(note, nullptr);
  std::fclose(note);
  EXPECT_TRUE(fs::exists(scratch.path + "/out/core/note.txt"));

  // A bound the core generator writes no response values for.
  m.options.errors = {0.5f, 0.75f};
  EXPECT_EQ(keyedErrorOf([&] { m.model->WriteAutomaticKitcoreTestBench(); }, &message), "MQX_TESTBENCH_ERROR_BOUND");
  EXPECT_NE(message.find("word"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(scratch.path + "/out/core/core_tb.vhd"));
}

TEST(MqxGenerate, TestBenchProjectAndPinListings) {
  WriterScratch scratch;
  WriterModel m("unit model");
  m.model->GetFuncUnits().front()->setSTMFileBaseName("stimuli of unit");
  m.options.setCreateFlatFileStructure(false);
  m.options.errors = {2.0f, 0.5f};
  m.make();
  m.model->SetOutputDirectory(scratch.path);
  m.model->EnableGeneration(3);
  EXPECT_FALSE(m.model->WriteAutomaticKitcoreTestBench());  // level 3: no bench
  m.model->EnableGeneration(4);
  ASSERT_TRUE(m.model->Generate());
  ASSERT_TRUE(m.model->GenerateVirtualPinAssignments());
  ASSERT_TRUE(m.model->GenerateFabrixProject());
  EXPECT_EQ(m.model->GetSTMFileBaseName(), "stimuli_of_unit");
  ASSERT_TRUE(m.model->WriteAutomaticKitcoreTestBench());
  const std::string dir = scratch.path + "/unit_model/";
  EXPECT_FALSE(fs::exists(dir + "unit_model_tb.vhd"));  // complete once closed
  m.model->CloseTestbenchHandles();
  ASSERT_TRUE(fs::exists(dir + "unit_model_tb.vhd"));
  EXPECT_TRUE(fs::is_directory(scratch.path + "/stimuli_of_unit"));

  const std::string bench = readWhole(dir + "unit_model_tb.vhd");
  EXPECT_NE(bench.find("\"./stimuli_of_unit/stimuli_of_unit_xIn.stm\""), std::string::npos);
  EXPECT_NE(bench.find("\"./stimuli_of_unit/stimuli_of_unit_xOut.stm\""), std::string::npos);
  // Bound 2 gives four alternatives for output "sum", 0.5 one for "word",
  // and the default (the first entry) four for "twice".
  EXPECT_NE(bench.find("e_sum_3"), std::string::npos);
  EXPECT_EQ(bench.find("e_word_1"), std::string::npos);
  EXPECT_NE(bench.find("e_twice_3"), std::string::npos);

  const std::string pins = readWhole(dir + "unit_model_pins.txt");
  for (const char* line : {"clock clk", "virtual_pin areset in 1", "virtual_pin a in 16", "virtual_pin b in 16",
                           "virtual_pin count in 12", "virtual_pin sum out 16", "virtual_pin word out 9",
                           "virtual_pin twice out 13"})
    EXPECT_NE(pins.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << pins;
  EXPECT_EQ(pins.find("virtual_pin clk"), std::string::npos);
  const std::string project = readWhole(dir + "unit_model_project.txt");
  for (const char* line : {"top unit_model", "vhdl_2008 unit_model.vhd", "pins unit_model_pins.txt", "clock clk 300 MHz"})
    EXPECT_NE(project.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << project;

  // Split outputs: one response file per output and a valid and channel
  // pair per output unit.
  CModelOptions splitOptions(true);
  splitOptions.setOptionValue(CSynthSingleEntity::optionSplitOutputPorts, 1);
  splitOptions.stimulusBase2 = true;
  std::unique_ptr<vorsk::Type> f(Format::ieee(8, 23).newType());
  CSynthSingleEntity split(&splitOptions, "split", {{"x", f.get()}, {"y", f.get()}}, {{"p", f.get()}, {"q", f.get()}},
                           WRAPPER_NONE);
  split.setHasValidAndChannel(true);
  vorsk::Signal* x = split.GetInputSignal(0);
  vorsk::Signal* y = split.GetInputSignal(1);
  split.SetOutputSignal(0, fpMul(x, y, nullptr, "p"));
  split.SetOutputSignal(1, fpAdd(fpMul(x, y, nullptr, "xy"), y, nullptr, "q"));
  split.Make();
  split.SetOutputDirectory(scratch.path);
  split.EnableGeneration(4);
  ASSERT_TRUE(split.WriteAutomaticKitcoreTestBench());
  split.CloseTestbenchHandles();
  const std::string splitBench = readWhole(scratch.path + "/split/split_tb.vhd");
  for (const char* text : {"\"./split/split_xOut0.stm\"", "\"./split/split_xOut1.stm\"", "qv0 => qv0", "qc1 => qc1"})
    EXPECT_NE(splitBench.find(text), std::string::npos) << text;
  EXPECT_EQ(splitBench.find("\"./split/split_xOut.stm\""), std::string::npos);
}

// The error bound of each output: its own entry, else a copy of the first,
// 1.0 when no entry is given; the alternatives a response line holds for
// it: one for 0.5, 2 * floor(bound) from 1 on, none for any other bound.
TEST(MqxGenerate, ErrorBoundsAndTheirAlternatives) {
  struct Row {
    std::vector<float> errors;
    std::size_t output;
    float bound;
    int alternatives;
  };
  const std::vector<Row> rows{
      {{}, 0, 1.0f, 2},          {{}, 2, 1.0f, 2},          {{0.5f}, 0, 0.5f, 1},    {{0.5f}, 3, 0.5f, 1},
      {{2.0f, 0.5f}, 1, 0.5f, 1}, {{2.0f, 0.5f}, 2, 2.0f, 4}, {{3.7f}, 0, 3.7f, 6},    {{0.75f}, 0, 0.75f, 0},
      {{0.0f}, 0, 0.0f, 0},      {{-1.0f}, 0, -1.0f, 0},    {{1.0f}, 5, 1.0f, 2},
  };
  for (const Row& row : rows) {
    const float bound = mqx::outputErrorBound(row.errors, row.output);
    EXPECT_EQ(bound, row.bound) << row.errors.size() << " entries, output " << row.output;
    EXPECT_EQ(mqx::responseAlternatives(bound), row.alternatives) << bound;
  }

  // Without any entry the bench of a three-output model compares each
  // output against two alternatives.
  WriterScratch scratch;
  WriterModel m("bounds");
  m.options.setCreateFlatFileStructure(true);
  m.options.errors.clear();
  m.make();
  m.model->SetOutputDirectory(scratch.path);
  m.model->EnableGeneration(4);
  ASSERT_TRUE(m.model->WriteAutomaticKitcoreTestBench());
  m.model->CloseTestbenchHandles();
  const std::string bench = readWhole(scratch.path + "/bounds_tb.vhd");
  for (const char* output : {"sum", "word", "twice"}) {
    EXPECT_NE(bench.find("e_" + std::string(output) + "_1"), std::string::npos) << output;
    EXPECT_EQ(bench.find("e_" + std::string(output) + "_2"), std::string::npos) << output;
  }
}

// Registers are reset to zero; with globalDontCareOnReset only the
// registers carrying valid are, the others only load when enabled.
TEST(MqxGenerate, ResetPolicy) {
  for (bool dontCare : {false, true}) {
    SCOPED_TRACE(dontCare ? "valid only" : "every register");
    WriterScratch scratch;
    CModelOptions options(true);
    options.clockFrequencyMHz = 900;
    if (dontCare) options.setOptionValue(synthOption::globalDontCareOnReset, 1);
    std::unique_ptr<vorsk::Type> t(Format::fixed(40, 0, true).newType());
    CSynthSingleEntity model(&options, "policy", {{"a", t.get()}, {"b", t.get()}}, {{"q", t.get()}}, WRAPPER_NONE);
    model.setHasValidAndChannel(true);
    vorsk::Signal* a = model.GetInputSignal(0);
    vorsk::Signal* b = model.GetInputSignal(1);
    vorsk::Signal* p = mult(a, b, nullptr, "p");
    model.SetOutputSignal(0, rangeS(add(p, a, nullptr, "s"), t.get()));
    model.Make();
    ASSERT_GE(model.inputToOutputLatency(), 2);
    // The registers carrying valid: those whose input comes from the input
    // unit's valid output through other such registers.
    const CNet* validNet = model.GetInputUnit()->getOutPort(CPortIn::O_VALID)->GetNet();
    int validRegisters = 0, registers = 0;
    for (CFuncUnit* unit : model.GetFuncUnits()) {
      auto* op = dynamic_cast<COperator*>(unit);
      if (!op || op->GetOpcode() != mqx::Opcode::Reg) continue;
      ++registers;
      const CNet* in = op->getInPort(0)->GetNet();
      while (in && in != validNet && in->GetDriver()) {
        auto* driver = dynamic_cast<COperator*>(in->GetDriver()->GetUnit());
        if (!driver || driver->GetOpcode() != mqx::Opcode::Reg) break;
        in = driver->getInPort(0)->GetNet();
      }
      if (in == validNet) ++validRegisters;
    }
    ASSERT_GE(validRegisters, 1);
    ASSERT_GT(registers, validRegisters);
    model.SetOutputDirectory(scratch.path);
    model.EnableGeneration(3);
    ASSERT_TRUE(model.Generate());
    const std::string text = readWhole(scratch.path + "/policy/policy.vhd");
    const std::size_t reset = text.find("if areset = '1' then\n");
    ASSERT_NE(reset, std::string::npos);
    const std::size_t otherwise = text.find("elsif en = '1' then\n", reset);
    ASSERT_NE(otherwise, std::string::npos);
    const std::string resets = text.substr(reset, otherwise - reset);
    int assignments = 0;
    for (std::size_t at = 0; (at = resets.find(" <= ", at)) != std::string::npos; ++at) ++assignments;
    EXPECT_EQ(assignments, dontCare ? validRegisters : registers) << resets;
    // Without a reset the other registers still load under the enable.
    EXPECT_EQ(text.find("      if en = '1' then\n") != std::string::npos, dontCare);
  }
  SignalManager::clearCreatedSignals();
}

// Constants, table words and shift amounts wider than 31 bits are written
// as bit strings or unsigned values: no decimal literal of the files
// reaches 2^31.
TEST(MqxGenerate, NoWideValueAsAnInteger) {
  WriterScratch scratch;
  CModelOptions options(true);
  options.clockFrequencyMHz = 250;
  CModel model(&options, "wide");
  std::unique_ptr<vorsk::Type> t(Format::fixed(100, 20, true).newType());
  std::unique_ptr<vorsk::Type> amount(Format::fixed(40, 0, false).newType());
  vorsk::Signal* x = model.AddInputPort("x", t.get());
  vorsk::Signal* a = model.AddInputPort("a", amount.get());
  simulation::MPZ big;
  mpz_ui_pow_ui(big, 3, 60);
  model.AddOutputPort("k", add(x, constant(&model, t.get(), big, "k"), nullptr, "sum"));
  model.AddOutputPort("l", leftShift(x, a, 40));
  model.AddOutputPort("r", rightShiftNoSticky(x, a, 35));
  std::vector<simulation::MPZ> words(3, big);
  model.AddOutputPort("w", table(range(a, 1, 0), words, t.get()));
  model.AddOutputPort("c", fxpCstMult(x, 123456789012.5, 60, nullptr, "c", true));
  model.Make();
  model.SetOutputDirectory(scratch.path);
  model.EnableGeneration(3);
  ASSERT_TRUE(model.Generate());
  const std::string text = readWhole(scratch.path + "/wide/wide.vhd");
  EXPECT_EQ(firstLongBareNumber(text), "");
  SignalManager::clearCreatedSignals();
}

} // namespace vhdl_writer_test
