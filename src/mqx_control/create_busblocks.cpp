// Creation functions of the memory-mapped bus blocks: shared memories, bus
// stimuli, register fields, bits and readable registers, the external
// memory and its read and write ports, which find their memory through a
// command keyed by identifier.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>

#include "create_blocks.h"
#include "mex.h"
#include "mqx_common/messages.h"
#include "mqx_sfunc_common/bus_blocks.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/type_readers.h"
#include "sim_util/sim_util.h"
#include "vorsk/key_constants.h"
#include "util/zarn_assert.h"

namespace {

using mqx::control::restrictTo;

// A numeric dialog text that does not convert.
class ConversionError : public std::bad_cast {
public:
  const char* what() const noexcept override { return "bad cast"; }
};

// The whole text as a number of type T, else the conversion error.
template <typename T> T convertWhole(const std::string& text) {
  T value{};
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  // from_chars stops at the first character it cannot use and reports no error for the rest, so
  // the end has to be compared too: "16" gives 16, while "16x", " 16", an empty text and a number
  // out of range for T all throw.
  if (text.empty() || error != std::errc() || end != last) throw ConversionError();
  return value;
}

// Connects an external memory with its read and write ports.
class ExternalMemoryCommand : public TBlockCommand {
public:
  void connect() override {
    // The casts here are unchecked. They hold because createExternalMemory sets the source and
    // registerMemoryPort adds the destinations, so a new user of these commands must keep to the
    // same node classes.
    auto* memory = static_cast<TDDRMemBlock*>(src);
    for (TBlock* d : dst) {
      auto* port = static_cast<TDDRMemPortBlock*>(d);
      port->setExternalMemory(memory);
      // GetNewID runs once per port, in the order in which the ports were registered, which is the
      // row order of the block list.
      port->setIdentifier(memory->GetNewID());
    }
  }
  void noSrc() override {
    // An entry arises through a source or a destination, so a command without a source must have
    // at least one destination. The first one lends its path to the message.
    restrictTo(!dst.empty(), "!dst.empty()");
    OSRLA_showErrorMessage("NO_MATCHING_MEMORY", {{"memoryname", dst.front()->m_path}});
  }
  void multipleSrc() override { OSRLA_showErrorMessage("MULTIPLE_MEMORIES_WITH_SAME_ID"); }
};

// Finds the command of an identifier and source block type, or creates it. Memory and ports can
// come in any row order: whichever is first makes the entry, and the others find it.
ExternalMemoryCommand* findCommand(int identifier, int blockType,
                                   std::unordered_map<std::string, std::unique_ptr<TBlockCommand>>& commands) {
  // The comma keeps the two numbers apart: identifier 1 with type 23 gives "1,23" and identifier
  // 12 with type 3 gives "12,3", which would otherwise be the same key.
  const std::string key = std::to_string(identifier) + "," + std::to_string(blockType);
  // A new key yields a null pointer, which the next line fills.
  std::unique_ptr<TBlockCommand>& entry = commands[key];
  if (!entry) entry = std::make_unique<ExternalMemoryCommand>();
  // The map stores base class pointers and is shared through the context, so the class is checked;
  // a command of another class under this key ends the process.
  auto* command = dynamic_cast<ExternalMemoryCommand*>(entry.get());
  restrictTo(command != nullptr, "command != NULL");
  return command;
}

void AddCommandSource(int identifier, TBlock* source,
                      std::unordered_map<std::string, std::unique_ptr<TBlockCommand>>& commands) {
  // The key is built from the node's own BlockType, while the ports pass the constant
  // BLOCK_TYPE_EXTERNAL_MEMORY. Both must be equal, or memory and ports end up in separate
  // commands.
  ExternalMemoryCommand* command = findCommand(identifier, source->BlockType, commands);
  if (command->src) command->multipleSrc();
  command->src = source;
}

void AddCommandDest(int identifier, int sourceType, TBlock* destination,
                    std::unordered_map<std::string, std::unique_ptr<TBlockCommand>>& commands) {
  findCommand(identifier, sourceType, commands)->dst.push_back(destination);
}

// A bit number read from a parameter: a whole number in int range, not
// negative and below the bus data width. Checked only with a control object.
int readBit(TBlockFactory* f, const char* parameter, const char* what) {
  const int asInt = getIntParam(f->block, parameter, false);
  // Read a second time as a double to catch fractions: 3.5 equals no int, so it is rejected. With
  // a bus data width of 32, the whole numbers 0 to 31 pass.
  const double asDouble = getDoubleParam(f->block, parameter, false);
  if (f->control && (asDouble != static_cast<double>(asInt) || asInt < 0 || asInt >= f->control->m_busDataWidth))
    OSRLA_showErrorMessage("MM_REG_INVALID_BIT_VALUE", {{"block", f->path}, {"param", what}});
  return asInt;
}

std::string readRegisterName(TBlockFactory* f) {
  std::string name = getStringParam(f->block, "reg_name", false);
  if (g_debug) mexPrintf("RegName = '%s'\n", name.c_str());
  return name;
}

void checkBitOrder(TBlockFactory* f, int msb, int lsb) {
  // Equal numbers are allowed and describe a field of one bit.
  if (msb < lsb) OSRLA_showErrorMessage("REGFIELD_MSB_LESS_THAN_LSB", {{"block", f->path}});
}

// The word width of a shared memory from its type mode.
int sharedMemoryWidth(TBlockFactory* f) {
  const mqx::control::OwnedArray mode(getParam(f->block, "mem_mode", false));
  // Mode 0 takes the width from the type given in mem_type; modes 1 and 2 stand for fixed widths
  // of 32 and 64 bits and do not read mem_type.
  switch (getTypeMode(mode.get())) {
  case 0: {
    bool builtinFloat = false;
    const mqx::control::OwnedArray spec(resolveBeyondChar(f->block, "mem_type"));
    const vorsk::NumTypeSpec type = getTypeInfo(spec.get(), f->path, builtinFloat);
    // A floating-point type counts with its whole float width, any other with its fixed-point
    // word, so a 16-bit fixed-point type gives 16.
    return type.isFloat() ? type.floatBits() : type.fixedBits();
  }
  case 1:
    return 32;
  case 2:
    return 64;
  default:
    zarn_assert_handler("false", __FILE__, __LINE__, __func__, "Code should be unreachable");
  }
}

// A word size in bits that must be whole bytes: bytes, else the keyed error.
int wordBytes(TBlockFactory* f, int bits, const char* what) {
  // 32 bits pass and give 4 bytes; 36 bits leave a remainder of 4 and raise the error.
  if (bits % 8 != 0)
    OSRLA_showErrorMessage("EXTMEM_WORD_SIZE_NOT_BYTES",
                           {{"block", f->path}, {"param", what}, {"size", std::to_string(bits)}});
  return bits / 8;
}

int maxBurstCount(TBlockFactory* f) {
  const std::string text = getStringParam(f->block, "max_burst_count", false);
  // "off" counts as a burst of one, for which the callers add no burst count port. Any other text
  // must be a whole int, or ConversionError is thrown.
  return text == "off" ? 1 : convertWhole<int>(text);
}

// Registers a memory port with its memory's command and keeps port names
// unique across the design.
void registerMemoryPort(TBlockFactory* f, TDDRMemPortBlock* node, int identifier) {
  AddCommandDest(identifier, mqx::sfunc::BLOCK_TYPE_EXTERNAL_MEMORY, node, f->context->commands);
  // The new node joins the list after this loop, so it is not compared with itself, and a clash is
  // found when the later of two ports arrives. The block name is compared and not the path, so
  // ports in different subsystems clash too.
  for (TBlock* other : f->context->memoryPorts)
    if (other->m_name == f->name)
      OSRLA_showErrorMessage("MULTIPLE_MEMORY_PORTS_WITH_SAME_NAME",
                             {{"name", other->m_name}, {"block1", f->path}, {"block2", other->m_path}});
  f->context->memoryPorts.push_back(node);
}

} // namespace

