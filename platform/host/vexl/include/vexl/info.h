#pragma once
// vast_info: the identity of the layer of model libraries: its name, its
// version and the modules it simulates.

namespace vast_info {

const char* LayerName();
const char* Version();
int ModuleCount();
// The module name at an index in 0 .. ModuleCount() - 1 (the model library
// is "vexl_" followed by it); null outside.
const char* ModuleName(int index);
// The index of a module name, or -1 when the layer has no such module.
int ModuleIndex(const char* name);

} // namespace vast_info
