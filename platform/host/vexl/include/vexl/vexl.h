#pragma once
// The entry points of a model library of a library module (C linkage).
// A model is an opaque pointer; values cross as pointers to the
// simulator's bit vectors (NUML_UINTEGER). Every call is recorded in the
// model's journal, which vexl_journal answers (for tests).

#include <cstdint>

class NUML_UINTEGER;

#define VEXL_ENTRY __attribute__((visibility("default")))

extern "C" {

// A new model, or null when it cannot be made.
VEXL_ENTRY void* vexl_create_model(void);
// Checks the parameters and sets the power-up state.
VEXL_ENTRY void vexl_init_model(void* model);
// Frees the model.
VEXL_ENTRY void vexl_delete_model(void* model);
VEXL_ENTRY void vexl_add_string_parameter_information(void* model, const char* name, const char* value);
VEXL_ENTRY void vexl_add_integer_parameter_information(void* model, const char* name, int value);
// flag: 0 for an input when declared; 1 for an output, a clock and an input
// once it is connected.
VEXL_ENTRY void vexl_add_port_information(void* model, const char* name, unsigned char flag, int width);
// A value owned by the model, valid until the next call into it.
VEXL_ENTRY const NUML_UINTEGER* vexl_get_port_value_as_numl_int(void* model, const char* name);
// The value is copied.
VEXL_ENTRY void vexl_set_port_value_by_numl_int(void* model, const char* name, const NUML_UINTEGER* value);
// The low 64 bits.
VEXL_ENTRY uint64_t vexl_get_port_value(void* model, const char* name);
VEXL_ENTRY void vexl_set_port_value(void* model, const char* name, uint64_t value);
VEXL_ENTRY void vexl_evaluate_model(void* model);
// The journal: one line per call, each ending in a line feed; owned by the
// model and valid until the next call into it.
VEXL_ENTRY const char* vexl_journal(void* model);
}

// The entry points' types, for callers that look them up by name.
using vexl_create_model_fn = void* (*)();
using vexl_model_fn = void (*)(void*);
using vexl_add_string_fn = void (*)(void*, const char*, const char*);
using vexl_add_integer_fn = void (*)(void*, const char*, int);
using vexl_add_port_fn = void (*)(void*, const char*, unsigned char, int);
using vexl_get_numl_fn = const NUML_UINTEGER* (*)(void*, const char*);
using vexl_set_numl_fn = void (*)(void*, const char*, const NUML_UINTEGER*);
using vexl_get_u64_fn = uint64_t (*)(void*, const char*);
using vexl_set_u64_fn = void (*)(void*, const char*, uint64_t);
using vexl_journal_fn = const char* (*)(void*);
