#pragma once
// The register and memory layout of a memory-mapped bus: register fields
// (bits of one address) and ranges (consecutive addresses of a memory or of
// a model's bus registers), their validation and their C header.

#include <cstdio>
#include <string>
#include <vector>

class MemoryMap {
public:
  struct Entry {
    bool range = false;
    std::string name;
    // A register's address, a range's base.
    unsigned long long address = 0;
    // A register field's bits.
    int msb = 0;
    int lsb = 0;
    // A range's words and their width.
    unsigned long long words = 0;
    int width = 0;
    // As GetRWMode gives it.
    int mode = 0;
    std::string description;
    std::string owner;
    double initial = 0.0;
  };

  MemoryMap(int addressWidth, int dataWidth, bool bigEndian);

  // The header's guard prefix ("MMAP" by default).
  void setName(const std::string& name) { m_name = name; }
  const std::string& getName() const { return m_name; }
  int getAddressWidth() const { return m_addressWidth; }
  int getDataWidth() const { return m_dataWidth; }
  bool isBigEndian() const { return m_bigEndian; }

  // Entries keep their order of adding.
  void addRegister(const std::string& name, unsigned long long address, int msb, int lsb, int mode,
                   const std::string& description, const std::string& owner, double initial);
  void addRange(const std::string& name, unsigned long long base, unsigned long long words, int width, int mode,
                const std::string& description, const std::string& owner);
  const std::vector<Entry>& entries() const { return m_entries; }

  // Finds every clash, not only the first: an address or the end of a range
  // at or beyond 2^addressWidth; msb below lsb, or a bit at or beyond the
  // data width (a range wider than the data width); two register fields of
  // one address whose bits overlap; a register inside a range; two ranges
  // that overlap. Disjoint fields of one address are no clash. True when
  // there is none. Costs O(n log n) for n entries plus the clashes found.
  bool Validate();
  // One line per clash in entry order, each naming its entries by name and
  // owner and the address in hexadecimal; empty when the map is valid or was
  // not validated.
  std::string GetValidationError() const;

  // Writes the C header: the guard <NAME>_H, a comment with the generator
  // text, <NAME>_ADDRESS_WIDTH, <NAME>_DATA_WIDTH and <NAME>_BIG_ENDIAN, then
  // per entry in address order (ties in entry order) <ID>_ADDR and, for a
  // register field, <ID>_MSB, <ID>_LSB and <ID>_MASK (the field's bits at
  // their place), for a range <ID>_BASE, <ID>_SIZE (words) and <ID>_WIDTH;
  // values as hexadecimal literals with the suffix U (ULL above 32 bits), each
  // entry after a comment with its mode, owner and description. <ID> is the
  // name in upper case with every character other than a letter or digit
  // made '_', '_' put before a leading digit, and identifiers that clash
  // (with each other or with the map's own macros) numbered "_2", "_3" in
  // entry order. <NAME> is the map's name made an identifier the same way.
  void WriteH(std::FILE* file) const;
  // The identifier of each entry, in entry order, as WriteH uses it.
  std::vector<std::string> identifiers() const;

private:
  std::string addressText(unsigned long long address) const;
  std::string describe(const Entry& entry) const;

  int m_addressWidth;
  int m_dataWidth;
  bool m_bigEndian;
  std::string m_name = "MMAP";
  std::vector<Entry> m_entries;
  std::vector<std::string> m_errors;
};
