// The trace files of the input/output S-function.

#include "import_utils/sPortio/trace_files.h"

#include <algorithm>

// Cuts the list at its commas with one read position that only moves forward, then opens a stream
// per name found; for 4 pairs, "a,,b" gives a, none, b, b.
std::vector<std::optional<std::string>> traceFileNames(const std::string& list, int pairs) {
  std::vector<std::optional<std::string>> names(static_cast<std::size_t>(std::max(pairs, 0)));
  std::size_t position = 0;
  for (auto& name : names) {
    const std::size_t comma = list.find(',', position);
    if (comma == position) {
      position = comma + 1; // an empty entry: no trace
    } else if (comma == std::string::npos) {
      // After a trailing comma the position equals the list's length, which substr accepts, so the
      // name is empty rather than absent.
      name = list.substr(position); // the last name; the position stays
    } else {
      name = list.substr(position, comma - position);
      position = comma + 1;
    }
  }
  return names;
}

std::unique_ptr<TraceStreams> openTraceStreams(const std::string& list, int pairs) {
  auto streams = std::make_unique<TraceStreams>();
  // Without app, each further open of a shared name would truncate the file.
  for (const auto& name : traceFileNames(list, pairs))
    streams->push_back(name ? std::make_unique<std::ofstream>(*name, std::ios::out | std::ios::app) : nullptr);
  return streams;
}
