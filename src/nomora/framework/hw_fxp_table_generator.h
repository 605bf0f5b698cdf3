#pragma once
// The coefficient-table generator of piecewise-polynomial approximations: a
// read-only memory addressed by a segment number whose outputs are the
// coefficients a_0 .. a_n of that segment. The coefficients are read from
// the coefficient cache files installed in the directory "polycache", one
// file per approximated function; a file holds tables of several
// precisions and degrees, and a request (TabGenParams) picks one. Several
// files read into one generator are stacked in one memory, each file's rows
// after those of the files before it, and brought to common coefficient
// formats.
//
// Inputs: the address and the enable. Outputs: coefficient 0 .. n.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "mqx_common/options.h"
#include "nomora/framework/core_makeup.h"

namespace vorsk {
class FixedPoint;
}

// One table request: the three header numbers of a table in a cache file.
struct TabGenParams {
  // the precision, in bits, on the argument side
  std::int32_t inPrecision;
  // the precision, in bits, on the result side
  std::int32_t outPrecision;
  // the polynomial degree n; a table row holds n + 1 coefficients
  std::int32_t degree;

  bool operator==(const TabGenParams&) const = default;
};

namespace nomora {
// Gives the tests access to the private table-parameter selectors of the
// core classes; defined by the tests only.
struct TableParamsAccess;

// The request of the precision class of the width w among the seven
// requests of a selector: the first class whose bound (10, 17, 23, 26, 35,
// 44) is not below w, the last for every wider w (signed comparison).
TabGenParams requestOfClass(const TabGenParams (&requests)[7], int w);
} // namespace nomora

class DMFxPTableGenerator : public DecomposeMathFunc, public DMKernelDecomposition {
public:
  // One request read from one file, or from two files when secondCacheName
  // is not empty, both with the same three numbers.
  DMFxPTableGenerator(bool fuseTables, unsigned inPrecision, unsigned outPrecision, unsigned degree,
                      std::string cacheName, std::string secondCacheName);
  // One request per file, in the same order (at least one). Every request
  // must be of the first one's degree.
  DMFxPTableGenerator(bool fuseTables, std::vector<TabGenParams> params, std::vector<std::string> cacheNames);
  DMFxPTableGenerator(const DMFxPTableGenerator& other);
  DMFxPTableGenerator& operator=(const DMFxPTableGenerator& other);
  ~DMFxPTableGenerator() override;

  static int getClassId();
  int getTypeId() const override;
  // The address and the enable.
  int countInputs() const override;
  // One per coefficient.
  int countOutputs() const override;

  // Reads the cache files and sets formats and counts; true after reading
  // at least one file, false for an empty list. A file that cannot be
  // opened, or that holds no well-formed table of its request, is reported
  // on standard output and thrown as a C string (see the .cpp).
  bool constructTable(std::vector<std::string> cacheNames);
  // Replaces the contents of coefficient `index` (below n + 1).
  void setCoefficientData(unsigned index, std::vector<simulation::MPZ>& data);

  // The generator has no bit-accurate model of its own: an internal
  // restriction.
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  // Replaces the unit by the memories, each output joined to the unit's old
  // output net by a bit selection; always true.
  bool decompose(CMathFunc* unit) override;
  // is: the address alone. Appends coefficient 0 .. n. The options are not
  // read.
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  // Total number of rows over all files.
  std::uint32_t getIntervals() const;
  // Sum of the widths of the coefficient formats.
  std::uint32_t getTableOutputWidth() const;
  // A copy of the list of coefficient formats; the formats are shared.
  std::vector<vorsk::FixedPoint*> getCoefFormat() const;
  // The directory of the cache files: the data directory "polycache".
  boost::filesystem::path getCacheDirectory() const;

  // Entry i: the bit patterns of coefficient i (non-negative, below
  // 2^width, two's complement for signed formats), one per row, the rows of
  // all files one after the other.
  std::vector<std::vector<simulation::MPZ>> m_coefData;
  // Per file: the formats of its table's coefficients.
  std::vector<std::vector<vorsk::FixedPoint*>> m_fileFormats;
  // The formats of the outputs, common to all files.
  std::vector<vorsk::FixedPoint*> m_coefFormats;
  // The request of the one-request constructor.
  TabGenParams m_defaultParams;
  // Total number of rows.
  std::uint32_t m_intervals;
  // Rows read from each file.
  std::vector<int> m_fileIntervals;
  // The request of each file.
  std::vector<TabGenParams> m_params;
  // One memory for all coefficients (fused), else one per coefficient.
  bool m_fuseTables;
  // Sum of the widths of m_coefFormats.
  std::uint32_t m_tableOutputWidth;

  static DMFUniqueId m_classId;

  // The formats the generator takes, from the cache files and as the
  // common formats of stacked files: widths of 1 to kMaxCoefficientWidth
  // bits, fractions from -kMaxCoefficientFraction to
  // kMaxCoefficientFraction.
  static constexpr int kMaxCoefficientWidth = 256;
  static constexpr int kMaxCoefficientFraction = 256;

  // Value 1 asks the table builders for coefficient tables stitched into
  // one wide memory (fused); 0, the default, for one memory per
  // coefficient.
  static OptionLabel optionFuseCoefTables;

private:
  // Sets up the lists for `files` files of degree n.
  void prepare(std::size_t files, int degree);
  // A new format owned by this generator and its copies.
  vorsk::FixedPoint* keep(vorsk::FixedPoint* format);

  // The formats the generator made, shared with every copy and alive as
  // long as the last of them.
  std::shared_ptr<std::vector<std::unique_ptr<vorsk::FixedPoint>>> m_ownedFormats;
};
