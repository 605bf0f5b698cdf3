#pragma once
// What the folding library's benchmarks share: a scratch directory that is
// the current directory for the program's life (the scheduler's solver
// writes its output to two files there), latencies from a table, and
// operation types of 16-bit ports.

#include <string>

#include <boost/filesystem/operations.hpp>

#include "sharemill/latency_services.h"
#include "sharemill/operation_type.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/types.h"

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

} // namespace sharemill_bench
