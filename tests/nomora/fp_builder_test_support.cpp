/*
 * Makes signals and wires for the builder tests and checks the cores that come back. KitBench
 * keeps the types it creates in one deque and hands signals raw pointers into it, so those types
 * last as long as the bench. expectSameCore finds the class's row in the core table and lets that
 * row compare the members, while literally and restrictionPattern turn plain text into regular
 * expressions.
 */
#include "fp_builder_test_support.h"

#include <gtest/gtest.h>

#include "core_table.h"
#include "mqx_common/netlist.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/wire.h"

namespace nomora_test {

// Null when the connection is not a CNet.
CNet* BuilderBench::net(const vorsk::Signal* s) { return dynamic_cast<CNet*>(s->getConnection()); }

std::vector<CMathFunc*> BuilderBench::mathUnits() const {
  std::vector<CMathFunc*> units;
  for (CFuncUnit* u : model->GetFuncUnits())
    if (auto* unit = dynamic_cast<CMathFunc*>(u)) units.push_back(unit);
  return units;
}

// Members initialise in declaration order: the context must exist before the design, and the
// design before the model.
KitBench::KitBench() : scope(), design(scope.context()), model(vorsk::Model::create(design, "kit")) {}

// The body runs before any member is destroyed, so the types still exist while the signals go.
KitBench::~KitBench() { SignalManager::clearCreatedSignals(); }

vorsk::Signal* KitBench::signal(const std::string& name, const Format& format) {
  types.emplace_back(format.newType());
  // For "a" this gives block "src_a" and, below, base name "a_base".
  vorsk::Block* source = vorsk::Block::create(*model, "src_" + name);
  vorsk::Wire* out = vorsk::Wire::create(*source, "out");
  return new vorsk::Signal(model, out, types.back().get(), name, name + "_base");
}

vorsk::Signal* KitBench::looseSignal(const std::string& name, const Format& format) {
  types.emplace_back(format.newType());
  return new vorsk::Signal(model, nullptr, types.back().get(), name, name + "_base");
}

vorsk::Wire* KitBench::wire(const vorsk::Signal* s) { return dynamic_cast<vorsk::Wire*>(s->getConnection()); }

vorsk::Wire* KitBench::input(vorsk::Block& block, int number) {
  vorsk::Port* port = block.getPort(vorsk::PureValueRef(vorsk::NumberValue::get(number, block.getContext())));
  return port ? &port->getWire() : nullptr;
}

std::string KitBench::nameOf(const vorsk::Block& block) { return block.getName()->toString(); }

void expectSameCore(const DecomposeMathFunc* built, const DecomposeMathFunc& expected, const std::string& className) {
  ASSERT_NE(built, nullptr);
  const CoreRow* row = findCoreRow(className);
  ASSERT_NE(row, nullptr) << className;
  // A failed ASSERT leaves only this function, before the row compares objects of another class;
  // the calling test goes on.
  ASSERT_EQ(built->getTypeId(), row->classId()) << "the built core is not a " << className;
  ASSERT_EQ(expected.getTypeId(), row->classId()) << "the expected core is not a " << className;
  const std::vector<int> differing = row->differingMembers(*built, expected);
  EXPECT_TRUE(differing.empty()) << className << ": " << differing.size() << " members differ, the first is number "
                                 << (differing.empty() ? -1 : differing.front());
  EXPECT_EQ(built->m_interfaceFlag, expected.m_interfaceFlag) << className;
}

std::string literally(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    // The backslash goes in ahead of the character: "a[1]" becomes "a\[1\]".
    if (std::string("\\.^$|()[]{}*+?").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

std::string restrictionPattern(const std::string& expressionOrMessage, const std::string& function) {
  // Only the arguments are escaped; each ".*" stays a wildcard, so the text may sit anywhere
  // before " in ".
  return "Internal Restriction: .*" + literally(expressionOrMessage) + ".* in " + literally(function) + " at ";
}

} // namespace nomora_test
