// The block tree of a compiled model, for tests.

#include "mqx_sfunc_common/testing/tree_builder.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mex.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/bus_blocks.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/simulink_blocks.h"
#include "mqx_sfunc_common/type_readers.h"

namespace mqx::sfunc::testing {

namespace {

// build(list) checks the column count against this before reading a cell, because the cell index
// is computed from the row count and a fixed column number.
constexpr int kColumns = 12;
// The trailing space belongs to the prefix: cutting its length off a mask type must leave the bare
// type name, such as BusSlave, that busOrStreamNode compares with.
const char* const kProductPrefix = "Ostrel Advanced Blockset ";
using detail::textOf;

// Copies the values out, so the result does not depend on the array's lifetime. A null or
// non-double array gives an empty vector, which callers read as "not present".
std::vector<double> numbersOf(const mxArray* a) {
  std::vector<double> out;
  if (!a || !mxIsDouble(a)) return out;
  const size_t n = mxGetNumberOfElements(a);
  const double* p = mxGetPr(a);
  for (size_t i = 0; i < n && p; ++i) out.push_back(p[i]);
  return out;
}

// The trap variant hands a MATLAB error back as an array instead of leaving the function, so it
// can be turned into a C++ exception and the callers' catch blocks can release their arrays.
mxArray* callOrThrow(const char* function, int nrhs, mxArray** prhs) {
  mxArray* out[1] = {nullptr};
  mxArray* error = mexCallMATLABWithTrap(1, out, nrhs, prhs, function);
  if (error) {
    const mxArray* message = mxGetField(error, 0, "message");
    const std::string text = textOf(message);
    // The message text has been copied into a string by now, so the error array can go before the
    // throw.
    mxDestroyArray(error);
    throw std::runtime_error(std::string(function) + " failed: " + text);
  }
  // The result belongs to the caller, which has to destroy it.
  return out[0];
}

// The type of a port from its compiled type name.
void setPortType(TPort* port, const std::string& typeName) {
  vorsk::NumTypeSpec type;
  bool builtin = false;
  // A name that does not parse leaves the port's type fields as they were.
  if (!parseTypeName(typeName, 0, type, builtin)) return;
  if (type.isFloat()) {
    port->m_float = true;
    port->m_signed = true;
    port->m_bitWidth = type.floatBits();
    // For a float, m_fracWidth holds the significand width; KitTranslation::specOf derives the
    // exponent width from it and m_bitWidth.
    port->m_fracWidth = type.significandWidth();
  } else {
    port->m_bitWidth = type.fixedBits();
    port->m_fracWidth = type.fracBits();
    port->m_signed = type.isSigned();
    // Decided by the exact type name, not by the width: a one-bit unsigned type under another name
    // is not marked boolean.
    port->m_boolean = typeName == "boolean";
  }
}

// One row of the block list. The strings are copies, but the mxArray pointers are borrowed from
// the list, so a Row is usable only while the list is alive.
struct Row {
  std::string path, kind, blockType, ancestor, maskType, reference, functionName;
  const mxArray* connectivity = nullptr;
  double handle = 0;
  const mxArray* widths = nullptr;
  const mxArray* types = nullptr;
  const mxArray* complexity = nullptr;
};

} // namespace

TSubSystemBlock* TreeBuilder::build() {
  mxArray* root = callOrThrow("bdroot", 0, nullptr);
  mxArray* list = nullptr;
  // mxArray pointers have no destructor to release them, so both steps catch, destroy the array
  // they hold and rethrow; otherwise a failing call would leave it allocated.
  try {
    list = callOrThrow("getBlocksAndParametersForKitcore", 1, &root);
  } catch (...) {
    mxDestroyArray(root);
    throw;
  }
  mxDestroyArray(root);
  try {
    TSubSystemBlock* top = build(list);
    // The list can be destroyed here because the rows that borrow from it ended with the inner
    // build call.
    mxDestroyArray(list);
    return top;
  } catch (...) {
    mxDestroyArray(list);
    throw;
  }
}

// Works in passes: the walk makes nodes and ports, then scoped Gotos and memory ports are bound,
// then nets are made. Nets have to wait because a block may be fed by one in a later row, as in a
// feedback loop. A subsystem's row has to come before the rows of its contents, which look it up
// by path.
TSubSystemBlock* TreeBuilder::build(const mxArray* list) {
  if (!list || !mxIsCell(list) || mxGetNumberOfDimensions(list) != 2 || mxGetN(list) != kColumns)
    throw std::runtime_error("TreeBuilder: the block list is not a cell array of 12 columns");
  // A builder can be used again; the handle map and the node list then describe the latest list
  // only.
  m_byHandle.clear();
  m_nodes.clear();
  const size_t n = mxGetM(list);
  // MATLAB stores cells column by column: with 5 rows, row 2 of column 8 is element 2 + 5 * 8 =
  // 42.
  auto cell = [&](size_t r, size_t c) { return mxGetCell(list, r + n * c); };

  TSubSystemBlock* top = nullptr;
  // Rows are kept beside their nodes because the net pass needs their connectivity once the walk
  // is done.
  std::vector<std::pair<Row, TBlock*>> made;
  // A scoped Goto held back until the walk ends, so that a GotoTagVisibility block in a later row
  // has already registered its declaration.
  struct ScopedGoto {
    TSubSystemBlock* system;
    std::string tag;
    TLinkBlock* link;
  };
  std::vector<ScopedGoto> scoped;
  for (size_t r = 0; r < n; ++r) {
    Row row;
    row.path = textOf(cell(r, 0));
    row.kind = textOf(cell(r, 1));
    row.blockType = textOf(cell(r, 2));
    row.ancestor = textOf(cell(r, 3));
    row.maskType = textOf(cell(r, 4));
    row.reference = textOf(cell(r, 5));
    row.functionName = textOf(cell(r, 6));
    row.connectivity = cell(r, 7);
    const std::vector<double> handle = numbersOf(cell(r, 8));
    // A row without a numeric handle is filed under 0.
    row.handle = handle.empty() ? 0.0 : handle[0];
    row.widths = cell(r, 9);
    row.types = cell(r, 10);
    row.complexity = cell(r, 11);

    if (row.kind == "block_diagram") {
      top = new TSubSystemBlock(row.path.c_str(), m_control, row.path.c_str(), nullptr, false, 0, nullptr);
      // Set before any other node is made, so the top is already reachable through the control
      // object during the rest of the walk.
      if (m_control) m_control->m_topBlock = top;
      m_byHandle[row.handle] = top;
      m_nodes.push_back(top);
      continue;
    }
    // Block rows ahead of the model row are skipped too, since there is no tree yet to place them
    // in.
    if (row.kind != "block" || !top) continue;
    // Finds only subsystems already added to the tree, which is why the parent's row has to come
    // first.
    TSubSystemBlock* parent = top->getSubSystemFromPath(parentPath(row.path.c_str()).c_str());
    if (!parent) continue; // inside a black box, or outside the tree
    const char* base = TBlock::getBaseName(row.path.c_str());

    // Enable input: the third count of "Ports".
    // Parameters are read by handle, so a list whose paths a test rewrote
    // still finds its blocks.
    mxArray* handleValue = mxCreateDoubleScalar(row.handle);
    int count = 0;
    double* ports = getArrayParam(handleValue, "Ports", count, false);
    // The vector may be shorter than three counts: [2 1] means no enable input, [2 1 1] means one.
    const bool hasEnable = count > 2 && ports[2] > 0;
    delete[] ports;

    TBlock* node = nullptr;
    // Set for black boxes, whose added ports are named by position (i0, o0); on other nodes the
    // ports added from the compiled counts get an empty name.
    bool numbered = false;
    bool placed = false; // placed by the rule itself (at the front)
    auto text = [&](const char* name) { return getStringParam(handleValue, name, false); };
    if (row.blockType == "SubSystem") {
      // rfind with position 0 can match only at the start, so this is a "begins with" test.
      if (row.reference.rfind("simulink/", 0) == 0) {
        node = new TBlackBox(base, m_control, parent, row.path.c_str(), row.reference.c_str());
        numbered = true;
      } else {
        const std::string mask = getStringParam(handleValue, "MaskType", false);
        // The interface type decides later whether port tags are read and whether the kit model
        // gets streaming parameters.
        const int interfaceType = mask == "Meridel Streaming Input"    ? MERIDEL_INTERFACE_INPUT
                                  : mask == "Meridel Streaming Output" ? MERIDEL_INTERFACE_OUTPUT
                                                                       : MERIDEL_INTERFACE_NONE;
        const std::string description = interfaceType ? getStringParam(handleValue, "Description", false) : "";
        node = new TSubSystemBlock(base, m_control, row.path.c_str(), parent, hasEnable, interfaceType,
                                   description.c_str());
        // The node stays in the tree with its ports and contents; translation then emits an
        // unsupported block in place of a model.
        if (mask == "Ignored Block") node->m_ignore = true;
      }
    } else if (row.blockType == "S-Function") {
      if (strcasecmp(row.maskType.c_str(), "Ostrel Advanced Blockset primitive") == 0) {
        std::string function = row.functionName;
        // One S-function serves several operations here, so the kind has to come from the block's
        // dialog instead of the function name.
        if (isMultiFunctionBlock(function.c_str())) function = text("functionExpr");
        // A null result is not an error: the node is still null after this chain and becomes a
        // black box below.
        node = TPrimCreator::CreateTPrimBlock(base, m_control, row.path.c_str(), function.c_str(), parent);
      } else {
        const std::string reference = row.reference.empty() ? row.ancestor : row.reference;
        const bool product = row.maskType.rfind(kProductPrefix, 0) == 0;
        const std::string typeName = product ? row.maskType.substr(std::strlen(kProductPrefix)) : std::string();
        // Tried first, with the prefix removed if there was one. Only when this returns null does
        // the block become a library model node.
        node = busOrStreamNode(product ? typeName : row.maskType, base, row.path, parent, handleValue, reference);
        if (!node)
          node = new TModelBlock(base, m_control, reference.c_str(), product ? typeName.c_str() : nullptr,
                                 row.path.c_str(), parent);
      }
    } else if (row.blockType == "Inport" || row.blockType == "Outport") {
      // The port block of a subsystem: bound to the subsystem's port of its
      // number; in the model's top level it is dropped.
      const bool in = row.blockType == "Inport";
      // Simulink numbers ports from 1 while the port vectors count from 0, hence the range test
      // and the "- 1" below. The vectors were filled when the subsystem's own row was handled.
      const int number = getIntParam(handleValue, "Port", false);
      std::vector<TPort*>& ports = in ? parent->m_inputs : parent->m_outputs;
      // Only the top has no parent, so this drops the model's own ports; a number outside the
      // subsystem's ports is dropped as well.
      if (parent->m_parent && number >= 1 && static_cast<size_t>(number) <= ports.size()) {
        auto* port = new TPortBlock(base, m_control, row.blockType.c_str(), number, in, row.path.c_str(), parent);
        TPort* outer = ports[static_cast<size_t>(number - 1)];
        outer->m_name = base;
        // Ties the outside port to the block inside. The net pass uses it to set m_outerSource,
        // and translation uses it to type the model's input.
        outer->m_inner = port;
        // A port of a streaming interface carries its signal's tag.
        if (parent->m_interfaceType != MERIDEL_INTERFACE_NONE) {
          outer->m_hasTag = true;
          outer->m_tag = getStringParam(handleValue, "Tag", false);
        }
        // Seen from inside, an Inport drives a signal and an Outport consumes one. Adding the port
        // here gives it a name, so the compiled pass below only fills in its type.
        if (in)
          port->addOutputPort(base);
        else
          port->addInputPort(base);
        node = port;
      } else {
        // This path skips the release further down, so the handle array is destroyed here.
        mxDestroyArray(handleValue);
        continue;
      }
    } else if (row.blockType == "EnablePort") {
      // The input was added when the subsystem's row was handled. Its position plus one serves as
      // the port number, and 0 stands for a subsystem without one.
      TPort* enable = parent->getInputPort("_enable_port");
      auto* port =
          new TEnablePort(base, m_control, "EnablePort", enable ? enable->m_index + 1 : 0, row.path.c_str(), parent);
      TPort* out = port->addOutputPort("ena_out");
      // Typed by hand, so the port is a one-bit boolean even when the row carries no compiled
      // widths or types.
      out->m_vecWidth = 1;
      out->m_bitWidth = 1;
      out->m_boolean = true;
      out->m_net = new PortNet(out);
      if (enable) {
        enable->m_name = base;
        enable->m_inner = port;
        enable->m_bitWidth = 1;
        enable->m_boolean = true;
      }
      // Placed ahead of its siblings; the flag set below keeps the general AddBlock call from
      // adding it a second time.
      parent->AddBlockToFront(port);
      parent->m_enabled = true;
      node = port;
      placed = true;
    } else if (row.blockType == "Goto" || row.blockType == "From" || row.blockType == "GotoTagVisibility") {
      const std::string tag = text("GotoTag");
      if (row.blockType == "Goto") {
        const std::string v = text("TagVisibility");
        // Any text other than "scoped" and "global" counts as local.
        const int visibility = v == "scoped" ? GOTO_SCOPED : v == "global" ? GOTO_GLOBAL : GOTO_LOCAL;
        auto* link = new TLinkBlock(base, m_control, LINK_GOTO, visibility, tag.c_str(), row.path.c_str(), parent);
        // A Goto has no output line in Simulink; this port and its net give the tagged signal a
        // source in the tree.
        TPort* q = link->addOutputPort("q");
        q->m_net = new PortNet(q);
        // Scoped tags are registered after the walk.
        if (visibility == GOTO_SCOPED)
          scoped.push_back({parent, tag, link});
        else
          parent->RegisterGoto(tag.c_str(), visibility, link);
        node = link;
      } else if (row.blockType == "From") {
        node = new TLinkBlock(base, m_control, LINK_FROM, GOTO_LOCAL, tag.c_str(), row.path.c_str(), parent);
      } else {
        // A null link marks a declaration as opposed to a Goto; setModelParameters picks out the
        // scopes declared in a system by exactly that.
        parent->RegisterGoto(tag.c_str(), GOTO_SCOPED, nullptr);
        node = new TLinkBlock(base, m_control, LINK_GOTO_TAG_VISIBILITY, GOTO_SCOPED, tag.c_str(), row.path.c_str(),
                              parent);
      }
    } else if (row.blockType == "Mux") {
      node = new TSimulinkMuxBlock(base, m_control, parent, row.path.c_str());
      node->m_regroup = true;
    } else if (row.blockType == "Demux") {
      node = new TSimulinkDemuxBlock(base, m_control, parent, row.path.c_str());
      node->m_regroup = true;
    } else if (row.blockType == "BusCreator") {
      node = new TSimulinkBusCreatorBlock(base, m_control, parent, row.path.c_str());
    } else if (row.blockType == "BusSelector") {
      node = new TSimulinkBusSelectorBlock(base, m_control, row.path.c_str(), parent);
    } else if (row.blockType == "RealImagToComplex") {
      node = new TSimulinkRealImagToComplexBlock(base, m_control, row.path.c_str(), parent);
    } else if (row.blockType == "ComplexToRealImag") {
      node = new TSimulinkComplexToRealImagBlock(base, m_control, row.path.c_str(), parent);
    } else if (row.blockType == "Selector") {
      node = new TSelectorBlock(base, m_control, row.path.c_str(), parent);
    } else if (row.blockType == "Terminator") {
      node = new TTerminatorBlock(base, m_control, parent, row.path.c_str());
      node->m_ignore = true;
    }
    // Reached by block types the chain does not name and by primitives whose function was not
    // recognised.
    if (!node) {
      node = new TBlackBox(base, m_control, parent, row.path.c_str(), row.blockType.c_str());
      numbered = true;
    }
    mxDestroyArray(handleValue);
    // Has to happen before the next row, whose path may lie inside this node.
    if (!placed) parent->AddBlock(node);
    m_byHandle[row.handle] = node;
    m_nodes.push_back(node);

    // Ports from the compiled information: added until the node has as many
    // as the compiled counts, then given the compiled widths and types.
    const mxArray* inWidths = row.widths ? mxGetFieldByNumber(row.widths, 0, 0) : nullptr;
    // Field 0 of each compiled struct is the input side and field 1 the output side. A missing
    // cell gives a null pointer, and null widths mean no ports are added.
    const mxArray* outWidths = row.widths ? mxGetFieldByNumber(row.widths, 0, 1) : nullptr;
    const mxArray* inTypes = row.types ? mxGetFieldByNumber(row.types, 0, 0) : nullptr;
    const mxArray* outTypes = row.types ? mxGetFieldByNumber(row.types, 0, 1) : nullptr;
    const mxArray* inComplex = row.complexity ? mxGetFieldByNumber(row.complexity, 0, 0) : nullptr;
    const mxArray* outComplex = row.complexity ? mxGetFieldByNumber(row.complexity, 0, 1) : nullptr;
    // The widths decide how many ports are needed; types and complexity only decorate them.
    // "ports" refers to the node's own vector, so a port added in the loop is visible at index i
    // straight away.
    auto addPorts = [&](bool input, const mxArray* widths, const mxArray* types, const mxArray* complexity) {
      const std::vector<double> w = numbersOf(widths);
      const std::vector<double> c = numbersOf(complexity);
      std::vector<TPort*>& ports = input ? node->m_inputs : node->m_outputs;
      // A node with one named input and compiled widths [1 4] keeps input 0 under its name, gets a
      // second input, and ends with vector widths 1 and 4. Ports beyond the compiled count stay
      // untouched.
      for (size_t i = 0; i < w.size(); ++i) {
        if (i >= ports.size()) {
          const std::string name = numbered ? (input ? "i" : "o") + std::to_string(i) : std::string();
          if (input)
            node->addInputPort(name.c_str());
          else
            node->addOutputPort(name.c_str());
        }
        TPort* port = ports[i];
        port->m_vecWidth = static_cast<int>(w[i]);
        if (types && mxIsCell(types) && i < mxGetNumberOfElements(types))
          setPortType(port, textOf(mxGetCell(types, i)));
        // A missing or short complexity vector means real.
        port->m_complex = i < c.size() && c[i] != 0;
      }
    };
    addPorts(true, inWidths, inTypes, inComplex);
    // Added after the data inputs, so input i stays Simulink's input i + 1 and the enable takes
    // the next position. Added earlier, it would be taken for a data input by the compiled pass.
    if (hasEnable && !node->getInputPort("_enable_port")) {
      TPort* enable = node->addInputPort("_enable_port");
      enable->m_isEnable = true;
    }
    addPorts(false, outWidths, outTypes, outComplex);
    made.emplace_back(row, node);
  }
  if (!top) throw std::runtime_error("TreeBuilder: the block list has no model row");
  // Scoped Goto tags after the walk.
  for (const ScopedGoto& g : scoped) g.system->RegisterGoto(g.tag.c_str(), GOTO_SCOPED, g.link);
  // External-memory ports find their memory by its identifier, each taking
  // a fresh identifier from it in creation order.
  for (TBlock* n : m_nodes)
    if (auto* port = dynamic_cast<TDDRMemPortBlock*>(n))
      for (TBlock* m : m_nodes)
        if (auto* memory = dynamic_cast<TDDRMemBlock*>(m); memory && memory->GetIdentifier() == port->getIdentifier()) {
          // The first memory with the port's identifier wins; a port without a match keeps its
          // identifier and is not bound.
          port->setExternalMemory(memory);
          port->setIdentifier(memory->GetNewID());
          // Needed for more than speed: the port's identifier was just replaced, so comparing
          // further memories would test the new value.
          break;
        }

  // Nets: each input fed by an output of a node of the tree.
  for (auto& [row, node] : made) {
    const mxArray* ports = row.connectivity;
    // Rows without connectivity, the normal case for a node nothing feeds, simply add no nets.
    if (!ports || !mxIsStruct(ports)) continue;
    for (size_t p = 0; p < mxGetNumberOfElements(ports); ++p) {
      const std::string label = textOf(mxGetFieldByNumber(ports, p, 0));
      const std::vector<double> sourcePort = numbersOf(mxGetFieldByNumber(ports, p, 3));
      // The struct's fields are read by position: 0 is the port label, 2 the source block and 3
      // the source port. Entries for output ports have no source, and unconnected inputs may carry
      // a negative one; both are skipped.
      if (sourcePort.empty() || sourcePort[0] < 0) continue;
      const std::vector<double> source = numbersOf(mxGetFieldByNumber(ports, p, 2));
      if (source.empty()) continue;
      char* end = nullptr;
      // Data inputs are labelled by number, so "2" means input 2. Other labels fall back to the
      // entry's position: "enable" as the third entry of a two-input block gives 3, which is where
      // "_enable_port" was added.
      long index = std::strtol(label.c_str(), &end, 10);
      if (end == label.c_str()) index = static_cast<long>(p) + 1;
      TBlock* from = nodeOfHandle(source[0]);
      const size_t out = static_cast<size_t>(sourcePort[0]);
      // The source port counts from 0 and the input index from 1. A source without a node, such as
      // a block inside a black box, leaves the input without a net.
      if (!from || out >= from->m_outputs.size() || index < 1 || static_cast<size_t>(index) > node->m_inputs.size())
        continue;
      TPort* output = from->m_outputs[out];
      // One net per output: the first sink creates it and later sinks join it, so fan-out shares a
      // single source.
      if (!output->m_net) output->m_net = new PortNet(output);
      TPort* input = node->m_inputs[static_cast<size_t>(index - 1)];
      output->m_net->sinks.push_back(input);
      // Linked both ways; translation starts at an input and follows its net back to the source.
      input->m_net = output->m_net;
      // A subsystem's input leads to its port block, which learns its outer
      // source.
      if (auto* port = dynamic_cast<TPortBlock*>(input->m_inner)) port->m_outerSource = output;
    }
  }
  return top;
}

// Port names are added in dialog-independent order first, optional ones last, because the compiled
// pass and the nets address ports by position. Values are read through the block handle. Null
// tells the caller to make a library model node instead.
TBlock* TreeBuilder::busOrStreamNode(const std::string& maskType, const char* base, const std::string& path,
                                     TSubSystemBlock* parent, const mxArray* block, const std::string& reference) {
  const char* p = path.c_str();
  auto text = [&](const char* name) { return getStringParam(block, name, false); };
  auto integer = [&](const char* name) { return getIntParam(block, name, false); };
  auto number = [&](const char* name) { return getDoubleParam(block, name, false); };
  auto on = [&](const char* name) { return getBoolParamNoEval(block, name, false); };
  // Returns the node it was given, so a constructor call can be wrapped and returned in one
  // expression.
  auto ports = [](TBlock* node, std::initializer_list<const char*> inputs, std::initializer_list<const char*> outputs) {
    for (const char* name : inputs) node->addInputPort(name);
    for (const char* name : outputs) node->addOutputPort(name);
    return node;
  };
  if (maskType == "SharedMem") {
    int addressCount = 0, dataCount = 0;
    double* addresses = getArrayParam(block, "mem_addr", addressCount, false);
    double* data = getArrayParam(block, "mem_data", dataCount, false);
    int width = 32;
    // Mode 0 takes the width from the type expression, float or fixed, and mode 2 is 64 bits; any
    // other mode keeps 32. A 16-bit type is then passed on as bits 15 down to 0.
    const int mode = getTypeMode(getParam(block, "mem_mode", false));
    if (mode == 0) {
      bool builtin = false;
      const vorsk::NumTypeSpec type = getTypeInfo(resolveBeyondChar(block, "mem_type"), p, builtin);
      width = type.isFloat() ? type.floatBits() : type.fixedBits();
    } else if (mode == 2) {
      width = 64;
    }
    TBlock* node =
        new TSharedMemBlock(base, m_control, addressCount, addresses, width - 1, 0, dataCount,
                            text("mem_rwmode").c_str(), text("mem_desc").c_str(), data, on("mem_init"), p, parent);
    // Both arrays are owned by this function and released once the constructor has returned.
    delete[] addresses;
    delete[] data;
    return ports(node, {"a", "d", "e"}, {"q"});
  }
  if (maskType == "BusSlave")
    return ports(new TBusSlaveBlock(base, m_control, text("mem_name").c_str(), integer("mem_addr"),
                                    integer("mem_length"), text("mem_rwmode").c_str(), text("mem_desc").c_str(), p,
                                    parent),
                 {"rd"}, {"a", "d", "w", "r"});
  // A RegBit is a field of one bit, so its high bit is read from reg_lsb as well: reg_lsb 5 gives
  // bits 5 to 5.
  if (maskType == "RegField" || maskType == "RegBit")
    return new TInputRegisterBlock(base, m_control, text("reg_name").c_str(),
                                   static_cast<unsigned>(integer("reg_addr")),
                                   integer(maskType == "RegBit" ? "reg_lsb" : "reg_msb"), integer("reg_lsb"),
                                   text("reg_rwmode").c_str(), text("reg_desc").c_str(), number("reg_init"), p, parent);
  if (maskType == "RegOut")
    return new TOutputRegisterBlock(base, m_control, text("reg_name").c_str(),
                                    static_cast<unsigned>(integer("reg_addr")), integer("reg_msb"), integer("reg_lsb"),
                                    "Read", text("reg_desc").c_str(), 0.0, p, parent);
  if (maskType == "External Memory") {
    // Both word sizes are divided by 8 as integers, so a word_size of 64 is passed as 8.
    auto* memory =
        new TDDRMemBlock(base, m_control, p, parent, integer("identifier"), integer("word_size") / 8,
                         integer("memory_word_size") / 8, integer("rows"), integer("cols"), integer("banks"));
    memory->SetContents(static_cast<std::uint64_t>(integer("start_address")), getParam(block, "init_data", false));
    return memory;
  }
  if (maskType == "Memory Read" || maskType == "Memory Write") {
    const std::string burst = text("max_burst_count");
    // "off" and an empty value both mean single transfers, a burst of 1; "16" gives 16.
    const int maxBurst = burst == "off" || burst.empty() ? 1 : std::atoi(burst.c_str());
    TBlock* node = nullptr;
    if (maskType == "Memory Read") {
      node = ports(new TDDRMemReadBlock(base, m_control, p, parent, integer("identifier"), maxBurst),
                   {"read", "address"}, {"valid", "ready", "data"});
      // The burstcount input exists only when bursts are longer than one.
      if (maxBurst > 1) node->addInputPort("burstcount");
    } else {
      const bool byteEnables = on("byte_enables");
      node = ports(new TDDRMemWriteBlock(base, m_control, p, parent, integer("identifier"), byteEnables, maxBurst),
                   {"write", "address", "data"}, {"ready"});
      // Order matters, since inputs are matched by position: with byte enables, burstcount is
      // input 4 counting from 0, without them input 3.
      if (byteEnables) node->addInputPort("byteenable");
      if (maxBurst > 1) node->addInputPort("burstcount");
    }
    return node;
  }
  if (maskType == "BusStimulus") {
    const bool readEnable = on("hasreaden");
    TBlock* node = ports(new TBusStimulusBlock(base, m_control, p, parent, readEnable), {"a", "wd", "we"}, {});
    // The optional read enable has to follow the three fixed inputs, so the outputs are added in a
    // separate call.
    if (readEnable) node->addInputPort("re");
    return ports(node, {}, {"rd", "rv"});
  }
  if (maskType == "BusStimulusFileReader")
    return new TBusStimulusFileReaderBlock(base, m_control, p, parent, text("filename").c_str(),
                                           text("logfilename").c_str(), on("enabled"), on("hasreaden"));
  if (maskType == "Meridel Streaming Sink Block") return new TMDSTSinkBlock(base, m_control, parent, p);
  if (maskType == "Meridel Streaming Source Block") return new TMDSTSourceBlock(base, m_control, parent, p);
  if (maskType == "Kitcore from File") {
    const std::string file = text("desc_file");
    // An empty file name is passed as null rather than as an empty string.
    return new TKitcoreFromFileBlock(base, m_control, reference.c_str(), maskType.c_str(), p, parent,
                                     file.empty() ? nullptr : file.c_str());
  }
  if (maskType == "Same DT") return new TTypeDup(base, m_control, parent, p);
  return nullptr;
}

TBlock* TreeBuilder::nodeOfHandle(double handle) const {
  // Comparing doubles exactly works because handles are copied from the list and never computed.
  // The net pass relies on null for sources that have no node.
  auto it = m_byHandle.find(handle);
  return it == m_byHandle.end() ? nullptr : it->second;
}

} // namespace mqx::sfunc::testing
