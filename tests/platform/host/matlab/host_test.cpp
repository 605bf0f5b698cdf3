// The host: calls of functions and MEX modules, console, last error,
// workspaces and call records.

#include "matlab/host.h"
#include "mex.h"
#include "ostrel_test_paths.h"

#include "matlab/fi_object.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using matlab::ArrayPtr;
using matlab::CallResult;
using matlab::Host;

// Exercises the Host through its public calls: registered handlers, MEX modules found on a search
// path, the functions a host brings itself, the console, the workspaces and the call records.
// Host::call picks what to run by name, records the call and returns a CallResult. CurrentHost
// decides which host the mex functions act on for as long as it is in scope. Loaded modules are
// shared by the hosts of the process, while workspaces, consoles and records belong to one host.
TEST(Host, HandlerWithDottedNameAndTwoOutputs) {
  Host host;
  host.addFunction("pkg.sumProduct", [](int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs) {
    if (nrhs != 2) mexErrMsgTxt("two arguments");
    double a = mxGetScalar(prhs[0]), b = mxGetScalar(prhs[1]);
    plhs[0] = mxCreateDoubleScalar(a + b);
    // plhs holds only as many slots as the caller asked for, so the product is written on request.
    if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(a * b);
  });
  ArrayPtr a(mxCreateDoubleScalar(3)), b(mxCreateDoubleScalar(4));
  CallResult r = host.call("pkg.sumProduct", 2, {a.get(), b.get()});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.outputs.size(), 2u);
  EXPECT_EQ(mxGetScalar(r.outputs[0].get()), 7);
  EXPECT_EQ(mxGetScalar(r.outputs[1].get()), 12);

  // One argument is missing, so the handler raises its own error; the host returns it and also
  // keeps it as the last error.
  CallResult bad = host.call("pkg.sumProduct", 1, {a.get()});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "two arguments");
  EXPECT_EQ(host.lastError(), "two arguments");

  // The failed call is recorded as well, with the single argument it got.
  ASSERT_EQ(host.calls("pkg.sumProduct").size(), 2u);
  EXPECT_EQ(host.calls("pkg.sumProduct")[0].nlhs, 2);
  EXPECT_EQ(host.calls("pkg.sumProduct")[1].arguments.size(), 1u);
}

TEST(Host, PrintfGoesToTheConsole) {
  Host host;
  // mexPrintf takes no host argument; it writes to the current one, so the host has to be made
  // current outside a call.
  matlab::CurrentHost current(host);
  mexPrintf("%d|%s|%g|%5.2f|%x|%%\n", 42, "txt", 0.1, 3.14159, 255);
  // %5.2f pads 3.14 to five characters, hence the blank after the bar.
  EXPECT_EQ(host.console(), "42|txt|0.1| 3.14|ff|%\n");
  mexWarnMsgTxt("careful");
  EXPECT_EQ(host.console(), "42|txt|0.1| 3.14|ff|%\nWarning: careful\n");
  host.clearConsole();
  EXPECT_EQ(host.console(), "");
}

// The module keeps a count across calls. A second load would start it again and the step of one
// would be lost.
TEST(Host, MexModuleIsLoadedOnceFromTheMexPath) {
  Host host;
  CallResult first = host.call("mx_counter_probe", 1);
  ASSERT_TRUE(first.ok) << first.error;
  CallResult second = host.call("mx_counter_probe", 1);
  ASSERT_TRUE(second.ok) << second.error;
  // Compared with the first result and not with a fixed number, since the count belongs to the
  // process and another test may have raised it.
  EXPECT_EQ(mxGetScalar(second.outputs[0].get()), mxGetScalar(first.outputs[0].get()) + 1);
  EXPECT_NE(host.console().find("counter"), std::string::npos);
}