TBlock* createSharedMem(TBlockFactory* f) {
  int addressCount = 0, dataCount = 0;
  // getArrayParam hands over an array made with new[], hence the array form of unique_ptr; it is
  // freed on every way out, also when reading a later parameter throws.
  std::unique_ptr<double[]> addresses(getArrayParam(f->block, "mem_addr", addressCount, false));
  const std::string mode = getStringParam(f->block, "mem_rwmode", false);
  const std::string description = getStringParam(f->block, "mem_desc", false);
  const bool initialise = getBoolParamNoEval(f->block, "mem_init", false);
  std::unique_ptr<double[]> data(getArrayParam(f->block, "mem_data", dataCount, false));
  const int width = sharedMemoryWidth(f);
  if (g_debug) mexPrintf("SharedMem %s: addrlen=%d, mode=%s\n", f->path, addressCount, mode.c_str());
  // The word runs from bit width - 1 down to bit 0, so a 16-bit memory passes 15 and 0.
  return new TSharedMemBlock(f->name, f->control, addressCount, addresses.get(), width - 1, 0, dataCount,
                             mode.c_str(), description.c_str(), data.get(), initialise, f->path, f->parent);
}

TBlock* createBusStimulus(TBlockFactory* f) {
  const bool readEnable = getBoolParamNoEval(f->block, "hasreaden", false);
  auto* node = new TBusStimulusBlock(f->name, f->control, f->path, f->parent, readEnable);
  for (const char* port : {"a", "wd", "we"}) node->addInputPort(port);
  // The optional read enable comes last among the inputs, so a, wd and we keep their positions
  // with and without it.
  if (readEnable) node->addInputPort("re");
  node->addOutputPort("rd");
  node->addOutputPort("rv");
  ++f->context->busStimulusCount;
  return node;
}

