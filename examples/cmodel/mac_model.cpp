// A multiply-accumulator as an execution model of the simulation library,
// run for a few hundred cycles while it records its stimulus, written as a
// C++ class with its test bench by the C++ model writer, and checked: the
// written files are compiled and the written test bench replays the
// recorded inputs and compares every recorded output.
//
//   cmodel_mac <output folder> <C++ compiler> <install root of vokra>
//
// The model "mac" has the input set "in" (ports a and b, 16 bits each) and
// the output set "out" (port y, 40 bits): each cycle y = acc + a * b, and
// acc takes y for the next cycle (reset 0). The records go to
// <output>/stim/in.stm and <output>/stim/out.stm, the written class to
// <output>/cm (mac.h, mac.cpp, the test bench mac_atb.cpp and a copy of
// vokra), the compiled bench to <output>/cm/bench. The exit status is 0
// when the execution model agrees with the same sums in machine integers,
// the bench finds every output record and it fails once one record is
// changed; 1 otherwise, with one line saying why on standard error, and the
// output folder removed again; 2 for a command line of another form.
//
// The output folder must be new, empty or one this program wrote (it holds
// only "stim" and "cm"): it is emptied first. The compiler must run, and
// the install root must hold vokra below osrla/backend/Libraries/software.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <boost/filesystem.hpp>

#include "simulation/c_model_class.h"
#include "simulation/c_model_writer.h"
#include "simulation/cmodel_visitor.h"
#include "simulation/execution_model.h"
#include "simulation/operator_info.h"
#include "simulation/step_factories.h"
#include "simulation/temp_stacks.h"

namespace {

namespace fs = boost::filesystem;
using simulation::ExecModelPortInfo;
using simulation::ExecutionModel;
using simulation::LocationInfo;
using simulation::OperatorInfo;

constexpr int kCycles = 300;
constexpr int kOutputWidth = 40;

// Runs a shell command; its exit status, -1 when it did not end normally.
int run(const std::string& command) {
  std::printf("%s\n", command.c_str());
  std::fflush(stdout);
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Runs a shell command with its output into a file; its exit status as run.
int runQuietly(const std::string& command, const fs::path& log) {
  const int status = std::system((command + " > " + quoted(log.string()) + " 2>&1").c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool fileHolds(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.string().c_str(), "r");
  if (!f) return false;
  std::string all;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) all.append(block, got);
  std::fclose(f);
  return all.find(text) != std::string::npos;
}

const char* const kUsage = "usage: cmodel_mac <output folder> <C++ compiler> <install root of vokra>\n";

// Whether the folder may be emptied: it does not exist, is empty, or holds
// only what this program writes.
bool isOwnFolder(const fs::path& out) {
  if (!fs::exists(out)) return true;
  if (!fs::is_directory(out)) return false;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name != "stim" && name != "cm") return false;
  }
  return true;
}

