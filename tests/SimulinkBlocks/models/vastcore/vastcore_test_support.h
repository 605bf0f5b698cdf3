#pragma once
// What the IP-core library's tests share: netlist texts parsed by the front end
// into databases in a temporary folder, and the block parameters of the model
// over such a database.

#include "blockdex_testing.h"
#include "scratch_dir.h"

#include <filesystem>
#include <string>

namespace vastcore_test {

using namespace blockdex::testing;

inline const char* const kLibrary = "PendricVastcore";

// A temporary folder of the test; removed with the object (a scratch folder
// of the shared helper).
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

  // Writes the text to <folder>/<name>.vo and imports it with the project's
  // cell-name map, which saves <folder>/<name>.vo.simdb; answers the netlist
  // path (the model's "vofile"). A failed import fails the test.
  std::string imported(const std::string& name, const std::string& text) const;
  // A hand-written netlist of the simulator's test data, copied and imported.
  std::string importedCopy(const std::string& file) const;

private:
  ostrel_test::ScratchDir scratch_;
  std::filesystem::path path_;
};

// The model's parameters, all given as texts (the lists) or numbers.
struct CoreParams {
  std::string vofile;
  std::string hexFilePath;
  int inputs = 0;
  int outputs = 0;
  std::string inNames, outNames;
  std::string resetNames, resetTypes, resetLengths;
  std::string inTypes = "off", outTypes = "off";
  std::string inBwls, inBwrs, outBwls, outBwrs;
  bool isVastcore = true;
  std::string inDelayed;

  PlainParamMap map() const;
};

} // namespace vastcore_test
