#pragma once
// The record of an external memory that a generated system talks to,
// registered by the caller (CModel::AddExternalMemoryInterface) and checked
// and described by CModel::BuildExternalMemoryInterface.

#include <string>
#include <vector>

namespace mqx {

struct ExternalMemoryInterface {
  struct Port {
    std::string name;
    // A write port, else a read port.
    bool write = false;
    // The largest burst in bus words.
    int largestBurst = 1;
    // Whether the port has byte enables.
    bool byteEnables = false;
  };
  std::string name;
  // The identifier of the memory: one record per identifier in a system.
  std::string identifier;
  // Bytes of a bus word and of a memory word.
  int busWordBytes = 4;
  int memoryWordBytes = 4;
  // The memory's shape in memory words.
  long long rows = 1;
  long long columns = 1;
  long long banks = 1;
  std::vector<Port> ports;

  // The bits that address the memory's rows x columns x banks memory words
  // in bus words (at least 1): the address width of its package and of the
  // kit's read and write blocks.
  int addressWidth() const;
};

} // namespace mqx
