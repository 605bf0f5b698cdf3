// The host: calls of functions and MEX modules, console, last error,
// workspaces and call records.

#include "matlab/host.h"
#include "mex.h"
#include "ostrel_test_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using matlab::ArrayPtr;
using matlab::CallResult;
using matlab::Host;

TEST(Host, HandlerWithDottedNameAndTwoOutputs) {
  Host host;
  host.addFunction("pkg.sumProduct", [](int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs) {
    if (nrhs != 2) mexErrMsgTxt("two arguments");
    double a = mxGetScalar(prhs[0]), b = mxGetScalar(prhs[1]);
    plhs[0] = mxCreateDoubleScalar(a + b);
    // The second output is written only when the caller asks for it, so a call with nlhs 1 leaves
    // plhs[1] alone.
    if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(a * b);
  });
  ArrayPtr a(mxCreateDoubleScalar(3)), b(mxCreateDoubleScalar(4));
  CallResult r = host.call("pkg.sumProduct", 2, {a.get(), b.get()});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.outputs.size(), 2u);
  EXPECT_EQ(mxGetScalar(r.outputs[0].get()), 7);
  EXPECT_EQ(mxGetScalar(r.outputs[1].get()), 12);

  // One argument makes the handler stop in mexErrMsgTxt before it reads prhs[1]. The message must
  // arrive both in the result and as the last error.
  CallResult bad = host.call("pkg.sumProduct", 1, {a.get()});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "two arguments");
  EXPECT_EQ(host.lastError(), "two arguments");

  // The failed call counts too: two records in call order, the second with its single argument.
  ASSERT_EQ(host.calls("pkg.sumProduct").size(), 2u);
  EXPECT_EQ(host.calls("pkg.sumProduct")[0].nlhs, 2);
  EXPECT_EQ(host.calls("pkg.sumProduct")[1].arguments.size(), 1u);
}

TEST(Host, PrintfGoesToTheConsole) {
  Host host;
  // mexPrintf takes no host, so this object names the one whose console gets the text.
  matlab::CurrentHost current(host);
  // %5.2f rounds 3.14159 to 3.14 and pads it to five characters, hence the blank before it; 255 in
  // %x is ff.
  mexPrintf("%d|%s|%g|%5.2f|%x|%%\n", 42, "txt", 0.1, 3.14159, 255);
  EXPECT_EQ(host.console(), "42|txt|0.1| 3.14|ff|%\n");
  mexWarnMsgTxt("careful");
  EXPECT_EQ(host.console(), "42|txt|0.1| 3.14|ff|%\nWarning: careful\n");
  host.clearConsole();
  EXPECT_EQ(host.console(), "");
}

TEST(Host, MexModuleIsLoadedOnceFromTheMexPath) {
  Host host;
  CallResult first = host.call("mx_counter_probe", 1);
  ASSERT_TRUE(first.ok) << first.error;
  CallResult second = host.call("mx_counter_probe", 1);
  ASSERT_TRUE(second.ok) << second.error;
  // One more than the first result means that the module's counter survived between the calls.
  EXPECT_EQ(mxGetScalar(second.outputs[0].get()), mxGetScalar(first.outputs[0].get()) + 1);
  EXPECT_NE(host.console().find("counter"), std::string::npos);
}

TEST(Host, UnknownNameAndModuleWithoutEntry) {
  Host host;
  CallResult r = host.call("no_such_function_anywhere", 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Undefined function 'no_such_function_anywhere'");
  // Here the error has to name both the module file and the entry function, not an undefined
  // function.
  CallResult m = host.call("mx_no_entry", 0);
  EXPECT_FALSE(m.ok);
  EXPECT_NE(m.error.find("mx_no_entry.mex"), std::string::npos) << m.error;
  EXPECT_NE(m.error.find("mexFunction"), std::string::npos) << m.error;
}

} // namespace
