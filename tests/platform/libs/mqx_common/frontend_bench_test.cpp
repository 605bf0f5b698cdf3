// Unit word files and the simulation benches that replay them in GHDL.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "frontend_support.h"
#include "kitgen_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/messages.h"
#include "mqx_common/names.h"
#include "mqx_common/system_build.h"
#include "mqx_common/testing/ghdl.h"
#include "simulation/execution_model.h"
#include "simulation/temp_stacks.h"

namespace frontend_bench_test {

namespace fs = std::filesystem;
using frontend::Format;
using frontend::SignalScope;
using frontend::unitNamed;
using frontend::linesOf;
using frontend::captured;
using frontend::UnitModel;
using kitgen::readFile;
using kitgen::TempDir;

// One line as a primitive block records it: each signal of recorded width w
// as ceil(w / 32) 32-bit words, least significant first, two's complement,
// each printed as a signed decimal and a blank, the last masked to its
// remaining bits; then a line break.
std::string recorderLine(const std::vector<std::pair<mpz_class, int>>& signals) {
  // For example, -1 at width 33 gives two words: the first holds 32 set bits and prints as -1, the
  // second holds the one remaining bit and prints as 1, so the line is "-1 1 ". A signal of width
  // 0 never enters the inner loop and leaves no trace in the line.
  std::string line;
  for (const auto& [value, width] : signals)
    for (int k = 0; 32 * k < width; ++k) {
      mpz_class word;
      // Floor division acts as an arithmetic shift, so the higher words of a negative value keep
      // their sign bits. Division towards zero would turn -1 into 0 from the second word on.
      mpz_fdiv_q_2exp(word.get_mpz_t(), value.get_mpz_t(), static_cast<mp_bitcnt_t>(32 * k));
      const int bits = std::min(32, width - 32 * k);
      // The floor remainder is never negative, which matters because mpz_get_ui ignores the sign
      // and would otherwise return the magnitude instead of the two's complement bits.
      mpz_fdiv_r_2exp(word.get_mpz_t(), word.get_mpz_t(), static_cast<mp_bitcnt_t>(bits));
      const auto u = static_cast<std::uint32_t>(mpz_get_ui(word.get_mpz_t()));
      // Only a full 32-bit word can print as negative. A shorter last word stays below 2^31 after
      // masking, so -2 in 3 bits prints as 6.
      line += std::to_string(static_cast<std::int32_t>(u)) + " ";
    }
  return line + "\n";
}

// The unit's values of the cycle as a recorder line.
std::string unitLine(const CInOutBase& unit) {
  std::vector<std::pair<mpz_class, int>> signals;
  // A port's position in this list is also the index of its value in the unit, so the words come
  // out in port order.
  const std::vector<CFuncUnit::Port*>& ports = unit.getSignalPorts();
  for (std::size_t p = 0; p < ports.size(); ++p)
    signals.push_back({frontend::portValue(unit.getValue(static_cast<int>(p)), ports[p]), ports[p]->getWidth()});
  return recorderLine(signals);
}

// The lines must come without a line break, since one is added to each. The stream closes on
// return, so a simulation started next reads the complete file.
void writeLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\n";
}