TEST(Host, UnknownNameAndModuleWithoutEntry) {
  Host host;
  CallResult r = host.call("no_such_function_anywhere", 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Undefined function 'no_such_function_anywhere'");
  CallResult m = host.call("mx_no_entry", 0);
  EXPECT_FALSE(m.ok);
  // The message has to name both the file and the missing entry point, so the two parts are looked
  // for separately.
  EXPECT_NE(m.error.find("mx_no_entry.mex"), std::string::npos) << m.error;
  EXPECT_NE(m.error.find("mexFunction"), std::string::npos) << m.error;
}

TEST(Host, HandlerReplacesModuleAndBuiltins) {
  Host host;
  host.addFunction("mx_counter_probe", [](int, mxArray** plhs, int, const mxArray**) {
    plhs[0] = mxCreateDoubleScalar(-1);
  });
  CallResult r = host.call("mx_counter_probe", 1);
  ASSERT_TRUE(r.ok) << r.error;
  // The probe module counts upwards and prints, so -1 and the empty console show that only the
  // handler ran.
  EXPECT_EQ(mxGetScalar(r.outputs[0].get()), -1);
  EXPECT_EQ(host.console(), "");
  // The host has a disp of its own; a handler registered later under that name takes its place.
  host.addFunction("disp", [](int, mxArray**, int, const mxArray**) { mexPrintf("mine\n"); });
  ASSERT_TRUE(host.call("disp", 0, {r.outputs[0].get()}).ok);
  EXPECT_EQ(host.console(), "mine\n");
  EXPECT_TRUE(host.hasFunction("disp"));
  EXPECT_FALSE(host.hasFunction("mx_counter_probe_other"));
}

// A folder of its own with copies of built modules under new names.
class MexFolders : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "a");
    std::filesystem::create_directories(root_ / "b");
  }
  std::string folder(const char* name) const { return (root_ / name).string(); }
  // Copies a module under a new name, so that a test gets a file no other test has loaded, with a
  // count that starts afresh.
  void copy(const char* module, const char* folderName, const char* as) const {
    auto from = std::filesystem::path(ostrel_test::buildDir()) / "lib" / "mex-tests" / (std::string(module) + ".mex");
    std::filesystem::copy_file(from, root_ / folderName / (std::string(as) + ".mex"));
  }
  // Must stay declared before root_: members are initialized in order of declaration, and root_
  // takes its path from this one.
  const ostrel_test::ScratchDir scratch_{"ostrel_mex_path"};
  const std::filesystem::path root_ = scratch_.path();
};

TEST_F(MexFolders, PathIsSearchedInOrder) {
  // Both folders get a module of the same name, one that works and one without an entry point, so
  // the result tells which folder was searched first.
  copy("mx_counter_probe", "a", "ostrel_path_probe");
  copy("mx_no_entry", "b", "ostrel_path_probe");
  Host first;
  first.addMexPath(folder("a"));
  first.addMexPath(folder("b"));
  CallResult r = first.call("ostrel_path_probe", 1);
  ASSERT_TRUE(r.ok) << r.error;
  // The copy is a module of its own: its count starts at 1, whatever the original has reached.
  EXPECT_EQ(mxGetScalar(r.outputs[0].get()), 1);
  Host second;
  second.addMexPath(folder("b"));
  second.addMexPath(folder("a"));
  CallResult s = second.call("ostrel_path_probe", 1);
  EXPECT_FALSE(s.ok);
  // The first match decides. The search does not go on to folder a when the module found in b
  // turns out to be unusable.
  EXPECT_EQ(s.error, "MEX module '" + folder("b") + "/ostrel_path_probe.mex' has no mexFunction");
  // The module of folder a is the one already loaded: its count goes on.
  Host third;
  third.addMexPath(folder("a"));
  CallResult t = third.call("ostrel_path_probe", 1);
  ASSERT_TRUE(t.ok) << t.error;
  // A new host, yet the count goes from 1 to 2: the state of a module outlives the host that
  // loaded it.
  EXPECT_EQ(mxGetScalar(t.outputs[0].get()), 2);
  // A file that is not a module names the file.
  std::filesystem::copy_file(ostrel_test::testDataDir() + "/README.md", root_ / "b" / "ostrel_not_module.mex");
  // The second host searches folder b first, which is where the copied text file lies.
  CallResult u = second.call("ostrel_not_module", 0);
  EXPECT_FALSE(u.ok);
  EXPECT_NE(u.error.find("cannot load MEX module '" + folder("b") + "/ostrel_not_module.mex'"), std::string::npos)
      << u.error;
}

TEST(Host, CallRecordHoldsCopiesOfTheArguments) {
  Host host;
  host.addFunction("f", [](int, mxArray**, int, const mxArray**) {});
  ArrayPtr a(mxCreateDoubleScalar(1));
  ArrayPtr t(mxCreateString("x"));
  ASSERT_TRUE(host.call("f", 0, {a.get(), t.get()}).ok);
  // Changes the original and then frees it, so the record can only hold the value 1 if it made its
  // own copy.
  mxGetPr(a.get())[0] = 5;
  a.reset();
  const auto& calls = host.calls("f");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].arguments.size(), 2u);
  EXPECT_EQ(mxGetScalar(calls[0].arguments[0].get()), 1);
  EXPECT_TRUE(mxIsChar(calls[0].arguments[1].get()));
  // Calls of unknown functions are recorded too.
  EXPECT_FALSE(host.call("nowhere", 0).ok);
  EXPECT_EQ(host.calls("nowhere").size(), 1u);
  // Asking for a name that was not called gives an empty list and not an error.
  EXPECT_TRUE(host.calls("never").empty());
}

