/* The conformance probe of the mx/mex interface: one case per behaviour,
 * chosen by the first argument, each printing its observations with
 * mexPrintf. Built for our runtime and for GNU Octave; the case table
 * (tests/platform/host/matlab/data/mx_conformance.txt) holds what each host must print. */
#include "mex.h"
#include "probe_print.h"

#include <stdio.h>
#include <string.h>

/* Prints only whether the pointer is null, because an address would differ from run to run and
   could not be compared with a table. */
static void show_pointer(const char* label, const void* p) { mexPrintf("%s %s\n", label, p ? "non-null" : "null"); }

static void show_class(const mxArray* a) { mexPrintf("%s %d\n", mxGetClassName(a), (int)mxGetClassID(a)); }

/* Calls a host function for one result. The output starts as null, so a callee that sets nothing
   yields null instead of an undefined pointer; callers pass the result on without checking it. */
static mxArray* call1(const char* name, int nrhs, mxArray** prhs) {
  mxArray* out = NULL;
  mexCallMATLAB(1, &out, nrhs, prhs, name);
  return out;
}

/* Builds a fixed-point value by calling the host's own constructor with value, signedness, word
   length and fraction length, in that order. The argument arrays are not destroyed here but left
   to the end of the MEX call. */
static mxArray* make_fi(double value, double isSigned, double word, double fraction) {
  mxArray* args[4];
  args[0] = mxCreateDoubleScalar(value);
  args[1] = mxCreateDoubleScalar(isSigned);
  args[2] = mxCreateDoubleScalar(word);
  args[3] = mxCreateDoubleScalar(fraction);
  return call1("fi", 4, args);
}

/* Called with one argument, lasterr replaces the stored message; called with none, as in the next
   function, it returns it. */
static void set_lasterr(const char* text) {
  mxArray* arg = mxCreateString(text);
  mexCallMATLAB(0, NULL, 1, &arg, "lasterr");
}

static void show_lasterr(void) {
  mxArray* e = call1("lasterr", 0, NULL);
  char buffer[256];
  probe_text(e, buffer, sizeof buffer);
  mexPrintf("lasterr [%s]\n", buffer);
}

/* mxGetString into a buffer of 11 '#' and a terminator, so that an untouched
 * buffer shows as 11 '#'. */
static void show_getstring(const mxArray* a, mwSize size) {
  char buffer[12];
  int ret;
  memset(buffer, '#', 11);
  buffer[11] = '\0';
  /* The size is passed on unchanged, so the result shows how the host treats it. When a text is
     cut short, printing stops at the terminator the call wrote, and the '#' characters behind it
     do not appear. */
  ret = mxGetString(a, buffer, size);
  mexPrintf("ret %d [%s]\n", ret, buffer);
}

static void case_classes(void) {
  const char* names[] = {"f"};
  mxArray* fi;
  show_class(mxCreateCellMatrix(1, 1));
  show_class(mxCreateStructMatrix(1, 1, 1, names));
  show_class(mxCreateLogicalScalar(1));
  show_class(mxCreateString("c"));
  show_class(mxCreateDoubleScalar(1));
  show_class(mxCreateNumericMatrix(1, 1, mxINT8_CLASS, mxREAL));
  show_class(mxCreateNumericMatrix(1, 1, mxUINT8_CLASS, mxREAL));
  show_class(mxCreateNumericMatrix(1, 1, mxINT16_CLASS, mxREAL));
  show_class(mxCreateNumericMatrix(1, 1, mxINT32_CLASS, mxREAL));
  show_class(mxCreateNumericMatrix(1, 1, mxUINT32_CLASS, mxREAL));
  /* This one comes last because it depends on a host function: the ten built-in classes are
     already printed if that call fails. */
  fi = make_fi(0.75, 1, 8, 6);
  show_class(fi);
}

