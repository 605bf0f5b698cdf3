// Errors: mexErrMsgTxt and MexError end the call they are raised in, at that
// call's boundary; the trap flag belongs to each call.

#include "case_table.h"
#include "matlab/host.h"
#include "mex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

using matlab::CallResult;
using matlab::Host;
using matlab::MexError;

// Checks how errors travel between handlers, MEX modules and the host. A failing call comes back
// as a CallResult with its message and identifier, and the host keeps the same message as its last
// error. Nested mexCallMATLAB calls show which frame a failure ends, depending on the trap flag of
// the calling frame. The last test makes the same calls with no current host, where errors arrive
// as a MexError or a nonzero status.
static_assert(!std::is_base_of_v<std::exception, MexError>,
              "a catch of standard exceptions must not swallow a MATLAB error");

TEST(MexErrors, CaseTable) { matlab_test::runCaseTable("mx_error_probe", "mx_error_probe.txt"); }

TEST(MexErrors, IdentifiersReachTheCallerAndTheLastErrorAndWarning) {
  Host host;
  matlab::ArrayPtr errorCase(mxCreateString("id-error"));
  // The text argument selects the case inside the probe module.
  CallResult failed = host.call("mx_error_probe", 0, {errorCase.get()});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "failed 3 times in a loop");
  EXPECT_EQ(failed.identifier, "probe:failed");
  EXPECT_EQ(host.lastError(), "failed 3 times in a loop");
  EXPECT_EQ(host.lastErrorIdentifier(), "probe:failed");
  matlab::ArrayPtr warningCase(mxCreateString("id-warning"));
  CallResult warned = host.call("mx_error_probe", 0, {warningCase.get()});
  // A warning is recorded and printed but does not fail the call.
  EXPECT_TRUE(warned.ok) << warned.error;
  EXPECT_EQ(host.lastWarning(), "warned 2 times");
  EXPECT_EQ(host.lastWarningIdentifier(), "probe:warned");
  // A warning without an identifier replaces both.
  host.addFunction("plain_warning", [](int, mxArray**, int, const mxArray**) { mexWarnMsgTxt("plain"); });
  ASSERT_TRUE(host.call("plain_warning", 0).ok);
  EXPECT_EQ(host.lastWarning(), "plain");
  EXPECT_EQ(host.lastWarningIdentifier(), "");
  // The console gathers the text of all three calls; the failed one adds nothing to it, since its
  // message goes to the last error.
  EXPECT_EQ(host.console(), "Warning: warned 2 times\nwent on\nWarning: plain\n");
}

