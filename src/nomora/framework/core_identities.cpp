// The identities of the function-core classes, one per row of the core
// table. They are all defined in this one unit so that they are made in
// table order while the library is loaded, before any core is built: each
// takes the next number, and the numbers increase along the table.

#include "nomora/core_classes.h"

#define NOMORA_CORE(header, Class) DMFUniqueId Class::m_classId;
#include "nomora/framework/core_table.def"