static void case_storage(int nrhs, const mxArray* prhs[]) {
  const double* pr;
  size_t i;
  /* The first argument is the case name, so the data starts at index 1 and a count of 2 is the
     least that works. The error call does not return, so the read below is reached only with a
     matrix present. */
  if (nrhs < 2) mexErrMsgTxt("storage: one matrix");
  pr = mxGetPr(prhs[1]);
  mexPrintf("pr");
  /* Walks the storage in memory order, which is column by column: [1 2 3; 4 5 6] comes out as 1 4
     2 5 3 6. The dimensions printed afterwards let the reader map the values back. */
  for (i = 0; i < mxGetNumberOfElements(prhs[1]); ++i) probe_number(pr[i]);
  mexPrintf("\nm %d n %d\n", (int)mxGetM(prhs[1]), (int)mxGetN(prhs[1]));
}

static void case_complex(void) {
  mxArray* z = mxCreateDoubleMatrix(1, 2, mxCOMPLEX);
  mxArray* r = mxCreateDoubleMatrix(1, 2, mxREAL);
  /* Real and imaginary parts are written through two separate arrays, giving 1+3i and 2-4i. The
     distinct values and the negative sign would reveal swapped or interleaved parts. */
  mxGetPr(z)[0] = 1;
  mxGetPr(z)[1] = 2;
  mxGetPi(z)[0] = 3;
  mxGetPi(z)[1] = -4;
  mexPrintf("complex %d real %d\n", (int)mxIsComplex(z), (int)mxIsComplex(r));
  mexPrintf("re %g %g im %g %g\n", mxGetPr(z)[0], mxGetPr(z)[1], mxGetPi(z)[0], mxGetPi(z)[1]);
  /* A real matrix has no imaginary storage, so code must test this pointer before reading through
     it. */
  show_pointer("pi of real", mxGetPi(r));
  probe_show("value", z);
}

static void case_logical(void) {
  mxArray* l = mxCreateLogicalMatrix(1, 3);
  const unsigned char* bytes;
  /* Elements 0 and 2 are set and element 1 is left alone, so the middle byte also shows whether a
     new logical matrix starts out as zeros. */
  mxGetLogicals(l)[0] = 1;
  mxGetLogicals(l)[2] = 1;
  /* The same storage is read as raw bytes, so the three bytes match the three elements only if a
     logical takes one byte; the size is printed for that reason. */
  bytes = (const unsigned char*)mxGetData(l);
  mexPrintf("bytes %d %d %d size %d\n", bytes[0], bytes[1], bytes[2], (int)sizeof(mxLogical));
}

static void case_fields(void) {
  /* The names are deliberately out of alphabetical order, so the listing shows whether fields keep
     the order of creation. */
  const char* names[] = {"zeta", "alpha", "mid"};
  mxArray* s = mxCreateStructMatrix(1, 1, 3, names);
  mxArray* v = mxCreateDoubleScalar(5);
  mxArray* c = mxCreateCellMatrix(1, 2);
  mxArray* e = mxCreateString("e");
  int i;
  mexPrintf("fields %d:", mxGetNumberOfFields(s));
  for (i = 0; i < mxGetNumberOfFields(s); ++i) mexPrintf(" %s", mxGetFieldNameByNumber(s, i));
  mexPrintf("\n");
  /* The container takes the array itself, not a copy, so the pointer read back is compared with
     the one stored. Field numbers count from 0, which makes "alpha" number 1. */
  mxSetField(s, 0, "alpha", v);
  mexPrintf("field is stored array %d by number %d\n", mxGetField(s, 0, "alpha") == v,
            mxGetFieldByNumber(s, 0, 1) == v);
  /* Only the second slot is filled, so the first shows what reading a slot that was never set
     gives. */
  mxSetCell(c, 1, e);
  mexPrintf("cell is stored array %d empty slot %s\n", mxGetCell(c, 1) == e, mxGetCell(c, 0) ? "non-null" : "null");
}

static void case_dims3(void) {
  mwSize dims[3] = {2, 3, 4};
  mxArray* a = mxCreateNumericArray(3, dims, mxDOUBLE_CLASS, mxREAL);
  const mwSize* d = mxGetDimensions(a);
  /* The sizes are cast to int because the format expects int, and mwSize may be wider. */
  mexPrintf("ndims %d dims %d %d %d\n", (int)mxGetNumberOfDimensions(a), (int)d[0], (int)d[1], (int)d[2]);
  /* For more than two dimensions the column count is the product of all dimensions after the
     first: 2 by 3 by 4 gives m 2, n 3 * 4 = 12 and 24 elements. */
  mexPrintf("m %d n %d numel %d\n", (int)mxGetM(a), (int)mxGetN(a), (int)mxGetNumberOfElements(a));
}

