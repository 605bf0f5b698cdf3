#pragma once
// What the folding library's benchmarks share: a scratch directory that is
// the current directory for the program's life (the scheduler's solver
// writes its output to two files there), latencies from a table,
// operation types of 16-bit ports, and the kit idioms the marked subsystems
// of the preparation and folding benchmarks are built with.

#include <string>

#include <boost/filesystem/operations.hpp>

#include "sharemill/backend/latency_services.h"
#include "sharemill/core/operation_type.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace sharemill_bench {

// Makes a new directory under the temporary directory the current one, and
// removes it at the end.
struct ScratchDirectory {
  explicit ScratchDirectory(const std::string& stem) {
    path = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path(stem + "_%%%%%%%%");
    boost::filesystem::create_directories(path);
    boost::filesystem::current_path(path);
  }
  ~ScratchDirectory() {
    boost::system::error_code ignored;
    boost::filesystem::current_path(boost::filesystem::temp_directory_path(), ignored);
    boost::filesystem::remove_all(path, ignored);
  }
  boost::filesystem::path path;
};

// A latency of 1 to 3 from the length of the block type's text.
class TableLatencies : public folder::LatencyServices {
public:
  TableLatencies() : folder::LatencyServices(nullptr) {}

protected:
  int measureLatency(const folder::OperationType& type) const override {
    return static_cast<int>(type.getBlockTypeRef()->toString().size() % 3) + 1;
  }
};

// Inputs and outputs named 0, 1, ..., each unsigned 16 bits.
inline folder::OperationType makeType(vorsk::Context* ctx, const std::string& blockType, int inputs, int outputs) {
  const vorsk::PureValueRef u16 = vorsk::NumTypeSpec::ufixed(16, 0).toValue(ctx);
  folder::OperationType::NameList inNames, outNames, inTypes, outTypes;
  for (int i = 0; i < inputs; ++i) {
    inNames.push_back(vorsk::NumberValue::get(i, ctx));
    inTypes.push_back(u16);
  }
  for (int i = 0; i < outputs; ++i) {
    outNames.push_back(vorsk::NumberValue::get(i, ctx));
    outTypes.push_back(u16);
  }
  return folder::OperationType(vorsk::StringValue::get(blockType, ctx), {}, inNames, outNames, inTypes, outTypes);
}

inline vorsk::PureValueRef num(int n, vorsk::Context* ctx) { return vorsk::NumberValue::get(n, ctx); }
inline vorsk::PureValueRef str(const std::string& s, vorsk::Context* ctx) { return vorsk::StringValue::get(s, ctx); }

// A new block of the type in the model.
inline vorsk::Block* newBlock(vorsk::Model& m, const std::string& name, const vorsk::StaticString& type) {
  vorsk::Block* b = vorsk::Block::create(m, str(name, m.getContext()));
  b->setParam(vorsk::A_BLOCK_TYPE.get(m.getContext()), type.get(m.getContext()));
  return b;
}

// A new wire of the input block, typed by a type pin "pin_<name>".
inline vorsk::Wire* typedInput(vorsk::Model& m, vorsk::Block& in, const std::string& name,
                               const vorsk::NumTypeSpec& type) {
  vorsk::Context* ctx = m.getContext();
  vorsk::Wire* w = vorsk::Wire::create(in, str(name, ctx));
  vorsk::Block* pin = newBlock(m, "pin_" + name, vorsk::A_TYPE_PIN_BLOCK);
  pin->setParam(vorsk::A_TYPE_PIN_TYPE.get(ctx), type.toValue(ctx));
  (*pin)[num(0, ctx)] = *w;
  return w;
}

} // namespace sharemill_bench
