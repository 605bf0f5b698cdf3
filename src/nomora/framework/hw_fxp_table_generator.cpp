// The coefficient-table generator: the reader of the coefficient cache
// files, the stacking of several files into common formats, the memories of
// the datapath and the generation option.
//
// A cache file is a sequence of records:
//   1. a name (one word of at most 63 characters, not compared), then the
//      request's three numbers inPrecision, outPrecision and degree;
//   2. the row count N;
//   3. degree + 1 formats, each "width fraction signed" (signed: 0 unsigned,
//      any other value signed); the last number ends its line;
//   4. N lines (at most 999 characters each, the line end included), each
//      holding the degree + 1 coefficients of one row as decimal bit
//      patterns below 2^width (two's complement for signed formats), each of
//      at most 127 digits.
// The items of 1 to 3 are separated by any white space. The first record
// whose three numbers equal the request is read; the others are skipped
// line by line.
//
// Every format of every record must lie within the generator's limits
// (kMaxCoefficientWidth, kMaxCoefficientFraction), and so must the common
// format of each coefficient when files are stacked; a file past them is
// refused with the keyed error NOMORA_COEFFICIENT_CACHE_OUT_OF_RANGE,
// naming the file, the line of the format and the limit, before the
// values of any file are realigned.

#include "nomora/framework/hw_fxp_table_generator.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include <boost/format.hpp>

#include "mqx_common/builders.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/hw_fxp_polynomial_evaluator.h"
#include "simulation/amath.h"
#include "util/file_util.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

OptionLabel DMFxPTableGenerator::optionFuseCoefTables(0);

namespace {

using vorsk::FixedPoint;

// Limits of the file format.
constexpr std::size_t kMaxNameLength = 63;
constexpr std::size_t kMaxNumberLength = 127;
// A row line with its line end.
constexpr std::size_t kMaxLineLength = 999;

[[noreturn]] void restriction(const char* expression, unsigned line, const char* function, const std::string& text) {
  zarn_assert_handler(expression, __FILE__, line, function, text.c_str());
}

// A format as a file states it.
struct FileFormat {
  int width = 0;
  int fraction = 0;
  bool isSigned = false;
  // The line of the file that states it.
  int line = 0;
};

// A cache file refused for a format past the generator's limits.
[[noreturn]] void refuseFormat(const std::string& path, int line, const std::string& problem) {
  OSRLA_showErrorMessage("NOMORA_COEFFICIENT_CACHE_OUT_OF_RANGE",
                         {{"file", path}, {"line", std::to_string(line)}, {"problem", problem}});
}

std::string formatText(int width, int fraction) {
  return "width " + std::to_string(width) + ", fraction " + std::to_string(fraction);
}

// Refuses a format whose width or binary point lies past the limits.
void checkFormatLimits(const std::string& path, int line, std::int64_t coefficient, int width, int fraction) {
  const std::string what = "coefficient " + std::to_string(coefficient) + " has the format (" +
                           formatText(width, fraction) + "): ";
  if (width > DMFxPTableGenerator::kMaxCoefficientWidth)
    refuseFormat(path, line,
                 what + "its width is above the limit of " +
                     std::to_string(DMFxPTableGenerator::kMaxCoefficientWidth) + " bits");
  if (fraction < -DMFxPTableGenerator::kMaxCoefficientFraction ||
      fraction > DMFxPTableGenerator::kMaxCoefficientFraction)
    refuseFormat(path, line,
                 what + "its fraction lies outside the limits -" +
                     std::to_string(DMFxPTableGenerator::kMaxCoefficientFraction) + " to " +
                     std::to_string(DMFxPTableGenerator::kMaxCoefficientFraction));
}

// The table a file holds for its request.
struct FileTable {
  int rows = 0;
  std::vector<FileFormat> formats;
  // [coefficient][row]
  std::vector<std::vector<simulation::MPZ>> values;
};

// A reader over the whole text of one file. Every read checks the format's
// limits; a failed read leaves the reader in no defined place, and the
// caller gives up on the file.
class CacheText {
public:
  explicit CacheText(std::string text) : m_text(std::move(text)) {}

