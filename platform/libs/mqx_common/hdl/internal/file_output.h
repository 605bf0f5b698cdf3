#pragma once
// Writing a generated file whole.

#include <string>

namespace mqx {

// Writes the text to the path (creating its directory) through a temporary
// file that replaces the path only when everything was written; raises the
// keyed errors MQX_FILE_OPEN or MQX_FILE_WRITE naming the model.
void writeWholeFile(const std::string& model, const std::string& path, const std::string& text);

} // namespace mqx
