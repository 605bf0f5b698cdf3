// The table requests of the correctly rounded and restricted paths of the
// floating-point cores: three rules, each shared by several cores. A rule
// maps the fraction width w of the core's format to a request of the
// cache files, by the first class whose bound is not below w (signed
// comparison; every w above 44 falls in the last class). Rule A adds four
// guard bits to the class's precision, rule B three and rule C two. The
// core table names the cores' members that take each rule.

#include "nomora/core_classes.h"

namespace {

// Rule A: four guard bits, degree 4 in the widest class.
TabGenParams requestRuleA(int w) {
  static const TabGenParams r[7] = {{10, 14, 1}, {17, 21, 2}, {23, 27, 2}, {26, 30, 2},
                                    {35, 39, 3}, {44, 48, 4}, {52, 56, 4}};
  return nomora::requestOfClass(r, w);
}

// Rule B: three guard bits, degree 2 already in the first class.
TabGenParams requestRuleB(int w) {
  static const TabGenParams r[7] = {{10, 13, 2}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2},
                                    {35, 38, 3}, {44, 47, 4}, {52, 55, 5}};
  return nomora::requestOfClass(r, w);
}

// Rule C: two guard bits.
TabGenParams requestRuleC(int w) {
  static const TabGenParams r[7] = {{10, 12, 1}, {17, 19, 2}, {23, 25, 2}, {26, 28, 2},
                                    {35, 37, 3}, {44, 46, 4}, {52, 54, 5}};
  return nomora::requestOfClass(r, w);
}

} // namespace

#define NOMORA_TABLE_RULE(Class, member, rule) \
  TabGenParams Class::member(int w) { return requestRule##rule(w); }
#include "nomora/framework/core_table.def"
