// Creation of the block tree: the walk over the list of all blocks, the
// block-kind tables and their lookup, the creation functions of the general
// kinds, and the set-up of primitive nodes.

#include "create_blocks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <list>
#include <map>

#include "device/device.h"
#include "mex.h"
#include "model_cache.h"
#include "mqx_common/messages.h"
#include "mqx_sfunc_common/bus_blocks.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/simulink_blocks.h"
#include "sim_util/sim_util.h"
#include "util/feature_map.h"
#include "util/zarn_assert.h"

namespace {

using mqx::control::restrictTo;

// The walk and CreatePorts address the list's columns by plain number: 0 path and block value, 1
// kind, 2 block type, 3 and 5 library reference, 4 mask type, 6 function name, 7 port
// connectivity, 8 handle, 9 widths, 10 data types, 11 complexity. Both refuse a list of another
// width, so a new or moved column means changing this constant and those numbers together.
constexpr size_t kExpectedCellWidth = 12;
// Text limits of the list's columns (characters, without the terminator).
constexpr size_t kPathLimit = 255;
constexpr size_t kTextLimit = 199;
constexpr size_t kTypeNameLimit = 255;
// Compared without regard to case. S-functions with this mask type bypass the tables and are made
// by TPrimCreator.
const char* const kPrimitiveMaskType = "Ostrel Advanced Blockset primitive";
// S-functions with this library reference that match no table entry become plain subsystem nodes
// without the usual warning. The line breaks are part of the name and must match exactly.
const char* const kDataTypePropagation = "simulink/Signal\nAttributes/Data Type\nPropagation";

// ---------------------------------------------------------------------------
// The tables

std::vector<BlockKindEntry> g_tables[5];

// Entries are searched in the order they are added and the first match decides, so the sequence of
// these calls is part of the lookup's behaviour.
void addEntry(int table, const char* key, const char* alias, const char* inputs, const char* outputs, int flags,
              BlockCreateFunction create) {
  g_tables[table].push_back(BlockKindEntry{key, alias, inputs, outputs, flags, create});
}

// Within a table, exact entries must stand before a prefix entry that would also cover them. For
// instance, the exact Manual Switch reference in table 2 has to precede the "simulink/" prefix, or
// it would lose its alias and its named ports a, b and q.
void fillTables() {
  // Table 0: host block types.
  addEntry(0, "ManualSwitch", "", "a,b", "q", 0, createTBlackBox);
  addEntry(0, "Assertion", "", "a0", "", 0, createTBlackBox);
  addEntry(0, "DataTypeConversion", "", "a", "q", 0, createTBlackBox);
  addEntry(0, "Gain", "", "a", "q", 0, createTBlackBox);
  addEntry(0, "ZeroOrderHold", "", "a", "q", 0, createTBlackBox);
  addEntry(0, "RateTransition", "", "a", "q", 0, createTBlackBox);
  addEntry(0, "Step", "", "", "q", 0, createTBlackBox);
  addEntry(0, "Sin", "", "", "q", 0, createTBlackBox);
  addEntry(0, "RandomNumber", "", "", "q", 0, createTBlackBox);
  addEntry(0, "Constant", "", "", "q", 0, createTBlackBox);
  addEntry(0, "Display", "", "a", "", 0, createTBlackBox);
  addEntry(0, "DataTypeDuplicate", "", "", "", 0, createTTypeDup);
  addEntry(0, "From", "", "a", "q", 0, createTLinkBlockFrom);
  addEntry(0, "GotoTagVisibility", "", "", "", 0, createTLinkBlockGotoTagVisibility);
  addEntry(0, "Goto", "", "a", "", 0, createTLinkBlockGoto);
  addEntry(0, "Inport", "", "", "", 0, createTPortBlockIn);
  addEntry(0, "Outport", "", "", "", 0, createTPortBlockOut);
  // With KIND_PLACED_BY_CREATOR createBlock does not add the node to the parent; that is left to
  // the creation function. The same holds for TriggerPort.
  addEntry(0, "EnablePort", "", "", "", KIND_PLACED_BY_CREATOR, createTEnablePort);
  addEntry(0, "TriggerPort", "", "", "", KIND_PLACED_BY_CREATOR, createTriggerPort);
  addEntry(0, "BusCreator", "", "", "", 0, createTSimulinkBusCreatorBlock);
  addEntry(0, "BusSelector", "", "", "", 0, createTSimulinkBusSelectorBlock);
  // Only the first port on one side is named here; further ports come from the compiled widths in
  // addCompiledPorts. KIND_REGROUP makes createBlock set m_regroup on the new node.
  addEntry(0, "Mux", "", "", "q_0", KIND_REGROUP, createTSimulinkMuxBlock);
  addEntry(0, "Demux", "", "d_0", "", KIND_REGROUP, createTSimulinkDemuxBlock);
  addEntry(0, "RealImagToComplex", "", "", "", KIND_REGROUP, createTSimulinkRealImagToComplexBlock);
  addEntry(0, "ComplexToRealImag", "", "", "", KIND_REGROUP, createTSimulinkComplexToRealImagBlock);
  // skipBlock makes no node and marks the row as handled, so the walk passes on without ports and
  // without the missing-node assertion.
  addEntry(0, "ToWorkspace", "", "", "", 0, skipBlock);
  addEntry(0, "Scope", "", "", "", 0, skipBlock);
  addEntry(0, "Terminator", "", "", "", 0, createTTerminatorBlock);
  addEntry(0, "Selector", "", "", "", 0, createTSelectorBlock);

  // Table 1: library references of S-function blocks.
  addEntry(1, "dspsigops/Downsample", "", "a0", "q0", 0, createTBlackBox);
  addEntry(1, "dspsrcs4/sdspimpgen2", "", "", "q0", 0, createTBlackBox);
  addEntry(1, "simulink/Discrete/Integer Delay", "", "a0", "q0", 0, createTBlackBox);
  addEntry(1, "allblocks_pendricostrel2/HDL Input", "", "a0", "q0", 0, createTBlackBox);
  addEntry(1, "allblocks_pendricostrel2/HDL Output", "", "a0", "q0", 0, createTBlackBox);
  addEntry(1, "allblocks_pendricostrel2/Input", "", "a0", "q0", 0, createTBlackBox);
  addEntry(1, "allblocks_pendricostrel2/Output", "", "a0", "q0", 0, createTBlackBox);
  // KIND_LIBRARY_MATCH compares only the part before the first slash, so a reference such as
  // "Kitcore/abc" matches this key, while "Kitcore2/abc" does not.
  addEntry(1, "Kitcore", "", "", "", KIND_LIBRARY_MATCH, createTModelBlockForLibrary);
  addEntry(1, "commsink2", "", "", "", KIND_LIBRARY_MATCH | KIND_NUMBERED_PORTS, createTBlackBox);

  // Table 2: reference blocks of subsystems.
  addEntry(2, "simulink/Signal\nRouting/Manual Switch", "ManualSwitch", "a,b", "q", 0, createTBlackBox);
  addEntry(2, "dspsnks4/Spectrum\nScope", "", "a", "", 0, createTBlackBox);
  // These prefixes catch the remaining blocks of the listed libraries as black boxes. No port
  // names are known for them, hence the numbered ports i0, i1, o0 and so on.
  for (const char* prefix : {"commsink2", "simulink/", "dspsnks4/", "dspsrcs4/"})
    addEntry(2, prefix, "", "", "", KIND_PREFIX_MATCH | KIND_NUMBERED_PORTS, createTBlackBox);

  // Table 3: mask types of S-function blocks.
  const int product = KIND_PRODUCT_MASK_TYPE;
  addEntry(3, "Control Block", "", "", "", product, createTControlBlock);
  addEntry(3, "Kitcore from File", "", "", "", product, createTKitcoreFromFileBlock);
  addEntry(3, "Capture Values", "", "", "", product, createCaptureValuesBlock);
  addEntry(3, "Complex to Real-Imag", "", "", "", product, createComplexToRealImagFromMask);
  addEntry(3, "Meridel Streaming Sink Block", "", "", "", product, createTMDSTSinkBlock);
  addEntry(3, "Meridel Streaming Source Block", "", "", "", product, createTMDSTSourceBlock);
  addEntry(3, "RegField", "", "", "", product, createRegField);
  addEntry(3, "RegOut", "", "", "", product, createRegOut);
  addEntry(3, "RegBit", "", "", "", product, createRegBit);
  addEntry(3, "External Memory", "", "", "", product, createExternalMemory);
  addEntry(3, "Memory Read", "", "", "", product, createMemoryRead);
  addEntry(3, "Memory Write", "", "", "", product, createMemoryWrite);
  addEntry(3, "SharedMem", "", "a,d,e", "q", product, createSharedMem);
  addEntry(3, "BusSlave", "", "rd", "a,d,w,r", product, createTBusSlaveBlock);
  addEntry(3, "BusStimulus", "", "", "", product, createBusStimulus);
  addEntry(3, "BusStimulusFileReader", "", "", "", product, createBusStimulusFileReader);
  addEntry(3, "Same DT", "", "", "", product, createTTypeDup);
  // The key is the product prefix alone, so this entry takes the product mask types not matched
  // above it and turns them into model blocks. A new product mask type must be added before this
  // line or it will not be reached.
  addEntry(3, "", "", "", "", product | KIND_PREFIX_MATCH, createTModelBlock);
  addEntry(3, "Data Type Propagation", "", "", "", 0, createTTypeDup);
  // These two entries report the library reference as the black box's type name instead of the
  // mask type that was matched.
  addEntry(3, "Reshape", "", "a", "q", KIND_TYPE_NAME_IS_LIBRARY_REF, createTBlackBox);
  addEntry(3, "Zero Pad", "", "a", "q", KIND_TYPE_NAME_IS_LIBRARY_REF, createTBlackBox);

  // Table 4: mask types of subsystems.
  addEntry(4, "For Loop", "", "", "", product, createPrimForLoopBlock);
  addEntry(4, "Device Block", "", "", "", product, createDeviceBlock);
  addEntry(4, "Threshold Block", "", "", "", product, createThresholdBlock);
  addEntry(4, "Signals Block", "", "", "", product, createSignalsBlock);
  addEntry(4, "Run All Testbenches", "", "", "", product, createTestbenchBlock);
  addEntry(4, "ALU Folding", "", "", "", product, createFoldingBlock);
  addEntry(4, "Ignored Block", "", "", "", product, createIgnoredBlock);
  // As prefix entries, these two also accept mask types that carry further text after the key.
  addEntry(4, "Meridel Streaming Input", "", "", "", product | KIND_PREFIX_MATCH, createMeridelStreamingInput);
  addEntry(4, "Meridel Streaming Output", "", "", "", product | KIND_PREFIX_MATCH, createMeridelStreamingOutput);
}

// Table 0 stands for all five: it is filled first and never emptied, so a non-empty table 0 means
// that the filling has been done. Both the factory's constructor and blockKindTable call this, so
// either may come first.
void ensureTables() {
  if (g_tables[0].empty()) fillTables();
}

// Adds the comma-separated names as ports of one direction.
void addNamedPorts(TBlock* node, const std::string& names, bool input) {
  // Without this return an empty list would still run the loop once and add a port with an empty
  // name.
  if (names.empty()) return;
  size_t start = 0;
  while (true) {
    const size_t comma = names.find(',', start);
    // For "a,b" the first round finds the comma at 1, takes "a" and sets the start to 2; the
    // second finds no comma, takes the rest "b" and stops.
    const std::string piece = names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (input) node->addInputPort(piece.c_str());
    else node->addOutputPort(piece.c_str());
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

// ---------------------------------------------------------------------------
// Reading the list

// The text of a cell within the limit, else the keyed error.
std::string cellText(const mxArray* cell, size_t limit, const char* errorId) {
  // One character more than the limit leaves room for the terminator. mxGetString reports failure
  // for a text that does not fit, so an overlong cell ends in the error and is not silently cut.
  std::vector<char> buffer(limit + 1, '\0');
  if (!cell || mxGetString(cell, buffer.data(), static_cast<mwSize>(buffer.size())) != 0) OSRLA_showErrorMessage(errorId);
  return std::string(buffer.data());
}

// The doubles of a field of a compiled-port structure (none when absent).
std::vector<double> fieldNumbers(const mxArray* structure, int field) {
  std::vector<double> values;
  // Fields are taken by position, not by name. The callers use 0 for inputs and 1 for outputs, and
  // a missing cell, a non-structure or a structure with too few fields simply yields no values.
  if (!structure || !mxIsStruct(structure) || mxGetNumberOfFields(structure) <= field) return values;
  const mxArray* value = mxGetFieldByNumber(structure, 0, field);
  if (!value || !mxIsDouble(value)) return values;
  const double* data = mxGetPr(value);
  const size_t n = mxGetNumberOfElements(value);
  for (size_t i = 0; i < n && data; ++i) values.push_back(data[i]);
  return values;
}

// The type names of a field of the compiled data types (a cell array of
// texts, or one text).
std::vector<std::string> fieldTypeNames(const mxArray* structure, int field) {
  std::vector<std::string> names;
  if (!structure || !mxIsStruct(structure) || mxGetNumberOfFields(structure) <= field) return names;
  const mxArray* value = mxGetFieldByNumber(structure, 0, field);
  if (!value) return names;
  // A cell array gives one name per element, and an empty one gives none. Any other value is read
  // as a single text, so a port side with just one type may come without a cell around it.
  if (mxIsCell(value)) {
    const size_t n = mxGetNumberOfElements(value);
    for (size_t i = 0; i < n; ++i)
      names.push_back(cellText(mxGetCell(value, i), kTypeNameLimit, "COULD_NOT_CONVERT_TYPE_STRING_DATA"));
  } else {
    names.push_back(cellText(value, kTypeNameLimit, "COULD_NOT_CONVERT_TYPE_STRING_DATA"));
  }
  return names;
}

// A message found during the walk whose fate depends on where the device subsystems lie. Those are
// known only when the whole list has been read, so CreateBlocks shows the message afterwards if
// its path lies under one of them and drops it otherwise.
struct DeferredMessage {
  // Selects between the warning and the error call when the message is finally shown.
  bool isWarning;
  std::string path;
  std::map<std::string, std::string> parameters;
  std::string id;
};

// Refuses compiled information that names more ports than the node has.
void checkListed(const TBlockFactory& factory, bool input, size_t listed, size_t ports) {
  // Guards the loops that index the node's ports by the position in the compiled information. They
  // would run past the end of the port vector if more entries were listed than ports exist.
  if (listed <= ports) return;
  OSRLA_showErrorMessage("COMPILED_PORTS_EXCEED_NODE", {{"block", factory.path},
                                                         {"direction", input ? "input" : "output"},
                                                         {"listed", std::to_string(listed)},
                                                         {"ports", std::to_string(ports)}});
}

// Findings from single rows that CreateBlocks can judge only after the last row: the messages to
// show and the paths that use a floating-point type which cannot be synthesised.
struct WalkState {
  std::list<DeferredMessage> deferred;
  std::vector<std::string> unsynthesisablePaths;
};

// The ports of the compiled information for a row's node.
void addCompiledPorts(TBlock* node, TBlockFactory& factory, int extraPorts, const mxArray* widthsCell,
                      const mxArray* typesCell, const mxArray* complexCell, WalkState& state) {
  // Field 0 holds the input side and field 1 the output side, as in the type and complexity cells
  // read below.
  const std::vector<double> inWidths = fieldNumbers(widthsCell, 0);
  const std::vector<double> outWidths = fieldNumbers(widthsCell, 1);
  char name[32];

  // Inputs, the enable input and the extra inputs.
  if (node->BlockType != mqx::sfunc::BLOCK_TYPE_EXTERNAL_MEMORY_PORT) {
    // Ports named by the table or the creation function are already there, so only the shortfall
    // is added. A node with inputs a and b and four widths gets two more, called i2 and i3 if
    // numbered ports are wanted and left unnamed otherwise. External memory ports keep the inputs
    // they were created with.
    while (node->m_inputs.size() < inWidths.size()) {
      std::snprintf(name, sizeof name, "i%d", static_cast<int>(node->m_inputs.size()));
      node->addInputPort(factory.numberedPorts ? name : "");
    }
  }
  // The enable input and then the extra inputs are appended after the data inputs. The compiled
  // entries are matched by position, so adding them earlier would shift widths, types and
  // complexity onto the wrong ports.
  if (factory.hasEnable) node->addInputPort("_enable_port")->m_isEnable = true;
  for (int k = 0; k < extraPorts; ++k) {
    std::snprintf(name, sizeof name, "_mystery_port_%d", k);
    node->addInputPort(name);
  }
  // For most nodes the loop above has already made enough inputs. This check matters for external
  // memory ports, which skip that loop and may have fewer inputs than the widths list.
  checkListed(factory, true, inWidths.size(), node->m_inputs.size());
  for (size_t i = 0; i < inWidths.size(); ++i) {
    const int width = static_cast<int>(inWidths[i]);
    if (g_debug && width != 1) mexPrintf("Input Width=%d\n", width);
    node->m_inputs[i]->m_vecWidth = width;
  }

  // Outputs.
  while (node->m_outputs.size() < outWidths.size()) {
    std::snprintf(name, sizeof name, "o%d", static_cast<int>(node->m_outputs.size()));
    node->addOutputPort(factory.numberedPorts ? name : "");
  }
  // No check is needed here, because the loop above has grown the outputs to at least the number
  // of widths.
  for (size_t i = 0; i < outWidths.size(); ++i) {
    const int width = static_cast<int>(outWidths[i]);
    if (g_debug && width != 1) mexPrintf("Output Width=%d\n", width);
    node->m_outputs[i]->m_vecWidth = width;
  }

  // Types.
  if (g_debug) mexPrintf("CompiledPortDataTypes:\n");
  // Side 0 is the inputs and side 1 the outputs, both as the field position in the cell and for
  // the choice of the port vector.
  for (int side = 0; side < 2; ++side) {
    const std::vector<std::string> names = fieldTypeNames(typesCell, side);
    std::vector<TPort*>& ports = side == 0 ? node->m_inputs : node->m_outputs;
    checkListed(factory, side == 0, names.size(), ports.size());
    for (size_t i = 0; i < names.size(); ++i) {
      if (g_debug) mexPrintf("        %d: type %s\n", static_cast<int>(i), names[i].c_str());
      dataType_t type;
      TPort* port = ports[i];
      // A result of 0 means that the name was understood and type is filled in. Any other name is
      // not an error yet, since the block may lie outside the device subsystems, where its type
      // does not matter.
      if (parseLegacyTypeName(names[i].c_str(), type) == 0) {
        port->m_bitWidth = type.width;
        port->m_fracWidth = type.frac;
        port->m_signed = type.isSigned;
        port->m_boolean = type.isBoolean;
        if (type.floatPrecision) port->m_float = true;
        // The path is noted once for each such port, so it can occur several times. That does no
        // harm, as CreateBlocks only asks whether one of the paths lies in a device subsystem.
        if (type.floatPrecision && !type.floatPrecision->isSynthesizable())
          state.unsynthesisablePaths.push_back(factory.path);
      } else {
        state.deferred.push_back(
            DeferredMessage{false, factory.path, {{"type", names[i]}, {"block", node->get_name()}}, "CANNOT_GENERATE_USING_TYPE"});
      }
    }
  }

  // Complexity.
  if (g_debug) mexPrintf("CompiledPortComplexSignals:\n");
  for (int side = 0; side < 2; ++side) {
    const std::vector<double> values = fieldNumbers(complexCell, side);
    std::vector<TPort*>& ports = side == 0 ? node->m_inputs : node->m_outputs;
    checkListed(factory, side == 0, values.size(), ports.size());
    for (size_t i = 0; i < values.size(); ++i) {
      if (g_debug) mexPrintf("        %d: complexity %d\n", static_cast<int>(i), static_cast<int>(values[i]));
      // The flag is only ever set here, so a port that its creator has already marked as complex
      // stays complex when the compiled value is 0.
      if (values[i] != 0) ports[i]->m_complex = true;
    }
  }
}

// A text shorter than the prefix gives false, since compare then sees only the shorter text. Equal
// texts count as a match, which the device subsystem check relies on to refuse duplicates.
bool beginsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool blankName(const char* base) {
  // An empty name also counts as blank, because the loop then finds nothing to object to. The cast
  // is needed because isspace is undefined for negative character values.
  for (const char* c = base; *c; ++c)
    if (!std::isspace(static_cast<unsigned char>(*c))) return false;
  return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Factory and lookup

void mqx::control::restrictTo(bool condition, const char* expression, const char* message) {
  // The file, line and function passed on are those of this helper, not of the caller, so the
  // expression text is what tells one failed check from another.
  if (!condition) zarn_assert_handler(expression, __FILE__, __LINE__, __func__, message);
}

BlockCreationContext::BlockCreationContext(SimStruct* S) : S(S) {
  commands.max_load_factor(1.0f);
  commands.rehash(53);
}

TBlockFactory::TBlockFactory(const char* name, CControl* control, const char* path, TSubSystemBlock* parent,
                             const mxArray* block, bool hasEnable, BlockCreationContext* context)
    : context(context), name(name), control(control), path(path), parent(parent), block(block),
      hasEnable(hasEnable) {
  // Filling the tables here means that they exist as soon as a factory does, before the first
  // lookup.
  ensureTables();
}

const std::vector<BlockKindEntry>& blockKindTable(int table) {
  ensureTables();
  // The check comes before the indexing, so a table number outside 0 to 4 is reported instead of
  // reading past the array.
  restrictTo(table >= 0 && table < 5, "table >= 0 && table < 5");
  return g_tables[table];
}

bool blockKindMatches(const BlockKindEntry& entry, const char* text) {
  // Product keys are stored without their common prefix, which is put in front here. Because of
  // that the entry with the empty key in table 3 still has something to compare.
  const std::string key = (entry.flags & KIND_PRODUCT_MASK_TYPE) ? kProductMaskPrefix + entry.key : entry.key;
  // An empty key matches nothing. Otherwise, as a prefix, it would match every text and hide the
  // entries behind it.
  if (key.empty() || !text) return false;
  const std::string t = text;
  if (entry.flags & KIND_PREFIX_MATCH) return beginsWith(t, key);
  // A text without a slash falls through to the full comparison below, so the bare library name
  // matches as well.
  if ((entry.flags & KIND_LIBRARY_MATCH) && t.find('/') != std::string::npos) return t.substr(0, t.find('/')) == key;
  return t == key;
}

TBlock* TBlockFactory::createBlock(int table, const char* text, int options) {
  // The first matching entry ends the search, whatever its creation function returns. The miss
  // options further down apply only when no entry matched at all.
  for (const BlockKindEntry& entry : blockKindTable(table)) {
    if (!blockKindMatches(entry, text)) continue;
    // The type name is settled before the creation function runs, as that function reads it from
    // the factory. Later rules win: the alias or the text itself, then the text without the
    // product prefix, then the library reference.
    typeName = entry.alias.empty() ? text : entry.alias.c_str();
    // The entry matched with the prefix in front of its key, so the text is known to begin with it
    // and the pointer stays inside the text.
    if (entry.flags & KIND_PRODUCT_MASK_TYPE) typeName = text + std::strlen(kProductMaskPrefix);
    if (entry.flags & KIND_TYPE_NAME_IS_LIBRARY_REF) typeName = libraryRef;
    if (entry.flags & KIND_NUMBERED_PORTS) numberedPorts = true;
    TBlock* node = entry.create(this);
    // A creation function may decline to make a node. Whether that was intended is told by the
    // factory's handled flag, which the caller checks.
    if (!node) return nullptr;
    // The fixed ports go in before the walk adds those of the compiled information, so they take
    // the first positions and get the first widths and types.
    addNamedPorts(node, entry.inputPorts, true);
    addNamedPorts(node, entry.outputPorts, false);
    if (entry.flags & KIND_REGROUP) node->m_regroup = true;
    // A node is added to the parent here unless the caller places it itself or the creation
    // function has that duty. Adding it in two places would put it into the tree twice.
    if (!(options & LOOKUP_DOES_NOT_PLACE) && !(entry.flags & KIND_PLACED_BY_CREATOR)) parent->AddBlock(node);
    return node;
  }
  // This applies even when the lookup then returns nothing, so the option also affects a later
  // lookup or fallback with the same factory.
  if (options & LOOKUP_MISS_NUMBERS_PORTS) numberedPorts = true;
  if (options & LOOKUP_MISS_GIVES_NONE) return nullptr;
  TBlock* node;
  if (options & LOOKUP_MISS_GIVES_SUBSYSTEM) {
    node = new TSubSystemBlock(name, control, path, parent, hasEnable, 0, nullptr);
  } else {
    // The black box takes the searched text as its type name, so an unknown host block type
    // remains recognisable in the tree.
    typeName = text;
    node = createTBlackBox(this);
  }
  if (!(options & LOOKUP_DOES_NOT_PLACE)) parent->AddBlock(node);
  return node;
}

// ---------------------------------------------------------------------------
// Creation functions of the general kinds

TBlock* createTBlackBox(TBlockFactory* f) { return new TBlackBox(f->name, f->control, f->parent, f->path, f->typeName); }

TBlock* createTTypeDup(TBlockFactory* f) { return new TTypeDup(f->name, f->control, f->parent, f->path); }

TBlock* createTModelBlock(TBlockFactory* f) {
  return new TModelBlock(f->name, f->control, f->libraryRef, f->typeName, f->path, f->parent);
}

TBlock* createTModelBlockForLibrary(TBlockFactory* f) {
  // No type name is passed: the match came from the library reference, so there is no product mask
  // type to hand on.
  return new TModelBlock(f->name, f->control, f->libraryRef, nullptr, f->path, f->parent);
}

TBlock* createTControlBlock(TBlockFactory* f) {
  // The control block registered its control object under its own path.
  CModel* m = nullptr;
  // The cache hangs on the user data of the root SimStruct. If the context, the SimStruct, the
  // cache or the entry for this path is absent, m stays null and the assertion below reports it.
  if (f->context && f->context->S)
    if (auto* cache = static_cast<CModelCache*>(ssGetUserData(ssGetRootSS(f->context->S)))) m = cache->find(f->path);
  restrictTo(m != nullptr, "m");
  // The context is known to exist here, since m can only have been found through it. CreateBlocks
  // uses the count after the walk to refuse a second control block.
  ++f->context->controlBlockCount;
  // Here handled goes together with a real node: the walk still places it in the tree but then
  // skips the compiled ports.
  f->handled = true;
  return new TControlBlock(f->name, f->control, m, f->libraryRef, f->path, f->parent);
}

TBlock* createTKitcoreFromFileBlock(TBlockFactory* f) {
  char buffer[1024];
  const char* descFile = getStringParam(f->block, "desc_file", buffer, sizeof buffer, false);
  return new TKitcoreFromFileBlock(f->name, f->control, f->libraryRef, f->typeName, f->path, f->parent, descFile);
}

TBlock* createTMDSTSinkBlock(TBlockFactory* f) { return new TMDSTSinkBlock(f->name, f->control, f->parent, f->path); }

TBlock* createTMDSTSourceBlock(TBlockFactory* f) {
  return new TMDSTSourceBlock(f->name, f->control, f->parent, f->path);
}

TBlock* createCaptureValuesBlock(TBlockFactory* f) {
  // The captured block becomes a subsystem node marked to be ignored. It still receives its
  // compiled ports, with numbered names because of the flag set below.
  auto* node = new TSubSystemBlock(f->name, f->control, f->path, f->parent, false, 0, nullptr);
  f->numberedPorts = true;
  node->m_ignore = true;
  return node;
}

TBlock* createComplexToRealImagFromMask(TBlockFactory* f) {
  auto* node = new TSimulinkComplexToRealImagBlock(f->name, f->control, f->parent, f->path);
  // Set by hand because the mask type's entry in table 3 lacks KIND_REGROUP, which the host block
  // type of the same purpose has in table 0.
  node->m_regroup = true;
  return node;
}

TBlock* skipBlock(TBlockFactory* f) {
  // Tells the walk that the missing node is intended. A null node without this flag would end in
  // the assertion before addCompiledPorts.
  f->handled = true;
  return nullptr;
}

TBlock* createTBusSlaveBlock(TBlockFactory* f) {
  const std::string memName = getStringParam(f->block, "mem_name", false);
  if (g_debug) mexPrintf("MemName = '%s'\n", memName.c_str());
  const int length = getIntParam(f->block, "mem_length", false);
  const int address = getIntParam(f->block, "mem_addr", false);
  const std::string mode = getStringParam(f->block, "mem_rwmode", false);
  const std::string description = getStringParam(f->block, "mem_desc", false);
  if (g_debug) mexPrintf("BusSlave:%s addr=%d, len=%d, mode=%s\n", f->name, address, length, mode.c_str());
  return new TBusSlaveBlock(f->name, f->control, memName.c_str(), address, length, mode.c_str(), description.c_str(),
                            f->path, f->parent);
}


// ---------------------------------------------------------------------------
// The walk

std::int32_t CreateBlocks(SimStruct* S, const mxArray* allBlocks, std::unordered_map<double, std::string>& handles) {
  restrictTo(allBlocks && mxGetNumberOfDimensions(allBlocks) == 2, "mxGetNumberOfDimensions(allBlocks) == 2");
  const size_t actualWidth = mxGetN(allBlocks);
  restrictTo(actualWidth == kExpectedCellWidth, "actualWidth == EXPECTED_CELL_WIDTH");
  const size_t rows = mxGetM(allBlocks);
  if (g_debug) mexPrintf("Found %u items...\n", static_cast<unsigned>(rows));
  // The cell array is stored by columns: with 10 rows, row 3 of column 8 is element 3 + 10 * 8 =
  // 83.
  auto cell = [&](size_t r, size_t c) -> const mxArray* { return mxGetCell(allBlocks, r + rows * c); };

  auto* control = static_cast<CControl*>(ssGetPWork(S)[0]);
  BlockCreationContext context(S);
  WalkState state;
  std::int32_t result = 0;

  for (size_t r = 0; r < rows; ++r) {
    const std::string path = cellText(cell(r, 0), kPathLimit, "COULD_NOT_CONVERT_STRING_DATA");
    const mxArray* handle = cell(r, 8);
    if (!handle || !mxIsDouble(handle) || mxGetNumberOfElements(handle) != 1)
      OSRLA_showErrorMessage("HANDLE_FOR_BLOCK_NOT_SCALAR_DOUBLE",
                             {{"blockname", path}, {"blocknumber", std::to_string(r)}});
    // Recorded before any of the skips below, so rows that get no node are known by handle too.
    // CreatePorts can then tell an endpoint in the list from one that is not. If a handle occurs
    // twice, the later path replaces the earlier one.
    handles[mxGetPr(handle)[0]] = path;

    const char* base = TBlock::getBaseName(path.c_str());
    if (blankName(base)) OSRLA_showErrorMessage("BLOCK_HAS_BLANK_NAME", {{"block", path}});

    const std::string kind = cellText(cell(r, 1), kTextLimit, "COULD_NOT_CONVERT_STRING_DATA");
    if (g_debug) mexPrintf("Item %u: Type=%s.\n", static_cast<unsigned>(r), kind.c_str());
    if (kind == "block_diagram") {
      if (g_debug) mexPrintf("Found block_diagram\n");
      // The root of the tree, without a parent. Rows that come before it find no top block and are
      // skipped, so the diagram's row must precede the rows of its blocks.
      control->m_topBlock = new TSubSystemBlock(path.c_str(), control, path.c_str(), nullptr, false, 0, nullptr);
      continue;
    }
    // The parent system: the path before its base name (a path that is only
    // its base name stays whole).
    const std::string parentPath = base == path.c_str() ? path : path.substr(0, static_cast<size_t>(base - path.c_str()) - 1);
    TSubSystemBlock* parent = control->m_topBlock ? control->m_topBlock->getSubSystemFromPath(parentPath.c_str()) : nullptr;
    // A block whose parent has no subsystem node in the tree is passed over without a message. It
    // follows that a subsystem's row has to come before the rows of its contents.
    if (!parent) continue;
    if (kind != "block") continue;

    const std::string blockType = cellText(cell(r, 2), kTextLimit, "COULD_NOT_CONVERT_STRING_DATA");
    if (g_debug) mexPrintf("Item %u: BlockType='%s'\n", static_cast<unsigned>(r), blockType.c_str());

    // Enable and extra ports from "Ports".
    const mxArray* blockValue = cell(r, 0);
    int count = 0;
    double* ports = getArrayParam(blockValue, "Ports", count, false);
    bool hasEnable = false;
    int extraPorts = 0;
    // Elements 0 and 1 are the plain input and output counts, which the compiled widths cover.
    // Element 2 is the enable port and the rest are further kinds. For [2 1 1 1] the enable flag
    // is set, its count drops to 0, and the last element leaves extraPorts at 1.
    for (int i = 2; i < count; ++i) {
      int n = static_cast<int>(ports[i]);
      if (i == 2 && n > 0) {
        hasEnable = true;
        --n;
      }
      extraPorts += n;
    }
    delete[] ports;

    TBlockFactory factory(base, control, path.c_str(), parent, blockValue, hasEnable, &context);
    TBlock* node = nullptr;
    // The factory is given pointers into these strings, so they are declared beside it and not
    // inside the branches. They must not be changed between a c_str() call and the last use of the
    // factory.
    std::string libraryRef, maskType, referenceBlock;

    if (blockType == "S-Function") {
      libraryRef = cellText(cell(r, 5), kTextLimit, "COULD_NOT_CONVERT_STRING_DATA");
      // Column 5 takes precedence and column 3 is the fallback; only when both are empty is the
      // block refused.
      if (libraryRef.empty()) libraryRef = cellText(cell(r, 3), kTextLimit, "COULD_NOT_CONVERT_STRING_DATA");
      if (libraryRef.empty()) OSRLA_showErrorMessage("BLOCK_HAS_NO_LIBRARY_REFERENCE", {{"blockname", path}});
      factory.libraryRef = libraryRef.c_str();
      maskType = cellText(cell(r, 4), kTextLimit, "COULD_NOT_CONVERT_STRING_DATA");

      TBlock* made = nullptr;
      bool placed = false;
      if (util::caseInsensitiveEquals(maskType, kPrimitiveMaskType)) {
        std::string functionName = cellText(cell(r, 6), kTextLimit, "COULD_NOT_CONVERT_STRING_DATA");
        // Some function names cover several functions. For those the actual one is read from the
        // block's "functionExpr" parameter, and it then drives both the creation and the set-up.
        if (isMultiFunctionBlock(functionName.c_str())) functionName = getStringParam(blockValue, "functionExpr", false);
        TPrimBlock* prim = TPrimCreator::CreateTPrimBlock(base, control, path.c_str(), functionName.c_str(), parent);
        if (prim) {
          // Not in the tree until placed: an error of the set-up frees it.
          std::unique_ptr<TBlock> guard(prim);
          setUpPrimitiveNode(prim, &factory, functionName.c_str());
          made = guard.release();
        }
      } else {
        // The mask type is tried before the library reference. Placing is switched off for both
        // lookups so that this branch adds the node exactly once, either right below or after the
        // fallback.
        made = factory.createBlock(3, maskType.c_str(), LOOKUP_MISS_GIVES_NONE | LOOKUP_DOES_NOT_PLACE);
        if (made) {
          parent->AddBlock(made);
          placed = true;
        } else if (!factory.handled) {
          made = factory.createBlock(1, libraryRef.c_str(), LOOKUP_MISS_GIVES_NONE | LOOKUP_DOES_NOT_PLACE);
        }
      }
      // Reached when neither the primitive creator nor the two tables gave a node. An empty
      // subsystem node with numbered ports then takes the block's place, so the walk can go on and
      // connections still find ports. The warning is deferred because it is of interest only
      // inside a device subsystem.
      if (!made && !factory.handled) {
        if (libraryRef != kDataTypePropagation)
          state.deferred.push_back(DeferredMessage{true, path, {{"sfunction", path}}, "FAILED_TO_LOCATE_REGISTERED_MODEL"});
        factory.numberedPorts = true;
        made = new TSubSystemBlock(base, control, path.c_str(), parent, false, 0, nullptr);
      }
      if (made && !placed) parent->AddBlock(made);
      node = made;
    } else if (blockType == "SubSystem") {
      referenceBlock = getStringParam(blockValue, "ReferenceBlock", false);
      if (g_debug) mexPrintf("SubSystem refering to '%s'\n", referenceBlock.c_str());
      maskType = getStringParam(blockValue, "MaskType", false);
      factory.libraryRef = referenceBlock.c_str();
      // A known mask type wins over the reference block. A user's own subsystem normally matches
      // neither table and ends as a plain subsystem node through the second lookup, which also
      // hands on the enable flag.
      node = factory.createBlock(4, maskType.c_str(), LOOKUP_MISS_GIVES_NONE);
      if (!node && !factory.handled) node = factory.createBlock(2, referenceBlock.c_str(), LOOKUP_MISS_GIVES_SUBSYSTEM);
    } else if (blockType == "InportShadow") {
      zarn_assert_handler("strcmp(wbuf, \"InportShadow\") != 0", __FILE__, __LINE__, __func__,
                          "InportShadow block should have been removed before generation.");
    } else {
      // A host block type without an entry is no error: it becomes a black box with numbered
      // ports.
      node = factory.createBlock(0, blockType.c_str(), LOOKUP_MISS_NUMBERS_PORTS);
    }

    // Covers skipped blocks without a node as well as nodes such as the control block that must
    // not receive compiled ports.
    if (factory.handled) continue;
    restrictTo(node != nullptr, "tBlock != NULL");
    addCompiledPorts(node, factory, extraPorts, cell(r, 9), cell(r, 10), cell(r, 11), state);
  }

  // The design-level blocks.
  TSubSystemBlock* top = control->m_topBlock;
  // The top block is still null if the list had no diagram row, so it is tested before the search.
  if (!top || !top->FindTBlock(mqx::sfunc::BLOCK_TYPE_CONTROL)) OSRLA_showErrorMessage("UNABLE_TO_FIND_CONTROL_BLOCK");
  if (context.controlBlockCount > 1) OSRLA_showErrorMessage("MULTIPLE_CONTROL_BLOCKS");
  // The cast gives null both when no node was found and when the node has another class, so one
  // test covers both.
  auto* signals = dynamic_cast<TSignalsBlock*>(top->FindTBlock(mqx::sfunc::BLOCK_TYPE_SIGNALS));
  if (!signals) OSRLA_showErrorMessage("UNABLE_TO_FIND_SIGNALS_BLOCK");
  if (context.signalsBlockCount > 1) OSRLA_showErrorMessage("MULTIPLE_SIGNALS_BLOCKS");
  if (context.busStimulusCount > 1) OSRLA_showErrorMessage("MULTIPLE_BUS_STIMULUS_BLOCKS");

  // Done after the walk because the clock comes from the signals block, whose row may come after
  // those of the devices.
  for (device::Device* d : context.devices)
    d->SetSystemSettings(*signals->m_sysClk, signals->m_clockMargin, control->m_registerRamThreshold,
                         control->m_dualMemSmallMediumThreshold, control->m_dualMemMediumLargeThreshold);

  std::vector<std::string>& systems = context.deviceSubsystemPaths;
  if (!systems.empty()) {
    // Sorting puts a path directly before those that extend it, so comparing neighbours is enough
    // to find nested device subsystems. A path without a slash, the top level itself, is likewise
    // moved to the front, where the next line looks for it.
    std::sort(systems.begin(), systems.end());
    if (systems.front().find('/') == std::string::npos) OSRLA_showErrorMessage("DEVICE_BLOCK_NOT_IN_SUBSYSTEM");
    for (size_t i = 1; i < systems.size(); ++i)
      if (beginsWith(systems[i], systems[i - 1]))
        OSRLA_showErrorMessage("ILLEGAL_DEVICE_BLOCK_COMBINATION",
                               {{"subsystem1", systems[i - 1]}, {"subsystem2", systems[i]}});
  }
  // With no device subsystem this is false for every path: no deferred message is shown and the
  // result stays 0.
  auto inDesign = [&](const std::string& path) {
    return std::any_of(systems.begin(), systems.end(), [&](const std::string& s) { return beginsWith(path, s); });
  };
  for (const DeferredMessage& m : state.deferred) {
    if (!inDesign(m.path)) continue;
    if (m.isWarning) OSRLA_showWarningMessage(m.id, m.parameters);
    else OSRLA_showErrorMessage(m.id, m.parameters);
  }
  // A floating-point type that cannot be synthesised does not stop the creation. It only turns the
  // result into -1, and only if the block lies in a device subsystem.
  for (const std::string& path : state.unsynthesisablePaths)
    if (inDesign(path)) result = -1;

  for (const ScopedGotoRegistration& g : context.scopedGotos) g.system->RegisterGoto(g.tag.c_str(), GOTO_SCOPED, g.link);

  // Each collected command is completed once both ends have had their chance to register: no
  // source, a source with at least one destination, or a source with none. The order is that of
  // the hash map and must not be relied on. The command is released afterwards, leaving an empty
  // entry in the map.
  for (auto& [key, command] : context.commands) {
    if (!command->src) command->noSrc();
    else if (!command->dst.empty()) command->connect();
    else command->noDest();
    command.reset();
  }
  return result;
}

// ---------------------------------------------------------------------------
// Primitive set-up

namespace {

void addNumberedPorts(TPrimBlock* node, const char* format, int n, bool input) {
  char name[32];
  // The numbers start at 0: the format "d%d" with n = 3 gives d0, d1 and d2. A count of zero or
  // less adds nothing.
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, format, i);
    if (input) node->addInputPort(name);
    else node->addOutputPort(name);
  }
}

void addPorts(TPrimBlock* node, std::initializer_list<const char*> inputs, std::initializer_list<const char*> outputs) {
  for (const char* name : inputs) node->addInputPort(name);
  for (const char* name : outputs) node->addOutputPort(name);
}

// An array parameter by block value: the node takes it over when asked,
// else it is freed; its first element truncated (0 when empty) is returned.
int readValues(TPrimBlock* node, const mxArray* block, const char* name, bool keepArray, bool keepCount) {
  int count = 0;
  double* values = getArrayParam(block, name, count, false);
  // An empty array is never read; it counts as 0. Otherwise the fraction is dropped, so 3.7 gives
  // 3.
  const int first = count > 0 ? static_cast<int>(values[0]) : 0;
  if (keepCount) node->m_numValues = count;
  if (keepArray) {
    // The node owns the array in m_values, so a previous one is released before the new one takes
    // its place.
    delete[] node->m_values;
    node->m_values = values;
  } else {
    delete[] values;
  }
  return first;
}

// The "Value" matrix, owned by the node.
void readValueMatrix(TPrimBlock* node, const char* path) {
  auto* matrix = new MatrixParam();
  // The matrix is attached to the node before it is read, so it already has an owner if the
  // reading ends in an error.
  node->m_matrixParam = matrix;
  matrix->initializeParamFromPath(path, "Value");
  node->m_numValues = matrix->getNumElements();
  // Unlike in readValues, this is not a separate array but the pointer the matrix hands out, with
  // its const removed.
  node->m_values = const_cast<double*>(matrix->getRealData());
  node->m_numColumns = matrix->getCols();
}

void setUpSynthInfo(TBlockFactory* f) {
  // The settings are written to the subsystem that holds the block, not to the primitive node
  // itself.
  TSubSystemBlock* system = f->parent;
  system->setSynthesisStyle(getIntParam(f->block, "style", false));
  // The constraint switch is read only for style 1. For other styles the flag keeps the value it
  // had, and the next test goes by that value.
  if (system->getSynthesisStyle() == 1)
    system->setLatencyIsUserConstrained(getBoolParamFromPath(f->path, "constraintInUse", false));
  if (system->isLatencyUserConstrained()) {
    system->setConstraintLimit(getIntParamFromPath(f->path, "constraintLimit", false));
    system->setConstraintRelation(getStringParam(f->block, "constraintRelation", false).c_str());
  }
  system->setBitAccurate(getBoolParamFromPath(f->path, "bitAccurate", false));
}

} // namespace

void setUpPrimitiveNode(TPrimBlock* node, TBlockFactory* f, const char* functionName) {
  // This comes in addition to the set-up by kind below, and a null function name is treated as an
  // empty one.
  if (util::caseInsensitiveEquals(functionName ? functionName : "", "SynthInfo")) setUpSynthInfo(f);
  const int kind = static_cast<int>(node->GetPrimType());
  // Port order matters in every case below, because compiled widths and types are matched by
  // position. A kind without a case gets no ports here; addCompiledPorts then adds them without
  // names.
  switch (kind) {
  case 1:
  case 52: {
    int count = 0;
    double* nInputs = getArrayParam(f->block, "nInputs", count, false);
    // The number of inputs is given twice, by "nInputs" and by the first element of "value". With
    // 3 in both, the node gets d0, d1, d2 and q; with 3 and 4 the assertion below stops the
    // generation.
    const int numberOfAddInputs = count > 0 ? static_cast<int>(nInputs[0]) : 0;
    delete[] nInputs;
    const int numberOfInputs = readValues(node, f->block, "value", true, true);
    restrictTo(numberOfAddInputs == numberOfInputs, "numberOfAddInputs == numberOfInputs",
               "Add mask parameters, nInputs and value, are inconsistent");
    addNumberedPorts(node, "d%d", numberOfInputs, true);
    node->addOutputPort("q");
    break;
  }
  case 2:
  case 8:
  case 9:
  case 10:
    addPorts(node, {"a", "b"}, {"q"});
    break;
  case 12: {
    const int n = readValues(node, f->block, "value", true, true);
    // The select input comes first, so data input dk sits at position k + 1.
    node->addInputPort("s");
    addNumberedPorts(node, "d%d", n, true);
    node->addOutputPort("q");
    break;
  }
  case 13: {
    // Only the first element and the element count are kept here; the array itself is freed.
    const int n = readValues(node, f->block, "value", false, true);
    node->addInputPort("d");
    addNumberedPorts(node, "q%d", n, false);
    break;
  }
  case 14:
  case 15:
  case 19:
  case 18:
  case 51:
  case 53:
  case 45:
    addPorts(node, {"a"}, {"q"});
    break;
  case 28:
  case 35:
  case 106:
    readValueMatrix(node, f->path);
    break;
  case 36:
  case 37: {
    // Folding is refused only when hardware is generated, so a run without hardware generation can
    // still use such a block.
    if (getBoolParamNoEval(f->block, "foldingEnabled", false) && f->control && f->control->m_generateHardware)
      OSRLA_showErrorMessage("RESSHARE_FOLDER_USED", {{"block_path", f->path}});
    const bool present = getBoolParamNoEval(f->block, "packetBeginPresent", false);
    const bool enabled = getBoolParamNoEval(f->block, "packetBeginEnabled", false);
    if (present && !enabled) OSRLA_showErrorMessage("PACKETBEGIN_IN_NONFOLDING_CONTEXT");
    // The packet-begin port has to stand before the valid and channel ports, which is why the
    // ports are added in separate steps. Kind 36 carries it as an input and kind 37 as an output.
    if (kind == 36 && present) node->addInputPort("dsop");
    addPorts(node, {"dv", "dc"}, {});
    if (kind == 37 && present) node->addOutputPort("qsop");
    addPorts(node, {}, {"qv", "qc"});
    auto* channelTBlock = dynamic_cast<TPrimChannelBlock*>(node);
    restrictTo(channelTBlock != nullptr, "channelTBlock != NULL");
    channelTBlock->SetHasPacketBegin(present);
    readValueMatrix(node, f->path);
    break;
  }
  case 38:
  case 114:
    node->addOutputPort("q");
    break;
  case 40: {
    const int numInputs = getIntParam(f->block, "value", false);
    // Each input also gets a letter of the alphabet as a name, so 26 is the most that 'a' + i can
    // serve.
    restrictTo(numInputs >= 0 && numInputs <= 26, "numInputs >= 0 && numInputs <= 26");
    node->addInputPort("d");
    // The inputs come in pairs of number and letter. With two of them the node's inputs are d, 0,
    // a, 1, b.
    for (int i = 0; i < numInputs; ++i) {
      const std::string number = std::to_string(i);
      const char letter[2] = {static_cast<char>('a' + i), '\0'};
      node->addInputPort(number.c_str());
      node->addInputPort(letter);
    }
    addPorts(node, {}, {"q", "v"});
    break;
  }
  case 43:
    addPorts(node, {"a", "b", "s", "v"}, {"q"});
    break;
  case 48: {
    const std::string value = getStringParam(f->block, "value", false);
    // The starting value is not a valid mode; each accepted text replaces it with 0, 1 or 2, and
    // any other text ends in the assertion.
    int mode = -1;
    if (util::caseInsensitiveEquals(value, "Count Leading Zeroes")) mode = 0;
    else if (util::caseInsensitiveEquals(value, "Count Leading Ones")) mode = 1;
    else if (util::caseInsensitiveEquals(value, "Count Leading Digits")) mode = 2;
    else zarn_assert_handler(nullptr, __FILE__, __LINE__, __func__, "Code should be unreachable");
    auto* clz = dynamic_cast<TPrimCLZBlock*>(node);
    restrictTo(clz != nullptr, "clz != NULL");
    clz->SetMode(mode);
    break;
  }
  case 49:
    addPorts(node, {"a", "b", "l", "v", "i", "o"}, {"q", "c"});
    break;
  case 54: {
    node->addInputPort("q");
    node->addInputPort("v");
    node->addInputPort("c");
    const int channels = readValues(node, f->block, "value", false, true);
    int count = 0;
    double* shifts = getArrayParam(f->block, "shift_vec", count, false);
    auto* to = dynamic_cast<TPrimDemuxBlock*>(node);
    // The array is released before the assertion below, which would otherwise leave it behind.
    if (!to) delete[] shifts;
    restrictTo(to != nullptr, "to != NULL");
    to->SetChannelSelectInfo(channels, count, shifts);
    delete[] shifts;
    break;
  }
  case 55: {
    int count = 0;
    std::vector<int> dims;
    double* values = getArrayAndDimsParamFromPath(f->path, "value", count, dims, false);
    // The column count decides whether the parameter is valid, so the dimensions are read along
    // with the values. A 1 by 4 matrix passes with 4 columns; a 4 by 1 column vector is refused.
    const int columns = dims.size() > 1 ? dims[1] : 0;
    if (columns != 3 && columns != 4) {
      // Freed here because the error leaves the function before the node can take the array over.
      delete[] values;
      OSRLA_showErrorMessage("INVALID_NUMBER_OF_FIFO_PARAMETERS", {{"block", f->path}});
    }
    node->m_numValues = count;
    delete[] node->m_values;
    node->m_values = values;
    node->m_numColumns = columns;
    break;
  }
  default:
    break;
  }
}

// ---------------------------------------------------------------------------
// Port connection

namespace {

// Fields of a port-connectivity element, by position.
enum ConnectivityField { CONN_LABEL = 0, CONN_SRC_BLOCK = 2, CONN_SRC_PORT = 3, CONN_DST_BLOCK = 4, CONN_DST_PORT = 5 };

const mxArray* connectivityField(const mxArray* ports, size_t element, int field) {
  // A structure with too few fields gives null, which the callers treat like an absent value.
  if (mxGetNumberOfFields(ports) <= field) return nullptr;
  return mxGetFieldByNumber(ports, element, field);
}

// The doubles of a field (none when absent or not numeric).
std::vector<double> fieldValues(const mxArray* value) {
  std::vector<double> out;
  if (!value || !mxIsDouble(value) || mxIsEmpty(value)) return out;
  const double* data = mxGetPr(value);
  for (size_t i = 0, n = mxGetNumberOfElements(value); i < n; ++i) out.push_back(data[i]);
  return out;
}

// The node of a path in the tree: its holding subsystem node, then the node
// of its base name there.
TBlock* nodeOfPath(const std::string& path, CControl* control) {
  TSubSystemBlock* holder = FindBlock(path.c_str(), control, true);
  if (!holder) return nullptr;
  const std::string copy = path;
  return holder->FindTBlock(TBlock::getBaseName(copy.c_str()));
}

// A label's port index past the node's ports is the user's model, not ours:
// it is reported, never used as an index.
void requirePortIndex(const std::string& path, int index, size_t count) {
  // The index counts from 1, so an index equal to the count is still valid and refers to the last
  // port. The caller has already made sure that it is above 0, which the cast relies on.
  if (static_cast<size_t>(index) > count)
    OSRLA_showErrorMessage("PORT_INDEX_OUT_OF_RANGE", {{"block", path}, {"port", std::to_string(index)}});
}

} // namespace

void errorIfCommentThrough(const mxArray* value) {
  if (!value) return;
  // The wrapper releases the parameter value on every way out. A block that is not commented
  // through makes the function return quietly, and the caller then leaves the connection out.
  const mqx::control::OwnedArray commented(getParam(value, "Commented", false));
  char text[256];
  if (!commented || mxGetString(commented.get(), text, sizeof text) != 0) return;
  if (std::strcmp(text, "through") != 0) return;
  mxArray* result[1] = {nullptr};
  mxArray* argument[1] = {const_cast<mxArray*>(value)};
  // The trapping call hands a failure back as a value instead of ending the function, so the
  // result can be released and the assertion below reached.
  mxArray* failure = mexCallMATLABWithTrap(1, result, 1, argument, "getfullname");
  char name[1024];
  if (!failure && result[0] && mxGetString(result[0], name, sizeof name) == 0) {
    // Name and result are dealt with before the error is raised, since nothing after that call
    // would run.
    const std::string fullName = name;
    mxDestroyArray(result[0]);
    OSRLA_showErrorMessage("COMMENT_THROUGH_UNSUPPORTED", {{"block", fullName}});
  }
  if (result[0]) mxDestroyArray(result[0]);
  zarn_assert_handler("false", __FILE__, __LINE__, __func__, "Code should be unreachable");
}

void CreatePorts(SimStruct* S, const mxArray* allBlocks, const std::unordered_map<double, std::string>& handles) {
  // This second pass over the same list needs the finished tree and the handle map from
  // CreateBlocks: a connection may lead to a block whose row comes later, so it cannot be made
  // while the nodes are being created.
  restrictTo(allBlocks && mxGetNumberOfDimensions(allBlocks) == 2, "mxGetNumberOfDimensions(allBlocks) == 2");
  const size_t actualWidth = mxGetN(allBlocks);
  restrictTo(actualWidth == kExpectedCellWidth, "actualWidth == EXPECTED_CELL_WIDTH");
  const size_t rows = mxGetM(allBlocks);
  auto cell = [&](size_t r, size_t c) -> const mxArray* { return mxGetCell(allBlocks, r + rows * c); };
  auto* control = static_cast<CControl*>(ssGetPWork(S)[0]);

  for (size_t r = 0; r < rows; ++r) {
    const std::string path = cellText(cell(r, 0), kPathLimit, "COULD_NOT_CONVERT_STRING_DATA");
    const std::string kind = cellText(cell(r, 1), kTextLimit, "COULD_NOT_CONVERT_STRING_DATA");
    if (g_debug) mexPrintf("Item %d: Type=%s.\n", static_cast<int>(r), kind.c_str());
    if (kind != "block") continue;
    const std::string blockType = cellText(cell(r, 2), kTextLimit, "COULD_NOT_CONVERT_STRING_DATA");
    if (g_debug) mexPrintf("Item %d: BlockType='%s'\n", static_cast<int>(r), blockType.c_str());

    TSubSystemBlock* holder = FindBlock(path.c_str(), control, true);
    if (!holder) {
      if (g_debug) mexPrintf("Ignoring block %s since it's parent is not a subsystem\n", path.c_str());
      continue;
    }
    const std::string copy = path;
    TBlock* node = holder->FindTBlock(TBlock::getBaseName(copy.c_str()));
    // Rows without a node, such as scopes that were skipped, have nothing to connect.
    if (!node) continue;

    const mxArray* ports = cell(r, 7);
    const size_t portCount = ports && mxIsStruct(ports) ? mxGetNumberOfElements(ports) : 0;
    if (g_debug) mexPrintf("Item %d: %d ports found\n", static_cast<int>(r), static_cast<int>(portCount));
    for (size_t p = 0; p < portCount; ++p) {
      const mxArray* labelValue = connectivityField(ports, p, CONN_LABEL);
      char label[kTextLimit + 1];
      if (!labelValue || mxGetString(labelValue, label, sizeof label) != 0)
        OSRLA_showErrorMessage("COULD_NOT_CONVERT_TYPE_STRING_DATA");
      char* end = nullptr;
      long parsed = std::strtol(label, &end, 10);
      int index = static_cast<int>(parsed);
      // A label that does not start with a number, as for an enable port, gives no index. The
      // element's position is used instead: the third element, p = 2, becomes port 3.
      if (end == label) {
        index = static_cast<int>(p) + 1;
        if (g_debug) mexPrintf(" Found port %d: %s,", index, label);
      }
      if (g_debug) mexPrintf(" port %d: index=%d,", static_cast<int>(p), index);
      restrictTo(index > 0, "portIndex > 0");

      // Source side: this node's input fed by another node's output.
      const std::vector<double> srcPort = fieldValues(connectivityField(ports, p, CONN_SRC_PORT));
      const mxArray* srcField = connectivityField(ports, p, CONN_SRC_BLOCK);
      // A missing or negative source port means that nothing feeds this port.
      if (!srcPort.empty() && static_cast<int>(srcPort[0]) >= 0) {
        const std::vector<double> src = fieldValues(srcField);
        // A handle of -1 or one that is not in the list ends in the same place: the check whether
        // the signal passes through a block commented through.
        auto found = src.empty() || src[0] == -1 ? handles.end() : handles.find(src[0]);
        if (found != handles.end()) {
          // Source ports count from 0 while the label's index counts from 1, hence the difference
          // of one between the two accesses below.
          const int srcIndex = static_cast<int>(srcPort[0]);
          if (g_debug) mexPrintf(" src = '%s', srcIndex=%d\n", found->second.c_str(), srcIndex);
          if (TBlock* srcNode = nodeOfPath(found->second, control)) {
            restrictTo(static_cast<size_t>(srcIndex) < srcNode->m_outputs.size(),
                       "src_portIndex < srcBlock->m_outputs.size()");
            requirePortIndex(path, index, node->m_inputs.size());
            TPort* out = srcNode->m_outputs[static_cast<size_t>(srcIndex)];
            // The net belongs to the driving output and is made for its first sink. Further sinks
            // join the same net, so an output that feeds three inputs has one net with three
            // entries.
            if (!out->m_net) out->m_net = new PortNet(out);
            TPort* in = node->m_inputs[static_cast<size_t>(index) - 1];
            out->m_net->sinks.push_back(in);
            in->m_net = out->m_net;
          }
        } else {
          errorIfCommentThrough(srcField);
        }
      } else if (g_debug) {
        mexPrintf("\n");
      }

      // Destination side: this node's output feeding a subsystem's input
      // becomes the outer source of the port block behind it.
      const mxArray* dstField = connectivityField(ports, p, CONN_DST_BLOCK);
      const std::vector<double> dst = fieldValues(dstField);
      const std::vector<double> dstPorts = fieldValues(connectivityField(ports, p, CONN_DST_PORT));
      for (size_t i = 0; i < dst.size(); ++i) {
        auto found = dst[i] == -1 ? handles.end() : handles.find(dst[i]);
        if (found == handles.end()) {
          errorIfCommentThrough(dstField);
          continue;
        }
        // A destination without a listed port number is taken as port 0.
        const int dstIndex = i < dstPorts.size() ? static_cast<int>(dstPorts[i]) : 0;
        if (g_debug) mexPrintf("        dst[%d] = '%s', dstIndex=%d\n", static_cast<int>(i), found->second.c_str(), dstIndex);
        TSubSystemBlock* system = FindBlock(found->second.c_str(), control, false);
        // Ordinary destination blocks need nothing here, because their own rows make the
        // connection from the source side. Only a subsystem's input also has to be linked to the
        // port block inside it.
        if (!system || system->BlockType != mqx::sfunc::BLOCK_TYPE_SUBSYSTEM) continue;
        if (g_debug) mexPrintf("Found dst subsystem = %s\n", system->get_name());
        restrictTo(dstIndex >= 0 && static_cast<size_t>(dstIndex) < system->m_inputs.size(),
                   "dst_portIndex < dst->m_inputs.size()");
        // If no port block lies behind the subsystem's input, the cast gives null and the
        // connection is left as it is.
        if (auto* inner = dynamic_cast<TPortBlock*>(system->m_inputs[static_cast<size_t>(dstIndex)]->m_inner)) {
          requirePortIndex(path, index, node->m_outputs.size());
          inner->m_outerSource = node->m_outputs[static_cast<size_t>(index) - 1];
        }
      }
    }
  }
}
