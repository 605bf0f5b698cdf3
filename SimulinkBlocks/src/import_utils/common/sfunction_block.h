#pragma once
// What the standard blockset's S-functions share around their block
// descriptions: finding the Blockdex that the blockset's Java side registered
// in block_factory under the block's full path, and handing error texts to
// the host, which reads the error status after the callback returns (so the
// text must outlive the callback).

#include "simstruc.h"

#include <string>

class Blockdex;
class OSRL_Type;

// The error status of a callback whose block has no description (any more).
extern const char* const kNoBlockDescription;

// The block's description (find_block with ssGetPath), or null.
Blockdex* findBlock(SimStruct* S);
// The same; when there is none, sets kNoBlockDescription as the error status.
Blockdex* requireBlock(SimStruct* S);
// When the block's own error text (from the Java side) is not empty, sets it
// as the error status (the text lives as long as the Blockdex) and answers
// true.
bool reportBlockError(SimStruct* S, Blockdex& block);
// The blockset value that input port `port` points to (its signal is a
// pointer of a registered blockset type); null for an unconnected input.
const OSRL_Type* pointedValue(SimStruct* S, int port);
// Puts the value's address on output port `port`.
void pointToValue(SimStruct* S, int port, const OSRL_Type* value);
// Sets a text made at run time as the error status: the module keeps it in a
// buffer of its own until the next such text.
void setErrorText(SimStruct* S, std::string text);
