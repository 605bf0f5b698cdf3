// Nodes of the host's own blocks: subsystem ports, enable and trigger
// ports, Goto and From links, multiplexers, bus and complex blocks,
// selectors and terminators.

#include <cstring>
#include <string>

#include "create_blocks.h"
#include "mqx_common/messages.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/simulink_blocks.h"
#include "util/zarn_assert.h"

namespace {

using mqx::control::restrictTo;

// A text parameter, or the empty text when it is missing.
std::string text(TBlockFactory* f, const char* name) { return getStringParam(f->block, name, false); }

// An output port with a net of its own.
TPort* addSourcePort(TBlock* node, const char* name) {
  TPort* port = node->addOutputPort(name);
  // Gives the port a net at once, so the enable node and the Goto nodes built with this helper
  // have one from the moment they exist.
  port->m_net = new PortNet(port);
  return port;
}

} // namespace

// Shared by the Inport and Outport creators. The Port parameter, counted from 1, picks the outer
// port of the parent subsystem, and the two are tied together: the outer port takes the block's
// name and points to the node as its inner side. An Inport gets an output, as it feeds the inside
// of the subsystem; an Outport gets an input.
TBlock* createTPortBlockInOut(TBlockFactory* f, bool isInport) {
  std::vector<TPort*>& ports = isInport ? f->parent->m_inputs : f->parent->m_outputs;
  // Without outer ports of this direction and without a grandparent the block stands at the top
  // level: it is dropped with a warning, and handled marks the null result as intended.
  if (ports.empty() && !f->parent->m_parent) {
    OSRLA_showWarningMessage("IGNORING_PORT_AT_TOP_LEVEL", {{"portname", f->path}});
    f->handled = true;
    return nullptr;
  }
  const int portNum = getIntParamNoEval(f->block, "Port", false);
  auto* node = new TPortBlock(f->name, f->control, f->typeName, portNum, isInport, f->path, f->parent);
  // With three outer ports the numbers 1 to 3 pass, while 0 or 4 ends the process. The lower bound
  // is tested first, so the cast never sees a negative value.
  restrictTo(portNum >= 1 && static_cast<size_t>(portNum - 1) < ports.size(), "portNum - 1 < ports.size()");
  TPort* outer = ports[static_cast<size_t>(portNum - 1)];
  outer->m_name = f->name;
  outer->m_inner = node;
  if (isInport) node->addOutputPort(f->name);
  else node->addInputPort(f->name);
  if (f->parent->m_interfaceType != 0) {
    outer->m_hasTag = true;
    outer->m_tag = text(f, "Tag");
  }
  return node;
}

TBlock* createTPortBlockIn(TBlockFactory* f) { return createTPortBlockInOut(f, true); }
TBlock* createTPortBlockOut(TBlockFactory* f) { return createTPortBlockInOut(f, false); }

// Ties the enable block to the parent's input port "_enable_port", which must exist before this
// row is reached. The two dialog settings checked first raise warnings, and creation goes on
// regardless.
TBlock* createTEnablePort(TBlockFactory* f) {
  if (text(f, "StatesWhenEnabling") == "reset")
    OSRLA_showWarningMessage("ENABLE_BLOCK_HAS_STATESWHENENABLING_SET", {{"subsystemname", f->parent->get_name()}});
  if (text(f, "ShowOutputPort") == "on")
    OSRLA_showWarningMessage("ENABLE_BLOCK_HAS_SHOWOUTPUTPORT_SET", {{"subsystemname", f->parent->get_name()}});
  // The lookup goes by the fixed name and so has to come before the renaming two steps below.
  TPort* port = f->parent->getInputPort("_enable_port");
  restrictTo(port != nullptr, "port");
  port->m_name = f->name;
  auto* node = new TEnablePort(f->name, f->control, f->typeName, port->m_index, f->path, f->parent);
  TPort* out = addSourcePort(node, "ena_out");
  // Enable is one scalar bit without fraction bits. The inner output and the outer port get the
  // same shape, so both sides of the boundary agree.
  out->m_vecWidth = 1;
  out->m_bitWidth = 1;
  out->m_fracWidth = 0;
  // The node enters the parent here, ahead of the blocks already there.
  f->parent->AddBlockToFront(node);
  f->parent->m_enabled = true;
  port->m_inner = node;
  port->m_vecWidth = 1;
  port->m_bitWidth = 1;
  port->m_fracWidth = 0;
  return node;
}

// A trigger port becomes a black box node, placed at the front of the parent like an enable port.
TBlock* createTriggerPort(TBlockFactory* f) {
  TBlock* node = createTBlackBox(f);
  f->parent->AddBlockToFront(node);
  return node;
}

