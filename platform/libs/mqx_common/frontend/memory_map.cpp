// The memory map of a memory-mapped bus: validation and C header.

#include "mqx_common/memory_map.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <iomanip>
#include <numeric>
#include <set>
#include <sstream>
#include <tuple>

#include "mqx_common/release.h"

namespace {

// One clash: its entries (the second -1 for a clash of one entry), its
// kind in the order of checking, and its text.
struct Clash {
  // Index into m_entries of the earlier of the two entries; the report is sorted by it first.
  std::size_t first;
  // Signed so that it can hold -1, which also sorts an entry's own clashes ahead of those it has
  // with others.
  long second;
  // 0 address out of range, 1 bits, 2 two register fields, 3 a register in a range, 4 two ranges.
  int kind;
  std::string text;
};

// 2^width, saturated beyond 64 bits.
unsigned long long spaceOf(int width) {
  // Shifting a 64-bit value by 64 or more is undefined, hence the saturated result.
  if (width >= 64) return ~0ULL;
  return width <= 0 ? 1ULL : (1ULL << width);
}

// Widths of 64 and more hold any address, so the saturated value of spaceOf is never compared
// against. A width of 0 or less leaves address 0 as the only valid one.
bool beyond(unsigned long long address, int width) { return width < 64 && address >= spaceOf(width); }

// The prefix is written as text, so std::uppercase changes only the digits: 255 becomes 0xFFU and
// 2^32 becomes 0x100000000ULL.
std::string hexLiteral(unsigned long long value) {
  std::ostringstream o;
  o << "0x" << std::uppercase << std::hex << value << (value > 0xFFFFFFFFULL ? "ULL" : "U");
  return o.str();
}

std::string modeText(int mode) {
  switch (mode) {
  case 1: return "read";
  case 2: return "write";
  case 3: return "read/write";
  case 4: return "constant";
  default: return "no bus access";
  }
}

// A comment's text: "*/" broken up.
std::string commentText(std::string text) {
  // The blank goes between the two characters, and the search resumes at the slash now standing at
  // at + 2.
  for (std::size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at + 2))
    text.insert(at + 1, " ");
  // Line breaks become blanks so that an entry's comment stays on one line of the header.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string cIdentifier(const std::string& name) {
  std::string id;
  for (char c : name) {
    // The cast keeps the argument of isalnum in its valid range where char is signed. Bytes from
    // 128 up are turned into '_' one by one, so a multi-byte character gives several.
    const auto u = static_cast<unsigned char>(c);
    id.push_back(u < 128 && std::isalnum(u) ? static_cast<char>(std::toupper(u)) : '_');
  }
  // "2nd reg" first becomes 2ND_REG and then _2ND_REG; an empty name becomes a single '_'.
  if (id.empty() || std::isdigit(static_cast<unsigned char>(id.front()))) id = "_" + id;
  return id;
}

// Bits 7..4 give width 4, ones 0xF and the mask 0xF0. A reversed field, or one starting at bit 64
// or above, gives 0, and a width of 64 or more is handled apart because the shift by width would
// be undefined.
unsigned long long fieldMask(int msb, int lsb) {
  const int width = msb - lsb + 1;
  if (width <= 0 || lsb >= 64) return 0;
  const unsigned long long ones = width >= 64 ? ~0ULL : ((1ULL << width) - 1);
  return ones << lsb;
}

} // namespace

MemoryMap::MemoryMap(int addressWidth, int dataWidth, bool bigEndian)
    : m_addressWidth(addressWidth), m_dataWidth(dataWidth), m_bigEndian(bigEndian) {}

// Stores the field unchecked; a bad address or bit range shows up only when Validate runs.
void MemoryMap::addRegister(const std::string& name, unsigned long long address, int msb, int lsb, int mode,
                            const std::string& description, const std::string& owner, double initial) {
  Entry e;
  e.name = name;
  e.address = address;
  e.msb = msb;
  e.lsb = lsb;
  e.mode = mode;
  e.description = description;
  e.owner = owner;
  e.initial = initial;
  m_entries.push_back(std::move(e));
}

// Fills only what a range uses: msb, lsb and initial keep their defaults, and e.range tells
// readers which members count.
void MemoryMap::addRange(const std::string& name, unsigned long long base, unsigned long long words, int width,
                         int mode, const std::string& description, const std::string& owner) {
  Entry e;
  e.range = true;
  e.name = name;
  e.address = base;
  e.words = words;
  e.width = width;
  e.mode = mode;
  e.description = description;
  e.owner = owner;
  m_entries.push_back(std::move(e));
}