TEST(Host, CallRecordIsBounded) {
  // A host that calls a function in a loop keeps the records of its first
  // calls only, and counts the rest: the copies of later arguments are not
  // made, so the live arrays stop growing.
  Host host;
  host.addFunction("f", [](int, mxArray**, int, const mxArray**) {});
  ArrayPtr a(mxCreateDoubleMatrix(1, 100, mxREAL));
  size_t liveAtLimit = 0;
  for (size_t i = 0; i < matlab::kMaxRecordedCalls + 500; ++i) {
    // Each call carries its own number, so the records show later which calls were kept.
    mxGetPr(a.get())[0] = double(i);
    ASSERT_TRUE(host.call("f", 0, {a.get()}).ok);
    // Taken right after the last call that may be recorded; from here on a call must leave no
    // array behind.
    if (i + 1 == matlab::kMaxRecordedCalls) liveAtLimit = matlab::liveArrayCount();
  }
  // 500 further calls have been made, and the number of live arrays is the same as at the limit.
  EXPECT_EQ(matlab::liveArrayCount(), liveAtLimit);
  const auto& calls = host.calls("f");
  ASSERT_EQ(calls.size(), matlab::kMaxRecordedCalls);
  // The counter goes on past the limit, although the list of records does not.
  EXPECT_EQ(host.callCount("f"), matlab::kMaxRecordedCalls + 500);
  EXPECT_EQ(mxGetScalar(calls.front().arguments[0].get()), 0);
  // The last record is from the call with index kMaxRecordedCalls - 1, so the oldest records are
  // kept and not the newest.
  EXPECT_EQ(mxGetScalar(calls.back().arguments[0].get()), double(matlab::kMaxRecordedCalls - 1));
  // So are the names: calls of ever new names are recorded for the first
  // names only.
  for (size_t i = 0; i < matlab::kMaxRecordedNames + 10; ++i) EXPECT_FALSE(host.call("g" + std::to_string(i), 0).ok);
  EXPECT_EQ(host.calls("g0").size(), 1u);
  // With a limit of 3 the names would be f, g0 and g1: the last recorded g has the index limit -
  // 2, and the next one is already left out.
  EXPECT_EQ(host.calls("g" + std::to_string(matlab::kMaxRecordedNames - 2)).size(), 1u);  // "f" is one of them
  EXPECT_TRUE(host.calls("g" + std::to_string(matlab::kMaxRecordedNames - 1)).empty());
  // A name beyond the limit is not even counted, so its count is 0 although it was called once.
  EXPECT_EQ(host.callCount("g" + std::to_string(matlab::kMaxRecordedNames + 9)), 0u);
  // A full list of names leaves the entries already in it unchanged.
  EXPECT_EQ(host.callCount("f"), matlab::kMaxRecordedCalls + 500);
}

