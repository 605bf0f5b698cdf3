// Registration of the primitive blocks' handlers on every new context,
// checked against the list of expected registrations in
// data/primblock_registrations.tsv.

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "vorsk/blockclass.h"
#include "vorsk/context.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/key_constants_table.h"
#include "vorsk/portorderinghandlers.h"
#include "vorsk/primblocks/primblock_registration.h"
#include "vorsk/static_string.h"
#include "ostrel_test_paths.h"

namespace {

struct ListedRegistration {
  std::string blockType;  // key constant name
  std::string kind;
  std::string handlerClass;
};

std::vector<ListedRegistration> readRegistrationList() {
  std::ifstream in(ostrel_test::testDataDir() + "/primblock_registrations.tsv");
  EXPECT_TRUE(in.good()) << "missing data/primblock_registrations.tsv";
  std::vector<ListedRegistration> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ListedRegistration row;
    std::getline(fields, row.blockType, '\t');
    std::getline(fields, row.kind, '\t');
    std::getline(fields, row.handlerClass, '\t');
    EXPECT_FALSE(row.handlerClass.empty()) << "malformed row: " << line;
    rows.push_back(row);
  }
  return rows;
}

// Every handler kind that block libraries register, by name.
const std::map<std::string, const std::type_info*>& registrationKinds() {
  static const std::map<std::string, const std::type_info*> kinds = {
      {"TypeInferHandler", &typeid(vorsk::TypeInferHandler)},
      {"TypeInferHandler2", &typeid(vorsk::TypeInferHandler2)},
      {"VectorUnrollHandler", &typeid(vorsk::VectorUnrollHandler)},
      {"ComplexUnrollHandler", &typeid(vorsk::ComplexUnrollHandler)},
      {"AggregateUnrollHandler", &typeid(vorsk::AggregateUnrollHandler)},
      {"DomainPropagationHandler", &typeid(vorsk::DomainPropagationHandler)},
      {"DeadBlockHandler", &typeid(vorsk::DeadBlockHandler)},
      {"UnrelaxBoolsHandler", &typeid(vorsk::UnrelaxBoolsHandler)},
      {"DecomposeFloatHandler", &typeid(vorsk::DecomposeFloatHandler)},
      {"DecomposeCompositeHandler", &typeid(vorsk::DecomposeCompositeHandler)},
      {"FuseFloatSplitHandler", &typeid(vorsk::FuseFloatSplitHandler)},
      {"FuseFloatJoinHandler", &typeid(vorsk::FuseFloatJoinHandler)},
      {"FuseFloatNegHandler", &typeid(vorsk::FuseFloatNegHandler)},
  };
  return kinds;
}

// The kinds that NONS twins share with their kit block types.
const std::vector<std::string>& linkedKindNames() {
  static const std::vector<std::string> names = {"AggregateUnrollHandler", "ComplexUnrollHandler",
                                                 "VectorUnrollHandler", "TypeInferHandler", "TypeInferHandler2"};
  return names;
}

const vorsk::StaticString* keyConstantNamed(const std::string& name) {
  for (const auto& entry : vorsk::testing::kKeyConstantEntries)
    if (name == entry.name) return entry.constant;
  return nullptr;
}

std::string dynamicClassName(const vorsk::BlockHandler& handler) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(handler).name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(typeid(handler).name());
}

vorsk::BlockClass* classOf(vorsk::Context* ctx, const vorsk::StaticString& blockType) {
  return ctx->getBlockClass(blockType.get(ctx));
}

const vorsk::BlockHandler* listedHandler(vorsk::Context* ctx, const ListedRegistration& row) {
  const vorsk::StaticString* type = keyConstantNamed(row.blockType);
  const auto kind = registrationKinds().find(row.kind);
  if (!type || kind == registrationKinds().end()) return nullptr;
  return classOf(ctx, *type)->lookupHandler(*kind->second);
}

TEST(PrimBlockRegistration, EveryListedHandlerIsRegisteredAsItsOwnObjectAndNothingElse) {
  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();
  const std::vector<ListedRegistration> rows = readRegistrationList();
  ASSERT_FALSE(rows.empty());
  // The library's table and the list agree row for row.
  EXPECT_EQ(vorsk::internal::primBlockRegistrations().size(), rows.size());

  std::set<const vorsk::BlockHandler*> objects;
  std::map<std::string, std::size_t> rowsPerType;
  for (const ListedRegistration& row : rows) {
    ASSERT_NE(keyConstantNamed(row.blockType), nullptr) << row.blockType;
    ASSERT_EQ(registrationKinds().count(row.kind), 1u) << row.kind;
    const vorsk::BlockHandler* handler = listedHandler(ctx, row);
    ASSERT_NE(handler, nullptr) << row.blockType << " " << row.kind;
    EXPECT_EQ(dynamicClassName(*handler), row.handlerClass) << row.blockType << " " << row.kind;
    EXPECT_TRUE(objects.insert(handler).second) << row.blockType << " shares a handler object";
    ++rowsPerType[row.blockType];
  }
  for (const auto& [typeName, count] : rowsPerType) {
    vorsk::BlockClass* blockClass = classOf(ctx, *keyConstantNamed(typeName));
    const std::size_t portOrdering = blockClass->lookup<vorsk::PortOrderingHandler>() ? 1 : 0;
    EXPECT_EQ(blockClass->handlerCount(), count + portOrdering) << typeName;
  }
}