static void case_scalar(int nrhs, const mxArray* prhs[]) {
  mxArray* i32 = mxCreateNumericMatrix(1, 1, mxINT32_CLASS, mxREAL);
  int k;
  ((int*)mxGetData(i32))[0] = -7;
  /* Starts at 1 to skip the case name; without further arguments only the int32 line is printed. */
  for (k = 1; k < nrhs; ++k) {
    mexPrintf("%s", mxGetClassName(prhs[k]));
    probe_number(mxGetScalar(prhs[k]));
    mexPrintf("\n");
  }
  mexPrintf("int32");
  /* The value is stored as a 32-bit integer and read back as a double, so -7 shows that the
     conversion follows the array's class and keeps the sign. */
  probe_number(mxGetScalar(i32));
  mexPrintf("\n");
}

/* mxGetScalar of a cell array the function made (0 in ours). */
static void case_scalar_cell(void) {
  mxArray* cell = mxCreateCellMatrix(1, 1);
  mexPrintf("cell");
  probe_number(mxGetScalar(cell));
  mexPrintf("\n");
}

static void case_getstring(int nrhs, const mxArray* prhs[]) {
  if (nrhs < 3) mexErrMsgTxt("getstring: array and size");
  show_getstring(prhs[1], (mwSize)mxGetScalar(prhs[2]));
}

/* Arrays the function made itself: a numeric one, and a text one. */
static void case_getstring_made(int nrhs, const mxArray* prhs[]) {
  /* Holds the character codes of "Hi" but is not of class char, which separates a check of the
     class from a check of the contents. */
  mxArray* numbers = mxCreateNumericMatrix(1, 2, mxUINT8_CLASS, mxREAL);
  mxArray* text = mxCreateString("abcdef");
  /* The default of 4 leaves room for three characters and the terminator, so "abcdef" does not
     fit. */
  mwSize size = nrhs > 1 ? (mwSize)mxGetScalar(prhs[1]) : 4;
  ((unsigned char*)mxGetData(numbers))[0] = 'H';
  ((unsigned char*)mxGetData(numbers))[1] = 'i';
  mexPrintf("numeric: ");
  show_getstring(numbers, size);
  mexPrintf("text: ");
  show_getstring(text, size);
}

static void case_tostring(int nrhs, const mxArray* prhs[]) {
  char* s;
  if (nrhs < 2) mexErrMsgTxt("tostring: one array");
  /* Gives null when the array cannot be turned into text. Otherwise the block belongs to the
     caller, hence the mxFree in that branch only. */
  s = mxArrayToString(prhs[1]);
  if (s) {
    mexPrintf("text [%s]\n", s);
    mxFree(s);
  } else {
    mexPrintf("null\n");
  }
}

static void case_calloc(void) {
  unsigned char* p = (unsigned char*)mxCalloc(64, 4);
  int zero = 1, i;
  /* 64 items of 4 bytes are 256 bytes. Once a nonzero byte is found the flag stays 0, since the
     left side of the condition is then false. */
  for (i = 0; i < 256; ++i) zero = zero && p[i] == 0;
  mexPrintf("zeroed %d\n", zero);
  mxFree(p);
}

static void case_empty(int nrhs, const mxArray* prhs[]) {
  mxArray* made = mxCreateDoubleMatrix(0, 0, mxREAL);
  /* 0 by 3 is empty as well, although one dimension is not zero. Whether an empty array has a data
     pointer is the very thing printed, so emptiness is to be judged by mxIsEmpty and not by a null
     pointer. */
  mxArray* logical = mxCreateLogicalMatrix(0, 3);
  show_pointer("made pr", mxGetPr(made));
  show_pointer("made data", mxGetData(made));
  show_pointer("made logicals", mxGetLogicals(logical));
  if (nrhs > 1) {
    mexPrintf("argument empty %d\n", (int)mxIsEmpty(prhs[1]));
    show_pointer("argument pr", mxGetPr(prhs[1]));
  }
}

