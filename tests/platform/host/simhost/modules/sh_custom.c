/*
 * A test S-function with a custom data type of eight bytes that carries a
 * pointer to a value owned by the producing block.
 *
 * Parameters (4):
 *   0 mode: 'produce' (no inputs, one output of the type; mdlStart makes its
 *     value, mdlOutputs sets the value to t and writes its address), 'consume'
 *     (one input of the type, no outputs; prints what the pointer it reads
 *     points to, in mdlStart and mdlOutputs), 'probe' (one input and one
 *     output of any type, handed on; runs script 3 in every input
 *     data-type proposal);
 *   1 the type's name (produce and consume register it in
 *     mdlInitializeSizes: size 8, zero the address of the module's zero value
 *     unless the type holds a zero already);
 *   2 a script run in mdlInitializeSizes; 3 a script run in
 *     mdlSetInputPortDataType. A script is words, each printing its result:
 *     reg:NAME (ssRegisterDataType), size:NAME:N (ssSetDataTypeSize),
 *     zero:NAME:K (ssSetDataTypeZero with the address of zero value K, 1 or
 *     2), getzero:NAME (which zero ssGetDataTypeZero holds: zero1, zero2,
 *     allzero, other or null), id:NAME (ssGetDataTypeId). Script 2 may also
 *     hold the word convert (after registering its type, produce and consume
 *     give it a conversion to double through dtaSetConvertBetweenFcn, which
 *     prints "convert <path> <destination id> <source id> <count> <options>"
 *     and stores the value pointed to, or 0 for a null source) or convfail
 *     (a conversion that refuses with dtaSetErrorString).
 */
#define S_FUNCTION_NAME sh_custom
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#include <stdlib.h>
#include <string.h>

#define MDL_SET_INPUT_PORT_DATA_TYPE
#define MDL_START

typedef struct {
  double v;
} Value;

static Value zeroValue = {-1.0};
static Value otherValue = {-2.0};

static void text(SimStruct* S, int index, char* buffer, size_t size) {
  buffer[0] = '\0';
  mxGetString(ssGetSFcnParam(S, index), buffer, (mwSize)size);
}

static int mode(SimStruct* S, const char* name) {
  char m[32];
  text(S, 0, m, sizeof m);
  return strcmp(m, name) == 0;
}

static void runScript(SimStruct* S, int index) {
  char script[1024];
  char* word;
  char* save = NULL;
  text(S, index, script, sizeof script);
  for (word = strtok_r(script, " ", &save); word; word = strtok_r(NULL, " ", &save)) {
    char* name = strchr(word, ':');
    char* arg;
    DTypeId id;
    if (!name) continue;
    *name++ = '\0';
    arg = strchr(name, ':');
    if (arg) *arg++ = '\0';
    id = ssGetDataTypeId(S, name);
    if (strcmp(word, "reg") == 0) {
      mexPrintf("reg %s %d\n", name, ssRegisterDataType(S, name));
    } else if (strcmp(word, "size") == 0) {
      int n = arg ? atoi(arg) : 0;
      mexPrintf("size %s %d %d\n", name, n, ssSetDataTypeSize(S, id, n));
    } else if (strcmp(word, "zero") == 0) {
      void* z = arg && atoi(arg) == 2 ? (void*)&otherValue : (void*)&zeroValue;
      mexPrintf("zero %s %s %d\n", name, arg ? arg : "1", ssSetDataTypeZero(S, id, &z));
    } else if (strcmp(word, "getzero") == 0) {
      const void* z = ssGetDataTypeZero(S, id);
      const char* what = "null";
      if (z) {
        void* p;
        memcpy(&p, z, sizeof p);
        what = p == (void*)&zeroValue ? "zero1" : p == (void*)&otherValue ? "zero2" : p == NULL ? "allzero" : "other";
      }
      mexPrintf("getzero %s %s\n", name, what);
    } else if (strcmp(word, "id") == 0) {
      mexPrintf("id %s %d\n", name, id);
    }
  }
}

/* The conversion to double of a blockset value: only to double (id 0). */
static int_T convertValue(slDataTypeAccess* access, const char_T* path, DTypeId destination, DTypeId source,
                          int_T count, const void* from, const void* options, void* to) {
  mexPrintf("convert %s %d %d %d %s\n", path, destination, source, count, options ? "options" : "null");
  if (destination != SS_DOUBLE) {
    dtaSetErrorString(access, "sh_custom: converts to double only");
    return 0;
  }
  if (!from) {
    if (to) *(double*)to = 0.0;
    return 1;
  }
  if (to) *(double*)to = (*(const Value* const*)from)->v;
  return 1;
}

