#pragma once
// Nodes of the blocks on the memory-mapped bus and of the external memory:
// bus slaves, shared memories, bus stimuli, register fields and readable
// registers, the external memory and its read and write ports.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "matrix.h"
#include "mqx_sfunc_common/tblock.h"

namespace mqx::sfunc {

// The memory maps of a tree, one per bus interface, with the nodes that
// contributed to each. Maps are made on the first contribution, with the
// bus's address width, data width and byte order.
class BusInterfaceCollections {
public:
  // Ignored subsystems are walked only when includeIgnored is set.
  BusInterfaceCollections(int addressWidth, int dataWidth, bool bigEndian, bool includeIgnored);
  ~BusInterfaceCollections();
  BusInterfaceCollections(const BusInterfaceCollections&) = delete;
  BusInterfaceCollections& operator=(const BusInterfaceCollections&) = delete;

  bool includesIgnored() const { return m_includeIgnored; }
  // Lets the node add entries to the map of the interface. The node counts
  // as a contributor when it added any; a map that nobody filled is not
  // kept.
  void contribute(TBlock& node, const std::string& interfaceName, const std::function<void(MemoryMap&)>& add);
  // The map of the interface, null when nobody contributed to it.
  MemoryMap* find(const std::string& interfaceName) const;
  // The contributors in order of contribution, each with its map.
  const std::vector<std::pair<TBlock*, MemoryMap*>>& contributors() const { return m_contributors; }

private:
  int m_addressWidth, m_dataWidth;
  bool m_bigEndian, m_includeIgnored;
  std::map<std::string, std::unique_ptr<MemoryMap>> m_maps;
  std::vector<std::pair<TBlock*, MemoryMap*>> m_contributors;
};

// The interface a node's bus items belong to: the control object's bus
// interface name (the default interface, "", when the node has none).
std::string busInterfaceOf(const TBlock& node);

} // namespace mqx::sfunc

// A node on the memory-mapped bus.
class TBusBlock : public TBlock {
public:
  using TBlock::TBlock;
};

// A bus slave: a memory region of the bus.
class TBusSlaveBlock : public TBusBlock {
public:
  TBusSlaveBlock(const char* name, CControl* control, const char* memoryName, int address, int length,
                 const char* rwMode, const char* description, const char* path, TSubSystemBlock* parent);
  const std::string& GetMemoryName() const { return m_memoryName; }
  int GetAddress() const { return m_address; }
  int GetLength() const { return m_length; }
  const std::string& GetRWModeText() const { return m_rwMode; }
  const std::string& GetDescription() const { return m_description; }

  // Its region as a range of the bus (words of the bus data width).
  void AddToBusInterfaceCollections(mqx::sfunc::BusInterfaceCollections& collections) override;
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;

private:
  std::string m_memoryName;
  int m_address, m_length;
  std::string m_rwMode, m_description;
};

// A shared memory: its bus addresses, its word bits, its mode and contents.
class TSharedMemBlock : public TBusBlock {
public:
  // Copies both arrays (addressCount and dataCount elements; null arrays are
  // empty).
  TSharedMemBlock(const char* name, CControl* control, int addressCount, const double* addresses, int topBit,
                  int bottomBit, int dataCount, const char* rwMode, const char* description, const double* data,
                  bool initialise, const char* path, TSubSystemBlock* parent);
  const std::vector<double>& GetAddresses() const { return m_addresses; }
  int GetTopBit() const { return m_topBit; }
  int GetBottomBit() const { return m_bottomBit; }
  const std::vector<double>& GetData() const { return m_data; }
  const std::string& GetRWModeText() const { return m_rwMode; }
  const std::string& GetDescription() const { return m_description; }
  bool GetInitialise() const { return m_initialise; }

  // A range from its first address over its address count, as wide as its
  // bits.
  void AddToBusInterfaceCollections(mqx::sfunc::BusInterfaceCollections& collections) override;
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;

private:
  std::vector<double> m_addresses;
  int m_topBit, m_bottomBit;
  std::vector<double> m_data;
  std::string m_rwMode, m_description;
  bool m_initialise;
};

// The bus stimulus of the test bench (block type 23).
class TBusStimulusBlock : public TBlock {
public:
  TBusStimulusBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent, bool hasReadEnable);
  bool HasReadEnable() const { return m_hasReadEnable; }

private:
  bool m_hasReadEnable;
};

// A bus stimulus read from a file, with its log file.
class TBusStimulusFileReaderBlock : public TBusStimulusBlock {
public:
  TBusStimulusFileReaderBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent,
                              const char* fileName, const char* logFileName, bool enabled, bool hasReadEnable);
  const std::string& GetFileName() const { return m_fileName; }
  const std::string& GetLogFileName() const { return m_logFileName; }
  bool IsEnabled() const { return m_enabled; }

private:
  std::string m_fileName, m_logFileName;
  bool m_enabled;
};

