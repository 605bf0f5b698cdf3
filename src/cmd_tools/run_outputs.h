#pragma once
// The files and folders one run of the core generator writes, and their
// removal when the run does not succeed: a refused or failed run removes
// what it created itself in that run and nothing else. The writers note
// each file and folder they create (an absent name created exclusively, a
// folder made, a file renamed onto a free name: util/created_files.h); on
// failure each one still there with the identity it was created with goes,
// a folder only when it is then empty, and the run prints a line for each.
// A file or folder that was there before the run, one another process made
// or put in its place, and a link on the way (a model folder that is a
// link to a folder elsewhere) are never removed; a file of an earlier run
// that the failed run rewrote stays as it is. A run that ends the process
// (an error service's exit) is cleaned up as the process ends. A run that
// succeeds removes from the folders it wrote the earlier runs' outputs it
// did not write again (replaceEarlier).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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
  // The run succeeded: nothing it made is removed; the earlier outputs it
  // replaces are.
  void keep();
  // Removes what the run created (newest first: files, then the folders
  // that are then empty) and prints "Removed <path>, which this run wrote"
  // (a folder: "made") for each. Errors of the removal are ignored: what
  // cannot be removed stays.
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
  bool m_kept = false;
  RunOutputs* m_previous = nullptr;
};
