#pragma once
// The table through which the test S-function osrl_hook hands its callbacks
// to the test program: dialog parameter 0 of an osrl_hook block is a uint64
// scalar holding the table's address. The test program's own code (its copy
// of the S-functions' common part) then runs inside real callbacks of the
// simulation host.

#include "simstruc.h"

enum OsrlHookCallback {
  OSRL_HOOK_SIZES,
  OSRL_HOOK_INPUT_TYPE,
  OSRL_HOOK_OUTPUT_TYPE,
  OSRL_HOOK_DEFAULT_TYPES,
  OSRL_HOOK_SAMPLE_TIMES,
  OSRL_HOOK_START,
  OSRL_HOOK_OUTPUTS,
  OSRL_HOOK_TERMINATE
};

struct OsrlHookTable {
  // Answers true when the test handled the callback; otherwise the module
  // does its default (see osrl_hook.cpp). port and id are those of the
  // propagation callbacks (0 otherwise).
  bool (*call)(void* context, int callback, SimStruct* S, int_T port, DTypeId id);
  void* context;
};
