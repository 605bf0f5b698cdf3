#pragma once
// The primitive block kinds: the PRIM_TYPE numbers, their names and what the
// library makes of each. The table is generated at build time from
// kinds/kinds.tsv (one row per kind, in number order).

#include <vector>

#include "mqx_sfunc_common/prim_type.h"

namespace vorsk {
class StaticString;
}

// The kind of a kind name: exact, case-sensitive match; P_UNKNOWN (0) for any
// other text and for null.
PRIM_TYPE LookupBlockType(const char* name);

// True for the one kind name whose block names its kind in the mask parameter
// "functionExpr" instead ("Math").
bool isMultiFunctionBlock(const char* name);

namespace mqx::sfunc {

// One row of the kind table.
struct BlockKind {
  PRIM_TYPE number;
  // The kind name (at most 29 characters).
  const char* name;
  // The node class TPrimCreator makes ("TPrimBlock", "TPrimChannelBlock", ...).
  const char* nodeClass;
  // The kit block type: the key constant's name ("A_ADD_BLOCK"), empty for a
  // kind without a block, and the constant itself (null then).
  const char* kitBlockType;
  const vorsk::StaticString* kitBlock;
  // The kit block type of the kind's one-input (reducing) form, empty and
  // null for kinds without one.
  const char* kitReduceBlockType;
  const vorsk::StaticString* kitReduceBlock;
  // How translation turns a node of the kind into its kit block: plain,
  // const, constmult, cast, delay, bits, table, count, select, channel, loop,
  // stateful, none or unsupported.
  const char* recipe;
  // What the kind does, in words.
  const char* role;
};

// The rows in number order (row i has number i + 1).
const std::vector<BlockKind>& blockKinds();

// The row of a kind number, or null for a number outside the table.
const BlockKind* findBlockKind(int number);

namespace detail {
using KindRow = BlockKind;
extern const KindRow kKindRows[];
extern const int kKindRowCount;
} // namespace detail

} // namespace mqx::sfunc