// Each round compares the unit's record with the execution model's, and then with recorderLine,
// which is computed here from the plain values. The third text would expose an error that both
// recorders share.
TEST(MqxUnitWordFiles, RecordsEqualTheExecutionModelsRecords) {
  SignalScope signals;
  CModelOptions options(true);
  UnitModel model(&options, "words");
  // The widths sit on both sides of the word boundaries: they take 1, 1, 1, 2, 2 and 3 words, with
  // a last word that is full at 32 and 64 and partly used elsewhere.
  const std::vector<int> widths{1, 31, 32, 33, 64, 70};
  std::vector<std::pair<std::string, Format>> data;
  for (int w : widths) data.push_back({"d" + std::to_string(w), Format::fixed(w, 0, true)});
  UnitModel::Input in = model.addInput("xIn", data, true);
  // A width-0 signal writes nothing.
  UnitModel::Input none = model.addInput("none", {{"z", Format::fixed(0, 0, false)}, {"o", Format::fixed(3, 0, true)}},
                                         false);
  model.addOutput("q", in.valid, in.channel, {{"q", in.data[3]}}, true);
  model.Make();
  // The same values in an execution model of the simulation library.
  simulation::allocateTempVarStacks();
  simulation::ExecutionModel em("reference");
  std::vector<simulation::ExecModelPortInfo> ports;
  // Valid and channel come before the data, with 1 and 8 bits, so index l means the same signal in
  // the unit, in the group and in the values of a round.
  std::vector<int> portWidths{1, 8};
  portWidths.insert(portWidths.end(), widths.begin(), widths.end());
  for (std::size_t l = 0; l < portWidths.size(); ++l)
    ports.emplace_back(static_cast<int>(l), simulation::ExecModelPortInfo::INPUT_PORT, "p" + std::to_string(l), true);
  simulation::InOutLocations* group = em.createNamedInOutStorage("xIn", ports);
  std::vector<simulation::ExecModelPortInfo> zeroPorts{
      {static_cast<int>(portWidths.size()), simulation::ExecModelPortInfo::INPUT_PORT, "z", true},
      {static_cast<int>(portWidths.size()) + 1, simulation::ExecModelPortInfo::INPUT_PORT, "o", true}};
  simulation::InOutLocations* zeroGroup = em.createNamedInOutStorage("none", zeroPorts);
  // Locations 0 to 7 belong to the group of "xIn", and 8 and 9 to the two signals of "none". The
  // widths set below must follow the same numbering.
  em.setStorageLayout(static_cast<int>(portWidths.size()) + 2, 0);
  for (std::size_t l = 0; l < portWidths.size(); ++l)
    em.setLocationInfo(static_cast<unsigned>(l), {portWidths[l]});
  em.setLocationInfo(static_cast<unsigned>(portWidths.size()), {0});
  em.setLocationInfo(static_cast<unsigned>(portWidths.size()) + 1, {3});
  em.initStorage("words test", simulation::ExecutionModel::getUniqueSimLabel());
  std::mt19937_64 random(3);
  gmp_randclass gmp(gmp_randinit_default);
  gmp.seed(9);
  for (int round = 0; round < 20; ++round) {
    std::vector<mpz_class> values{mpz_class(static_cast<long>(random() & 1)), mpz_class(static_cast<long>(random() % 256))};
    for (int w : widths) {
      // The draw lies in 0 to 2^w - 1, and subtracting 2^(w-1) moves it to the signed range of w
      // bits. For w = 1 that leaves just -1 and 0.
      mpz_class v = gmp.get_z_bits(static_cast<unsigned long>(w));
      mpz_class top = 1;
      mpz_mul_2exp(top.get_mpz_t(), top.get_mpz_t(), static_cast<mp_bitcnt_t>(w - 1));
      v -= top;  // negative about half the time
      // The first two rounds replace the random data with the edge cases: every bit set, then the
      // most negative value of each width.
      if (round == 0) v = -1;
      if (round == 1) v = -top;
      values.push_back(v);
    }
    for (std::size_t l = 0; l < values.size(); ++l) {
      in.unit->setValue(static_cast<int>(l), values[l].get_mpz_t());
      em.write(group, static_cast<unsigned>(l), values[l].get_mpz_t());
    }
    // Index 1 is the 3-bit signal "o", as this unit has no valid and channel ahead of its data.
    // Its bits 110 read as 6, which is the whole record expected after the loop.
    none.unit->setValue(1, -2L);
    mpz_class minusTwo = -2;
    em.write(zeroGroup, 1, minusTwo.get_mpz_t());
    // xIn is the one unit given a file here, so the captured text is its record alone. The handle
    // is taken back at once because it is meant for this capture only.
    const std::string ours = captured([&](std::FILE* f) {
      in.unit->setStimulusFile(f);
      model.StepTestbench();
      in.unit->setStimulusFile(nullptr);
    });
    const std::string theirs = captured([&](std::FILE* f) { em.writeStimulusRecord(f, group); });
    ASSERT_EQ(ours, theirs) << "round " << round;
    std::vector<std::pair<mpz_class, int>> recorded;
    for (std::size_t l = 0; l < values.size(); ++l) recorded.push_back({values[l], portWidths[l]});
    ASSERT_EQ(ours, recorderLine(recorded));
    EXPECT_EQ(captured([&](std::FILE* f) { none.unit->writeStimulusRecord(f); }),
              captured([&](std::FILE* f) { em.writeStimulusRecord(f, zeroGroup); }));
  }
  EXPECT_EQ(captured([&](std::FILE* f) { none.unit->writeStimulusRecord(f); }), "6 \n");
  // Without an open file StepTestbench writes nothing (and does not fail).
  EXPECT_NO_THROW(model.StepTestbench());
}

