#pragma once
// What the tests of the installed coefficient cache files compute on their
// own: the files read as text, the generator's tables (manifest and
// stacking groups), the functions coded again with MPFR, the truncation
// bound from the polynomial evaluator's own plan, and an exact Horner model
// of the evaluator.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "nomora/framework/hw_fxp_table_generator.h"
#include "table_test_support.h"

namespace nomora_cache_test {

using nomora_test::Fmt;

// One record of an installed file, read by the test.
struct CacheRecord {
  std::string id;
  TabGenParams key{0, 0, 0};
  int rows = 0;
  std::vector<Fmt> formats;
  std::vector<std::vector<mpz_class>> raw; // [row][coefficient]
  int a() const;                           // log2 of the row count
};

struct CacheFile {
  std::string name; // "sin.cache"
  std::string text;
  std::vector<CacheRecord> records;
  const CacheRecord* find(const TabGenParams& key) const;
};

// The installed files of the source tree's data/polycache, read once.
const std::vector<CacheFile>& installedFiles();
const CacheFile& installedFile(const std::string& name);

// A row of the generator's manifest.
struct ManifestRow {
  std::string id;
  TabGenParams key{0, 0, 0};
  std::optional<mpq_class> lower, upper;
  bool lowerStrict = false, upperStrict = false, oneSided = false;
  std::vector<std::pair<mpq_class, mpq_class>> exact;
  std::string requestedBy;
};
const std::vector<ManifestRow>& manifest();

// A stacking group: members (file id, key, share).
struct GroupMember {
  std::string id;
  TabGenParams key{0, 0, 0};
  int share = 0;
};
struct Group {
  std::string name;
  std::vector<GroupMember> members;
};
const std::vector<Group>& groups();

// The test's own functions: f(u) at the precision of out, u exact in [0, 1];
// the accuracy domain [0, 1), [0, 1/2] or [0, 1/2), or the sine's grid.
void evaluate(const std::string& id, mpfr_ptr out, mpfr_srcptr u);
struct Domain {
  mpq_class upper = 1;
  bool closed = false;
  bool grid = false;
};
Domain domainOf(const std::string& id);
// Whether segment r of 2^a rows meets the domain.
bool meetsDomain(const std::string& id, int a, long r);

// The configurations a record is read in: its own formats and a, and per
// stacking group the group's common formats with the smallest a of its
// members.
struct Configuration {
  std::string name;
  std::vector<Fmt> formats;
  int ac = 0;
};
std::vector<Configuration> configurationsOf(const CacheFile& file, const CacheRecord& record);

// T for the formats and an argument whose top bit has weight 2^-(ac + 1),
// wider than every coefficient, from the plan of a DMFxPPolynomialEvaluator
// built with those formats. Rounded up into out.
void truncationBound(const std::vector<Fmt>& formats, int ac, mpfr_ptr out);

// The decoded coefficient k of a row as a value.
mpq_class coefficientValue(const CacheRecord& record, long row, int k);

// The files' names of the functions' table, in order.
const std::vector<std::string>& fileNames();

} // namespace nomora_cache_test