  // The next white-space separated item, at most `limit` characters; empty
  // at the end of the text. False when the item is too long.
  bool item(std::string_view& out, std::size_t limit) {
    for (; m_pos < m_text.size() && isSpace(m_text[m_pos]); ++m_pos)
      if (m_text[m_pos] == '\n') ++m_lineEnds;
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && !isSpace(m_text[m_pos])) ++m_pos;
    out = std::string_view(m_text).substr(start, m_pos - start);
    return out.size() <= limit;
  }

  // A decimal integer item of 32 bits (an optional minus sign, digits).
  bool integer(std::int32_t& out) {
    std::string_view text;
    if (!item(text, kMaxNumberLength) || text.empty()) return false;
    bool negative = false;
    if (text.front() == '-') {
      negative = true;
      text.remove_prefix(1);
    }
    if (text.empty()) return false;
    long long value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
      if (value > std::numeric_limits<std::int32_t>::max() + 1ll) return false;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
      return false;
    out = static_cast<std::int32_t>(value);
    return true;
  }

  // Drops the rest of the current line, its line end included.
  void restOfLine() {
    const std::size_t end = m_text.find('\n', m_pos);
    m_pos = end == std::string::npos ? m_text.size() : end + 1;
    if (end != std::string::npos) ++m_lineEnds;
  }

  // The next line without its line end; false at the end of the text or
  // for a line longer than the format allows.
  bool line(std::string_view& out) {
    if (m_pos >= m_text.size()) return false;
    const std::size_t end = m_text.find('\n', m_pos);
    const std::size_t stop = end == std::string::npos ? m_text.size() : end;
    out = std::string_view(m_text).substr(m_pos, stop - m_pos);
    m_pos = end == std::string::npos ? m_text.size() : end + 1;
    if (end != std::string::npos) ++m_lineEnds;
    return out.size() + 1 <= kMaxLineLength;
  }

  // The line (from 1) of the last item read.
  int lineNumber() const { return m_lineEnds + 1; }

  // Blank, tab, line end, vertical tab, form feed and carriage return.
  static bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  std::size_t size() const { return m_text.size(); }

private:
  std::string m_text;
  std::size_t m_pos = 0;
  // Line ends passed so far.
  int m_lineEnds = 0;
};

// The coefficients of one row line: `count` decimal bit patterns, each of
// at most 127 digits and below 2^width of its format, separated by white
// space. Appended to the lists; false for anything else on the line.
bool rowCoefficients(std::string_view line, const std::vector<FileFormat>& formats,
                     std::vector<std::vector<simulation::MPZ>>& values) {
  const char* p = line.data();
  const char* const end = p + line.size();
  for (std::size_t i = 0; i < formats.size(); ++i) {
    while (p < end && CacheText::isSpace(*p)) ++p;
    const char* const start = p;
    // Digits, read as one machine word while they fit (below 10^19).
    std::uint64_t word = 0;
    for (unsigned digit; p < end && (digit = static_cast<unsigned>(*p - '0')) <= 9; ++p) word = word * 10 + digit;
    const auto length = static_cast<std::size_t>(p - start);
    if (length == 0 || length > kMaxNumberLength || (p < end && !CacheText::isSpace(*p))) return false;
    std::vector<simulation::MPZ>& list = values[i];
    list.emplace_back();
    simulation::MPZ& out = list.back();
    const int width = formats[i].width;
    if (length <= 19) {
      mpz_set_ui(out, static_cast<unsigned long>(word));
      if (width < 64 && (word >> width) != 0) return false;
    } else {
      char digits[kMaxNumberLength + 1];
      std::copy(start, p, digits);
      digits[length] = '\0';
      mpz_set_str(out, digits, 10);
      if (mpz_sizeinbase(out, 2) > static_cast<std::size_t>(width)) return false;
    }
  }
  while (p < end && CacheText::isSpace(*p)) ++p;
  return p == end; // no more numbers than the row holds
}

