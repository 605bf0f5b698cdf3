// The MATLAB helpers in the MATLAB layer's host, and the probe's case table
// shared with GNU Octave.

#include "blockdex/matlab_helpers.h"
#include "case_table.h"
#include "matlab/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

// mxArrayToString gives null for an array that isn't text, and its buffer belongs to the caller,
// so the text is copied out before mxFree.
std::string textOf(const mxArray* a) {
  char* chars = mxArrayToString(a);
  std::string text = chars ? chars : "<not text>";
  mxFree(chars);
  return text;
}

class Helpers : public ::testing::Test {
protected:
  Helpers() : scope_(host_) {
    // get_param answers "value of <block>/<name>", or a number for the
    // parameter "Gain", an int32 array for "Int", an empty array for
    // "Empty"; an unknown block is MATLAB's error.
    host_.addFunction("get_param", [](int, mxArray** plhs, int nrhs, const mxArray** prhs) {
      if (nrhs != 2) mexErrMsgTxt("get_param: two arguments");
      std::string block = textOf(prhs[0]), name = textOf(prhs[1]);
      if (block == "unknown") mexErrMsgTxt("Invalid Simulink object name: unknown");
      if (name == "Gain") {
        plhs[0] = mxCreateDoubleMatrix(1, 2, mxREAL);
        mxGetPr(plhs[0])[0] = 2.5;
        mxGetPr(plhs[0])[1] = 7;
      } else if (name == "Int") {
        // A 1-by-2 int32 array with -9 first. Reading its bytes as a double would give another
        // number, so get_param_double has to go by the array's class.
        plhs[0] = mxCreateNumericMatrix(1, 2, mxINT32_CLASS, mxREAL);
        static_cast<int*>(mxGetData(plhs[0]))[0] = -9;
      } else if (name == "Empty") {
        plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
      } else {
        plhs[0] = mxCreateString(("value of " + block + "/" + name).c_str());
      }
    });
    // This handler checks the argument count and nothing else; the test looks at the values
    // afterwards in the host's call record.
    host_.addFunction("set_param", [](int, mxArray**, int nrhs, const mxArray**) {
      if (nrhs != 3) mexErrMsgTxt("set_param: three arguments");
    });
  }
  // scope_ is built from host_ and declared after it, so the host is complete before it becomes
  // current and is destroyed after the scope has ended.
  matlab::Host host_;
  matlab::CurrentHost scope_;
};

TEST_F(Helpers, ParametersThroughGetParamAndSetParam) {
  mxArray* value = get_param("model/block", "Mode");
  EXPECT_EQ(textOf(value), "value of model/block/Mode");
  mxDestroyArray(value);
  EXPECT_EQ(get_param_double("model/block", "Gain"), 2.5);
  EXPECT_EQ(get_param_double("model/block", "Int"), -9.0) << "read as mxGetScalar reads it";
  EXPECT_EQ(get_param_double("model/block", "Empty"), 0.0) << "nothing read past an empty array";
  char* text = get_param_string("model/block", "Mode");
  EXPECT_STREQ(text, "value of model/block/Mode");
  mxFree(text);
  // Gain holds the numbers 2.5 and 7, not text, and the answer is "1", the same as
  // alloc_mxGetString gives for 3 in the next test. The caller frees it with mxFree, as with a
  // real text.
  text = get_param_string("model/block", "Gain");
  EXPECT_STREQ(text, "1");
  mxFree(text);

  const auto& calls = host_.calls("get_param");
  // One host call for each of the six reads above; a helper that asked twice would show here.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].nlhs, 1);
  EXPECT_EQ(textOf(calls[0].arguments[0].get()), "model/block");
  EXPECT_EQ(textOf(calls[0].arguments[1].get()), "Mode");

  matlab::ArrayPtr block(mxCreateString("model/block"));
  matlab::ArrayPtr number(mxCreateDoubleScalar(4));
  set_param(block.get(), "Gain", number.get());
  set_param_string(block.get(), "Mode", "on");
  const auto& sets = host_.calls("set_param");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].nlhs, 0);
  EXPECT_EQ(textOf(sets[0].arguments[0].get()), "model/block");
  EXPECT_EQ(textOf(sets[0].arguments[1].get()), "Gain");
  EXPECT_EQ(mxGetScalar(sets[0].arguments[2].get()), 4.0);
  EXPECT_EQ(textOf(sets[1].arguments[1].get()), "Mode");
  EXPECT_EQ(textOf(sets[1].arguments[2].get()), "on");

  // MATLAB's own error ends the caller as MATLAB errors do.
  try {
    get_param_double("unknown", "Gain");
    ADD_FAILURE() << "no error";
  } catch (const matlab::MexError& e) {
    EXPECT_EQ(e.message(), "Invalid Simulink object name: unknown");
  }
}