TEST(PrimBlockRegistration, EmptyCellsHaveNoHandler) {
  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();
  // Kinds that no row of these block types fills.
  EXPECT_EQ(classOf(ctx, vorsk::A_SYNC_REGISTER_BLOCK)->lookup<vorsk::TypeInferHandler>(), nullptr);
  EXPECT_EQ(classOf(ctx, vorsk::A_ADD_BLOCK)->lookup<vorsk::TypeInferHandler2>(), nullptr);
  EXPECT_EQ(classOf(ctx, vorsk::A_CAST_BLOCK)->lookup<vorsk::TypeInferHandler>(), nullptr);
  EXPECT_EQ(classOf(ctx, vorsk::A_CONST_BLOCK)->lookup<vorsk::DecomposeCompositeHandler>(), nullptr);
  EXPECT_NE(classOf(ctx, vorsk::A_CAST_BLOCK)->lookup<vorsk::DecomposeCompositeHandler>(), nullptr);
}

TEST(PrimBlockRegistration, TwoContextsGetIndependentHandlerSets) {
  vorsk::Context* first = vorsk::Context::create();
  vorsk::Context* second = vorsk::Context::create();
  for (const ListedRegistration& row : readRegistrationList()) {
    const vorsk::BlockHandler* a = listedHandler(first, row);
    const vorsk::BlockHandler* b = listedHandler(second, row);
    ASSERT_NE(a, nullptr) << row.blockType;
    ASSERT_NE(b, nullptr) << row.blockType;
    EXPECT_NE(a, b) << row.blockType << " " << row.kind;
    EXPECT_EQ(typeid(*a), typeid(*b)) << row.blockType << " " << row.kind;
  }
  delete second;
  delete first;
}

TEST(PrimBlockRegistration, NonsTwinsShareTheLinkedKindsOnly) {
  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();
  std::set<std::pair<std::string, std::string>> listed;
  for (const ListedRegistration& row : readRegistrationList()) listed.insert({row.blockType, row.kind});
  int shared = 0;
  for (const vorsk::NonsBlockPair& pair : vorsk::gNonsBlockPairs) {
    std::string kitName;
    for (const auto& entry : vorsk::testing::kKeyConstantEntries)
      if (entry.constant == pair.primitive) kitName = entry.name;
    vorsk::BlockClass* kit = classOf(ctx, *pair.primitive);
    vorsk::BlockClass* twin = classOf(ctx, *pair.nons);
    for (const auto& [name, kind] : registrationKinds()) {
      const bool linked =
          std::find(linkedKindNames().begin(), linkedKindNames().end(), name) != linkedKindNames().end();
      const vorsk::BlockHandler* twinHandler = twin->lookupHandler(*kind);
      if (linked && listed.count({kitName, name})) {
        EXPECT_EQ(twinHandler, kit->lookupHandler(*kind)) << pair.nons->getString() << " " << name;
        ++shared;
      } else {
        EXPECT_EQ(twinHandler, nullptr) << pair.nons->getString() << " " << name;
      }
    }
  }
  EXPECT_GT(shared, 0);
}

TEST(PrimBlockRegistration, PortOrderingRegistrationChangesNoListedLookup) {
  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();
  const std::vector<ListedRegistration> rows = readRegistrationList();
  std::vector<const vorsk::BlockHandler*> before;
  for (const ListedRegistration& row : rows) before.push_back(listedHandler(ctx, row));
  // Registered after the primitive handlers on some of the same classes.
  vorsk::registerPortOrderingHandlers(ctx);
  EXPECT_NE(classOf(ctx, vorsk::A_MUX_BLOCK)->lookup<vorsk::PortOrderingHandler>(), nullptr);
  EXPECT_NE(classOf(ctx, vorsk::A_SELECT_BLOCK)->lookup<vorsk::PortOrderingHandler>(), nullptr);
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(listedHandler(ctx, rows[i]), before[i]) << rows[i].blockType << " " << rows[i].kind;
}

vorsk::BlockHandler* failingHandlerFactory() { throw std::runtime_error("no memory for a handler"); }

TEST(PrimBlockRegistration, RegistrationRestoresTheCurrentContextAlsoWhenAnExceptionPasses) {
  vorsk::ContextMgr outer;
  vorsk::Context* registered = vorsk::Context::create();
  // Creating a context registers its handlers with it current.
  EXPECT_EQ(vorsk::ContextMgr::get(), outer.context());

  vorsk::registerPrimBlockHandlers(registered);
  EXPECT_EQ(vorsk::ContextMgr::get(), outer.context());

  const std::vector<vorsk::internal::PrimHandlerRegistration> failing = {
      {&vorsk::A_ADD_BLOCK, &typeid(vorsk::TypeInferHandler), &failingHandlerFactory}};
  EXPECT_THROW(vorsk::internal::registerHandlerTable(registered, failing), std::runtime_error);
  EXPECT_EQ(vorsk::ContextMgr::get(), outer.context());
  delete registered;
}

} // namespace