std::string MemoryMap::addressText(unsigned long long address) const {
  std::ostringstream o;
  // One hexadecimal digit per four address bits, rounded up, and at least four: a 20-bit space
  // gives 5 digits, an 8-bit one still 4.
  const int digits = std::max(4, (std::min(m_addressWidth, 64) + 3) / 4);
  o << "0x" << std::hex << std::setfill('0');
  // The width applies to the next output only, so it is set after the prefix and right before the
  // address.
  o.width(digits);
  o << address;
  return o.str();
}

std::string MemoryMap::describe(const Entry& entry) const { return "'" + entry.name + "' (" + entry.owner + ")"; }

// Collects the clashes in three steps: each entry alone, register fields that share an address,
// then ranges against ranges and registers. Everything goes into one list, which is sorted at the
// end to bring it back to entry order. The result and m_errors describe the entries as they are
// now; entries added later need another call.
bool MemoryMap::Validate() {
  std::vector<Clash> clashes;
  const std::size_t n = m_entries.size();
  // Entries of one entry.
  for (std::size_t i = 0; i < n; ++i) {
    const Entry& e = m_entries[i];
    if (!e.range) {
      // Checks of address and bits are independent, so one field can give a clash of each kind.
      if (beyond(e.address, m_addressWidth))
        clashes.push_back({i, -1, 0,
                           "Address out of range: " + describe(e) + " uses address " + addressText(e.address) +
                               ", beyond the " + std::to_string(m_addressWidth) + "-bit address space"});
      // A reversed or negative bit range is reported as such and not compared with the data width
      // as well, which leaves one bit message per field.
      if (e.msb < e.lsb || e.lsb < 0)
        clashes.push_back({i, -1, 1,
                           "Bit range: " + describe(e) + " at address " + addressText(e.address) + " has bits " +
                               std::to_string(e.msb) + ".." + std::to_string(e.lsb)});
      else if (e.msb >= m_dataWidth)
        clashes.push_back({i, -1, 1,
                           "Bit range: " + describe(e) + " at address " + addressText(e.address) + " uses bit " +
                               std::to_string(e.msb) + ", beyond the " + std::to_string(m_dataWidth) +
                               "-bit data width"});
    } else {
      // The last word's address; a range without words counts as ending at its base. In an 8-bit
      // space, base 0xF0 with 0x20 words ends at 0x10F and is out of range.
      const unsigned long long last = e.words == 0 ? e.address : e.address + e.words - 1;
      // The last comparison catches a sum that wrapped around 64 bits and would otherwise look
      // like a small address.
      if (beyond(e.address, m_addressWidth) || beyond(last, m_addressWidth) || last < e.address)
        clashes.push_back({i, -1, 0,
                           "Address out of range: range " + describe(e) + " at " + addressText(e.address) +
                               " ends at " + addressText(last) + ", beyond the " + std::to_string(m_addressWidth) +
                               "-bit address space"});
      if (e.width < 1 || e.width > m_dataWidth)
        clashes.push_back({i, -1, 1,
                           "Bit range: range " + describe(e) + " at address " + addressText(e.address) +
                               " has words of " + std::to_string(e.width) + " bits; the data width is " +
                               std::to_string(m_dataWidth) + " bits"});
    }
  }
  // Register fields by address.
  std::vector<std::size_t> registers, ranges;
  for (std::size_t i = 0; i < n; ++i) (m_entries[i].range ? ranges : registers).push_back(i);
  auto byAddress = [&](std::size_t a, std::size_t b) {
    // The index breaks ties, so fields of one address stay in entry order and registers[a] below
    // is always the earlier entry of a pair.
    return std::tie(m_entries[a].address, a) < std::tie(m_entries[b].address, b);
  };
  std::sort(registers.begin(), registers.end(), byAddress);
  // Each pass handles one run of equal addresses, [begin, end), and compares all pairs within it.
  for (std::size_t begin = 0; begin < registers.size();) {
    std::size_t end = begin + 1;
    while (end < registers.size() && m_entries[registers[end]].address == m_entries[registers[begin]].address) ++end;
    for (std::size_t a = begin; a < end; ++a)
      for (std::size_t b = a + 1; b < end; ++b) {
        const Entry& x = m_entries[registers[a]];
        const Entry& y = m_entries[registers[b]];
        // The overlap of two fields runs from the lower msb down to the higher lsb. Bits 7..0 and
        // 11..4 share 7..4; bits 7..4 and 3..0 give hi = 3 and lo = 4, so they are disjoint.
        const int hi = std::min(x.msb, y.msb);
        const int lo = std::max(x.lsb, y.lsb);
        if (hi < lo) continue;
        clashes.push_back({registers[a], static_cast<long>(registers[b]), 2,
                           "Address clash: " + describe(x) + " and " + describe(y) + " both use bits " +
                               std::to_string(hi) + ".." + std::to_string(lo) + " of address " +
                               addressText(x.address)});
      }
    begin = end;
  }
  // Ranges by base: a running largest end finds every range a register or
  // a later range falls into.
  std::sort(ranges.begin(), ranges.end(), byAddress);
  auto lastOf = [&](std::size_t i) {
    const Entry& e = m_entries[i];
    return e.words == 0 ? e.address : e.address + e.words - 1;
  };
  // reach[k] is the largest last address among the ranges 0 to k in base order. It never
  // decreases, which lets the search below stop early. Ranges without words add 0, as they cover
  // nothing.
  std::vector<unsigned long long> reach(ranges.size());
  for (std::size_t k = 0; k < ranges.size(); ++k)
    reach[k] = std::max(k ? reach[k - 1] : 0ULL, m_entries[ranges[k]].words ? lastOf(ranges[k]) : 0ULL);
  auto coveringBefore = [&](std::size_t end, unsigned long long address, const std::function<void(std::size_t)>& hit) {
    // Ranges among the first `end` (by base) that hold the address.
    for (std::size_t k = end; k-- > 0;) {
      // No range at or before k reaches the address, so the walk can end. With ranges 0x00..0x3F
      // and 0x10..0x13 both reach values are 0x3F: address 0x20 passes over the second range and
      // hits the first, while 0x40 stops at once.
      if (reach[k] < address) break;
      const Entry& r = m_entries[ranges[k]];
      if (r.words && r.address <= address && address <= lastOf(ranges[k])) hit(k);
    }
  };
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    const Entry& r = m_entries[ranges[k]];
    if (!r.words) continue;
    // Of two overlapping ranges, the one with the higher base has that base inside the other.
    // Looking only at ranges before k therefore finds each pair once.
    coveringBefore(k, r.address, [&](std::size_t j) {
      // The sort by base may have swapped the two; the clash is stored with the earlier entry
      // first.
      const std::size_t a = std::min(ranges[j], ranges[k]);
      const std::size_t b = std::max(ranges[j], ranges[k]);
      clashes.push_back({a, static_cast<long>(b), 4,
                         "Address clash: ranges " + describe(m_entries[a]) + " and " + describe(m_entries[b]) +
                             " overlap at address " + addressText(r.address)});
    });
  }
  for (std::size_t i : registers) {
    const Entry& e = m_entries[i];
    // The number of ranges whose base is at or below the register's address; later ones cannot
    // hold it.
    const auto end = static_cast<std::size_t>(
        std::upper_bound(ranges.begin(), ranges.end(), e.address,
                         [&](unsigned long long address, std::size_t r) { return address < m_entries[r].address; }) -
        ranges.begin());
    coveringBefore(end, e.address, [&](std::size_t j) {
      const std::size_t a = std::min(ranges[j], i);
      const std::size_t b = std::max(ranges[j], i);
      clashes.push_back({a, static_cast<long>(b), 3,
                         "Address clash: register " + describe(e) + " lies inside range " +
                             describe(m_entries[ranges[j]]) + " at address " + addressText(e.address)});
    });
  }
  // The searches above ran in address order; this sort puts the report back into entry order, with
  // the text as the last key so that the order is fully determined.
  std::sort(clashes.begin(), clashes.end(), [](const Clash& a, const Clash& b) {
    return std::tie(a.first, a.second, a.kind, a.text) < std::tie(b.first, b.second, b.kind, b.text);
  });
  // Results of an earlier call are dropped only now, after all checks are done.
  m_errors.clear();
  for (const Clash& c : clashes) m_errors.push_back(c.text);
  return m_errors.empty();
}