TEST(MqxUnitWordFiles, DescriptionsNameTheFilesOfTheUnits) {
  SignalScope signals;
  TempDir dir;
  CModelOptions options(true);
  options.setOutputDirectory(dir.path());
  // The blank in the model's name is there to show that names are sanitised on their way into
  // directories and file names.
  std::unique_ptr<UnitModel> model = frontend::streamModel(&options, "stream model", 2);
  CInOutBase* in = unitNamed(*model, "xIn");
  in->setUniquePath("top/Sub system/Channel In");
  const CFileDesc desc = in->getSTMFileDesc();
  // The first directory level is the model's, the second the base name of the stimulus files,
  // which starts out equal to the model's name. Setting the base name to "base" below changes the
  // second level only.
  EXPECT_EQ(desc.path, dir.path() + "/stream_model/stream_model/" + SanitiseName("top/Sub system/Channel In", 1) + ".stm");
  EXPECT_EQ(desc.fileType, FILE_TYPE_STIMULUS);
  EXPECT_FALSE(desc.keepPrevious);
  EXPECT_TRUE(desc.replace);
  EXPECT_FALSE(desc.record);
  EXPECT_TRUE(desc.createDirectory);
  // A unit without its own path: "<model>/<unit>".
  EXPECT_EQ(unitNamed(*model, "gp")->getSTMFileDesc().fileName(), "stream_model_gp.stm");
  // Other units have none, and opening it fails.
  for (CFuncUnit* unit : model->GetFuncUnits())
    if (!dynamic_cast<CInOutBase*>(unit)) {
      EXPECT_TRUE(unit->getSTMFileDesc().empty());
      EXPECT_EQ(model->OpenFileDesc(unit->getSTMFileDesc(), "w"), nullptr);
      break;
    }
  // The base name of the stimulus files decides the directory.
  in->setSTMFileBaseName("base");
  EXPECT_EQ(in->getSTMFileDesc().directory(), dir.path() + "/stream_model/base");
}

// Drives a stream model for some cycles with seeded random inputs.
void drive(UnitModel& model, int cycles, unsigned seed, const std::function<void()>& afterCycle) {
  // The same seed gives the same inputs, provided the order of the draws stays as it is. Valid is
  // set in about three of four cycles, value 2 covers -2048 to 2047 and value 3 covers 0 to 63.
  std::mt19937_64 random(seed);
  CInOutBase* in = unitNamed(model, "xIn");
  model.Reset();
  for (int c = 0; c < cycles; ++c) {
    in->setValue(CPortIn::O_VALID, (random() % 4) ? 1L : 0L);
    in->setValue(CPortIn::O_CHAN, static_cast<long>(random() % 256));
    in->setValue(2, static_cast<long>(random() % 4096) - 2048);
    in->setValue(3, static_cast<long>(random() % 64));
    model.Execute();
    // The callback runs after Execute and before the next inputs are set, so what it records of
    // inputs and outputs belongs to one cycle.
    afterCycle();
  }
}

// The directory is declared before the options, so it exists when the constructor passes its path
// on. With the flat structure the sources and benches lie directly in that directory, where GHDL
// and the script are run.
class MqxSimulationBench : public ::testing::Test {
protected:
  MqxSimulationBench() {
    options.setOutputDirectory(dir.path());
    options.setCreateFlatFileStructure(true);
    options.unitStimulusFiles = true;
  }
  SignalScope signals;
  TempDir dir;
  CModelOptions options{true};
};

