#pragma once
// The process-wide registry of block-model libraries and their model
// factories. A library is loaded the first time one of its models is asked
// for: the module <directory>/<library>.so is loaded from the library
// directory, and its initialise_library registers the library and its
// factories back through register_library and register_model_factory.
// Entries are never removed; modules are never unloaded.

#include <string>

class ModelFactory;

// Copies the text as the library directory.
void set_dll_path(const char* directory);

// Adds the library's own entry; false (and "Library <name> already exists!"
// on MATLAB's console) when it is registered already.
bool register_library(const char* library);

// Adds the factory under (library, model); the registry keeps it for the life
// of the process. False (and "ModelFactory <library>/<model> already
// exists!") when the pair is registered already: the first factory stays, the
// refused one stays with the caller.
bool register_model_factory(const char* library, const char* model, ModelFactory* factory);

// The factory of the pair, loading the library when needed; null when none
// can be found (with a message on MATLAB's console).
ModelFactory* create_model_factory(const std::string& library, const std::string& model);