TBlock* createTLinkBlockGoto(TBlockFactory* f) {
  const std::string tagVis = text(f, "TagVisibility");
  int visibility = GOTO_LOCAL;
  if (tagVis == "scoped") visibility = GOTO_SCOPED;
  else if (tagVis == "global") visibility = GOTO_GLOBAL;
  else restrictTo(tagVis == "local", "strcmp(tagVis, \"local\") == 0");
  const std::string tag = text(f, "GotoTag");
  auto* node = new TLinkBlock(f->name, f->control, LINK_GOTO, visibility, tag.c_str(), f->path, f->parent);
  addSourcePort(node, "q");
  // A scoped tag waits in the context until the last row, because the tag visibility block that
  // sets its scope may stand later in the list. Local and global tags need no such block and are
  // registered at once.
  if (visibility == GOTO_SCOPED) f->context->scopedGotos.push_back(ScopedGotoRegistration{f->parent, tag, node});
  else f->parent->RegisterGoto(tag.c_str(), visibility, node);
  return node;
}

TBlock* createTLinkBlockFrom(TBlockFactory* f) {
  const std::string tag = text(f, "GotoTag");
  // GOTO_LOCAL is passed for every From, whatever the visibility of the Goto it names; the tag
  // text is what links them.
  return new TLinkBlock(f->name, f->control, LINK_FROM, GOTO_LOCAL, tag.c_str(), f->path, f->parent);
}

TBlock* createTLinkBlockGotoTagVisibility(TBlockFactory* f) {
  const std::string tag = text(f, "GotoTag");
  // The null link marks this subsystem as the scope of the tag, with no Goto attached yet.
  f->parent->RegisterGoto(tag.c_str(), GOTO_SCOPED, nullptr);
  return new TLinkBlock(f->name, f->control, LINK_GOTO_TAG_VISIBILITY, GOTO_SCOPED, tag.c_str(), f->path, f->parent);
}

TBlock* createTSimulinkMuxBlock(TBlockFactory* f) {
  const int n = static_cast<int>(getDoubleParam(f->block, "Inputs", false));
  auto* node = new TSimulinkMuxBlock(f->name, f->control, f->parent, f->path);
  for (int i = 0; i < n; ++i) {
    // Inputs are named by letter: a count of 3 gives a, b and c.
    const char name[2] = {static_cast<char>('a' + i), '\0'};
    node->addInputPort(name);
  }
  return node;
}

TBlock* createTSimulinkDemuxBlock(TBlockFactory* f) {
  int count = 0;
  double* outputs = getArrayParam(f->block, "Outputs", count, false);
  // Outputs holds either one width per output or a single count: [2 3 1] gives three ports, 4
  // gives four, and an empty value none. The widths themselves are not used here.
  const int n = count > 1 ? count : (count == 1 ? static_cast<int>(outputs[0]) : 0);
  delete[] outputs;
  auto* node = new TSimulinkDemuxBlock(f->name, f->control, f->parent, f->path);
  for (int i = 0; i < n; ++i) {
    // The letter is followed by a zero, so three outputs are a0, b0 and c0.
    const char name[3] = {static_cast<char>('a' + i), '0', '\0'};
    node->addOutputPort(name);
  }
  return node;
}

TBlock* createTSimulinkBusCreatorBlock(TBlockFactory* f) {
  return new TSimulinkBusCreatorBlock(f->name, f->control, f->parent, f->path);
}

TBlock* createTSimulinkBusSelectorBlock(TBlockFactory* f) {
  return new TSimulinkBusSelectorBlock(f->name, f->control, f->path, f->parent);
}

// The checks of the complex combiner and splitter: a sample time other than
// inherited is a warning; only the form with both parts is supported.
static void checkComplexBlock(TBlockFactory* f, const char* formParameter, const char* sampleTimeWarning,
                       const char* unsupportedError) {
  if (text(f, "SampleTime") != "-1") OSRLA_showWarningMessage(sampleTimeWarning, {{"blockname", f->name}});
  if (text(f, formParameter) != "Real and imag") OSRLA_showErrorMessage(unsupportedError, {{"blockname", f->name}});
}

TBlock* createTSimulinkRealImagToComplexBlock(TBlockFactory* f) {
  checkComplexBlock(f, "Input", "REAL_IMAG_TO_COMPLEX_NON_INHERITED_SAMPLE_TIME", "REAL_IMAG_TO_COMPLEX_UNSUPPORTED_INPUT");
  return new TSimulinkRealImagToComplexBlock(f->name, f->control, f->path, f->parent);
}

TBlock* createTSimulinkComplexToRealImagBlock(TBlockFactory* f) {
  checkComplexBlock(f, "Output", "COMPLEX_TO_REAL_IMAG_NON_INHERITED_SAMPLE_TIME", "COMPLEX_TO_REAL_IMAG_UNSUPPORTED_INPUT");
  return new TSimulinkComplexToRealImagBlock(f->name, f->control, f->path, f->parent);
}

TBlock* createTSelectorBlock(TBlockFactory* f) {
  // Here a sample time other than inherited is an error, while the complex blocks above just warn.
  if (text(f, "SampleTime") != "-1")
    OSRLA_showErrorMessage("SELECTOR_NON_INHERITED_SAMPLE_TIME", {{"blockname", f->name}});
  return new TSelectorBlock(f->name, f->control, f->path, f->parent);
}

TBlock* createTTerminatorBlock(TBlockFactory* f) {
  auto* node = new TTerminatorBlock(f->name, f->control, f->parent, f->path);
  // The terminator stays in the tree as a node, but marked as ignored.
  node->m_ignore = true;
  return node;
}