// The steps depend on each other: the sources and the bench are written, the recorded run fills
// the word files, the files are closed, and only then does GHDL replay them. The later runs change
// nothing but the expected file of "qOut".
TEST_F(MqxSimulationBench, ARecordedRunPassesInGhdlAndFaultsFail) {
  std::unique_ptr<UnitModel> model = frontend::streamModel(&options, "stream", 3);
  model->Make();
  ASSERT_EQ(model->inputToOutputLatency(true), 3);
  // The bench rule: at level 3 only when the options ask for benches.
  model->EnableGeneration(3);
  EXPECT_FALSE(model->WriteAutomaticKitcoreTestBench());
  options.automaticTestBench = true;
  EXPECT_TRUE(model->WriteAutomaticKitcoreTestBench());
  // Writing the bench leaves the word files open, so they are closed before the bench is written
  // again at level 4, where the option is no longer needed.
  model->CloseTestbenchHandles();
  options.automaticTestBench = false;
  model->EnableGeneration(4);
  ASSERT_TRUE(model->Generate());
  ASSERT_TRUE(model->WriteAutomaticKitcoreTestBench());
  for (CInOutBase* unit : model->GetInterfaceUnits()) EXPECT_NE(unit->getStimulusFile(), nullptr) << unit->GetName();
  std::vector<std::string> recordedOutputs;
  drive(*model, 40, 1, [&] {
    model->StepTestbench();
    recordedOutputs.push_back(unitLine(*unitNamed(*model, "qOut")));
  });
  // Closing also flushes the buffered words to disk, without which the simulator could read files
  // that end early.
  model->CloseTestbenchHandles();
  for (CInOutBase* unit : model->GetInterfaceUnits()) EXPECT_EQ(unit->getStimulusFile(), nullptr);
  const std::string vhdl = model->GetFileInModelDir("stream.vhd");
  const std::string bench = model->GetFileInModelDir("stream_tb.vhd");
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(dir.path(), {vhdl, bench}, "stream_tb");
  ASSERT_TRUE(run.passed()) << run.describe();
  // A bench that compares nothing would pass as well, so the number of checks has to be above
  // zero.
  EXPECT_GT(run.checked, 0);
  // The word files hold what the units held, and the simulated outputs equal
  // the recorded ones.
  const std::string qFile = unitNamed(*model, "qOut")->getSTMFileDesc().path;
  const std::vector<std::string> recorded = linesOf(readFile(qFile));
  // The lines from unitLine already end in a break, so they are joined first and split by the same
  // function as the file.
  EXPECT_EQ(recorded, linesOf([&] {
              std::string all;
              for (const std::string& l : recordedOutputs) all += l;
              return all;
            }()));
  for (CInOutBase* unit : model->GetInterfaceUnits()) {
    if (unit->isInputUnit()) continue;
    const std::string file = unit->getSTMFileDesc().path;
    // The bench writes what it simulated beside each expected file. Comparing the whole text also
    // covers the lines on which valid is 0.
    EXPECT_EQ(readFile(file + ".sim"), readFile(file)) << unit->GetName();
  }
  // One corrupted expected line: a data value on a valid line past the
  // latency.
  std::vector<std::string> lines = recorded;
  std::size_t corrupt = 0;
  for (std::size_t k = 3; k < lines.size() && !corrupt; ++k)
    if (lines[k].rfind("1 ", 0) == 0) corrupt = k;
  ASSERT_GT(corrupt, 0u);
  std::istringstream words(lines[corrupt]);
  long v, c, q;
  words >> v >> c >> q;
  // Only the last word changes, which is why exactly one error is expected below. The trailing
  // blank keeps the form of a recorded line.
  lines[corrupt] = std::to_string(v) + " " + std::to_string(c) + " " + std::to_string(q + 1) + " ";
  writeLines(qFile, lines);
  // No sources are passed, since nothing but the word file has changed since the first run.
  mqx::testing::GhdlRun failed = mqx::testing::runGhdl(dir.path(), {}, "stream_tb");
  EXPECT_FALSE(failed.passed()) << failed.describe();
  EXPECT_EQ(failed.errors, 1) << failed.describe();
  // Files of unequal length fail.
  writeLines(qFile, recorded);
  // A passing run on the restored file shows that the failure before it came from the corrupted
  // word and not from something left behind.
  ASSERT_TRUE(mqx::testing::runGhdl(dir.path(), {}, "stream_tb").passed());
  std::vector<std::string> shorter = recorded;
  // The file now has 39 lines while the other units' files still have 40.
  shorter.pop_back();
  writeLines(qFile, shorter);
  failed = mqx::testing::runGhdl(dir.path(), {}, "stream_tb");
  EXPECT_FALSE(failed.passed()) << failed.describe();
  EXPECT_NE(failed.output.find("ends before line"), std::string::npos) << failed.describe();
  // A malformed line fails too.
  std::vector<std::string> malformed = recorded;
  // The second word, where the channel belongs, is no number.
  malformed[1] = "0 x 0";
  writeLines(qFile, malformed);
  EXPECT_FALSE(mqx::testing::runGhdl(dir.path(), {}, "stream_tb").passed());
}

