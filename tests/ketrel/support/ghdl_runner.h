#pragma once
// A small runner of GHDL for the netlist simulator's co-simulation tests:
// analysis, elaboration and run, all with --std=08, in a directory of the
// caller's. A missing ghdl program is a failed run, never a skipped one
// (scripts/setup.sh installs it).

#include <string>
#include <vector>

namespace ketrel_cosim {

struct GhdlRun {
    // The exit status of the step that failed, else of the run (127 when ghdl
    // could not be started).
    int status = -1;
    // "analysis" or "run" (elaboration and simulation): the last step started.
    std::string step;
    // Everything the steps printed.
    std::string output;

    bool ok() const { return status == 0 && step == "run"; }
};

// Analyses the files in order, elaborates `top` and runs it, in `directory`
// (the work library and every relative path of the run live there).
GhdlRun RunGhdl(const std::string& directory, const std::vector<std::string>& files, const std::string& top);

} // namespace ketrel_cosim
