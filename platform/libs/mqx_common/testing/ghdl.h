#pragma once
// Runs GHDL on generated VHDL: analysis (ghdl -a), then elaboration and
// simulation in one command (ghdl --elab-run), all with --std=08. A missing
// ghdl program is a failed run, never a skipped one.

#include <functional>
#include <string>
#include <vector>

#include "mqx_common/testing/stimulus_writer.h"

class CModel;

namespace mqx::testing {

struct GhdlRun {
  // The exit status of the step that failed, else of the simulation (127
  // when ghdl could not be started).
  int status = -1;
  // "analysis" or "run" (elaboration and simulation): the last step started.
  std::string step;
  // Everything the steps printed.
  std::string output;
  // From the bench's verdict "checked <n> cycles, <m> errors" (-1 without),
  // or from a results-writing bench's "wrote <n> cycles".
  long checked = -1;
  long errors = -1;
  long written = -1;
  // The directory the run took place in.
  std::string directory;
  // A step was stopped at the end of the time limit.
  bool timedOut = false;

  // A zero status and the verdict m = 0 with n > 0.
  bool passed() const { return status == 0 && checked > 0 && errors == 0; }
  // Step, status, verdict and output, for test messages.
  std::string describe() const;
};

// Analyses the files in order, elaborates the top entity and runs it, in
// the directory (the work library and every relative path live there).
// Without files the analysis is skipped: the work library of an earlier run
// in the directory holds the units (a bench run again on other files).
// With a time limit (seconds) a step still running then is stopped and the
// run marked timed out.
GhdlRun runGhdl(const std::string& directory, const std::vector<std::string>& files, const std::string& topEntity,
                unsigned timeLimit = 0);

struct GhdlOptions {
  ResponseSource source = ResponseSource::Evaluator;
  // Leave the temporary directory in place (GhdlRun::directory); so does
  // the environment variable MQX_KEEP_GHDL_DIRECTORY, for debugging.
  bool keepDirectory = false;
  // Called after the files are written and before GHDL runs (tests corrupt
  // or remove files with it).
  std::function<void(const StimulusFiles&)> editFiles;
};

// Runs a made model through its automatic test bench: in a temporary
// directory of its own it generates the model's VHDL and bench (level 4,
// the model's output directory pointed there and restored afterwards),
// writes the stimulus and response files of the lines
// (writeStimulusFiles), and runs GHDL on the two files.
GhdlRun runGhdl(CModel& model, const std::vector<StimulusLine>& lines, const GhdlOptions& options = GhdlOptions());

} // namespace mqx::testing