static void case_putvar(void) {
  mxArray* x = mxCreateDoubleMatrix(1, 2, mxREAL);
  mxGetPr(x)[0] = 1;
  mxGetPr(x)[1] = 2;
  mexPrintf("put %d\n", mexPutVariable("base", "ostrel_put", x));
  /* Written after the store: the base workspace still shows 1 and 2 if it received a copy, and 99
     in first place if it shares the array. */
  mxGetPr(x)[0] = 99;
  probe_show("base", mexGetVariablePtr("base", "ostrel_put"));
}

static void case_getvar(void) {
  /* The assignment must run before the lookups. It is then sought in both the caller's and the
     base workspace, which differ when the probe is called from inside a function. */
  mexPrintf("eval %d\n", mexEvalString("ostrel_ev = 7;"));
  probe_show("caller", mexGetVariablePtr("caller", "ostrel_ev"));
  probe_show("base", mexGetVariablePtr("base", "ostrel_ev"));
  /* This variable is not assigned here, so it has to exist in the caller's workspace before the
     probe is called. The next lookup covers a name that has no value. */
  probe_show("setup", mexGetVariablePtr("caller", "ostrel_setup"));
  probe_show("missing", mexGetVariablePtr("caller", "ostrel_never_assigned"));
}

static void case_global(void) {
  mxArray* g = mxCreateDoubleScalar(5);
  mexPrintf("put %d\n", mexPutVariable("global", "ostrel_glob", g));
  probe_show("global", mexGetVariablePtr("global", "ostrel_glob"));
  /* Asks whether storing a global also makes the name visible in the base workspace, where nothing
     has declared it. */
  probe_show("base", mexGetVariablePtr("base", "ostrel_glob"));
}

static void case_call(void) {
  mxArray* in[2];
  mxArray* out[2] = {NULL, NULL};
  int ret;
  /* 3 and 4 have different sums and products, 7 and 12, so outputs in the wrong order would show. */
  in[0] = mxCreateDoubleScalar(3);
  in[1] = mxCreateDoubleScalar(4);
  ret = mexCallMATLAB(2, out, 2, in, "ostrel_probe_fn");
  mexPrintf("ret %d\n", ret);
  probe_show("sum", out[0]);
  probe_show("product", out[1]);
}

static void case_trap(void) {
  int ret;
  /* Puts a known message in place first, so the final print tells whether the trapped failure
     replaced it. */
  set_lasterr("before");
  /* With the flag on, a failing call returns a nonzero code; with it off, the call would end this
     function and nothing below would be printed. */
  mexSetTrapFlag(1);
  ret = mexCallMATLAB(0, NULL, 0, NULL, "ostrel_probe_fail");
  mexPrintf("ret %d\n", ret);
  /* Switched off again before lasterr is called, so a failure there is not passed over. */
  mexSetTrapFlag(0);
  show_lasterr();
}

static void case_withtrap(void) {
  mxArray* in[2];
  mxArray* out[2] = {NULL, NULL};
  mxArray* e;
  char buffer[256];
  in[0] = mxCreateDoubleScalar(1);
  in[1] = mxCreateDoubleScalar(2);
  /* Needs no trap flag: success is reported by a null result and failure by an array that
     describes the error. */
  e = mexCallMATLABWithTrap(2, out, 2, in, "ostrel_probe_fn");
  show_pointer("success", e);
  probe_show("sum", out[0]);
  e = mexCallMATLABWithTrap(0, NULL, 0, NULL, "ostrel_probe_fail");
  show_pointer("failure", e);
  /* Class and message are read only when an error array came back; a null result is already
     reported by the line above. */
  if (e) {
    mexPrintf("class %s\n", mxGetClassName(e));
    probe_text(mxGetField(e, 0, "message"), buffer, sizeof buffer);
    mexPrintf("message [%s]\n", buffer);
  }
}

static void case_untrapped(void) {
  /* The trap flag has not been set in this call, so the error leaves the function here. The print
     after it appears only if the host wrongly carries on. */
  mexCallMATLAB(0, NULL, 0, NULL, "ostrel_probe_fail");
  mexPrintf("not reached\n");
}