static int_T refuseConversion(slDataTypeAccess* access, const char_T* path, DTypeId destination, DTypeId source,
                              int_T count, const void* from, const void* options, void* to) {
  (void)path, (void)destination, (void)source, (void)count, (void)from, (void)options, (void)to;
  dtaSetErrorString(access, "sh_custom: this value has no double");
  return 0;
}

static void addConversion(SimStruct* S, DTypeId id) {
  char script[1024];
  ConvertBetweenFcn fn = NULL;
  text(S, 2, script, sizeof script);
  if (strstr(script, "convfail")) fn = refuseConversion;
  else if (strstr(script, "convert")) fn = convertValue;
  if (fn) mexPrintf("conversion %d\n", dtaSetConvertBetweenFcn(ssGetDataTypeAccess(S), ssGetPath(S), id, fn));
}

static DTypeId registerType(SimStruct* S) {
  char name[128];
  DTypeId id;
  const void* z;
  text(S, 1, name, sizeof name);
  id = ssRegisterDataType(S, name);
  mexPrintf("register %s %d\n", name, id);
  if (id == INVALID_DTYPE_ID) return id;
  if (!ssSetDataTypeSize(S, id, 8)) return INVALID_DTYPE_ID;
  z = ssGetDataTypeZero(S, id);
  if (z) {
    void* p;
    memcpy(&p, z, sizeof p);
    if (p) return id;
  }
  {
    void* zero = &zeroValue;
    if (!ssSetDataTypeZero(S, id, &zero)) return INVALID_DTYPE_ID;
  }
  return id;
}

static void mdlInitializeSizes(SimStruct* S) {
  DTypeId id = INVALID_DTYPE_ID;
  ssSetNumSFcnParams(S, 4);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  runScript(S, 2);
  if (mode(S, "produce") || mode(S, "consume")) id = registerType(S);
  if (id != INVALID_DTYPE_ID) addConversion(S, id);
  if (mode(S, "produce")) {
    ssSetNumInputPorts(S, 0);
    ssSetNumOutputPorts(S, 1);
    ssSetOutputPortWidth(S, 0, 1);
    ssSetOutputPortDataType(S, 0, id);
    ssSetOutputPortComplexSignal(S, 0, COMPLEX_NO);
  } else if (mode(S, "consume")) {
    ssSetNumInputPorts(S, 1);
    ssSetNumOutputPorts(S, 0);
    ssSetInputPortWidth(S, 0, 1);
    ssSetInputPortDataType(S, 0, id);
    ssSetInputPortComplexSignal(S, 0, COMPLEX_NO);
    ssSetInputPortDirectFeedThrough(S, 0, 1);
    ssSetInputPortRequiredContiguous(S, 0, 1);
  } else {
    ssSetNumInputPorts(S, 1);
    ssSetNumOutputPorts(S, 1);
    ssSetInputPortDataType(S, 0, DYNAMICALLY_TYPED);
    ssSetOutputPortDataType(S, 0, DYNAMICALLY_TYPED);
    ssSetInputPortDirectFeedThrough(S, 0, 1);
  }
  ssSetNumSampleTimes(S, 1);
  ssSetNumPWork(S, 1);
}

static void mdlSetInputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  if (mode(S, "probe")) runScript(S, 3);
  ssSetInputPortDataType(S, port, id);
  if (ssGetNumOutputPorts(S) > 0 && ssGetOutputPortDataType(S, 0) == DYNAMICALLY_TYPED)
    ssSetOutputPortDataType(S, 0, id);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}

static void describe(SimStruct* S, const char* when) {
  const Value* const* p = (const Value* const*)ssGetInputPortSignal(S, 0);
  if (*p == &zeroValue)
    mexPrintf("%s %s zero\n", ssGetPath(S), when);
  else
    mexPrintf("%s %s %p v=%g\n", ssGetPath(S), when, (const void*)*p, (*p)->v);
}

static void mdlStart(SimStruct* S) {
  if (mode(S, "produce")) {
    Value* v = (Value*)malloc(sizeof(Value));
    v->v = 0;
    ssSetPWorkValue(S, 0, v);
    mexPrintf("%s produce %p\n", ssGetPath(S), (void*)v);
  } else if (mode(S, "consume")) {
    describe(S, "start");
  }
}

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)tid;
  if (mode(S, "produce")) {
    Value* v = (Value*)ssGetPWorkValue(S, 0);
    v->v = ssGetT(S);
    *(Value**)ssGetOutputPortSignal(S, 0) = v;
  } else if (mode(S, "consume")) {
    describe(S, "outputs");
  }
}

static void mdlTerminate(SimStruct* S) {
  if (ssGetPWork(S)) {
    free(ssGetPWorkValue(S, 0));
    ssSetPWorkValue(S, 0, NULL);
  }
}

#include "sfunction_template.inc"