TEST(Host, OwnFunctions) {
  Host host;
  ArrayPtr message(mxCreateString("it failed"));
  ArrayPtr title(mxCreateString("Title"));
  ArrayPtr block(mxCreateString("top/b"));
  // The dialogs print nothing and show up only in the call record, which is where the title is
  // checked.
  for (const char* dialog : {"errordlg", "warndlg"}) {
    ASSERT_TRUE(host.call(dialog, 0, {message.get(), title.get()}).ok) << dialog;
    ASSERT_EQ(host.calls(dialog).size(), 1u);
    char text[16];
    ASSERT_EQ(mxGetString(host.calls(dialog)[0].arguments[1].get(), text, sizeof text), 0);
    EXPECT_STREQ(text, "Title");
  }
  ASSERT_TRUE(host.call("hilite_system", 0, {block.get()}).ok);
  EXPECT_EQ(host.calls("hilite_system").size(), 1u);
  EXPECT_EQ(host.console(), "");

  ArrayPtr matrix(mxCreateDoubleMatrix(2, 2, mxREAL));
  // Element 3 of a 2x2 matrix stored by columns is the lower right one, hence "[0 0; 0 4]" below.
  mxGetPr(matrix.get())[3] = 4;
  ASSERT_TRUE(host.call("disp", 0, {message.get()}).ok);
  ASSERT_TRUE(host.call("disp", 0, {matrix.get()}).ok);
  EXPECT_EQ(host.console(), "it failed\n[0 0; 0 4]\n");
  EXPECT_FALSE(host.call("disp", 0).ok);

  host.setLastError("previous");
  // Without an argument lasterr returns the last error; with one, as below, it sets it.
  CallResult last = host.call("lasterr", 1);
  ASSERT_TRUE(last.ok);
  char text[16];
  ASSERT_EQ(mxGetString(last.outputs[0].get(), text, sizeof text), 0);
  EXPECT_STREQ(text, "previous");
  ASSERT_TRUE(host.call("lasterr", 0, {title.get()}).ok);
  EXPECT_EQ(host.lastError(), "Title");

  ArrayPtr i8(mxCreateNumericMatrix(1, 2, mxINT8_CLASS, mxREAL));
  static_cast<int8_t*>(mxGetData(i8.get()))[1] = -3;
  // The conversion has to keep the sign: -3 read as an unsigned byte would be 253.
  CallResult d = host.call("double", 1, {i8.get()});
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_TRUE(mxIsDouble(d.outputs[0].get()));
  EXPECT_EQ(mxGetPr(d.outputs[0].get())[1], -3);
  ArrayPtr cell(mxCreateCellMatrix(1, 1));
  EXPECT_EQ(host.call("double", 1, {cell.get()}).error, "double: cannot convert an array of class cell to double");
  EXPECT_EQ(host.call("get", 1, {cell.get(), title.get()}).error, "get: not defined for an array of class cell");
  // Functions a host does not have are undefined, never made up.
  for (const char* name : {"get_param", "bdroot", "gcs", "fi", "find_system"})
    EXPECT_EQ(host.call(name, 1).error, std::string("Undefined function '") + name + "'");
}

TEST(Host, FixedPointStandIn) {
  Host host;
  matlab::testing::addFiFunction(host);
  // The stored integer is the value times 2 to the power of the fraction length: 0.75 * 64 = 48,
  // and a fraction of -1 halves, so -2 is stored as -1. In these cases its class is the smallest
  // integer type that holds the word, so 12 bits need uint16 and 20 bits need int32; the 40-bit
  // word is held as double.
  struct Case {
    double value;
    bool isSigned;
    int word, fraction;
    mxClassID storedClass;
    double stored;
  } cases[] = {
      {0.75, true, 8, 6, mxINT8_CLASS, 48},        {-1.5, true, 16, 4, mxINT16_CLASS, -24},
      {3, false, 32, 0, mxUINT32_CLASS, 3},        {255, false, 8, 0, mxUINT8_CLASS, 255},
      {-128, true, 8, 0, mxINT8_CLASS, -128},      {0.5, false, 12, 1, mxUINT16_CLASS, 1},
      {-2, true, 20, -1, mxINT32_CLASS, -1},       {1024, true, 40, 3, mxDOUBLE_CLASS, 8192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " " + std::to_string(c.word) + " " + std::to_string(c.fraction));
    ArrayPtr fi = matlab::testing::fiObject({c.value}, c.isSigned, c.word, c.fraction);
    EXPECT_STREQ(mxGetClassName(fi.get()), "embedded.fi");
    EXPECT_EQ(mxGetClassID(fi.get()), mxOBJECT_CLASS);
    ArrayPtr property(mxCreateString("int"));
    // The property "int" gives the stored integer, while double below gives the value back.
    CallResult stored = host.call("get", 1, {fi.get(), property.get()});
    ASSERT_TRUE(stored.ok) << stored.error;
    EXPECT_EQ(mxGetClassID(stored.outputs[0].get()), c.storedClass);
    EXPECT_EQ(mxGetScalar(stored.outputs[0].get()), c.stored);
    CallResult value = host.call("double", 1, {fi.get()});
    ASSERT_TRUE(value.ok) << value.error;
    EXPECT_EQ(mxGetScalar(value.outputs[0].get()), c.value);
    ArrayPtr word(mxCreateString("WordLength"));
    // at(0) throws if the call gave no output, where an index would read past the end.
    EXPECT_EQ(mxGetScalar(host.call("get", 1, {fi.get(), word.get()}).outputs.at(0).get()), c.word);
  }
  // Values not exact in the format are refused, not rounded.
  for (auto [value, isSigned, word, fraction] :
       {std::tuple{0.3, true, 8, 6}, {2.0, true, 8, 6}, {-0.5, false, 8, 6}, {128.0, true, 8, 0}, {1.0, true, 0, 0}}) {
    // 0.3 * 64 = 19.2 is no integer, 2 * 64 = 128 is above the signed 8-bit maximum of 127, -0.5
    // needs a sign, 128 is again one too many, and a word of 0 bits holds nothing.
    EXPECT_THROW(matlab::testing::fiObject({value}, isSigned, word, fraction), matlab::MexError) << value;
  }
  // With two fraction bits 0.25 and -0.5 are exact: they are stored as 1 and -2.
  ASSERT_TRUE(host.eval("ostrel_f = fi([0.25 -0.5], 1, 8, 2);")) << host.lastError();
  const mxArray* f = host.variable("base", "ostrel_f");
  EXPECT_EQ(mxGetN(f), 2u);
  // The failed assignment must leave the variable alone, since the pointer f taken above is used
  // again below.
  EXPECT_FALSE(host.eval("ostrel_f = fi(0.1, 1, 8, 2);"));
  // The value is printed with 17 significant digits, which shows that 0.1 is not exact even as a
  // double.
  EXPECT_EQ(host.lastError(), "fi: the value 0.10000000000000001 is not exact in the format (signed, 8, 2)");
  ArrayPtr other(mxCreateString("Nope"));
  EXPECT_EQ(host.call("get", 1, {f, other.get()}).error, "get: embedded.fi has no property 'Nope'");
}

