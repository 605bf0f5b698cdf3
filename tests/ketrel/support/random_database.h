#pragma once
// Seeded random netlist databases for the SimDB file tests, and a text that
// holds every field of a database (to compare two databases field by field).

#include <cstdint>
#include <memory>
#include <string>

#include "ketrel/kdb_netlist.h"

namespace kdb_test {

// A database of `nodes` nodes with random ports (of both directions, widths
// up to 65,536 bits), parameters with numbers and texts, named values, a
// header word, design inputs and outputs, and links of every kind: from
// ordinary ports, from design inputs and from the constant ports (a constant
// one wider than 32 bits among them), inverted or not, into node inputs and
// design outputs.
std::unique_ptr<KDB::Netlist> RandomDatabase(uint64_t seed, int nodes);

// Every field of the database, one line per node, port, link, parameter and
// named value, in the database's own orders (fanouts included).
std::string Describe(const KDB::Netlist& netlist);

} // namespace kdb_test