// Joins the lines left by the last Validate, each ended by a line break; it checks nothing itself.
std::string MemoryMap::GetValidationError() const {
  std::string text;
  for (const std::string& line : m_errors) text += line + "\n";
  return text;
}

std::vector<std::string> MemoryMap::identifiers() const {
  const std::string name = cIdentifier(m_name);
  // The map's own macros are reserved first, so an entry whose name would produce one of them gets
  // a number instead.
  std::set<std::string> used{name + "_H", name + "_ADDRESS_WIDTH", name + "_DATA_WIDTH", name + "_BIG_ENDIAN"};
  std::vector<std::string> ids;
  for (const Entry& e : m_entries) {
    const std::string base = cIdentifier(e.name);
    // The suffixes depend on the kind of entry and must match the macros WriteH writes, or clashes
    // would go unnoticed.
    const std::vector<std::string> suffixes = e.range ? std::vector<std::string>{"_ADDR", "_BASE", "_SIZE", "_WIDTH"}
                                                      : std::vector<std::string>{"_ADDR", "_MSB", "_LSB", "_MASK"};
    // Tries base, base_2, base_3 and so on until the identifier and all its suffixed forms are
    // free. Two registers named ctrl become CTRL and CTRL_2; a register named a_msb after one
    // named a becomes A_MSB_2, since A_MSB is already a macro of the first.
    for (int number = 1;; ++number) {
      const std::string id = number == 1 ? base : base + "_" + std::to_string(number);
      bool free = !used.count(id);
      for (const std::string& suffix : suffixes) free = free && !used.count(id + suffix);
      if (!free) continue;
      used.insert(id);
      for (const std::string& suffix : suffixes) used.insert(id + suffix);
      ids.push_back(id);
      break;
    }
  }
  return ids;
}

