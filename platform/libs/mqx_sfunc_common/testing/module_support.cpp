// Shared state of the library's test S-functions.

#include "mqx_sfunc_common/testing/module_support.h"

namespace mqx::sfunc::testing {

namespace {
CControl* g_control = nullptr;
// Both command classes share this count: their constructors below add one and their destructors
// take one away, so two validates and one setup read as 3 until deleted.
int g_live = 0;
} // namespace

void setModuleControl(CControl* control) { g_control = control; }

CControl* moduleControl() { return g_control; }

std::vector<std::string>& commandRecord() {
  // Created on first use and handed out by reference; entries stay from one test to the next until
  // a caller clears them.
  static std::vector<std::string> record;
  return record;
}

int liveModuleCommands() { return g_live; }

RecordingValidate::RecordingValidate(std::string path) : m_path(std::move(path)) { ++g_live; }
RecordingValidate::~RecordingValidate() { --g_live; }
void RecordingValidate::execute(CControl*) { commandRecord().push_back("validate " + m_path); }

RecordingSetup::RecordingSetup(std::string path) : m_path(std::move(path)) { ++g_live; }
RecordingSetup::~RecordingSetup() { --g_live; }
void RecordingSetup::execute(CControl*) { commandRecord().push_back("setup " + m_path); }

} // namespace mqx::sfunc::testing
