/*
 * MEX calls: the C interface between a MEX function and its host.
 *
 * A MEX function is a module that exports mexFunction; the host calls it with
 * its outputs to fill and its (read-only) arguments. Every name is a real
 * function with C linkage, never a macro.
 */
#ifndef OSTREL_MATLAB_MEX_H
#define OSTREL_MATLAB_MEX_H

#include "matrix.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The entry point every MEX module defines. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

/* Console: the formatted text goes to the current host's console (standard
 * output without a host). mexWarnMsgTxt writes "Warning: ", the text and a line
 * end. */
int mexPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void mexWarnMsgTxt(const char* text);
/* As mexWarnMsgTxt with a formatted text; the host keeps the text and the
 * identifier as its last warning. */
void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...) __attribute__((format(printf, 2, 3)));

/* Ends the current MEX call, host function or callback with the text (and,
 * for mexErrMsgIdAndTxt, the identifier and a formatted text). */
void mexErrMsgTxt(const char* text) __attribute__((noreturn));
void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) __attribute__((noreturn, format(printf, 2, 3)));

/* Calls into the host. mexCallMATLAB answers 0 on success; on failure it ends
 * the calling MEX function with the callee's error unless trapping is on
 * (mexSetTrapFlag(1), per call), when it answers non-zero and the host's last
 * error holds the message. mexCallMATLABWithTrap answers null on success, else
 * an MException object (fields "message" and "identifier"). */
int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* functionName);
mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* functionName);
void mexSetTrapFlag(int trapFlag);

/* Evaluates one statement in the caller's workspace: 0, or 1 with the last
 * error set. */
int mexEvalString(const char* statement);

/* Workspaces "base", "caller" and "global". mexGetVariablePtr answers a
 * read-only pointer owned by the workspace (null when absent), valid until the
 * variable changes; mexPutVariable stores a copy and answers 0, or 1 when the
 * workspace or name is not valid. */
const mxArray* mexGetVariablePtr(const char* workspace, const char* name);
int mexPutVariable(const char* workspace, const char* name, const mxArray* value);

#ifdef __cplusplus
}
#endif

#endif