// Reads the table of the request from the text. Nothing found, or a
// malformed record on the way, gives nullopt.
std::optional<FileTable> findTable(CacheText& text, const TabGenParams& request, const std::string& path) {
  for (;;) {
    std::string_view name;
    if (!text.item(name, kMaxNameLength)) return std::nullopt;
    if (name.empty()) return std::nullopt; // the end of the file
    std::int32_t key[3];
    std::int32_t rows = 0;
    if (!text.integer(key[0]) || !text.integer(key[1]) || !text.integer(key[2]) || !text.integer(rows))
      return std::nullopt;
    if (key[2] < 0 || rows < 0) return std::nullopt;
    const bool match = key[0] == request.inPrecision && key[1] == request.outPrecision && key[2] == request.degree;
    FileTable table;
    for (std::int64_t i = 0; i <= key[2]; ++i) {
      std::int32_t width = 0, fraction = 0, isSigned = 0;
      if (!text.integer(width) || !text.integer(fraction) || width < 1) return std::nullopt;
      const int line = text.lineNumber();
      if (!text.integer(isSigned)) return std::nullopt;
      checkFormatLimits(path, line, i, width, fraction);
      if (match) table.formats.push_back({width, fraction, isSigned != 0, line});
    }
    text.restOfLine();
    std::string_view line;
    if (!match) {
      for (std::int32_t r = 0; r < rows; ++r)
        if (!text.line(line)) return std::nullopt;
      continue;
    }
    if (rows == 0) return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(key[2]) + 1;
    table.rows = rows;
    table.values.resize(count);
    // A row takes at least two characters, so the file's size bounds what
    // is reserved.
    for (auto& list : table.values) list.reserve(std::min<std::size_t>(static_cast<std::size_t>(rows), text.size()));
    for (std::int32_t r = 0; r < rows; ++r)
      if (!text.line(line) || !rowCoefficients(line, table.formats, table.values)) return std::nullopt;
    return table;
  }
}

// The width and fraction of the format that holds the values of every
// format given: signed when any is, down to the finest last bit, and up to
// the highest top bit (one above an unsigned top bit when the result is
// signed). In 64 bits, so that formats of any size cannot overflow it.
std::pair<std::int64_t, std::int64_t> commonFormat(const std::vector<FileFormat>& formats) {
  bool anySigned = false;
  std::optional<std::int64_t> signedTop, unsignedTop, lowest;
  for (const FileFormat& f : formats) {
    const std::int64_t top = std::int64_t{f.width} - f.fraction - 1;
    std::optional<std::int64_t>& side = f.isSigned ? signedTop : unsignedTop;
    side = side ? std::max(*side, top) : top;
    lowest = lowest ? std::min<std::int64_t>(*lowest, -std::int64_t{f.fraction}) : -std::int64_t{f.fraction};
    anySigned |= f.isSigned;
  }
  std::int64_t top = 0;
  if (anySigned)
    top = unsignedTop ? std::max(*signedTop, *unsignedTop + 1) : *signedTop;
  else
    top = *unsignedTop;
  return {top - *lowest + 1, -*lowest};
}

// Reads the file; a file that cannot be opened or read, or that holds no
// well-formed table of the request, is reported and thrown.
FileTable readCacheFile(const std::string& path, const TabGenParams& request) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    std::printf("Could not open polynomial cache file %s\n", path.c_str());
    std::fflush(stdout);
    throw "table generator: Could not open polynomial cache file \n";
  }
  std::string contents;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0) contents.reserve(static_cast<std::size_t>(size));
    std::rewind(file);
  }
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, got);
  const bool readFailed = std::ferror(file) != 0;
  std::fclose(file);
  std::optional<FileTable> table;
  if (!readFailed) {
    CacheText text(std::move(contents));
    table = findTable(text, request, path);
  }
  if (!table) {
    std::printf("Failed fetching cached coefficients from file %s", path.c_str());
    std::fflush(stdout);
    throw "table generator: Failed fetching cached coefficients from file \n";
  }
  return std::move(*table);
}

} // namespace

DMFxPTableGenerator::DMFxPTableGenerator(bool fuseTables, unsigned inPrecision, unsigned outPrecision, unsigned degree,
                                         std::string cacheName, std::string secondCacheName)
    : m_defaultParams{static_cast<std::int32_t>(inPrecision), static_cast<std::int32_t>(outPrecision),
                      static_cast<std::int32_t>(degree)},
      m_intervals(0), m_fuseTables(fuseTables), m_tableOutputWidth(0),
      m_ownedFormats(std::make_shared<std::vector<std::unique_ptr<FixedPoint>>>()) {
  std::vector<std::string> names{std::move(cacheName)};
  if (!secondCacheName.empty()) names.push_back(std::move(secondCacheName));
  prepare(names.size(), m_defaultParams.degree);
  constructTable(names);
  for (FixedPoint* f : m_coefFormats) m_tableOutputWidth += static_cast<std::uint32_t>(f->width());
}

