// The outputs of one run and their removal after a failure.

#include "cmd_tools/run_outputs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

RunOutputs* g_current = nullptr;

// The process ends inside a run (an error service called exit): what the
// run made goes with it.
void discardAtExit() {
  if (g_current) g_current->discard();
}

bool sameEntry(const fs::directory_entry& entry, bool folder, std::uintmax_t size, fs::file_time_type written) {
  std::error_code error;
  const bool isFolder = entry.is_directory(error);
  if (isFolder != folder) return false;
  if (folder) return true;
  return entry.file_size(error) == size && !error && entry.last_write_time(error) == written && !error;
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

} // namespace

bool isGeneratorOutput(const std::string& model, const std::string& file, bool core) {
  if (!startsWith(file, model)) return false;
  const std::string rest = file.substr(model.size());
  if (core && (rest == ".vhd" || rest == "_component.tcl" || rest == "_pins.txt" || rest == "_project.txt"))
    return true;
  if (rest == "_tb.vhd" || rest == "_xIn.stm" || rest == "_xOut.stm") return true;
  // A per-output response file "_xOut<k>.stm".
  const std::string head = "_xOut", tail = ".stm";
  if (!startsWith(rest, head) || rest.size() <= head.size() + tail.size() ||
      rest.compare(rest.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string digits = rest.substr(head.size(), rest.size() - head.size() - tail.size());
  return std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

RunOutputs::RunOutputs() : m_previous(g_current) {
  static const bool registered = std::atexit(discardAtExit) == 0;
  (void)registered;
  g_current = this;
}

RunOutputs::~RunOutputs() {
  if (!m_kept) discard();
  g_current = m_previous;
}

RunOutputs* RunOutputs::current() { return g_current; }

void RunOutputs::discardCurrent() {
  if (g_current) g_current->discard();
}

void RunOutputs::watch(const fs::path& path) {
  for (const Watched& w : m_watched)
    if (w.path == path) return;
  Watched w;
  w.path = path;
  std::error_code error;
  // A link to a folder is the folder it names; a dangling link is absent.
  const fs::file_status status = fs::status(path, error);
  w.existed = fs::exists(status);
  if (w.existed) {
    const fs::directory_entry self(path, error);
    Entry top;
    top.folder = fs::is_directory(status);
    if (!top.folder) {
      top.size = self.file_size(error);
      top.written = self.last_write_time(error);
    }
    w.entries[""] = top;
    if (top.folder)
      for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::recursive_directory_iterator();
           it.increment(error)) {
        Entry e;
        e.folder = it->is_directory(error);
        if (!e.folder) {
          e.size = it->file_size(error);
          e.written = it->last_write_time(error);
        }
        w.entries[fs::relative(it->path(), path, error).generic_string()] = e;
      }
  }
  m_watched.push_back(std::move(w));
}

void RunOutputs::replaceEarlier(const fs::path& folder, std::function<bool(const std::string&)> earlier) {
  for (Watched& w : m_watched)
    if (w.path == folder) w.earlier = std::move(earlier);
}

bool RunOutputs::written(const Watched& w) {
  std::error_code error;
  if (!w.existed) return fs::exists(fs::symlink_status(w.path, error));
  for (auto it = fs::recursive_directory_iterator(w.path, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const auto found = w.entries.find(fs::relative(it->path(), w.path, error).generic_string());
    if (found == w.entries.end() || !sameEntry(*it, found->second.folder, found->second.size, found->second.written))
      return true;
  }
  return false;
}

void RunOutputs::keep() {
  if (m_kept) return;
  m_kept = true;
  for (const Watched& w : m_watched) {
    if (!w.existed || !w.earlier || !written(w)) continue;
    std::error_code error;
    std::vector<fs::path> earlier;
    for (auto it = fs::directory_iterator(w.path, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      const auto found = w.entries.find(name);
      if (found != w.entries.end() && !found->second.folder && it->is_regular_file(error) && w.earlier(name) &&
          sameEntry(*it, false, found->second.size, found->second.written))
        earlier.push_back(it->path());
    }
    for (const fs::path& p : earlier) fs::remove(p, error);
  }
}

void RunOutputs::discard() {
  m_kept = true;
  const std::string lines = util::files::removalLines(m_created.removeCreated());
  if (!lines.empty()) {
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
  }
}
