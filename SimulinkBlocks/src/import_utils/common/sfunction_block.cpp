// Block lookup and error texts of the standard blockset's S-functions.

#include "import_utils/common/sfunction_block.h"

#include "blockdex/block_info.h"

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

void setErrorText(SimStruct* S, std::string text) {
  // One buffer per module: the host copies the status when the callback
  // returns, before any later callback can replace it.
  static std::string buffer;
  buffer = std::move(text);
  ssSetErrorStatus(S, buffer.c_str());
}