// An error raised by mexErrMsgTxt, a thrown MexError, a standard exception and an output left
// unset all end in the same kind of failed result, with no outputs.
TEST(MexErrors, HandlersRaiseErrorsEachWay) {
  Host host;
  host.addFunction("by_text", [](int, mxArray**, int, const mxArray**) { mexErrMsgTxt("by text"); });
  host.addFunction("by_throw", [](int, mxArray**, int, const mxArray**) { throw MexError("by throw", "ostrel:id"); });
  host.addFunction("by_std", [](int, mxArray**, int, const mxArray**) { throw std::runtime_error("standard"); });
  host.addFunction("no_output", [](int, mxArray**, int, const mxArray**) {});
  struct Case {
    const char* name;
    int nlhs;
    const char* error;
  } cases[] = {
      {"by_text", 0, "by text"},
      {"by_throw", 0, "by throw"},
      {"by_std", 0, "standard"},
      {"no_output", 1, "One or more output arguments not assigned during call to 'no_output'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallResult r = host.call(c.name, c.nlhs);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(r.outputs.empty());
    EXPECT_EQ(host.lastError(), c.error);
  }
  // The same handler succeeds when no output is requested; only a requested output has to be
  // assigned.
  EXPECT_TRUE(host.call("no_output", 0).ok);
  // The null argument is refused before the handler runs, or the error would be "by text".
  EXPECT_EQ(host.call("by_text", 0, {nullptr}).error, "argument 1 of the call to 'by_text' is null");
}

TEST(MexErrors, TrapFlagBelongsToEachCall) {
  Host host;
  host.addFunction("fails", [](int, mxArray**, int, const mxArray**) { mexErrMsgTxt("inner failure"); });
  // Its own trap flag starts off, whatever its caller set: its failing call
  // ends it.
  host.addFunction("middle", [](int, mxArray**, int, const mxArray**) {
    // Untrapped here, so the failure ends this handler and the print below is not reached.
    mexCallMATLAB(0, nullptr, 0, nullptr, "fails");
    mexPrintf("middle went on\n");
  });
  host.addFunction("outer", [](int, mxArray** plhs, int, const mxArray**) {
    mexSetTrapFlag(1);
    // The trap of this frame catches the error that ended "middle", so the call returns 1.
    int first = mexCallMATLAB(0, nullptr, 0, nullptr, "middle");
    // Still trapped after the inner call's frame ended.
    int second = mexCallMATLAB(0, nullptr, 0, nullptr, "fails");
    mexSetTrapFlag(0);
    // One digit for each status: 1 and 1 give 11, while 10 or 1 would show which call was not
    // trapped.
    plhs[0] = mxCreateDoubleScalar(first * 10 + second);
  });
  CallResult r = host.call("outer", 1);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(mxGetScalar(r.outputs[0].get()), 11);
  // Empty because "middle" ended at its failing call and did not print.
  EXPECT_EQ(host.console(), "");
  EXPECT_EQ(host.lastError(), "inner failure");
  // A later call starts untrapped again.
  host.addFunction("untrapped", [](int, mxArray**, int, const mxArray**) {
    mexCallMATLAB(0, nullptr, 0, nullptr, "fails");
  });
  EXPECT_EQ(host.call("untrapped", 0).error, "inner failure");
}

TEST(MexErrors, WithTrapAnswersAnException) {
  Host host;
  host.addFunction("caller", [](int, mxArray** plhs, int, const mxArray**) {
    // The returned exception becomes the output of this handler, so the test can inspect it after
    // the call.
    plhs[0] = mexCallMATLABWithTrap(0, nullptr, 0, nullptr, "ostrel_nowhere");
  });
  CallResult r = host.call("caller", 1);
  ASSERT_TRUE(r.ok) << r.error;
  const mxArray* e = r.outputs[0].get();
  EXPECT_STREQ(mxGetClassName(e), "MException");
  EXPECT_EQ(mxGetClassID(e), mxOBJECT_CLASS);
  // Not a struct, although mxGetField reads its message and identifier below.
  EXPECT_FALSE(mxIsStruct(e));
  char text[64];
  ASSERT_EQ(mxGetString(mxGetField(e, 0, "message"), text, sizeof text), 0);
  EXPECT_STREQ(text, "Undefined function 'ostrel_nowhere'");
  ASSERT_EQ(mxGetString(mxGetField(e, 0, "identifier"), text, sizeof text), 0);
  EXPECT_STREQ(text, "MATLAB:UndefinedFunction");
  EXPECT_EQ(host.lastError(), "Undefined function 'ostrel_nowhere'");
}

TEST(MexErrors, WithoutHost) {
  // A host left current by an earlier test would make the rest of this test meaningless.
  ASSERT_EQ(matlab::currentHost(), nullptr);
  try {
    mexErrMsgTxt("outside");
    // Reached only if the function returns, which it must not do even without a host.
    FAIL() << "mexErrMsgTxt returned";
  } catch (const MexError& e) {
    EXPECT_EQ(e.message(), "outside");
  }
  try {
    mexCallMATLAB(0, nullptr, 0, nullptr, "disp");
    FAIL() << "an untrapped call without a host returned";
  } catch (const MexError& e) {
    EXPECT_EQ(e.message(), "no MATLAB host");
  }
  mexSetTrapFlag(1);
  // A pointer that is not null, so that the null below proves the failed call cleared the output.
  mxArray* out = reinterpret_cast<mxArray*>(1);
  EXPECT_EQ(mexCallMATLAB(1, &out, 0, nullptr, "disp"), 1);
  EXPECT_EQ(out, nullptr);
  // With no call to end, the flag stays as it was set; it is turned off so that it does not carry
  // over to later calls without a host.
  mexSetTrapFlag(0);
  // The variant with trap reports the failure as an exception even though the flag is off.
  matlab::ArrayPtr e(mexCallMATLABWithTrap(0, nullptr, 0, nullptr, "disp"));
  ASSERT_TRUE(e);
  char text[32];
  ASSERT_EQ(mxGetString(mxGetField(e.get(), 0, "message"), text, sizeof text), 0);
  EXPECT_STREQ(text, "no MATLAB host");
  EXPECT_EQ(mexEvalString("x = 1;"), 1);
  EXPECT_EQ(mexGetVariablePtr("base", "x"), nullptr);
  matlab::ArrayPtr v(mxCreateDoubleScalar(1));
  // Without a host there is no workspace to write to: the status is 1 and the array still belongs
  // to the test.
  EXPECT_EQ(mexPutVariable("base", "x", v.get()), 1);
}

} // namespace