// The output folder of a run that does not end in success is removed.
struct OutputFolder {
  fs::path path;
  bool kept = false;
  ~OutputFolder() {
    if (kept || path.empty()) return;
    boost::system::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

int failure(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

// The low 40 bits of a sum, as the model's output port records them.
std::uint64_t low40(std::int64_t v) { return static_cast<std::uint64_t>(v) & ((std::uint64_t{1} << kOutputWidth) - 1); }

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const fs::path out = argv[1];
  const std::string compiler = argv[2];
  // Everything that can be checked before a file is written.
  if (out.empty()) return failure("Error: the output folder is an empty text");
  const fs::path vokra = fs::path(argv[3]) / "osrla" / "backend" / "Libraries" / "software" / "vokra";
  if (!fs::is_regular_file(vokra / "vokra.h"))
    return failure("Error: the install root '" + std::string(argv[3]) + "' holds no vokra (no " +
                   (vokra / "vokra.h").string() + ")");
  if (runQuietly(quoted(compiler) + " --version", "/dev/null") != 0)
    return failure("Error: the C++ compiler '" + compiler + "' cannot be run");
  OutputFolder folder;
  try {
    if (!isOwnFolder(out))
      return failure("Error: the output folder '" + out.string() +
                     "' holds other files: give a new or empty folder, or one this program wrote");
    folder.path = out;
    fs::remove_all(out);
    fs::create_directories(out / "stim");
  } catch (const fs::filesystem_error& e) {
    return failure("Error: the output folder '" + out.string() + "' cannot be made: " + e.code().message());
  }

  // The models' working references need the temporary stacks.
  simulation::allocateTempVarStacks();
  int failures = 0;
  {
    // Page locations and their widths: a, b, the accumulator (reset 0), y
    // and the product.
    ExecutionModel model("mac");
    enum { A, B, ACC, Y, PRODUCT, LOCATIONS };
    const int widths[LOCATIONS] = {16, 16, kOutputWidth, kOutputWidth, 32};
    for (int l = 0; l < LOCATIONS; ++l) model.setLocationInfo(static_cast<unsigned>(l), LocationInfo{widths[l]});
    simulation::MPZ zero(simulation::SINT{0});
    model.locationResetValue(ACC, zero);

    // The sets of ports and the files their records go to, relative to the
    // output folder (the test bench finds them from <output>/cm by the
    // same paths).
    simulation::InOutLocations* in = model.createNamedInOutStorage(
        "in", {ExecModelPortInfo(A, ExecModelPortInfo::INPUT_PORT, "a", true),
               ExecModelPortInfo(B, ExecModelPortInfo::INPUT_PORT, "b", true)});
    in->m_isInput = true;
    in->m_label = "stim/in.stm";
    simulation::InOutLocations* result =
        model.createNamedInOutStorage("out", {ExecModelPortInfo(Y, ExecModelPortInfo::OUTPUT_PORT, "y", true)});
    result->m_isInput = false;
    result->m_label = "stim/out.stm";

    // The segment of the input set: y = acc + a * b, wrapped to 40 bits;
    // the update segment, last in every cycle, keeps y for the next one.
    model.newSegment(in);
    model.appendStep(simulation::createExecStepMult(OperatorInfo(), PRODUCT, A, B));
    model.appendStep(simulation::createExecStepAdd(OperatorInfo(), Y, ACC, PRODUCT));
    model.appendStep(simulation::createExecStepReduce(kOutputWidth, Y, Y));
    model.selectUpdateSegment();
    model.appendStep(simulation::createExecStepId(OperatorInfo(), ACC, Y));
    model.setStorageLayout(LOCATIONS, 0);
    model.selectStoragePage({0}, ExecutionModel::getUniqueSimLabel());

    // The run: seeded 16-bit inputs, one record of each set per cycle, and
    // the same sums in 64-bit machine integers beside it.
    std::FILE* inFile = std::fopen((out / in->m_label).string().c_str(), "w");
    std::FILE* outFile = std::fopen((out / result->m_label).string().c_str(), "w");
    if (!inFile || !outFile) {
      if (inFile) std::fclose(inFile);
      if (outFile) std::fclose(outFile);
      simulation::deallocateTempVarStacks();
      return failure("Error: the stimulus files below '" + out.string() + "' cannot be written");
    }
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::int64_t sum = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      const int a = value(random), b = value(random);
      simulation::MPZ av(simulation::SINT{a}), bv(simulation::SINT{b});
      model.write(A, av.get());
      model.write(B, bv.get());
      model.writeStimulusRecord(inFile, in);
      model.executeSteps(in);
      model.executeSteps(result);
      model.writeStimulusRecord(outFile, result);
      sum += static_cast<std::int64_t>(a) * b;
      simulation::MPZ y;
      model.read(Y, y.get());
      mpz_fdiv_r_2exp(y.get(), y.get(), kOutputWidth);
      if (mpz_get_ui(y.get()) != low40(sum) && failures++ == 0)
        std::fprintf(stderr, "cycle %d: the model gives y = %lu, the machine %llu\n", cycle, mpz_get_ui(y.get()),
                     static_cast<unsigned long long>(low40(sum)));
    }
    std::fclose(inFile);
    std::fclose(outFile);

    // The writer: the class named after the model, one function per
    // segment, and the test bench; vokra is copied from the install root
    // that FABRIX_ROOTDIR names.
    ::setenv("FABRIX_ROOTDIR", argv[3], 1);
    simulation::cmodel::Config config;
    config.classNameFormat = "%s";
    config.functionNameFormat = "Segment%s";
    config.headerExtension = "h";
    config.sourceExtension = "cpp";
    config.writeTestBench = true;
    simulation::cmodel::Writer<simulation::cmodel::StepVisitorCpp03> writer(model, config);
    try {
      writer.OutputToDirectory(out, "cm");
    } catch (const fs::filesystem_error& e) {
      simulation::deallocateTempVarStacks();
      return failure("Error: the C++ model cannot be written below '" + out.string() + "': " + e.code().message());
    }
  }
  simulation::deallocateTempVarStacks();
  if (failures != 0) return failure("Error: " + std::to_string(failures) + " cycles differ from the machine's sums");

  // Compile the written class and bench, and run the bench where the
  // records' paths lead to the files.
  const fs::path cm = out / "cm";
  if (run(quoted(compiler) + " -std=c++17 -I" + quoted(cm.string()) + " " + quoted((cm / "mac.cpp").string()) + " " +
          quoted((cm / "mac_atb.cpp").string()) + " -o " + quoted((cm / "bench").string()) + " -lgmpxx -lgmp") != 0)
    return failure("Error: the written files do not compile");
  const std::string runBench = "cd " + quoted(cm.string()) + " && ./bench";
  const int bench = run(runBench);
  if (bench != 0) return failure("Error: the written test bench ends with status " + std::to_string(bench));

  // The bench compares: with one output record changed it fails.
  const fs::path records = out / "stim" / "out.stm", kept = out / "stim" / "out.stm.kept";
  fs::copy_file(records, kept, fs::copy_options::overwrite_existing);
  {
    std::FILE* f = std::fopen(records.string().c_str(), "r+");
    // The first record's first word is a decimal number: its last digit
    // changed.
    char first[64] = {0};
    if (!f || std::fscanf(f, "%63s", first) != 1) {
      if (f) std::fclose(f);
      return failure("Error: " + records.string() + " cannot be read");
    }
    const std::size_t last = std::string(first).size() - 1;
    std::fseek(f, static_cast<long>(last), SEEK_SET);
    std::fputc(first[last] == '1' ? '2' : '1', f);
    std::fclose(f);
  }
  // Its report of the mismatch is the expected outcome of this check: kept
  // out of sight unless the bench fails otherwise.
  const fs::path log = fs::absolute(out / "changed_record.log");
  const int changed = runQuietly(runBench, log);
  const bool mismatch = fileHolds(log, "Stimulus mismatch");
  fs::copy_file(kept, records, fs::copy_options::overwrite_existing);
  fs::remove(kept);
  if (changed == 0) return failure("Error: the written test bench passes a changed output record");
  if (!mismatch)
    return failure("Error: the written test bench fails on a changed output record without reporting a mismatch "
                   "(status " + std::to_string(changed) + ")");
  fs::remove(log);
  folder.kept = true;
  std::printf("The written model of 'mac' replays %d cycles of its recorded stimulus with every output matching, "
              "and its bench finds a changed output record\n",
              kCycles);
  return 0;
}