TEST_F(Helpers, TextsPrintingAndExpressions) {
  matlab::ArrayPtr number(mxCreateDoubleScalar(3));
  char* one = alloc_mxGetString(number.get());
  EXPECT_STREQ(one, "1");
  mxFree(one);

  matlab::ArrayPtr row(mxCreateDoubleMatrix(1, 3, mxREAL));
  host_.clearConsole();
  print_mxarray(row.get());
  // The first 26 characters are the 15 of "Class is double", the line break and the 10 of "Numel
  // is 3". The rest of the output isn't pinned; the single disp call is counted instead.
  EXPECT_EQ(host_.console().substr(0, 26), "Class is double\nNumel is 3");
  EXPECT_EQ(host_.calls("disp").size(), 1u);

  const mxArray* sum = evaluate_expression("1 + 2");
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(mxGetScalar(sum), 3.0);
  EXPECT_EQ(host_.variable("base", "osrl_var"), sum) << "the caller's variable, owned by MATLAB";
  EXPECT_TRUE(evaluate_boolean_expression("1 > 0"));
  EXPECT_FALSE(evaluate_boolean_expression("1 < 0"));
  // Catching std::exception shows that a handler for the standard base receives the error; the
  // dynamic_cast then pins its real type. The bad expression is part of the message.
  try {
    evaluate_expression("1 +");
    ADD_FAILURE() << "evaluated";
  } catch (const std::exception& e) {
    EXPECT_NE(dynamic_cast<const PendricException*>(&e), nullptr);
    EXPECT_STREQ(e.what(), "Error evaluating expression : 1 +");
  }

  host_.clearConsole();
  const mxArray* debug = evaluate_expression_debug("4 + 5");
  EXPECT_EQ(mxGetScalar(debug), 9.0);
  EXPECT_EQ(host_.console(), "4 + 5\nosrl_var = 9\n") << "the expression, then MATLAB's display";
}

TEST_F(Helpers, ServicesOfTheJavaNatives) {
  host_.addFunction("blockdex_script", [](int, mxArray** plhs, int nrhs, const mxArray** prhs) {
    // The block name picks the case: an error, a text, NaN, -3.9, or 3.9 for other names. The text
    // "3" must not be taken for the number 3.
    std::string block = nrhs == 1 ? textOf(prhs[0]) : "";
    if (block == "fail") mexErrMsgTxt("script failed");
    if (block == "text") {
      plhs[0] = mxCreateString("3");
    } else if (block == "nan") {
      plhs[0] = mxCreateDoubleScalar(std::nan(""));
    } else if (block == "negative") {
      plhs[0] = mxCreateDoubleScalar(-3.9);
    } else {
      plhs[0] = mxCreateDoubleScalar(3.9);
    }
  });
  // 3.9 becomes 3 and -3.9 becomes -3. A script that fails, answers text or NaN, or doesn't exist
  // gives -1, and no exception reaches the caller.
  EXPECT_EQ(execute_mscript_for_block("blockdex_script", "model/block"), 3);
  EXPECT_EQ(execute_mscript_for_block("blockdex_script", "negative"), -3) << "truncated toward zero";
  EXPECT_EQ(execute_mscript_for_block("blockdex_script", "fail"), -1);
  EXPECT_EQ(execute_mscript_for_block("blockdex_script", "text"), -1);
  EXPECT_EQ(execute_mscript_for_block("blockdex_script", "nan"), -1);
  EXPECT_EQ(execute_mscript_for_block("blockdex_no_such_script", "model/block"), -1);
  const auto& calls = host_.calls("blockdex_script");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].nlhs, 1);
  ASSERT_EQ(calls[0].arguments.size(), 1u);
  EXPECT_EQ(textOf(calls[0].arguments[0].get()), "model/block");

  // The dialog: the block highlighted first, then errordlg(message, title).
  std::vector<std::string> log;
  for (const char* name : {"hilite_system", "errordlg"}) {
    // The handlers write to the local log by reference and are called while this test body runs;
    // name is copied, since the loop variable changes.
    host_.addFunction(name, [&log, name](int, mxArray**, int nrhs, const mxArray** prhs) {
      std::string line = name;
      for (int i = 0; i < nrhs; ++i) line += " [" + textOf(prhs[i]) + "]";
      log.push_back(line);
    });
  }
  std::string name = "model/block";
  // The helper takes title then message, while errordlg receives message then title. A null block
  // name skips hilite_system, so two dialogs leave three lines.
  show_error_dialog(&name, "Title", "Message");
  show_error_dialog(nullptr, "T2", "M2");
  EXPECT_EQ(log, (std::vector<std::string>{"hilite_system [model/block]", "errordlg [Message] [Title]",
                                           "errordlg [M2] [T2]"}));

  // The connectivity query: trapped, failures with lasterr's message.
  host_.addFunction("pdc_ostrel_internal_get_connectivity", [](int, mxArray**, int nrhs, const mxArray** prhs) {
    if (nrhs != 1 || textOf(prhs[0]) != "good") mexErrMsgTxt("no connectivity for this model");
  });
  EXPECT_NO_THROW(setup_connectivity("good"));
  try {
    setup_connectivity("bad");
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "pdc_ostrel_get_connectivity failed with the following error:\nno connectivity for this model");
  }
  // Two queries but one lasterr call: the successful one doesn't ask for an error text.
  EXPECT_EQ(host_.calls("lasterr").size(), 1u);
}

// The probe's case table in our layer (the same table runs in GNU Octave:
// tests/SimulinkBlocks/blockdex/octave/test_blockdex_helpers.m).
TEST(HelpersProbe, CaseTable) { matlab_test::runCaseTable("blockdex_helpers_probe", "helpers_probe.txt"); }

} // namespace
