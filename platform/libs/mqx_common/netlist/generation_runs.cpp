// Generation runs and the record of the files written in the current one.

#include "mqx_common/generation_runs.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"

namespace {

// The files of the current run: normal absolute path -> model and name.
struct RunRecord {
  int number = 0;
  struct Writer {
    const CModel* model = nullptr;
    std::string name;
  };
  std::map<std::string, Writer> files;
};

RunRecord& runRecord() {
  static RunRecord record;
  return record;
}

} // namespace

int newGeneration() {
  RunRecord& record = runRecord();
  record.files.clear();
  return ++record.number;
}

namespace mqx {

void recordFileOfRun(const CModel& model, const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  const std::string key = (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
  RunRecord& record = runRecord();
  auto [it, fresh] = record.files.emplace(key, RunRecord::Writer{&model, model.GetName()});
  if (fresh || it->second.model == &model) return;
  OSRLA_showWarningMessage("MQX_FILE_WRITTEN_TWICE",
                           {{"file", path}, {"first", it->second.name}, {"second", model.GetName()}});
  it->second = RunRecord::Writer{&model, model.GetName()};
}

int currentGeneration() { return runRecord().number; }

} // namespace mqx
