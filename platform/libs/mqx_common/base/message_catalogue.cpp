// Lookup in the generated message catalogue and substitution of parameters.

#include "mqx_common/message_catalogue.h"

#include <algorithm>
#include <cstring>

namespace mqx {

// Finds a template by binary search over the generated table, then fills it in one left-to-right
// pass. The returned pointer is the table's own text, and null sends formatMessage to its plain
// listing of id and parameters.
const char* findMessageTemplate(const std::string& id) {
  const detail::CatalogueEntry* begin = detail::catalogueEntries;
  const detail::CatalogueEntry* end = begin + detail::catalogueSize;
  const detail::CatalogueEntry* it =
      std::lower_bound(begin, end, id, [](const detail::CatalogueEntry& entry, const std::string& key) {
        // True while the entry's id sorts before the key, so the table must be in std::string's
        // byte order or ids would be missed.
        return key.compare(entry.id) > 0;
      });
  if (it != end && id == it->id) return it->text;
  return nullptr;
}

std::string formatMessage(const std::string& id, const std::map<std::string, std::string>& params) {
  const char* templ = findMessageTemplate(id);
  if (!templ) {
    std::string text = id;
    bool first = true;
    for (const auto& [key, value] : params) {
      text += first ? ": " : "; ";
      text += key + "=" + value;
      first = false;
    }
    return text;
  }
  std::string text;
  const std::size_t length = std::strlen(templ);
  for (std::size_t i = 0; i < length; ++i) {
    if (templ[i] != '%') {
      text += templ[i];
      continue;
    }
    const char* close = std::strchr(templ + i + 1, '%');
    if (!close) {
      // A percent sign with no partner ends the scan, and the rest is copied as written.
      text += templ + i;
      break;
    }
    const std::string name(templ + i + 1, close);
    const std::size_t next = static_cast<std::size_t>(close - templ);
    if (name.empty()) {
      text += '%';
    } else if (auto it = params.find(name); it != params.end()) {
      text += it->second;
    } else {
      text.append(templ + i, close + 1);
    }
    // Moves to the closing percent sign, which ++i then skips: in "a %x% b", i goes from 2 to 4,
    // then 5. Inserted values are not scanned again.
    i = next;
  }
  return text;
}

} // namespace mqx