DMFxPTableGenerator::DMFxPTableGenerator(bool fuseTables, std::vector<TabGenParams> params,
                                         std::vector<std::string> cacheNames)
    : m_defaultParams{0, 0, 0}, m_intervals(0), m_fuseTables(fuseTables), m_tableOutputWidth(0),
      m_ownedFormats(std::make_shared<std::vector<std::unique_ptr<FixedPoint>>>()) {
  if (params.empty() || params.size() != cacheNames.size())
    restriction("params.size()==cacheNames.size()", __LINE__, __PRETTY_FUNCTION__,
                "DMFxPTableGenerator: " + std::to_string(params.size()) + " table requests for " +
                    std::to_string(cacheNames.size()) + " cache files; one request per file, at least one");
  m_params = params;
  prepare(cacheNames.size(), params.front().degree);
  constructTable(cacheNames);
  for (FixedPoint* f : m_coefFormats) m_tableOutputWidth += static_cast<std::uint32_t>(f->width());
}

DMFxPTableGenerator::DMFxPTableGenerator(const DMFxPTableGenerator& other) = default;
DMFxPTableGenerator& DMFxPTableGenerator::operator=(const DMFxPTableGenerator& other) = default;
DMFxPTableGenerator::~DMFxPTableGenerator() = default;

int DMFxPTableGenerator::getClassId() { return m_classId.getId(); }
int DMFxPTableGenerator::getTypeId() const { return getClassId(); }
int DMFxPTableGenerator::countInputs() const { return 2; }
int DMFxPTableGenerator::countOutputs() const { return static_cast<int>(m_coefData.size()); }

void DMFxPTableGenerator::prepare(std::size_t files, int degree) {
  if (degree < 0)
    restriction("degree>=0", __LINE__, __PRETTY_FUNCTION__,
                "DMFxPTableGenerator: a table of degree " + std::to_string(degree) + " has no coefficients");
  const auto count = static_cast<std::size_t>(degree) + 1;
  m_coefData.assign(count, {});
  m_fileFormats.assign(files, std::vector<FixedPoint*>(count, nullptr));
  m_fileIntervals.assign(files, 0);
}

FixedPoint* DMFxPTableGenerator::keep(FixedPoint* format) {
  m_ownedFormats->emplace_back(format);
  return format;
}

