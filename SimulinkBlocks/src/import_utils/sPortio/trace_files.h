#pragma once
// The trace files of the input/output S-function: the block parameter
// "iofile" names them as a comma-separated list, one entry per port pair, in
// port order. An empty entry (a comma right at the read position) gives the
// pair no trace. The last name is taken by every later pair, each with a
// stream of its own. Files are opened for appending (created when missing,
// never truncated); a file that cannot be opened (an empty name) leaves its
// stream in the failed state, and what is written to it is lost.

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The file name of each of `pairs` pairs (none for a pair without trace).
std::vector<std::optional<std::string>> traceFileNames(const std::string& list, int pairs);

using TraceStreams = std::vector<std::unique_ptr<std::ofstream>>;

// One entry per pair: a stream opened for appending, or null.
std::unique_ptr<TraceStreams> openTraceStreams(const std::string& list, int pairs);