// The models are generated as parts of one system, and their word files are written here by hand
// through the units' own descriptions. The benches, the script and the file list come last and
// have to find those files under the same names.
TEST_F(MqxSimulationBench, BenchesOfASystemRunFromTheirScript) {
  CSynth top(&options, "top");
  top.EnableGeneration(3);
  std::unique_ptr<UnitModel> first = frontend::streamModel(&options, "first", 2);
  std::unique_ptr<UnitModel> second = frontend::streamModel(&options, "second", 4);
  for (UnitModel* model : {first.get(), second.get()}) {
    model->EnableGeneration(4);
    top.AddSubModel(model);
  }
  top.GenerateWholeSystem();
  // The primitive blocks record the unit files while the models run.
  for (UnitModel* model : {first.get(), second.get()}) {
    std::map<const CInOutBase*, std::FILE*> files;
    for (CInOutBase* unit : model->GetInterfaceUnits()) {
      files[unit] = model->OpenFileDesc(unit->getSTMFileDesc(), "w");
      ASSERT_NE(files[unit], nullptr);
    }
    // Different seeds give the two models different data, so a bench reading the other model's
    // files would not go unnoticed.
    drive(*model, 30, model == first.get() ? 2u : 3u, [&] {
      for (const auto& [unit, file] : files) std::fputs(unitLine(*unit).c_str(), file);
    });
    for (const auto& [unit, file] : files) std::fclose(file);
  }
  top.WriteAutomaticTestBenches(1);
  // One entry per output unit of each bench, in order, then none.
  std::vector<std::pair<bool, std::string>> entries;
  bool flag = false;
  std::string path;
  while (top.popSimOutputPath(flag, path)) entries.push_back({flag, path});
  // An emptied queue keeps answering false.
  EXPECT_FALSE(top.popSimOutputPath(flag, path));
  ASSERT_EQ(entries.size(), 4u);
  // The flag tells whether the output has a valid signal: "qOut" has one and "gp" has none. The
  // paths are relative to the output directory.
  EXPECT_EQ(entries[0], std::make_pair(true, std::string("first/first_qOut.stm.sim")));
  EXPECT_EQ(entries[1], std::make_pair(false, std::string("first/first_gp.stm.sim")));
  EXPECT_EQ(entries[2], std::make_pair(true, std::string("second/second_qOut.stm.sim")));
  EXPECT_EQ(entries[3], std::make_pair(false, std::string("second/second_gp.stm.sim")));
  // The script runs both benches to success and writes their logs.
  const std::string script = dir.file("top_atb.sh");
  ASSERT_TRUE(fs::exists(script));
  // The script's output goes to a file so that a failure can show it together with both logs.
  const int status = std::system(("sh '" + script + "' > '" + dir.file("script.out") + "' 2>&1").c_str());
  EXPECT_EQ(status, 0) << readFile(dir.file("script.out")) << readFile(dir.file("first_tb.log"))
                       << readFile(dir.file("second_tb.log"));
  for (const char* log : {"first_tb.log", "second_tb.log"}) {
    const std::string text = readFile(dir.file(log));
    EXPECT_NE(text.find(" errors"), std::string::npos) << log << ":\n" << text;
    // The comma matters: ", 0 errors" does not match a summary such as ", 10 errors".
    EXPECT_NE(text.find(", 0 errors"), std::string::npos) << log << ":\n" << text;
  }
  for (const auto& [hasValid, sim] : entries) EXPECT_TRUE(fs::exists(dir.file(sim))) << sim;
  // The file list names the sources, then the benches.
  const std::vector<std::string> list = linesOf(readFile(dir.file("top_files.txt")));
  EXPECT_EQ(list, (std::vector<std::string>{"first.vhd", "second.vhd", "first_tb.vhd", "second_tb.vhd"}));
  // A failing bench makes the script fail.
  const std::string qFile = unitNamed(*second, "qOut")->getSTMFileDesc().path;
  std::vector<std::string> lines = linesOf(readFile(qFile));
  lines.pop_back();
  writeLines(qFile, lines);
  // Only the second bench fails here, one expected line being gone, so the exit status has to
  // report a failure even though the first bench still passes.
  EXPECT_NE(std::system(("sh '" + script + "' > /dev/null 2>&1").c_str()), 0);
}

} // namespace frontend_bench_test
