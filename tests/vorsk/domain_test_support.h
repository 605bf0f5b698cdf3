#pragma once
// Helpers of the schedule-domain, schedule-constraint and cloning tests: the
// shared design fixture (test_design.h) with the model settings these tests
// need.

#include "test_design.h"
#include "vorsk/key_constants.h"

namespace domain_test {

using test_design::Message;
using test_design::RecordingContextListener;

class DomainTest : public test_design::DesignTest {
protected:
  void makeRoot(vorsk::Model* m) { setParam(m, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT); }
  void makeUnscheduled(vorsk::Model* m) {
    setParam(m, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE);
  }
};

} // namespace domain_test
