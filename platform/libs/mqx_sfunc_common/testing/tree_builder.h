#pragma once
// The block tree of a compiled model, for tests: one node per row of the
// model's block list (MATLAB's getBlocksAndParametersForKitcore, 12 columns
// per block) by a fixed rule, with ports of the compiled widths, types and
// complexity, and nets from the rows' port connectivity.
//
// The rule: the model row is the top (a subsystem node named by the model's
// path); a subsystem is a subsystem node, unless its reference block begins
// with "simulink/", which makes it a black box (TBlackBox) whose blocks get
// no node; a primitive block (mask type "Ostrel Advanced Blockset primitive",
// any letter case) is made by TPrimCreator from its function name ("Math":
// its "functionExpr"), a black box when the name is not a kind; any other
// S-function is a library model node (its library reference from column 6,
// else column 4; its type name the mask type without the product prefix
// "Ostrel Advanced Blockset ", absent when the mask type has no such
// prefix), unless its mask type (with or without that prefix) is one of the
// bus, memory, streaming, Kitcore-from-file and type-duplicate mask types
// ("SharedMem", "BusSlave", "RegField", "RegBit", "RegOut", "External
// Memory", "Memory Read", "Memory Write", "BusStimulus",
// "BusStimulusFileReader", "Meridel Streaming Sink Block", "Meridel
// Streaming Source Block", "Kitcore from File", "Same DT"): their node
// classes, read from the block's dialog, with the ports the block-tree
// creation names (memory ports are bound to the memory of their identifier
// after the walk). A subsystem of the mask type "Meridel Streaming Input"
// ("Output") has that interface type and its port blocks' tags; one of the
// mask type "Ignored Block" is ignored. Inport and Outport blocks are port
// blocks bound to their subsystem's port of their number (which takes their
// name; those of the model's top level are dropped), an EnablePort is the enable port of its
// subsystem's "_enable_port" input (placed first), Goto, From and
// GotoTagVisibility blocks are links with their tags registered (scoped
// Gotos after the walk), Mux, Demux, BusCreator, BusSelector,
// RealImagToComplex, ComplexToRealImag, Selector and Terminator blocks their
// node classes; every other block a black box of its block type. A block
// with an enable input gets the input "_enable_port" after its data inputs.
// Ports are added until a node has as many as the compiled counts, then
// take the compiled widths, types and complexity. The nodes of the design-
// level blocks (Device, Signals, Threshold, folding) are not made here:
// tests add them by hand.
//
// This is a test tool, not the control block's creation of the tree.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "matrix.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/tblock.h"

namespace mqx::sfunc::testing {

class TreeBuilder {
public:
  // The control object gets the top block (it may be null).
  explicit TreeBuilder(CControl* control) : m_control(control) {}

  // The tree of the current MATLAB host's compiled model (bdroot, then its
  // block list). Throws std::runtime_error when MATLAB cannot answer.
  TSubSystemBlock* build();
  // The tree of a block list in the layout of getBlocksAndParametersForKitcore.
  TSubSystemBlock* build(const mxArray* blockList);

  // The node of a block handle, null for rows without a node.
  TBlock* nodeOfHandle(double handle) const;
  // Every node made, in row order.
  const std::vector<TBlock*>& nodes() const { return m_nodes; }

private:
  // The node of an S-function block of a bus, memory, streaming, Kitcore-
  // from-file or type-duplicate mask type (the mask type without the product
  // prefix), read from its dialog; null for any other mask type.
  TBlock* busOrStreamNode(const std::string& maskType, const char* base, const std::string& path,
                          TSubSystemBlock* parent, const mxArray* block, const std::string& reference);

  CControl* m_control;
  std::map<double, TBlock*> m_byHandle;
  std::vector<TBlock*> m_nodes;
};

} // namespace mqx::sfunc::testing