bool DMFxPTableGenerator::constructTable(std::vector<std::string> cacheNames) {
  if (cacheNames.empty()) return false;
  std::vector<std::string> paths;
  for (const std::string& name : cacheNames) paths.push_back((getCacheDirectory() / name).string());
  if (m_params.empty()) m_params.assign(cacheNames.size(), m_defaultParams);
  if (m_params.size() != cacheNames.size())
    restriction("m_params.size()==cacheNames.size()", __LINE__, __PRETTY_FUNCTION__,
                "DMFxPTableGenerator: " + std::to_string(m_params.size()) + " table requests for " +
                    std::to_string(cacheNames.size()) + " cache files");
  const int n = m_params.front().degree;
  // Every table of the memory must have the first request's coefficients.
  for (std::size_t k = 1; k < m_params.size(); ++k)
    if (m_params[k].degree != n)
      restriction("m_params[k].degree==m_params[0].degree", __LINE__, __PRETTY_FUNCTION__,
                  "DMFxPTableGenerator: cache file '" + cacheNames[k] + "' is requested with degree " +
                      std::to_string(m_params[k].degree) + ", but '" + cacheNames.front() + "' with degree " +
                      std::to_string(n) + "; stacked tables must have one degree");
  const auto count = static_cast<std::size_t>(n) + 1;

  // Every file is read before anything of the generator changes.
  std::vector<FileTable> tables;
  for (std::size_t k = 0; k < paths.size(); ++k) tables.push_back(readCacheFile(paths[k], m_params[k]));

  std::uint64_t total = 0;
  for (const FileTable& t : tables) total += static_cast<std::uint64_t>(t.rows);
  if (total > std::numeric_limits<std::uint32_t>::max())
    restriction("rows<2^32", __LINE__, __PRETTY_FUNCTION__, "DMFxPTableGenerator: more than 2^32 - 1 table rows");

  // The common formats of stacked files stay within the limits too: they
  // are checked on the files' numbers before any format or value is made,
  // naming the first file that takes a common format past them.
  for (std::size_t i = 0; i < count && tables.size() > 1; ++i) {
    std::vector<FileFormat> seen;
    for (std::size_t k = 0; k < tables.size(); ++k) {
      seen.push_back(tables[k].formats[i]);
      const auto [width, fraction] = commonFormat(seen);
      if (width > kMaxCoefficientWidth)
        refuseFormat(paths[k], seen.back().line,
                     "stacked after '" + cacheNames.front() + "', coefficient " + std::to_string(i) +
                         " needs the common format (" + formatText(static_cast<int>(width), static_cast<int>(fraction)) +
                         "), above the limit of " + std::to_string(kMaxCoefficientWidth) + " bits");
    }
  }

  m_fileFormats.assign(tables.size(), std::vector<FixedPoint*>(count, nullptr));
  m_fileIntervals.assign(tables.size(), 0);
  for (std::size_t k = 0; k < tables.size(); ++k) {
    m_fileIntervals[k] = tables[k].rows;
    for (std::size_t i = 0; i < count; ++i) {
      const FileFormat& f = tables[k].formats[i];
      m_fileFormats[k][i] = keep(new FixedPoint(f.width, f.fraction, f.isSigned));
    }
  }

  // The output formats: with one file its own; with several, per
  // coefficient the format that holds the values of every file: signed
  // when any is, down to the finest last bit, and up to the highest top bit
  // (one above an unsigned top bit when the result is signed).
  m_coefFormats.assign(count, nullptr);
  for (std::size_t i = 0; i < count; ++i) {
    if (tables.size() == 1) {
      m_coefFormats[i] = keep(new FixedPoint(*m_fileFormats[0][i]));
      continue;
    }
    std::vector<FileFormat> each;
    bool anySigned = false;
    for (std::size_t k = 0; k < tables.size(); ++k) {
      each.push_back(tables[k].formats[i]);
      anySigned |= each.back().isSigned;
    }
    const auto [width, fraction] = commonFormat(each);
    m_coefFormats[i] = keep(new FixedPoint(static_cast<int>(width), static_cast<int>(fraction), anySigned));
  }

  m_intervals = static_cast<std::uint32_t>(total);
  m_coefData.assign(count, {});
  if (tables.size() > 1)
    for (std::size_t i = 0; i < count; ++i) m_coefData[i].reserve(m_intervals);
  // With several files each value is realigned to its common format: the
  // same number, sign-extended, with zeros below its own last bit.
  for (std::size_t k = 0; k < tables.size(); ++k)
    for (std::size_t i = 0; i < count; ++i) {
      const FixedPoint& F = *m_fileFormats[k][i];
      const FixedPoint& U = *m_coefFormats[i];
      std::vector<simulation::MPZ>& values = tables[k].values[i];
      if (tables.size() == 1) {
        m_coefData[i] = std::move(values);
        continue;
      }
      if (F == U) {
        for (simulation::MPZ& v : values) m_coefData[i].push_back(std::move(v));
        continue;
      }
      const int o = U.fraction() - F.fraction();
      const int e = U.width() - o - F.width();
      simulation::MPZ fill;
      mpz_set_ui(fill, 1);
      mpz_mul_2exp(fill, fill, static_cast<mp_bitcnt_t>(e));
      mpz_sub_ui(fill, fill, 1);
      mpz_mul_2exp(fill, fill, static_cast<mp_bitcnt_t>(o + F.width()));
      for (simulation::MPZ& v : values) {
        const bool negative = F.sign() && mpz_tstbit(v, static_cast<mp_bitcnt_t>(F.width() - 1));
        mpz_mul_2exp(v, v, static_cast<mp_bitcnt_t>(o));
        if (negative) mpz_add(v, v, fill);
        m_coefData[i].push_back(std::move(v));
      }
    }
  return true;
}

