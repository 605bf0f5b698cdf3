#pragma once
// One row per function-core class of the library: how to build it, copy it
// and compare two of its objects member by member, and the base, kernel and
// port counts its own description gives. The tests of identity,
// construction, copying, counts and of the cores without datapath walk these
// rows.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mqx_common/messages.h"
#include "nomora/framework/core_makeup.h"

namespace vorsk {
class FixedPoint;
}

namespace nomora_test {

struct CoreRow {
  std::string name;
  int (*classId)() = nullptr;
  // "DMUnaryFunc", "DMBinaryFunc", "DMTernaryFunc", "DM1In2OutFunc",
  // "DMInOutBase<N, M>", or "DecomposeMathFunc" for a direct base whose
  // counts follow the configuration (baseOf below).
  std::string base;
  // Also a DMKernelDecomposition.
  bool kernel = false;
  // Built with arguments other than the defaults wherever it takes any.
  std::function<DecomposeMathFunc*()> make;
  // The port counts of make()'s core, the enable included.
  int inputs = 0;
  int outputs = 0;
  // Built without arguments and built with the listed defaults written out;
  // empty for a class whose constructor has no defaults.
  std::function<DecomposeMathFunc*()> makeDefault;
  std::function<DecomposeMathFunc*()> makeListed;
  // Copy construction and copy assignment through the class itself.
  std::function<DecomposeMathFunc*(const DecomposeMathFunc&)> copy;
  std::function<void(DecomposeMathFunc&, const DecomposeMathFunc&)> assign;
  // The own members, in the order of the class's description: how many,
  // the indexes in which two objects differ, and whether they lie in the
  // object in that order.
  int memberCount = 0;
  std::function<std::vector<int>(const DecomposeMathFunc&, const DecomposeMathFunc&)> differingMembers;
  std::function<bool(const DecomposeMathFunc&)> membersInOrder;
  // Members that make() and the default construction may share: fixed
  // flags, and flags of which one argument sets several.
  std::vector<int> sharedWithDefault;
};

// The classes with an identity of their own, in no particular order.
const std::vector<CoreRow>& coreRows();
// The three classes that are another core with fixed flags.
const std::vector<CoreRow>& fixedFlagRows();
// The row of a class of either table, null when there is none.
const CoreRow* findCoreRow(const std::string& name);

// The golden list of the classes with an identity of their own, in the
// order their identities are made; `later` marks a class that is not a core
// in this build yet.
struct GoldenClass {
  std::string name;
  bool later = false;
};
std::vector<GoldenClass> goldenCoreClasses();

// The name of the base of a core, as CoreRow::base writes it.
std::string baseOf(const DecomposeMathFunc& core);

// Names of the DecomposeMathFunc members (the interface flag, the owner, the
// device family) in which two cores differ.
std::vector<std::string> differingBaseMembers(const DecomposeMathFunc& a, const DecomposeMathFunc& b);

// A fixed-point format that lives as long as the test program.
vorsk::FixedPoint* testFormat(int width, int fraction, bool isSigned);

// MPFR numbers of the coefficient sets of the Horner rows (rows of sizes
// given), owned by the test program.
std::vector<std::vector<mpfr_ptr>> testCoefficients(const std::vector<int>& rowSizes);

// Makes a model whose one unit holds the core (taken over), every port on a
// net of its own, and returns the keyed error that making it raised, if
// any. The model is destroyed before the call returns.
std::optional<OSRLAException> makeModelAround(DecomposeMathFunc* core);

// The text of the error of a core class without datapath.
std::string notBuiltText(const std::string& core);

// A description as the name of a parameterised test: letters and digits
// kept, '-' written "minus", anything else '_'.
std::string testName(const std::string& description);

} // namespace nomora_test
