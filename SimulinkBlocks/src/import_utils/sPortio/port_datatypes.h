#pragma once
// The data types of the input/output S-function's ports. A port that is not
// external (its value is a blockset value) has the registered type of its
// port type name. An external port (it carries a Simulink signal) takes the
// kind that the block parameter "externalType" chooses, compared exactly:
//   "Simulink Fixed Point Type": the fixed-point type of the paired port's
//     format (input j pairs with output j), once that format is known;
//   "Double": double;
//   anything else: whatever the host's propagation proposes (categories 1,
//     3 to 9, 11 and 12 are accepted; another proposal sets "This data type
//     is not currently supported.").
// A type that propagation fixed on an external port marks its port record
// (type_registered) until the Java side describes the port again.

#include "blockdex/block_info.h"

#include "simstruc.h"

#include <string>

enum class ExternalKind { FixedPoint, Double, Open };

ExternalKind externalKindOf(const std::string& text);
// The block parameter "externalType" of the S-function's block.
std::string readExternalType(SimStruct* S);

// The fixed-point type of a port's format (signed as the port, bwl + bwr bits,
// bwr fraction bits), or DYNAMICALLY_TYPED while bwl is unknown (negative).
DTypeId fixedPointTypeOf(SimStruct* S, const Blockdex::PortInfo& port);

// The storage categories an external port accepts.
bool acceptedCategory(int category);

// The ports of mdlInitializeSizes: counts, widths, flags and the types known
// so far. False when the host refused a port count.
bool setUpPorts(SimStruct* S, Blockdex& block);
// Sets the types of the ports that the block decides (run at the end of each
// propagation callback).
void setPortDataTypes(SimStruct* S, Blockdex& block);
// The three propagation callbacks.
void setInputPortDataType(SimStruct* S, Blockdex& block, int port, DTypeId id);
void setOutputPortDataType(SimStruct* S, Blockdex& block, int port, DTypeId id);
// The default callback: the block's own choices first, then every external
// port that nothing has typed (and that no proposal marked) becomes double.
void setDefaultPortDataTypes(SimStruct* S, Blockdex& block);