// A register field (input register, written by the bus) or a readable
// register (output register).
class TRegisterBlock : public TBusBlock {
public:
  const std::string& GetRegisterName() const { return m_registerName; }
  unsigned GetAddress() const { return m_address; }
  int GetMsb() const { return m_msb; }
  int GetLsb() const { return m_lsb; }
  const std::string& GetRWModeText() const { return m_rwMode; }
  const std::string& GetDescription() const { return m_description; }
  double GetInitialValue() const { return m_initialValue; }
  // The bit width of the block's compiled output 0 type, read from the model
  // (its "CompiledPortDataTypes"); 0 when the model gives none.
  int GetOutputTypeWidth() const;

  // A register field of its name, address and bits, owned by its path.
  void AddToBusInterfaceCollections(mqx::sfunc::BusInterfaceCollections& collections) override;
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;

protected:
  TRegisterBlock(int type, const char* name, CControl* control, const char* registerName, unsigned address, int msb,
                 int lsb, const char* rwMode, const char* description, double initialValue, const char* path,
                 TSubSystemBlock* parent);

private:
  std::string m_registerName;
  unsigned m_address;
  int m_msb, m_lsb;
  std::string m_rwMode, m_description;
  double m_initialValue;
};

class TInputRegisterBlock : public TRegisterBlock {
public:
  TInputRegisterBlock(const char* name, CControl* control, const char* registerName, unsigned address, int msb, int lsb,
                      const char* rwMode, const char* description, double initialValue, const char* path,
                      TSubSystemBlock* parent);
};

class TOutputRegisterBlock : public TRegisterBlock {
public:
  TOutputRegisterBlock(const char* name, CControl* control, const char* registerName, unsigned address, int msb,
                       int lsb, const char* rwMode, const char* description, double initialValue, const char* path,
                       TSubSystemBlock* parent);
};

// The external memory: its identifier, word sizes (bytes) and shape.
class TDDRMemBlock : public TBlock {
public:
  TDDRMemBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent, int identifier,
               int busWordBytes, int memoryWordBytes, int rows, int columns, int banks);

  int GetIdentifier() const { return m_identifier; }
  int GetBusWordBytes() const { return m_busWordBytes; }
  int GetMemoryWordBytes() const { return m_memoryWordBytes; }
  int GetRows() const { return m_rows; }
  int GetColumns() const { return m_columns; }
  int GetBanks() const { return m_banks; }
  // The memory's words: rows x columns x banks.
  std::uint64_t GetWordCount() const;

  // 0, 1, 2, ... in call order: the identifiers of the memory's ports.
  int GetNewID() { return m_nextID++; }
  // Copies numeric data (any numeric or logical class, column-major; a text
  // is evaluated first) into the words from `start` on. Data beyond the
  // memory's words raise the keyed error EXTERNAL_MEMORY_INIT_TOO_LARGE and
  // change nothing; null or empty data set nothing; data that is not numeric
  // raises SFUNC_PARAMETER_UNREADABLE (parameter "init_data").
  void SetContents(std::uint64_t start, const mxArray* data);
  // The words set so far, by word address.
  const std::map<std::uint64_t, double>& GetContents() const { return m_contents; }
  void SetMaxBusyTime(int time) { m_maxBusyTime = time; }
  int GetMaxBusyTime() const { return m_maxBusyTime; }
  void EnableDump(const char* file, std::uint64_t start, std::uint64_t length);
  bool IsDumpEnabled() const { return m_dump; }
  const std::string& GetDumpFile() const { return m_dumpFile; }
  std::uint64_t GetDumpStart() const { return m_dumpStart; }
  std::uint64_t GetDumpLength() const { return m_dumpLength; }

  // Registers the memory with its read and write ports (those that refer to
  // it, in tree order) on the model of the top of the tree, once.
  void Build() override;
  // No block of its own: its figures are on its ports' blocks.
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  // The bits that address its words in bus words.
  int GetAddressWidth() const;

private:
  int m_identifier, m_busWordBytes, m_memoryWordBytes, m_rows, m_columns, m_banks;
  int m_nextID = 0;
  std::map<std::uint64_t, double> m_contents;
  int m_maxBusyTime = 0;
  bool m_dump = false;
  std::string m_dumpFile;
  std::uint64_t m_dumpStart = 0, m_dumpLength = 0;
};

// A read or write port of an external memory (block type 11).
class TDDRMemPortBlock : public TBlock {
public:
  int GetMaxBurstCount() const { return m_maxBurstCount; }
  void setExternalMemory(TDDRMemBlock* memory) { m_memory = memory; }
  TDDRMemBlock* getExternalMemory() const { return m_memory; }
  void setIdentifier(int identifier) { m_identifier = identifier; }
  int getIdentifier() const { return m_identifier; }

  // The kit's external-memory read or write block with its memory's figures.
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;

protected:
  TDDRMemPortBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent, int identifier,
                   int maxBurstCount);

private:
  int m_identifier;
  int m_maxBurstCount;
  TDDRMemBlock* m_memory = nullptr;
};

class TDDRMemReadBlock : public TDDRMemPortBlock {
public:
  TDDRMemReadBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent, int identifier,
                   int maxBurstCount);
};

class TDDRMemWriteBlock : public TDDRMemPortBlock {
public:
  TDDRMemWriteBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent, int identifier,
                    bool byteEnables, int maxBurstCount);
  bool HasByteEnables() const { return m_byteEnables; }

private:
  bool m_byteEnables;
};
