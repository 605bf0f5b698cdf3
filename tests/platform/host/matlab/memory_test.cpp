// The memory manager: temporaries of a call are freed when it ends, outputs
// pass to the caller, contained arrays go with their container, arrays made
// outside any call live until destroyed or until their host ends, and misuse
// ends the process with the layer's message.

#include "matlab/host.h"
#include "mex.h"

#include <gtest/gtest.h>

namespace {

using matlab::ArrayPtr;
using matlab::CallResult;
using matlab::Host;
using matlab::liveArrayCount;
using matlab::liveBlockCount;

TEST(Memory, TemporariesOfHundredCallsAreFreed) {
  Host host;
  // Both counts are taken as a baseline after the host exists, so whatever the host itself or an
  // earlier test holds does not affect the comparison.
  size_t arrays = liveArrayCount(), blocks = liveBlockCount();
  for (int i = 0; i < 100; ++i) {
    // The result is local to the loop body, so anything it holds is released before the next
    // round. A single leaked array per call would show as a difference of 100 at the end.
    CallResult r = host.call("mx_memory_probe", 0);
    ASSERT_TRUE(r.ok) << r.error;
  }
  EXPECT_EQ(liveArrayCount(), arrays);
  EXPECT_EQ(liveBlockCount(), blocks);
}

TEST(Memory, OutputsSurviveAndBelongToTheCaller) {
  Host host;
  size_t arrays = liveArrayCount();
  CallResult r = host.call("mx_memory_probe", 1);
  ASSERT_TRUE(r.ok) << r.error;
  // The cell, the struct, its field and the text.
  EXPECT_EQ(liveArrayCount(), arrays + 4);
  // The pointer is borrowed: the struct belongs to the output cell, so it must not be destroyed
  // here or used after the outputs are cleared.
  const mxArray* s = mxGetCell(r.outputs[0].get(), 0);
  EXPECT_EQ(mxGetScalar(mxGetField(s, 0, "a")), 42);
  char text[8];
  ASSERT_EQ(mxGetString(mxGetCell(r.outputs[0].get(), 1), text, sizeof text), 0);
  EXPECT_STREQ(text, "kept");
  // Clearing the one output must bring the count down by all four, since the struct, its field and
  // the text are reachable only through the cell.
  r.outputs.clear();
  EXPECT_EQ(liveArrayCount(), arrays);
}

TEST(Memory, OutputsOfMexCallMatlabBelongToTheCallingFrame) {
  Host host;
  // The callee returns a 10 by 10 matrix, so its last element has index 99, the one the caller
  // writes to below.
  host.addFunction("maker", [](int, mxArray** plhs, int, const mxArray**) {
    plhs[0] = mxCreateDoubleMatrix(10, 10, mxREAL);
  });
  size_t inside = 0;
  host.addFunction("user", [&inside](int, mxArray**, int, const mxArray**) {
    mxArray* out = nullptr;
    size_t before = liveArrayCount();
    mexCallMATLAB(1, &out, 0, nullptr, "maker");
    // The difference is taken before the frame of this function ends, so it counts what the nested
    // call left behind: the output alone, hence 1.
    inside = liveArrayCount() - before;
    mxGetPr(out)[99] = 1; // still valid after the callee's frame ended
  });
  size_t arrays = liveArrayCount();
  ASSERT_TRUE(host.call("user", 0).ok);
  EXPECT_EQ(inside, 1u);
  // The calling function never destroys the matrix, so a return to the baseline shows that the end
  // of its own frame freed it.
  EXPECT_EQ(liveArrayCount(), arrays);
}

TEST(Memory, ReturnedArgumentIsCopied) {
  Host host;
  // The argument itself is handed back as the output. Without a copy, both the caller's pointer
  // and the result would own one array and destroy it twice.
  host.addFunction("echo", [](int, mxArray** plhs, int, const mxArray** prhs) {
    plhs[0] = const_cast<mxArray*>(prhs[0]);
  });
  ArrayPtr in(mxCreateDoubleScalar(3));
  CallResult r = host.call("echo", 1, {in.get()});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(r.outputs[0].get(), in.get());
  EXPECT_EQ(mxGetScalar(r.outputs[0].get()), 3);
}

TEST(Memory, ContainersFreeWhatTheyHold) {
  size_t arrays = liveArrayCount();
  {
    const char* names[] = {"x"};
    ArrayPtr cell(mxCreateCellMatrix(1, 3));
    // Two elements with one field; only the second element's field is filled, so the struct adds
    // itself and one string to the count.
    mxArray* s = mxCreateStructMatrix(2, 1, 1, names);
    mxSetField(s, 1, "x", mxCreateString("inner"));
    mxSetCell(cell.get(), 0, s);
    mxSetCell(cell.get(), 2, mxCreateDoubleScalar(1));
    // Four arrays: the cell, the struct, the string inside it and the scalar. Cell slot 1 and the
    // first element's field stay unset and count for nothing.
    EXPECT_EQ(liveArrayCount(), arrays + 4);
    // Replacing an element leaves the old one to its owner (here: nobody, so
    // it lives until destroyed).
    mxArray* old = mxGetCell(cell.get(), 2);
    // The count rises from 4 to 5 because the replaced scalar is now detached but still live,
    // which is also why destroying it by hand is allowed afterwards.
    mxSetCell(cell.get(), 2, mxCreateDoubleScalar(2));
    EXPECT_EQ(liveArrayCount(), arrays + 5);
    mxDestroyArray(old);
    // Setting the element it already holds changes nothing.
    mxSetCell(cell.get(), 0, s);
    EXPECT_EQ(mxGetCell(cell.get(), 0), s);
    // The copy is deep: 4 arrays remain after the detached scalar is destroyed, and duplicating
    // the cell with its contents adds 4 more, giving 8.
    ArrayPtr copy(mxDuplicateArray(cell.get()));
    EXPECT_EQ(liveArrayCount(), arrays + 8);
  }
  EXPECT_EQ(liveArrayCount(), arrays);
}

TEST(Memory, ArraysOutsideCallsLiveUntilDestroyedOrUntilTheirHostEnds) {
  size_t arrays = liveArrayCount(), blocks = liveBlockCount();
  // Made while no host is current, so no host owns it and the test must destroy it itself at the
  // end.
  mxArray* loose = mxCreateDoubleScalar(1);
  {
    Host host;
    // Declared after the host, so it is undone before the host is destroyed. From here on, new
    // arrays and blocks are recorded with this host.
    matlab::CurrentHost current(host);
    mxArray* owned = mxCreateString("host's");
    void* block = mxMalloc(32);
    (void)owned;
    (void)block;
    ArrayPtr mine(mxCreateDoubleScalar(2));
    // The three are the loose scalar, the string and the scalar held by the smart pointer. The
    // block is counted separately, and array storage does not enter that count.
    EXPECT_EQ(liveArrayCount(), arrays + 3);
    EXPECT_EQ(liveBlockCount(), blocks + 1);
    // release() hands an array back to the layer: the host owns it now.
    mxArray* back = ArrayPtr(mxCreateDoubleScalar(3)).release();
    (void)back;
    EXPECT_EQ(liveArrayCount(), arrays + 4);
    // The workspace stores its own copy, which is the fifth array; the loose one stays with the
    // test and keeps its value after the host is gone.
    host.setVariable("base", "v", loose);
    EXPECT_EQ(liveArrayCount(), arrays + 5);
    // This drops the count from 5 to 4. The host then frees the string, the released scalar and
    // the variable, leaving only the loose scalar.
    mine.reset();
  }
  // The host freed what it owned (and its workspace); the array made without a
  // host is still there.
  EXPECT_EQ(liveArrayCount(), arrays + 1);
  EXPECT_EQ(liveBlockCount(), blocks);
  EXPECT_EQ(mxGetScalar(loose), 1);
  mxDestroyArray(loose);
  EXPECT_EQ(liveArrayCount(), arrays);
}

TEST(Memory, CallFrameFreesTemporariesOfACallback) {
  Host host;
  size_t arrays = liveArrayCount(), blocks = liveBlockCount();
  // Declared outside the frame so that it can outlive it, and after the host so that it is
  // destroyed first.
  ArrayPtr kept;
  {
    // The frame also makes the host current, as the check below expects, and its end restores the
    // state in which there is none.
    matlab::CallFrame frame(host);
    EXPECT_EQ(matlab::currentHost(), &host);
    // The results of this call and the next are dropped, so only the end of the frame can free
    // them.
    mxCreateDoubleMatrix(5, 5, mxREAL);
    mxCalloc(10, 10);
    // Wrapping the string takes it out of the frame's ownership; otherwise it would be freed with
    // the other temporaries and the pointer would dangle.
    kept = ArrayPtr(mxCreateString("kept"));
    mexPutVariable("base", "stored", mxCreateDoubleScalar(7));
    mexSetTrapFlag(1);
  }
  EXPECT_EQ(matlab::currentHost(), nullptr);
  // The kept array and the workspace's copy.
  EXPECT_EQ(liveArrayCount(), arrays + 2);
  EXPECT_EQ(liveBlockCount(), blocks);
  EXPECT_EQ(mxGetScalar(host.variable("base", "stored")), 7);
  // The trap flag set inside the frame went with it.
  host.addFunction("fails", [](int, mxArray**, int, const mxArray**) { mexErrMsgTxt("x"); });
  matlab::CurrentHost current(host);
  // With the trap flag off a failing call throws. Had the flag outlived the frame, the call would
  // return an error code and nothing would be thrown.
  EXPECT_THROW(mexCallMATLAB(0, nullptr, 0, nullptr, "fails"), matlab::MexError);
}

TEST(Memory, WorkspaceVariablesAreCopiesValidUntilChanged) {
  Host host;
  matlab::CurrentHost current(host);
  mxArray* source = mxCreateDoubleScalar(1);
  ASSERT_EQ(mexPutVariable("base", "v", source), 0);
  // Changing the source after the store must not reach the variable, which still reads 1 below.
  mxGetPr(source)[0] = 2;
  const mxArray* v = mexGetVariablePtr("base", "v");
  EXPECT_EQ(mxGetScalar(v), 1);
  // Outside any call there is no calling function, so both workspace names lead to the same array,
  // not merely to equal values.
  EXPECT_EQ(mexGetVariablePtr("caller", "v"), v);
  // Storing the variable's own array again is safe.
  ASSERT_EQ(mexPutVariable("base", "v", v), 0);
  // The variable is fetched again instead of being read through the earlier pointer, which is
  // valid only until the variable changes.
  EXPECT_EQ(mxGetScalar(mexGetVariablePtr("base", "v")), 1);
  // An unknown workspace, a name starting with a digit and a null array are each refused with 1,
  // without ending the process.
  EXPECT_EQ(mexPutVariable("nowhere", "v", source), 1);
  EXPECT_EQ(mexPutVariable("base", "1v", source), 1);
  EXPECT_EQ(mexPutVariable("base", "v", nullptr), 1);
  EXPECT_EQ(mexGetVariablePtr("nowhere", "v"), nullptr);
  // The variable exists in the base workspace only, so looking it up as a global finds nothing.
  EXPECT_EQ(mexGetVariablePtr("global", "v"), nullptr);
}

using MemoryDeathTest = ::testing::Test;

TEST(MemoryDeathTest, MisuseEndsTheProcessWithTheLayersMessage) {
  // The threadsafe style runs the test binary anew for each death check, so the child does not
  // inherit the parent's threads or heap state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        mxArray* a = mxCreateDoubleScalar(1);
        mxDestroyArray(a);
        mxDestroyArray(a);
      },
      "MATLAB layer: mxDestroyArray: the array is not a live array");
  EXPECT_DEATH(
      {
        mxArray* c = mxCreateCellMatrix(1, 1);
        mxArray* e = mxCreateDoubleScalar(1);
        mxSetCell(c, 0, e);
        mxDestroyArray(e);
      },
      "MATLAB layer: mxDestroyArray: the array is held by a cell, struct or object");
  EXPECT_DEATH(
      {
        Host host;
        matlab::CurrentHost current(host);
        mexPutVariable("base", "v", mxCreateDoubleScalar(1));
        mxDestroyArray(const_cast<mxArray*>(mexGetVariablePtr("base", "v")));
      },
      "MATLAB layer: mxDestroyArray: the array is a workspace variable");
  EXPECT_DEATH(
      {
        void* p = mxMalloc(8);
        mxFree(p);
        mxFree(p);
      },
      "MATLAB layer: mxFree: the block was not made by mxMalloc or mxCalloc");
  EXPECT_DEATH(
      {
        mxArray* a = mxCreateCellMatrix(1, 1);
        mxArray* b = mxCreateCellMatrix(1, 1);
        mxArray* e = mxCreateDoubleScalar(1);
        mxSetCell(a, 0, e);
        mxSetCell(b, 0, e);
      },
      "MATLAB layer: mxSetCell: the array is already held by a cell, struct or object");
  // Here the first array is held by nobody, but it already holds the second, so the last store
  // would close a cycle. The bar in the pattern is a regular expression alternative: either
  // message passes.
  EXPECT_DEATH(
      {
        mxArray* a = mxCreateCellMatrix(1, 1);
        mxArray* b = mxCreateCellMatrix(1, 1);
        mxSetCell(a, 0, b);
        mxSetCell(b, 0, a);
      },
      "MATLAB layer: mxSetCell: the array is already held|the array holds the container");
  // A 1 by 1 cell has index 0 only, so 1 is the first index past the end.
  EXPECT_DEATH(mxSetCell(mxCreateCellMatrix(1, 1), 1, nullptr), "MATLAB layer: mxSetCell: index out of range");
  EXPECT_DEATH(
      {
        Host host;
        host.addFunction("keeps", [](int, mxArray** plhs, int, const mxArray** prhs) {
          plhs[0] = mxCreateCellMatrix(1, 1);
          // The argument belongs to the frame of the outer function. Were it stored in this
          // function's cell, two owners would free it.
          mxSetCell(plhs[0], 0, const_cast<mxArray*>(prhs[0]));
        });
        host.addFunction("outer", [](int, mxArray**, int, const mxArray**) {
          mxArray* mine = mxCreateDoubleScalar(1);
          mxArray* out = nullptr;
          mexCallMATLAB(1, &out, 1, &mine, "keeps");
        });
        host.call("outer", 0);
      },
      "MATLAB layer: mxSetCell: the array belongs to another call");
  EXPECT_DEATH(
      {
        const char* names[] = {"a"};
        mxSetField(mxCreateStructMatrix(1, 1, 1, names), 0, "b", nullptr);
      },
      "MATLAB layer: mxSetField: the struct has no field 'b'");
}

} // namespace
