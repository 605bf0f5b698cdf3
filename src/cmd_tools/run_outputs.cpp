// The outputs of one run and their removal after a failure.

#include "cmd_tools/run_outputs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Records what stood at a run's output paths before it wrote, so that a failed run can be undone
// and a successful one can clear the earlier outputs it supersedes. watch() takes the snapshot and
// must come before any writing; replaceEarlier() only affects a path already watched.
// refuseUnwritable() then tests the planned writes, and keep() commits the staged files or falls
// back to discard(). This pointer names the innermost live run, which the exit handler undoes.
RunOutputs* g_current = nullptr;

// The process ends inside a run (an error service called exit): what the
// run made goes with it.
void discardAtExit() {
  if (g_current) g_current->discard();
}

// A folder is compared by kind alone, since its contents have entries of their own. A size or time
// that cannot be read counts as a change, so a doubtful file is never taken for an untouched one.
bool sameEntry(const fs::directory_entry& entry, bool folder, std::uintmax_t size, fs::file_time_type written) {
  std::error_code error;
  const bool isFolder = entry.is_directory(error);
  if (isFolder != folder) return false;
  if (folder) return true;
  return entry.file_size(error) == size && !error && entry.last_write_time(error) == written && !error;
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Why the entry cannot be replaced, for the refusal: the error, and who
// may not do what where the error alone does not say it.
std::string problemText(const util::files::ReplaceProblem& problem) {
  std::string text = problem.error.message();
  if (problem.folderBlocks)
    text += ": this user may not add or replace files in the folder '" + problem.blocker.string() + "'";
  else if (problem.error.value() == EACCES)
    text += ": this user may not write the file";
  return text;
}

} // namespace

// What follows the model name must match exactly: for model "add", "add_tb.vhd" is accepted, but
// "add2_tb.vhd" leaves "2_tb.vhd" and is not. The core's own files count only when core is set.
bool isGeneratorOutput(const std::string& model, const std::string& file, bool core) {
  if (!startsWith(file, model)) return false;
  const std::string rest = file.substr(model.size());
  if (core && (rest == ".vhd" || rest == "_component.tcl" || rest == "_pins.txt" || rest == "_project.txt"))
    return true;
  if (rest == "_tb.vhd" || rest == "_xIn.stm" || rest == "_xOut.stm") return true;
  // A per-output response file "_xOut<k>.stm".
  const std::string head = "_xOut", tail = ".stm";
  // The length test demands at least one character between head and tail, as all_of would accept
  // an empty string. "_xOut12.stm" has 11 characters, so 11 - 5 - 4 = 2 remain, "12".
  if (!startsWith(rest, head) || rest.size() <= head.size() + tail.size() ||
      rest.compare(rest.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string digits = rest.substr(head.size(), rest.size() - head.size() - tail.size());
  return std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

RunOutputs::RunOutputs() : m_previous(g_current) {
  // A static local registers the exit handler once per process, however many runs are made.
  static const bool registered = std::atexit(discardAtExit) == 0;
  (void)registered;
  g_current = this;
}

// A run that was never kept is undone here, which covers exceptions. Nested runs must end in
// reverse order of their start, because each one restores the run that was current before it.
RunOutputs::~RunOutputs() {
  if (!m_kept) discard();
  g_current = m_previous;
}

RunOutputs* RunOutputs::current() { return g_current; }

void RunOutputs::discardCurrent() {
  if (g_current) g_current->discard();
}

void RunOutputs::watch(const fs::path& path) {
  // The first snapshot stands: watching the same path again later must not record the run's own
  // files as earlier ones. Paths are compared as spelled, so "out" and "./out" are separate.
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
    // The empty key holds the watched path itself; entries below a folder are keyed by their
    // relative path with forward slashes, the form written() looks up.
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

// A path that was absent counts as written once anything stands there. In a folder, one new or
// changed entry at any depth is enough; a removal alone does not count.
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

void RunOutputs::refuseUnwritable(const std::vector<std::string>& writes) const {
  std::set<fs::path> written;
  for (const std::string& path : writes) {
    if (const std::optional<util::files::ReplaceProblem> problem = util::files::replaceProblem(path))
      throw OutputRefusal("The output '" + path + "' cannot be written (" + problemText(*problem) +
                          "): nothing was written");
    // Normalised so that "out/./a.vhd" and "out/a.vhd" compare equal in the lookups below.
    written.insert(fs::path(path).lexically_normal());
  }
  // The earlier outputs that the run's success removes from a folder it
  // writes.
  for (const Watched& w : m_watched) {
    const auto top = w.entries.find("");
    if (!w.earlier || top == w.entries.end() || !top->second.folder) continue;
    const fs::path folder = w.path.lexically_normal();
    if (std::none_of(written.begin(), written.end(), [&](const fs::path& p) { return p.parent_path() == folder; }))
      continue;
    for (const auto& [name, entry] : w.entries) {
      const fs::path path = w.path / name;
      // Only files directly in the folder matter, since keep() removes nothing deeper. Names this
      // run writes were already tested in the first loop.
      if (name.empty() || entry.folder || name.find('/') != std::string::npos || !w.earlier(name) ||
          written.count(path.lexically_normal()) != 0)
        continue;
      if (const std::optional<util::files::ReplaceProblem> problem = util::files::replaceProblem(path))
        throw OutputRefusal("The earlier output '" + path.string() + "', which this run would replace, cannot be " +
                            "removed (" + problemText(*problem) + "): nothing was written");
    }
  }
}

std::optional<std::string> RunOutputs::keep() {
  // Also true after discard(), so a run that was undone cannot be committed later.
  if (m_kept) return std::nullopt;
  if (const std::optional<util::files::StagedFiles::Failure> failure = m_staged.commit()) {
    discard();
    return "The output '" + failure->path.string() + "' could not be put in place (" + failure->error.message() +
           "): every entry named like the run's outputs is as it was";
  }
  m_kept = true;
  for (const Watched& w : m_watched) {
    // Earlier outputs go only from a folder in which the run really changed something.
    if (!w.existed || !w.earlier || !written(w)) continue;
    std::error_code error;
    // Paths are gathered first and removed afterwards, so the folder does not change under the
    // iterator.
    std::vector<fs::path> earlier;
    for (auto it = fs::directory_iterator(w.path, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      const auto found = w.entries.find(name);
      // Only a file that matches its snapshot is stale. If the run rewrote "add_tb.vhd" from 900
      // to 950 bytes, it differs and stays, while an untouched "add_xOut1.stm" that the predicate
      // accepts is removed.
      if (found != w.entries.end() && !found->second.folder && it->is_regular_file(error) && w.earlier(name) &&
          sameEntry(*it, false, found->second.size, found->second.written))
        earlier.push_back(it->path());
    }
    for (const fs::path& p : earlier) fs::remove(p, error);
  }
  return std::nullopt;
}

void RunOutputs::discard() {
  // Set first so that the destructor does not discard a second time.
  m_kept = true;
  m_staged.discard();
  const std::string lines = util::files::removalLines(m_created.removeCreated());
  if (!lines.empty()) {
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
  }
}