TBlock* createBusStimulusFileReader(TBlockFactory* f) {
  char file[1024], log[1024];
  const char* fileName = getStringParam(f->block, "filename", file, sizeof file, false);
  const char* logName = getStringParam(f->block, "logfilename", log, sizeof log, false);
  const bool enabled = getBoolParamNoEval(f->block, "enabled", false);
  const bool readEnable = getBoolParamNoEval(f->block, "hasreaden", false);
  // A null file or log name is replaced by the empty text before it reaches the constructor.
  auto* node = new TBusStimulusFileReaderBlock(f->name, f->control, f->path, f->parent, fileName ? fileName : "",
                                               logName ? logName : "", enabled, readEnable);
  node->addInputPort("readdata");
  node->addInputPort("readvalid");
  for (const char* port : {"space", "address", "writedata", "we"}) node->addOutputPort(port);
  // The optional output stands in the middle of the list and shifts those after it: readexpected
  // is the fifth output without it and the sixth with it.
  if (readEnable) node->addOutputPort("re");
  for (const char* port : {"readexpected", "mask", "checkstrobe", "endofstimulus"}) node->addOutputPort(port);
  return node;
}

TBlock* createRegField(TBlockFactory* f) {
  const std::string name = readRegisterName(f);
  const int msb = readBit(f, "reg_msb", "Most Significant Bit");
  const int lsb = readBit(f, "reg_lsb", "Least Significant Bit");
  checkBitOrder(f, msb, lsb);
  const auto address = static_cast<unsigned>(getIntParam(f->block, "reg_addr", false));
  const std::string mode = getStringParam(f->block, "reg_rwmode", false);
  const std::string description = getStringParam(f->block, "reg_desc", false);
  const double initial = getDoubleParam(f->block, "reg_init", false);
  if (g_debug) mexPrintf("RegField:%s addr=%d, msb=%d, lsb=%d, mode=%s\n", name.c_str(), address, msb, lsb, mode.c_str());
  // The node has to exist before the width check, as it is the node that reports the width of its
  // output type. The unique_ptr frees it should the error report leave by an exception.
  auto node = std::make_unique<TInputRegisterBlock>(f->name, f->control, name.c_str(), address, msb, lsb, mode.c_str(),
                                                    description.c_str(), initial, f->path, f->parent);
  // Both end bits count: msb 7 and lsb 4 need an output type of 4 bits.
  if (node->GetOutputTypeWidth() != msb - lsb + 1)
    OSRLA_showErrorMessage("REGFIELD_REGBIT_INVALID_OUTPUT_WIDTH", {{"block", f->path}});
  return node.release();
}

