// Lookups of the primitive block kinds over the generated table.

#include "mqx_sfunc_common/block_kinds.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace mqx::sfunc {

const std::vector<BlockKind>& blockKinds() {
  static const std::vector<BlockKind> kinds(detail::kKindRows, detail::kKindRows + detail::kKindRowCount);
  return kinds;
}

const BlockKind* findBlockKind(int number) {
  if (number < 1 || number > detail::kKindRowCount) return nullptr;
  return &blockKinds()[static_cast<size_t>(number - 1)];
}

namespace {

// Kind name to number; the names are the table's own texts, which live for
// the process.
const std::unordered_map<std::string_view, PRIM_TYPE>& kindsByName() {
  static const std::unordered_map<std::string_view, PRIM_TYPE> byName = [] {
    std::unordered_map<std::string_view, PRIM_TYPE> m;
    for (int i = 0; i < detail::kKindRowCount; ++i) m.emplace(detail::kKindRows[i].name, detail::kKindRows[i].number);
    return m;
  }();
  return byName;
}

} // namespace

} // namespace mqx::sfunc

PRIM_TYPE LookupBlockType(const char* name) {
  if (!name) return P_UNKNOWN;
  const auto& byName = mqx::sfunc::kindsByName();
  auto it = byName.find(std::string_view(name));
  return it == byName.end() ? P_UNKNOWN : it->second;
}

bool isMultiFunctionBlock(const char* name) { return name && std::strcmp(name, "Math") == 0; }
