// Nodes of the bus and external-memory blocks.

#include "mqx_sfunc_common/bus_blocks.h"

#include <limits>

#include "mqx_common/messages.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/type_readers.h"

using namespace mqx::sfunc;

namespace {

const char* orEmpty(const char* text) { return text ? text : ""; }

std::vector<double> copyOf(const double* values, int count) {
  if (!values || count <= 0) return {};
  return std::vector<double>(values, values + count);
}

} // namespace

TBusSlaveBlock::TBusSlaveBlock(const char* name, CControl* control, const char* memoryName, int address, int length,
                               const char* rwMode, const char* description, const char* path, TSubSystemBlock* parent)
    : TBusBlock(BLOCK_TYPE_BUS_SLAVE, name, control, parent, path), m_memoryName(orEmpty(memoryName)),
      m_address(address), m_length(length), m_rwMode(orEmpty(rwMode)), m_description(orEmpty(description)) {}

TSharedMemBlock::TSharedMemBlock(const char* name, CControl* control, int addressCount, const double* addresses,
                                 int topBit, int bottomBit, int dataCount, const char* rwMode, const char* description,
                                 const double* data, bool initialise, const char* path, TSubSystemBlock* parent)
    : TBusBlock(BLOCK_TYPE_SHARED_MEMORY, name, control, parent, path), m_addresses(copyOf(addresses, addressCount)),
      m_topBit(topBit), m_bottomBit(bottomBit), m_data(copyOf(data, dataCount)), m_rwMode(orEmpty(rwMode)),
      m_description(orEmpty(description)), m_initialise(initialise) {}

TBusStimulusBlock::TBusStimulusBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent,
                                     bool hasReadEnable)
    : TBlock(BLOCK_TYPE_BUS_STIMULUS, name, control, parent, path), m_hasReadEnable(hasReadEnable) {}

TBusStimulusFileReaderBlock::TBusStimulusFileReaderBlock(const char* name, CControl* control, const char* path,
                                                         TSubSystemBlock* parent, const char* fileName,
                                                         const char* logFileName, bool enabled, bool hasReadEnable)
    : TBusStimulusBlock(name, control, path, parent, hasReadEnable), m_fileName(orEmpty(fileName)),
      m_logFileName(orEmpty(logFileName)), m_enabled(enabled) {}

TRegisterBlock::TRegisterBlock(int type, const char* name, CControl* control, const char* registerName,
                               unsigned address, int msb, int lsb, const char* rwMode, const char* description,
                               double initialValue, const char* path, TSubSystemBlock* parent)
    : TBusBlock(type, name, control, parent, path), m_registerName(orEmpty(registerName)), m_address(address),
      m_msb(msb), m_lsb(lsb), m_rwMode(orEmpty(rwMode)), m_description(orEmpty(description)),
      m_initialValue(initialValue) {}

int TRegisterBlock::GetOutputTypeWidth() const {
  mxArray* types = getParamFromPath(m_path.c_str(), "CompiledPortDataTypes", false);
  if (!types) return 0;
  int width = 0;
  const mxArray* outputs =
      mxIsStruct(types) && mxGetNumberOfElements(types) > 0 ? mxGetField(types, 0, "Outport") : nullptr;
  const mxArray* first =
      outputs && mxIsCell(outputs) && mxGetNumberOfElements(outputs) > 0 ? mxGetCell(outputs, 0) : nullptr;
  vorsk::NumTypeSpec type;
  bool builtin = false;
  if (first && mxIsChar(first) && parseTypeName(detail::textOf(first), 0, type, builtin))
    width = type.isFloat() ? type.floatBits() : type.fixedBits();
  mxDestroyArray(types);
  return width;
}

TInputRegisterBlock::TInputRegisterBlock(const char* name, CControl* control, const char* registerName,
                                         unsigned address, int msb, int lsb, const char* rwMode,
                                         const char* description, double initialValue, const char* path,
                                         TSubSystemBlock* parent)
    : TRegisterBlock(BLOCK_TYPE_INPUT_REGISTER, name, control, registerName, address, msb, lsb, rwMode, description,
                     initialValue, path, parent) {}

TOutputRegisterBlock::TOutputRegisterBlock(const char* name, CControl* control, const char* registerName,
                                           unsigned address, int msb, int lsb, const char* rwMode,
                                           const char* description, double initialValue, const char* path,
                                           TSubSystemBlock* parent)
    : TRegisterBlock(BLOCK_TYPE_OUTPUT_REGISTER, name, control, registerName, address, msb, lsb, rwMode, description,
                     initialValue, path, parent) {}

TDDRMemBlock::TDDRMemBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent,
                           int identifier, int busWordBytes, int memoryWordBytes, int rows, int columns, int banks)
    : TBlock(BLOCK_TYPE_EXTERNAL_MEMORY, name, control, parent, path), m_identifier(identifier),
      m_busWordBytes(busWordBytes), m_memoryWordBytes(memoryWordBytes), m_rows(rows), m_columns(columns),
      m_banks(banks) {}

std::uint64_t TDDRMemBlock::GetWordCount() const {
  if (m_rows <= 0 || m_columns <= 0 || m_banks <= 0) return 0;
  return static_cast<std::uint64_t>(m_rows) * static_cast<std::uint64_t>(m_columns) *
         static_cast<std::uint64_t>(m_banks);
}

void TDDRMemBlock::SetContents(std::uint64_t start, const mxArray* data) {
  if (!data) return;
  const mxArray* value = mxIsChar(data) ? detail::evaluateText(detail::textOf(data)) : data;
  std::vector<double> words;
  if (!value || !detail::numbersOf(value, words))
    OSRLA_showErrorMessage("SFUNC_PARAMETER_UNREADABLE", {{"block", m_path}, {"parameter", "init_data"}});
  if (words.empty()) return;
  const std::uint64_t count = GetWordCount();
  if (start > count || words.size() > count - start)
    OSRLA_showErrorMessage("EXTERNAL_MEMORY_INIT_TOO_LARGE", {{"block", m_path}});
  for (size_t i = 0; i < words.size(); ++i) m_contents[start + i] = words[i];
}

void TDDRMemBlock::EnableDump(const char* file, std::uint64_t start, std::uint64_t length) {
  m_dump = true;
  m_dumpFile = orEmpty(file);
  m_dumpStart = start;
  m_dumpLength = length;
}

TDDRMemPortBlock::TDDRMemPortBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent,
                                   int identifier, int maxBurstCount)
    : TBlock(BLOCK_TYPE_EXTERNAL_MEMORY_PORT, name, control, parent, path), m_identifier(identifier),
      m_maxBurstCount(maxBurstCount) {}

TDDRMemReadBlock::TDDRMemReadBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent,
                                   int identifier, int maxBurstCount)
    : TDDRMemPortBlock(name, control, path, parent, identifier, maxBurstCount) {}

TDDRMemWriteBlock::TDDRMemWriteBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent,
                                     int identifier, bool byteEnables, int maxBurstCount)
    : TDDRMemPortBlock(name, control, path, parent, identifier, maxBurstCount), m_byteEnables(byteEnables) {}
