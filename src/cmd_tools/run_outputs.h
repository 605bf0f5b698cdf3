#pragma once
// The files and folders one run of the core generator writes, and their
// removal when the run does not succeed: a refused or failed run leaves no
// file behind that it began. The state of each path is taken before the
// run writes it; what is new or rewritten since then is removed, what was
// there and is untouched stays. A run that ends the process (an error
// service's exit) is cleaned up as the process ends. A run that succeeds
// removes from the folders it wrote the earlier runs' outputs it did not
// write again (replaceEarlier).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

  // Takes the state of the path (relative to the working directory) now:
  // absent, a file, or a folder with every entry below it. A path watched
  // twice keeps its first state.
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
  // Removes, of every watched path, what the run made: a path that was
  // absent, each entry of a folder that is new or whose size or time of
  // writing changed, a file that was rewritten. Errors of the removal are
  // ignored.
  void discard();

  // The set of the run in progress, null outside a run.
  static RunOutputs* current();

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
  bool m_kept = false;
  RunOutputs* m_previous = nullptr;
};