// Builds the whole header in memory and writes it in one go to the caller's file, which stays
// open. It does not call Validate, so entries that clash are written too.
void MemoryMap::WriteH(std::FILE* file) const {
  const std::string name = cIdentifier(m_name);
  const std::vector<std::string> ids = identifiers();
  std::vector<std::size_t> order(m_entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Only the indices are sorted. The identifiers stay tied to entry order, so their numbering does
  // not depend on addresses, and the stable sort keeps entry order among equal addresses.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return m_entries[a].address < m_entries[b].address; });
  std::ostringstream o;
  o << "/* Memory map " << commentText(m_name) << ", written by " << GetQOVNVersionString() << ". */\n";
  o << "#ifndef " << name << "_H\n#define " << name << "_H\n\n";
  o << "#define " << name << "_ADDRESS_WIDTH "
    << hexLiteral(static_cast<unsigned long long>(std::max(0, m_addressWidth))) << "\n";
  o << "#define " << name << "_DATA_WIDTH " << hexLiteral(static_cast<unsigned long long>(std::max(0, m_dataWidth)))
    << "\n";
  o << "#define " << name << "_BIG_ENDIAN " << (m_bigEndian ? "1" : "0") << "\n";
  for (std::size_t i : order) {
    const Entry& e = m_entries[i];
    const std::string& id = ids[i];
    o << "\n/* " << (e.range ? "range " : "register field ") << commentText(e.name) << ": " << modeText(e.mode)
      << "; owner " << commentText(e.owner) << "; " << commentText(e.description) << " */\n";
    o << "#define " << id << "_ADDR " << hexLiteral(e.address) << "\n";
    if (e.range) {
      o << "#define " << id << "_BASE " << hexLiteral(e.address) << "\n";
      o << "#define " << id << "_SIZE " << hexLiteral(e.words) << "\n";
      o << "#define " << id << "_WIDTH " << hexLiteral(static_cast<unsigned long long>(std::max(0, e.width))) << "\n";
    } else {
      // Negative bounds are raised to 0, as the cast to unsigned would turn them into huge values.
      o << "#define " << id << "_MSB " << hexLiteral(static_cast<unsigned long long>(std::max(0, e.msb))) << "\n";
      o << "#define " << id << "_LSB " << hexLiteral(static_cast<unsigned long long>(std::max(0, e.lsb))) << "\n";
      o << "#define " << id << "_MASK " << hexLiteral(fieldMask(e.msb, e.lsb)) << "\n";
    }
  }
  o << "\n#endif /* " << name << "_H */\n";
  const std::string text = o.str();
  std::fwrite(text.data(), 1, text.size(), file);
}
