#pragma once
// The message catalogue: templates of the keyed messages, looked up by id.
// The entries are generated at build time from catalogue/messages.tsv.

#include <cstddef>
#include <map>
#include <string>

namespace mqx {

// The template of a message id, or null when the catalogue has no such id.
const char* findMessageTemplate(const std::string& id);

// The finished text of a keyed message: the catalogue's template with every
// %name% replaced by the parameter's text (a placeholder without a parameter
// stays as written, %% gives one percent sign). An id the catalogue lacks
// gives "<id>: k1=v1; k2=v2" (just "<id>" without parameters).
std::string formatMessage(const std::string& id, const std::map<std::string, std::string>& params);

namespace detail {

struct CatalogueEntry {
  const char* id;
  const char* text;
};

// Sorted by id (generated).
extern const CatalogueEntry catalogueEntries[];
extern const std::size_t catalogueSize;

} // namespace detail

} // namespace mqx
