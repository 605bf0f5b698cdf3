// Reading design XML files at the edge of the reader's element budget.
//
// BM_ReadDocumentAtBudget: a document whose two parameters hold, between
// them, exactly XMLServices::kMaxDocumentElements tuple elements (the
// largest document the reader accepts, in a file of 150 bytes), read into
// a new design. BM_RefuseHostileDocument: 64 parameters of 4,194,303
// elements each in 2.6 KB, refused when the third passes the budget.
//
// Counters: "elements", what the reader counted; "peak_MB", the growth of
// the process's peak resident memory during one read (the peak is reset
// before it through /proc/self/clear_refs), which bounds what the reader
// holds at once for such a document.

#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/log.h"
#include "vorsk/xmlservices.h"

namespace {

using namespace vorsk;

const std::string kHead = "<os-trel xmlns=\"http://ostrel.invalid/ns/2011/os-trel\"><design version=\"1.2\">";
const std::string kTail = "</design></os-trel>";

// A line of /proc/self/status in kB ("VmHWM", "VmRSS"), 0 when unknown.
long statusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return 0;
}

// Makes the peak resident memory start again from the current one.
bool resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return !clear.fail();
}

// Drops the keyed errors of refused reads.
struct QuietListener : ContextListener {
  void logMessage(int, const std::string&, const log::LogParams&) override {}
};

void readDocument(benchmark::State& state, const std::string& text) {
  ContextMgr scope;
  QuietListener quiet;
  scope.context()->setListener(&quiet);
  XMLServices xml;
  double peakMB = 0;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (!resetPeak()) {
      state.SkipWithError("the peak resident memory cannot be reset here");
      return;
    }
    const long before = statusKilobytes("VmRSS");
    state.ResumeTiming();
    {
      Design design(scope.context());
      std::istringstream in(text);
      xml.fromXML(in, design, XMLServices::silentErrorFunc);
      failed = in.fail();
    }
    state.PauseTiming();
    const double grown = static_cast<double>(statusKilobytes("VmHWM") - before) / 1024.0;
    if (grown > peakMB) peakMB = grown;
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(xml.lastElementCount());
  state.counters["peak_MB"] = peakMB;
  state.counters["refused"] = failed ? 1 : 0;
  state.counters["file_bytes"] = static_cast<double>(text.size());
  scope.context()->setListener(nullptr);
}

void BM_ReadDocumentAtBudget(benchmark::State& state) {
  const std::string half = std::to_string(TupleValue::kMaxParsedElements);
  readDocument(state, kHead + "<param name=\"a\">(v ^" + half + ")</param><param name=\"b\">(w ^" + half +
                          ")</param>" + kTail);
}
BENCHMARK(BM_ReadDocumentAtBudget)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefuseHostileDocument(benchmark::State& state) {
  std::string body;
  for (int k = 0; k < 64; ++k) body += "<param name=\"p" + std::to_string(k) + "\">(v1 ^4194303)</param>";
  readDocument(state, kHead + body + kTail);
}
BENCHMARK(BM_RefuseHostileDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
