#include "ghdl_runner.h"

#include <sys/wait.h>

#include <cstdio>

namespace ketrel_cosim {

namespace {

// Quotes a path for the shell.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

int Run(const std::string& command, std::string& output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return 127;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    if (status == -1) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

} // namespace

GhdlRun RunGhdl(const std::string& directory, const std::vector<std::string>& files, const std::string& top) {
    GhdlRun run;
    const std::string cd = "cd " + Quote(directory) + " && ";
    run.step = "analysis";
    std::string analyse = cd + "ghdl -a --std=08";
    for (const std::string& file : files) analyse += " " + Quote(file);
    run.status = Run(analyse, run.output);
    if (run.status != 0) return run;
    // Elaboration and simulation in one command: GHDL's in-memory code
    // generator elaborates again for -r, so a separate -e only doubles it.
    run.step = "run";
    // numeric_std's warnings about unknown operands are expected where an
    // output is undefined; they would only crowd the output.
    run.status = Run(cd + "ghdl --elab-run --std=08 " + top + " --ieee-asserts=disable", run.output);
    return run;
}

} // namespace ketrel_cosim