// A register that the bus can only read: the mode is the constant "Read" and the initial value
// 0.0, so neither is looked up among the block's parameters.
TBlock* createRegOut(TBlockFactory* f) {
  const std::string name = readRegisterName(f);
  const int msb = readBit(f, "reg_msb", "Most Significant Bit");
  const int lsb = readBit(f, "reg_lsb", "Least Significant Bit");
  const auto address = static_cast<unsigned>(getIntParam(f->block, "reg_addr", false));
  checkBitOrder(f, msb, lsb);
  const std::string description = getStringParam(f->block, "reg_desc", false);
  if (g_debug) mexPrintf("RegOut:%s addr=%d, msb=%d, lsb=%d, mode=%s\n", name.c_str(), address, msb, lsb, "Read");
  return new TOutputRegisterBlock(f->name, f->control, name.c_str(), address, msb, lsb, "Read", description.c_str(),
                                  0.0, f->path, f->parent);
}

// A single bit is a register field whose two ends are the same number, so it uses the node class
// of createRegField, and there is no bit order to check.
TBlock* createRegBit(TBlockFactory* f) {
  const std::string name = readRegisterName(f);
  const int bit = readBit(f, "reg_lsb", "Bit");
  const auto address = static_cast<unsigned>(getIntParam(f->block, "reg_addr", false));
  const std::string mode = getStringParam(f->block, "reg_rwmode", false);
  const std::string description = getStringParam(f->block, "reg_desc", false);
  const double initial = getDoubleParam(f->block, "reg_init", false);
  if (g_debug)
    mexPrintf("RegBit(RegField):%s addr=%d, msb=%d, lsb=%d, mode=%s\n", name.c_str(), address, bit, bit, mode.c_str());
  return new TInputRegisterBlock(f->name, f->control, name.c_str(), address, bit, bit, mode.c_str(),
                                 description.c_str(), initial, f->path, f->parent);
}

// Builds the memory node from its dialog, fills it, and enters it as the source that the Memory
// Read and Write blocks with the same identifier are connected to after the walk.
TBlock* createExternalMemory(TBlockFactory* f) {
  const int identifier = getIntParam(f->block, "identifier", false);
  // The dialog gives both word sizes in bits and the node takes bytes, so 64 becomes 8.
  const int busWord = wordBytes(f, getIntParam(f->block, "word_size", false), "bus word size");
  const int memWord = wordBytes(f, getIntParam(f->block, "memory_word_size", false), "memory word size");
  const int banks = getIntParam(f->block, "banks", false);
  const int cols = getIntParam(f->block, "cols", false);
  const int rows = getIntParam(f->block, "rows", false);
  // The constructor takes rows, cols, banks, the reverse of the order in which they are read
  // above. All are plain ints, so the compiler would not notice a swap.
  auto node = std::make_unique<TDDRMemBlock>(f->name, f->control, f->path, f->parent, identifier, busWord, memWord,
                                             rows, cols, banks);
  const mqx::control::OwnedArray data(getParam(f->block, "init_data", false));
  node->SetContents(static_cast<std::uint64_t>(getIntParam(f->block, "start_address", false)), data.get());
  const std::string readyLow = getStringParam(f->block, "ready_low_time", false);
  // The time is multiplied by ten and cut to a whole number: "2.5" gives 25 and "0.25" gives 2,
  // while "off" gives 0. A text that is not a number throws.
  node->SetMaxBusyTime(readyLow == "off" ? 0 : static_cast<int>(convertWhole<float>(readyLow) * 10.0f));
  // The dump file name, address and size are read just when the dump is enabled.
  if (getBoolParamNoEval(f->block, "dump_content_enabled", false)) {
    const std::string file = getStringParam(f->block, "dump_file_name", false);
    node->EnableDump(file.c_str(), static_cast<std::uint64_t>(getIntParam(f->block, "dump_address", false)),
                     static_cast<std::uint64_t>(getIntParam(f->block, "dump_size", false)));
  }
  // Registered last: the command keeps a plain pointer, and a conversion error further up would
  // otherwise leave it pointing to a freed node.
  AddCommandSource(identifier, node.get(), f->context->commands);
  return node.release();
}

