#pragma once
// The entity-import file of an imported netlist: an XML document naming the
// entity, each design input and output with its width, VHDL type and clock,
// and the design's native HDL; and the type letter chosen for every port.
//
// Letters: u unsigned, s signed, b single bit, f signed fractional. A port
// declared with a one-bit range ([0:0]) is always "u"; otherwise the letter
// at the port's position in the caller's types string is taken when that
// string has one letter per port (and is not "-") and the letter is in the
// table, else "b" for one bit and "s" for wider ports.

#include <string>
#include <utility>
#include <vector>

class VoParser;

// The letters and the port-type names they stand for.
const std::vector<std::pair<std::string, std::string>>& TypeLetterTable();

// Initializes the XML library the entity-import file is written with (once
// per process; later calls only count). The import calls it before it
// parses, while memory is plentiful: the library's first initialization ends
// the process when it runs out of memory, which none of its later work does.
void PrepareEntityImport();

// Writes "<path>/<module>_import.entityimport" and appends the letters of
// the inputs and of the outputs, separated by single spaces, to the two out
// strings. The file is written as "<file>.part" and renamed once complete,
// so that a failure leaves no part of it. Failures are printed through
// mexPrintf; the letters produced so far stay. True when the file was
// written; running out of memory throws std::bad_alloc (the partial file
// removed first).
bool WriteEntityImport(const VoParser* parser, const std::string& path, const std::string& inputTypes,
                       const std::string& outputTypes, std::string& inputLetters, std::string& outputLetters);
