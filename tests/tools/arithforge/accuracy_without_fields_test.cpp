// The accuracy evaluation of records without fields: a unit without inputs
// (or without outputs) evaluated with -noChanValid and without enable reads
// one line per record, and ends on every file; with an enable, a stimulus
// record of a unit without inputs holds the enable field alone. Each case
// runs in a child process stopped by an alarm after 60 seconds, so that a
// reader that takes no token per record (and would loop for ever on a file
// with text) fails its case instead of hanging the program. A file that
// holds no record of its kind is refused before any is read.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "arithforge_test_support.h"
#include "cmd_tools/accuracy_evaluation.h"

namespace {

// 1 on every output, whatever the inputs.
class One : public CFuncUnitFunctionInterface {
public:
  explicit One(std::size_t outputs) : m_outputs(outputs) {}
  void Function(std::vector<NumValue>& out, std::vector<NumValue>, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t>, bool) override {
    for (std::size_t k = 0; k < m_outputs; ++k) {
      NumValue r(NumValue::allocateMPFR(precisions.at(k)));
      mpfr_set_ui(r.fp, 1, MPFR_RNDN);
      out.push_back(r);
    }
  }

private:
  std::size_t m_outputs;
};

const std::string kOne = "00111111100000000000000000000000";  // 1.0f
const std::string kTwo = "01000000000000000000000000000000";  // 2.0f

class AccuracyWithoutFields : public arithforge_test::WorkingDirectoryTest {
protected:
  arithforge_test::Ports ports;
};

TEST_F(AccuracyWithoutFields, RecordsOfNoFieldAreLines) {
  struct Case {
    const char* name;
    bool inputs;  // one input and no output, else no input and one output
    std::string stimulus, response;
    std::string printed;  // the end of what the evaluation prints
    bool stops;           // the run ends with status -1
    bool report;          // after the report of the three records
    bool enable = false;  // the stimulus records end with the enable field
  };
  const std::string compared = "Compared 3 records of 'in.stm' with 'out.sim'\n@@start\n";
  const std::vector<Case> cases = {
      {"three blank lines, three results", false, "\n\n\n", kOne + "\n" + kOne + "\n" + kOne + "\n",
       "@out 0 #failedValues 0 times@\n@out 0 #failedSpecial 0 times@\n@@end\n", false, true},
      {"a last line without its end", false, "\n \n\t", kOne + "\n" + kOne + "\n" + kOne + "\n",
       "@out 0 #failedValues 0 times@\n@out 0 #failedSpecial 0 times@\n@@end\n", false, true},
      {"a result off", false, "\n\n\n", kOne + "\n" + kTwo + "\n" + kOne + "\n",
       "Error: 1 value fails the accuracy the unit is built for (the @out lines above count them per output)\n", true,
       true},
      {"text on a line", false, "\n x \n\n", kOne + "\n" + kOne + "\n" + kOne + "\n",
       "Error: the token 'x' of stimulus record 2 is more than the record holds: the stimulus records of this run "
       "hold no field, one line each\n",
       true, false},
      {"a record of another run", false, "1 00000000 " + kOne + "\n", kOne + "\n",
       "Error: the token '1' of stimulus record 1 is more than the record holds: the stimulus records of this run "
       "hold no field, one line each\n",
       true, false},
      {"no line", false, "", kOne + "\n", "Error: the stimulus file 'in.stm' is empty\n", true, false},
      {"one line more than results", false, "\n\n\n\n", kOne + "\n" + kOne + "\n" + kOne + "\n",
       "Error: the response file 'out.sim' holds 3 records and the stimulus file 'in.stm' 4: 1 record is missing (the "
       "simulation ended early, or the files are of different runs)\n",
       true, false},
      {"responses of no field", true, kOne + "\n" + kTwo + "\n" + kOne + "\n", "\n\n\n", compared + "@@end\n", false,
       true},
      {"text on a response line", true, kOne + "\n" + kOne + "\n", "\n" + kOne + "\n",
       "Error: the token '" + kOne + "' of response record 2 is more than the record holds: the response records of "
       "this run hold no field, one line each\n",
       true, false},
      {"an enable and no input", false, "1\n1\n1\n", kOne + "\n" + kOne + "\n" + kOne + "\n",
       "@out 0 #failedValues 0 times@\n@out 0 #failedSpecial 0 times@\n@@end\n", false, true, true},
      {"an enable and three blank lines", false, "\n\n\n", kOne + "\n" + kOne + "\n" + kOne + "\n",
       "Error: the stimulus file 'in.stm' is empty\n", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream("in.stm", std::ios::binary) << c.stimulus;
    std::ofstream("out.sim", std::ios::binary) << c.response;
    EXPECT_EXIT(
        {
          alarm(60);
          TestingOptions t;
          t.noChanValid = true;
          t.enable = c.enable;
          const PortSpecList none;
          const PortSpecList one = {ports.ieee(c.inputs ? "a" : "q", 8, 23)};
          One unit(c.inputs ? 0 : 1);
          ::testing::internal::CaptureStdout();
          bool stopped = false;
          try {
            evaluateAccuracy(&unit, nullptr, c.inputs ? one : none, c.inputs ? none : one, 0, t, "in.stm", "out.sim");
          } catch (const AccuracyEvaluationStop& stop) {
            stopped = stop.status == -1;
          }
          const std::string printed = ::testing::internal::GetCapturedStdout();
          const bool ends = printed.size() >= c.printed.size() &&
                            printed.compare(printed.size() - c.printed.size(), c.printed.size(), c.printed) == 0;
          const bool reported = printed.find(compared) != std::string::npos;
          const bool ok = ends && stopped == c.stops && reported == c.report;
          if (!ok) std::fprintf(stderr, "printed:\n%s", printed.c_str());
          std::fflush(stderr);
          _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Before any record is read, a file that holds no record is refused: no
// token where its records hold fields (the valid and channel fields, an
// input or output, the enable field), no line at all where they hold none.
TEST_F(AccuracyWithoutFields, AFileWithoutARecordIsEmpty) {
  const PortSpecList none;
  const PortSpecList a = {ports.ieee("a", 8, 23)};
  const PortSpecList q = {ports.ieee("q", 8, 23)};
  const std::string stimulusEmpty = "Error: the stimulus file 'in.stm' is empty\n";
  const std::string responseEmpty = "Error: the response file 'out.sim' is empty\n";
  struct Row {
    const char* name;
    const PortSpecList* inputs;
    const PortSpecList* outputs;
    bool enable, chanValid;
    std::string stimulus, response;
    std::string refusal;  // empty: taken
  };
  const std::vector<Row> rows = {
      {"no field, no line", &none, &q, false, false, "", "x", stimulusEmpty},
      {"no field, one blank line", &none, &q, false, false, "\n", "x", ""},
      {"the enable alone, blank lines", &none, &q, true, false, "\n \n", "x", stimulusEmpty},
      {"the enable alone, a token", &none, &q, true, false, "1", "x", ""},
      {"an input, blank lines", &a, &q, false, false, "\n\t\n", "x", stimulusEmpty},
      {"valid and channel, a blank line", &none, &q, false, true, "\n", "x", stimulusEmpty},
      {"valid and channel, a token", &none, &q, false, true, "1", "x", ""},
      {"responses of no field, no line", &a, &none, false, false, "x", "", responseEmpty},
      {"responses of no field, one blank line", &a, &none, false, false, "x", "\n", ""},
      {"responses of one output, blank lines", &a, &q, false, false, "x", "\n\n", responseEmpty},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::ofstream("in.stm", std::ios::binary) << row.stimulus;
    std::ofstream("out.sim", std::ios::binary) << row.response;
    TestingOptions t;
    t.noChanValid = !row.chanValid;
    t.enable = row.enable;
    ::testing::internal::CaptureStdout();
    bool stopped = false;
    try {
      checkEvaluationFiles("in.stm", "out.sim", *row.inputs, *row.outputs, t);
    } catch (const AccuracyEvaluationStop&) {
      stopped = true;
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(stopped, !row.refusal.empty()) << printed;
    EXPECT_EQ(printed, row.refusal);
  }
}

} // namespace