static void case_fi(void) {
  mxArray* prop;
  mxArray* args[2];
  /* With 6 fraction bits, 0.75 is stored as 0.75 * 64 = 48, so the "double" and "int" queries must
     give different numbers for the same object. */
  mxArray* fi = make_fi(0.75, 1, 8, 6);
  probe_show("double", call1("double", 1, &fi));
  args[0] = fi;
  args[1] = mxCreateString("int");
  probe_show("int", call1("get", 2, args));
  prop = mxCreateString("WordLength");
  args[1] = prop;
  probe_show("word", call1("get", 2, args));
  args[1] = mxCreateString("FractionLength");
  probe_show("fraction", call1("get", 2, args));
  /* A negative value in a 16-bit word: -1.5 * 16 = -24. The class id printed with it shows which
     integer class the host picks for this word length and sign. */
  args[0] = make_fi(-1.5, 1, 16, 4);
  args[1] = mxCreateString("int");
  prop = call1("get", 2, args);
  mexPrintf("class id %d\n", (int)mxGetClassID(prop));
  probe_show("int", prop);
  /* Unsigned, 32 bits and no fraction bits, so the stored integer equals the value, 3, and only
     the class is of interest. */
  args[0] = make_fi(3, 0, 32, 0);
  prop = call1("get", 2, args);
  mexPrintf("class id %d\n", (int)mxGetClassID(prop));
  probe_show("int", prop);
}

static void case_printf(void) {
  /* Expected from the C rules: 42|txt|0.1| 3.14|ff|% with a space before 3.14, because the width
     of 5 is one more than its four characters. */
  mexPrintf("%d|%s|%g|%5.2f|%x|%%\n", 42, "txt", 0.1, 3.14159, 255);
  /* Left alignment, zero padding and exponent form: [7   ] [0007] [1.235e+04]. */
  mexPrintf("[%-4d] [%04d] [%.3e]\n", 7, 7, 12345.678);
}

/* Picks the case by name and leaves the outputs unset, since results are only printed. Arrays that
   the cases create and do not destroy are left to the host when the call ends. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  char name[64];
  (void)nlhs;
  (void)plhs;
  /* The count is tested first, so the first argument is not touched when there is none. The error
     call does not return, so everything below can rely on a char array. */
  if (nrhs < 1 || !mxIsChar(prhs[0])) mexErrMsgTxt("the first argument names a case");
  probe_text(prhs[0], name, sizeof name);
  /* Names are compared whole, so "scalar" and "scalar-cell" do not collide whatever their order. A
     new case needs a branch here, or it ends in the error at the bottom. */
  if (!strcmp(name, "classes")) case_classes();
  else if (!strcmp(name, "storage")) case_storage(nrhs, prhs);
  else if (!strcmp(name, "complex")) case_complex();
  else if (!strcmp(name, "logical")) case_logical();
  else if (!strcmp(name, "fields")) case_fields();
  else if (!strcmp(name, "dims3")) case_dims3();
  else if (!strcmp(name, "scalar")) case_scalar(nrhs, prhs);
  else if (!strcmp(name, "scalar-cell")) case_scalar_cell();
  else if (!strcmp(name, "getstring")) case_getstring(nrhs, prhs);
  else if (!strcmp(name, "getstring-made")) case_getstring_made(nrhs, prhs);
  else if (!strcmp(name, "tostring")) case_tostring(nrhs, prhs);
  else if (!strcmp(name, "calloc")) case_calloc();
  else if (!strcmp(name, "empty")) case_empty(nrhs, prhs);
  else if (!strcmp(name, "putvar")) case_putvar();
  else if (!strcmp(name, "getvar")) case_getvar();
  else if (!strcmp(name, "global")) case_global();
  else if (!strcmp(name, "call")) case_call();
  else if (!strcmp(name, "trap")) case_trap();
  else if (!strcmp(name, "withtrap")) case_withtrap();
  else if (!strcmp(name, "untrapped")) case_untrapped();
  else if (!strcmp(name, "fi")) case_fi();
  else if (!strcmp(name, "printf")) case_printf();
  else if (!strcmp(name, "warn")) mexWarnMsgTxt("careful");
  else if (!strcmp(name, "error")) mexErrMsgTxt("probe error");
  else mexErrMsgTxt("unknown case");
}
