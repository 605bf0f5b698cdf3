#pragma once
// Runs a piece of work in a forked child process with a bound on the address
// space it may add and on its run time, for tests that feed hostile input to
// the netlist front end and the database loader.
//
// The child gets at most `megabytes` of address space beyond what the process
// held when it was forked (so that a sanitizer's reserved shadow memory does
// not count) and is killed by SIGALRM after `seconds` (five times as many in
// the sanitized build, whose programs run several times slower). The work
// answers a text that is empty when everything it checked held; the child
// writes it back to the parent and leaves without running exit handlers.

#include <functional>
#include <string>

namespace ketrel_limits {

struct ChildResult {
    bool exited = false;   // the child ended by _exit (not by a signal)
    int status = -1;       // its exit status, or the signal that ended it
    std::string report;    // what the work answered
    // Ended normally and the work reported nothing.
    bool Clean() const { return exited && status == 0 && report.empty(); }
    std::string Describe() const;
};

ChildResult RunLimited(const std::function<std::string()>& work, int seconds = 10, long megabytes = 512);

} // namespace ketrel_limits
