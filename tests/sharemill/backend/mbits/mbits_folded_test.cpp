// The model-script export of a folded design: the folding driver writes
// "mbits_code.m" with "ALUDebug", and the script of the folded machine
// rebuilds its structure.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "flow_support.h"
#include "mqx_common/messages.h"
#include "mbits_support.h"
#include "sharemill/backend/folder_generation.h"
#include "util/feature_map.h"
#include "vorsk/key_constants.h"

namespace mbits_folded {

using mbits_test::MbitsTest;
using vorsk::Model;

class MbitsFolded : public MbitsTest {};

// The folded machine's program counter is a loadable counter, a block type
// the export has no constructor for: the driver's export stops there with
// the keyed error, and the script written up to it stays.
TEST_F(MbitsFolded, TheDriverExportsAFoldedFilterUpToItsLoadableCounter) {
  flow_test::filterModel(*this, "m", 2, {});
  const auto run = [&] {
    util::SetFeatureBoolean("ALUDebug", true);
    flow_test::MessageRecorder recorder;
    std::string text;
    try {
      folder::DoFolding(design);
      text += "folded\n";
    } catch (const OSRLAException& e) {
      text += e.getId() + ": " + e.getMessage() + "\n";
    }
    std::string script;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      if (entry.path().filename() == "mbits_code.m") script = kitgen::readFile(entry.path().string());
    text += std::string("header: ") + (script.rfind("import MGen.*;\n", 0) == 0 ? "yes" : "no") + "\n";
    const std::vector<std::string> lines = mbits_test::linesOf(script);
    text += std::string("ends with a block statement: ") +
            (!lines.empty() && lines.back().rfind("nM", 0) == 0 ? "yes" : "no") + "\n";
    // Every block statement written reads signals defined before it; the
    // Gotos of loops still open when the script stopped are missing.
    mbits_test::ScriptReader reader(script);
    for (const std::string& p : reader.problems())
      if (p.find("without its Goto") == std::string::npos) text += "PROBLEM " + p + "\n";
    for (const mbits_test::Statement& s : reader.statements())
      if (s.kind == "ctor")
        for (const std::string& arg : s.args)
          if (arg.rfind("nM", 0) == 0 && !reader.isSignal(arg)) text += "UNDEFINED " + arg + "\n";
    return text;
  };
  EXPECT_CHILD_TEXT(run, "MBITS_PASS_UNSUPPORTED_BLOCK_IN_MBITS: The model-script export has no constructor for "
                         "blocks of type ldCounterBlock.\n"
                         "header: yes\n"
                         "ends with a block statement: yes\n");
}

} // namespace mbits_folded
