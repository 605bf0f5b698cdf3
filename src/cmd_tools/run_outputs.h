#pragma once
// The files and folders one run of the core generator writes, and what a
// run that does not succeed leaves: every entry that was there before it,
// exactly as it was. Each output (the core and its listings, the bench,
// the stimulus and response files, the design-kit flow's design file) is
// written under a temporary name beside its name; the renames onto the
// names wait until the whole run has succeeded (keep), so that a refused
// or failed run changes no entry named like an output: its temporary
// files go without a word, and each folder it made goes with a line
// "Removed <path>, which this run made" (util/created_files.h). A link
// named like an output is replaced by the new file, never written
// through; a file there that the user may not write, or a folder in the
// place of an output, is refused before anything is written
// (refuseUnwritable). A file or folder that another process made or put
// in its place, and a link on the way (a model folder that is a link to a
// folder elsewhere) are never removed. A run that ends the process (an
// error service's exit) is cleaned up as the process ends. A run that
// succeeds removes from the folders it wrote the earlier runs' outputs it
// did not write again (replaceEarlier).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/created_files.h"

// Whether a file name is one the generator gives an output of the model:
// its core "<model>.vhd" with the listings written beside it
// ("<model>_component.tcl", "_pins.txt", "_project.txt") when `core`, and
// always its bench "<model>_tb.vhd" with the stimulus and response files
// ("_xIn.stm", "_xOut.stm", "_xOut<k>.stm"). The simulated outputs
// "<model>_xOut.stm.sim", which a simulation of the bench writes, and
// every other name are none.
bool isGeneratorOutput(const std::string& model, const std::string& file, bool core);

// A run that would replace or remove a file it may not: refused before
// anything is written, naming the file and the reason.
class OutputRefusal : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class RunOutputs {
public:
  // Becomes the process's current set until it is destroyed.
  RunOutputs();
  // Discards what the run made unless keep() was called.
  ~RunOutputs();
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;

  // Takes the state of the path (relative to the working directory) now,
  // for the replacement of earlier outputs: absent, a file, or a folder (a
  // link to a folder is gone through) with every entry below it. A path
  // watched twice keeps its first state.
  void watch(const std::filesystem::path& path);
  // The files directly in a watched folder that earlier runs wrote: those
  // whose names `earlier` takes. When the run succeeds having written into
  // the folder, each such file that was there before the run and that the
  // run did not write again is removed, so that an earlier run's outputs
  // (a bench, per-output response files) do not stay beside the new ones.
  void replaceEarlier(const std::filesystem::path& folder, std::function<bool(const std::string&)> earlier);
  // Refuses (OutputRefusal) the run before it writes anything when one of
  // the paths it writes, or an earlier output that its success would
  // remove from a watched folder it writes, cannot be replaced
  // (util::files::replaceProblem: a folder in the place of an output, a
  // file the user may not write, a folder the user may not change).
  void refuseUnwritable(const std::vector<std::string>& writes) const;
  // The run succeeded: the files it wrote are renamed onto their names and
  // nothing it made is removed; the earlier outputs it replaces are. When
  // a file cannot be put in place the renames are undone, what the run
  // made is discarded, and the failure is returned ("The output '<path>'
  // could not be put in place (<reason>) ..."), for the run's last line.
  std::optional<std::string> keep();
  // Removes what the run created: its temporary files, then (newest
  // first) the files it created under their names and the folders that
  // are then empty, printing "Removed <path>, which this run wrote" (a
  // folder: "made") for each of those. Errors of the removal are ignored:
  // what cannot be removed stays.
  void discard();

  // The set of the run in progress, null outside a run.
  static RunOutputs* current();
  // A run that ends in an error: what it created goes now, before the error
  // is printed, so that the error stays the run's last line. Nothing
  // outside a run.
  static void discardCurrent();

private:
  struct Entry {
    bool folder = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
  };
  struct Watched {
    std::filesystem::path path;
    bool existed = false;
    // Relative paths below a folder ("" for the path itself).
    std::map<std::string, Entry> entries;
    // The names of earlier outputs directly in the folder; none: nothing is
    // replaced.
    std::function<bool(const std::string&)> earlier;
  };
  // Whether the run made or rewrote anything below the watched path.
  static bool written(const Watched& w);
  std::vector<Watched> m_watched;
  // What the run created.
  util::files::CreationLog m_created;
  // The files the run wrote, waiting for its success.
  util::files::StagedFiles m_staged;
  bool m_kept = false;
  RunOutputs* m_previous = nullptr;
};