TBlock* createMemoryRead(TBlockFactory* f) {
  const int identifier = getIntParam(f->block, "identifier", false);
  const int burst = maxBurstCount(f);
  auto* node = new TDDRMemReadBlock(f->name, f->control, f->path, f->parent, identifier, burst);
  // The guard owns the node while ports are added, and the plain pointer stays in use because
  // registerMemoryPort needs the memory port class, not the TBlock base.
  std::unique_ptr<TBlock> guard(node);
  node->addInputPort(vorsk::A_EXTMEM_PORT_READ.getString().c_str());
  node->addInputPort(vorsk::A_EXTMEM_PORT_ADDRESS.getString().c_str());
  // The port list depends on the dialog: "off" or "1" gives read and address alone, "8" adds the
  // burst count as the third input.
  if (burst > 1) node->addInputPort(vorsk::A_EXTMEM_PORT_BURSTCOUNT.getString().c_str());
  node->addOutputPort(vorsk::A_EXTMEM_WIRE_VALID.getString().c_str());
  node->addOutputPort(vorsk::A_EXTMEM_WIRE_READY.getString().c_str());
  node->addOutputPort(vorsk::A_EXTMEM_WIRE_DATA.getString().c_str());
  registerMemoryPort(f, node, identifier);
  return guard.release();
}

// Works like createMemoryRead, but data is an input here and ready is the single output.
TBlock* createMemoryWrite(TBlockFactory* f) {
  const int identifier = getIntParam(f->block, "identifier", false);
  const bool byteEnables = getBoolParamNoEval(f->block, "byte_enables", false);
  const int burst = maxBurstCount(f);
  auto* node = new TDDRMemWriteBlock(f->name, f->control, f->path, f->parent, identifier, byteEnables, burst);
  std::unique_ptr<TBlock> guard(node);
  node->addInputPort(vorsk::A_EXTMEM_PORT_WRITE.getString().c_str());
  node->addInputPort(vorsk::A_EXTMEM_PORT_ADDRESS.getString().c_str());
  node->addInputPort(vorsk::A_EXTMEM_PORT_DATA.getString().c_str());
  // Byte enables go in front of the burst count, which is therefore the fifth input with them and
  // the fourth without.
  if (byteEnables) node->addInputPort(vorsk::A_EXTMEM_PORT_BYTEENABLE.getString().c_str());
  if (burst > 1) node->addInputPort(vorsk::A_EXTMEM_PORT_BURSTCOUNT.getString().c_str());
  node->addOutputPort(vorsk::A_EXTMEM_WIRE_READY.getString().c_str());
  // Done after the ports are in place; the connection to the memory itself waits for the command,
  // so the External Memory block may still follow in the list.
  registerMemoryPort(f, node, identifier);
  return guard.release();
}