void DMFxPTableGenerator::setCoefficientData(unsigned index, std::vector<simulation::MPZ>& data) {
  if (index >= m_coefData.size())
    restriction("index<m_coefData.size()", __LINE__, __PRETTY_FUNCTION__,
                "DMFxPTableGenerator::setCoefficientData: coefficient " + std::to_string(index) + " of a table with " +
                    std::to_string(m_coefData.size()) + " coefficients");
  m_coefData[index] = data;
}

std::uint32_t DMFxPTableGenerator::getIntervals() const { return m_intervals; }
std::uint32_t DMFxPTableGenerator::getTableOutputWidth() const { return m_tableOutputWidth; }
std::vector<FixedPoint*> DMFxPTableGenerator::getCoefFormat() const { return m_coefFormats; }
boost::filesystem::path DMFxPTableGenerator::getCacheDirectory() const {
  return util::io::GetSubDirectory("polycache");
}

void DMFxPTableGenerator::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                   std::vector<mpfr_rnd_t>, bool) {
  zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                      "DMFxPTableGenerator doesnt have an implementation for Function()");
}

void DMFxPTableGenerator::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                          vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  if (is.size() != 1) zarn_assert_handler("is.size()==1", __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);
  vorsk::Signal* address = is.front();
  const std::size_t count = m_coefData.size();
  if (m_fuseTables) {
    // One word per row, coefficient 0 in the lowest bits.
    std::vector<simulation::MPZ> words(m_intervals);
    int totalWidth = 0;
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t r = 0; r < words.size() && r < m_coefData[i].size(); ++r) {
        simulation::MPZ shifted;
        mpz_mul_2exp(shifted, m_coefData[i][r], static_cast<mp_bitcnt_t>(totalWidth));
        mpz_add(words[r], words[r], shifted);
      }
      totalWidth += m_coefFormats[i]->width();
    }
    vorsk::Unsigned wordType(totalWidth);
    vorsk::Signal* memory = table(address, words, &wordType, enable, "memoryFused", true);
    int low = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const int high = low + m_coefFormats[i]->width() - 1;
      os.push_back(range(memory, high, low, m_coefFormats[i], indexedName("memoryC", static_cast<int>(i))));
      low = high + 1;
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<simulation::MPZ> contents = m_coefData[i];
    os.push_back(table(address, contents, m_coefFormats[i], enable, indexedName("memoryC", static_cast<int>(i)), true));
  }
}

bool DMFxPTableGenerator::decompose(CMathFunc* unit) {
  CModel* model = unit->GetModel();
  const std::string unitName = unit->GetName();
  CNet* addressNet = unit->getInPort(0)->disconnectAndGetOldNet();
  CNet* enableNet = unit->getInPort(1)->disconnectAndGetOldNet();
  if (!addressNet || !enableNet)
    restriction("inputs connected", __LINE__, __PRETTY_FUNCTION__,
                "DMFxPTableGenerator: unit '" + unitName +
                    "' has an input without a net (a unit is decomposed once, after it is connected)");
  FixedPoint* addressType = static_cast<FixedPoint*>(
      model->adoptType(new FixedPoint(static_cast<int>(simulation::bitsForAddr(m_intervals)), 0, false)));
  auto* address = new vorsk::Signal(model, addressNet, addressType, "a", unitName);
  auto* enable = new vorsk::Signal(model, enableNet, model->adoptType(new vorsk::Boolean()), "enableSignal", unitName);
  std::vector<vorsk::Signal*> outputs;
  vorsk::FunctionGenerationOptions options;
  decomposeKernel(outputs, {address}, enable, options);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    CNet* held = unit->getOutPort(static_cast<int>(i))->disconnectAndGetOldNet();
    if (!held) continue; // an output nobody reads
    const std::string name =
        model->CreateLocalName(boost::str(boost::format("coeff%d_uid%d") % i % (model->getCreationId() + 1)), unitName);
    auto* select = new CBitSelect(model, name, outputs[i]->getType()->width() - 1, 0);
    auto* rN = dynamic_cast<CNet*>(outputs[i]->getConnection());
    if (rN == nullptr) zarn_assert_handler("rN!=NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);
    select->Connect(held, rN);
    select->PropagateClocksAndWidths(nullptr);
  }
  return true;
}
