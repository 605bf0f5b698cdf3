#pragma once
// What the library's test S-functions share with the tests that run them:
// the control object the modules queue their commands on, and a record of
// what those commands did.

#include <string>
#include <vector>

#include "mqx_sfunc_common/control.h"

namespace mqx::sfunc::testing {

// The control object of the model the test modules run in (not owned; null:
// none, the default).
void setModuleControl(CControl* control);
CControl* moduleControl();

// "validate <path>" and "setup <path>" in the order the commands ran.
std::vector<std::string>& commandRecord();
// Command objects made by the test modules and not yet deleted.
int liveModuleCommands();

// The commands a test module queues for a block.
class RecordingValidate : public PreCompileCommand {
public:
  explicit RecordingValidate(std::string path);
  ~RecordingValidate() override;
  void execute(CControl* control) override;

private:
  std::string m_path;
};

class RecordingSetup : public PostCompileCommand {
public:
  explicit RecordingSetup(std::string path);
  ~RecordingSetup() override;
  void execute(CControl* control) override;

private:
  std::string m_path;
};

} // namespace mqx::sfunc::testing
