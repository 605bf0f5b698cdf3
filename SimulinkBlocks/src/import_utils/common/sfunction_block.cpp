// Block lookup and error texts of the standard blockset's S-functions.

#include "import_utils/common/sfunction_block.h"

#include "blockdex/block_info.h"

#include <cstring>

const char* const kNoBlockDescription = "Internal error: no block description is registered for this block";

Blockdex* findBlock(SimStruct* S) { return block_factory.find_block(ssGetPath(S)); }

Blockdex* requireBlock(SimStruct* S) {
  Blockdex* block = findBlock(S);
  if (!block) ssSetErrorStatus(S, kNoBlockDescription);
  return block;
}

bool reportBlockError(SimStruct* S, Blockdex& block) {
  const std::string& error = block.get_error();
  if (error.empty()) return false;
  ssSetErrorStatus(S, error.c_str());
  return true;
}

const OSRL_Type* pointedValue(SimStruct* S, int port) {
  if (!ssGetInputPortConnected(S, port)) return nullptr;
  const OSRL_Type* value = nullptr;
  std::memcpy(&value, ssGetInputPortSignal(S, port), sizeof value);
  return value;
}

void pointToValue(SimStruct* S, int port, const OSRL_Type* value) {
  std::memcpy(ssGetOutputPortSignal(S, port), &value, sizeof value);
}

void setErrorText(SimStruct* S, std::string text) {
  // One buffer per module: the host copies the status when the callback
  // returns, before any later callback can replace it.
  static std::string buffer;
  buffer = std::move(text);
  ssSetErrorStatus(S, buffer.c_str());
}