TEST(Host, EchoAndPrintingWithoutHost) {
  Host host;
  host.setEcho(true);
  // Echo sends the text to the standard output as well, so that has to be captured next to the
  // console.
  testing::internal::CaptureStdout();
  {
    matlab::CurrentHost current(host);
    mexPrintf("echoed %d\n", 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "echoed 1\n");
  EXPECT_EQ(host.console(), "echoed 1\n");
  ASSERT_EQ(matlab::currentHost(), nullptr);
  testing::internal::CaptureStdout();
  // The result is the number of characters written: 8 for "no host ", 4 for "here" and 1 for the
  // line end.
  EXPECT_EQ(mexPrintf("no host %s\n", "here"), 13);
  mexWarnMsgTxt("w");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no host here\nWarning: w\n");
  // The host still exists but is no longer current, so the text printed since then did not reach
  // it.
  EXPECT_EQ(host.console(), "echoed 1\n");
}

TEST(Host, HostsMadeCurrentInTurnKeepTheirStateApart) {
  Host a, b;
  ArrayPtr one(mxCreateDoubleScalar(1)), two(mxCreateDoubleScalar(2));
  {
    matlab::CurrentHost ca(a);
    mexPutVariable("base", "v", one.get());
    mexPrintf("to a\n");
    {
      // Makes b current inside the scope of a; the end of the inner block has to bring a back.
      matlab::CurrentHost cb(b);
      EXPECT_EQ(matlab::currentHost(), &b);
      // The variable v exists in a only at this point, so a lookup that reached the outer host
      // would find it.
      EXPECT_EQ(mexGetVariablePtr("base", "v"), nullptr);
      mexPutVariable("base", "v", two.get());
      mexPutVariable("global", "g", two.get());
      mexPrintf("to b\n");
    }
    EXPECT_EQ(matlab::currentHost(), &a);
    EXPECT_EQ(mxGetScalar(mexGetVariablePtr("base", "v")), 1);
    // Even the global workspace belongs to one host: g was set in b.
    EXPECT_EQ(mexGetVariablePtr("global", "g"), nullptr);
  }
  EXPECT_EQ(matlab::currentHost(), nullptr);
  EXPECT_EQ(a.console(), "to a\n");
  EXPECT_EQ(b.console(), "to b\n");
  EXPECT_EQ(mxGetScalar(b.variable("base", "v")), 2);
  EXPECT_EQ(mxGetScalar(b.variable("global", "g")), 2);
  // A global variable is not visible in the base workspace of the same host.
  EXPECT_EQ(b.variable("base", "g"), nullptr);
  // A host's call makes it current for the call, whatever is current.
  b.addFunction("where", [&b](int, mxArray**, int, const mxArray**) {
    // Checked inside the handler, the only place where the change of host during the call can be
    // seen.
    EXPECT_EQ(matlab::currentHost(), &b);
    mexPrintf("in b\n");
  });
  // Host a is current while b is called, so the handler's text would land in a if the call did not
  // switch hosts.
  matlab::CurrentHost ca(a);
  ASSERT_TRUE(b.call("where", 0).ok);
  EXPECT_EQ(b.console(), "to b\nin b\n");
  EXPECT_EQ(a.console(), "to a\n");
  // The call has to restore the host that was current before it, not leave none.
  EXPECT_EQ(matlab::currentHost(), &a);
}

} // namespace
