/*
 * Builds the Tcl script of a component description from records that callers add to a HwTcl
 * object. The add methods only store the records; dumpToFile first runs checkRecords over all of
 * them and then writes header, module properties, filesets and interfaces in that order. The
 * writers rely on that check, because they dereference required texts and append keyword texts
 * without testing them again. The sections also share a newline convention, so moving one or
 * changing how it ends affects the layout of its neighbours.
 */
#include "vorsk/passes/output/hwtcl.h"

#include <string>
#include <utility>

#include "vorsk/vorskassert.h"

namespace vorsk {

namespace hwtcl {

namespace {

// N is deduced from the array, so a longer table needs no change here. The sign is tested before
// the cast, since a negative index would turn into a huge unsigned one. Null marks an index
// outside the table, which checkRecords uses as its range test.
template <std::size_t N> const char* tableText(const char* const (&table)[N], std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : nullptr;
}

// The position is the enum value, so the order must follow FileSetKind: index 2 has to give
// "FABRIX_SYNTH".
const char* const kFileSetKinds[] = {"SIM_VHDL", "SIM_VERILOG", "FABRIX_SYNTH", "EXAMPLE_DESIGN"};
// Ordered by InterfaceKind; kind 4, for instance, yields "meridel master". The entries contain a
// space and are written unquoted, so Tcl reads them as two words.
const char* const kInterfaceKinds[] = {"clock end",          "reset end",
                                       "conduit end",        "meridel slave",
                                       "meridel master",     "interrupt sender",
                                       "interrupt receiver", "meridel_streaming source",
                                       "meridel_streaming sink"};
const char* const kPortDirections[] = {"Input", "Output"};

} // namespace

const char* fileSetKindText(std::int32_t kind) { return tableText(kFileSetKinds, kind); }
const char* interfaceKindText(std::int32_t kind) { return tableText(kInterfaceKinds, kind); }
const char* portDirectionText(std::int32_t direction) { return tableText(kPortDirections, direction); }

} // namespace hwtcl

namespace {

using hwtcl::Text;

// An expression rather than a statement, so it can stand wherever a call can. The condition is
// evaluated once, and its source text is reported together with the message.
#define HWTCL_REQUIRE(expr, message)                                                                        \
  ((expr) ? static_cast<void>(0)                                                                            \
          : ::vorsk::vorskAssertHandler(#expr, ::vorsk::internal::sourcePath(__FILE__), __LINE__,           \
                                        __PRETTY_FUNCTION__, (message)))

// Dereferences the text, so it must be valid; optional texts are tested with valid() before they
// get here.
std::string str(const Text& text) { return text->getString(); }

// Writes by length instead of up to a terminator, so text containing a zero byte is not cut short.
void put(std::FILE* file, const std::string& text) { std::fwrite(text.data(), 1, text.size(), file); }

// The text inside Tcl double quotes: a backslash before every character
// that Tcl would substitute there, and before the quote itself.
std::string quotedContent(const Text& text) {
  // For example, lib/$x[1] becomes lib/\$x\[1]. The closing bracket needs no backslash, because it
  // is only special after an open one.
  std::string out;
  for (char c : text->getString()) {
    if (c == '\\' || c == '"' || c == '$' || c == '[') out += '\\';
    out += c;
  }
  return out;
}

// Writes no line end. Callers place it before or after the line, depending on how their section is
// laid out.
void writePropertyLine(std::FILE* file, const hwtcl::ModuleProperty& p) {
  if (p.object.valid())
    put(file, "set_" + str(p.scope) + "_property " + str(p.object) + " " + str(p.name) + " " + str(p.value));
  else
    put(file, "set_" + str(p.scope) + "_property " + str(p.name) + " " + str(p.value));
}

void writeFileLine(std::FILE* file, const hwtcl::FileSetFile& f) {
  put(file, "add_fileset_file \"" + quotedContent(f.outputFileName) + "\" " + str(f.fileType) + " " +
                str(f.sourceKind) + " \"" + quotedContent(f.sourcePath) + "\"");
}

// The object is left out on purpose: writePropertyLine has a form without it.
void checkProperty(const hwtcl::ModuleProperty& p) {
  HWTCL_REQUIRE(p.scope.valid(), "a property without its scope word");
  HWTCL_REQUIRE(p.name.valid(), "a property without its name");
  HWTCL_REQUIRE(p.value.valid(), "a property without its value");
}

} // namespace

HwTcl::HwTcl(Text packageVersion, Text name) : mPackageVersion(std::move(packageVersion)), mName(std::move(name)) {}
HwTcl::HwTcl(const HwTcl& other) = default;
HwTcl& HwTcl::operator=(const HwTcl& other) = default;
HwTcl::~HwTcl() = default;

// Records are taken without any check, so an incomplete one is noticed only when dumpToFile runs.
void HwTcl::addModuleProperty(hwtcl::ModuleProperty property) { mModuleProperties.push_back(std::move(property)); }
void HwTcl::addFileSet(hwtcl::FileSet fileSet) { mFileSets.push_back(std::move(fileSet)); }
void HwTcl::addInterface(hwtcl::Interface interface) { mInterfaces.push_back(std::move(interface)); }

void HwTcl::checkRecords() const {
  HWTCL_REQUIRE(mPackageVersion.valid(), "a component description without its package version");
  HWTCL_REQUIRE(mName.valid(), "a component description without its name");
  for (const hwtcl::ModuleProperty& p : mModuleProperties) checkProperty(p);
  for (const hwtcl::FileSet& fs : mFileSets) {
    HWTCL_REQUIRE(fs.name.valid(), "a fileset without its name");
    // The text pointer serves as the range test. A null one would later be appended to a
    // std::string, which is undefined behaviour.
    HWTCL_REQUIRE(hwtcl::fileSetKindText(fs.kind), "a fileset kind outside 0 to 3");
    HWTCL_REQUIRE(fs.callback.procedureName.valid(), "a fileset without its callback procedure name");
    for (const hwtcl::ModuleProperty& p : fs.properties) checkProperty(p);
    for (const hwtcl::FileSetFile& f : fs.callback.files) {
      HWTCL_REQUIRE(f.outputFileName.valid(), "a fileset file without its output file name");
      HWTCL_REQUIRE(f.fileType.valid(), "a fileset file without its file type");
      HWTCL_REQUIRE(f.sourceKind.valid(), "a fileset file without its source kind");
      HWTCL_REQUIRE(f.sourcePath.valid(), "a fileset file without its source path");
    }
  }
  for (const hwtcl::Interface& i : mInterfaces) {
    HWTCL_REQUIRE(hwtcl::interfaceKindText(i.kind), "an interface kind outside 0 to 8");
    HWTCL_REQUIRE(i.name.valid(), "an interface without its name");
    for (const hwtcl::ModuleProperty& p : i.properties) checkProperty(p);
    for (const hwtcl::InterfacePort& port : i.ports) {
      HWTCL_REQUIRE(port.interfaceName.valid(), "an interface port without its interface name");
      HWTCL_REQUIRE(port.portName.valid(), "an interface port without its name");
      HWTCL_REQUIRE(port.signalType.valid(), "an interface port without its signal type");
      HWTCL_REQUIRE(hwtcl::portDirectionText(port.direction), "a port direction outside 0 and 1");
      HWTCL_REQUIRE(port.width.valid(), "an interface port without its width");
      for (const hwtcl::ModuleProperty& p : port.properties) checkProperty(p);
    }
  }
}

// The check must stay first, so that a bad record is found before any output. The sections leave
// their last line open or begin with a line end of their own, and the newlines between them close
// that line and give the blank line.
void HwTcl::dumpToFile(std::FILE* file) const {
  checkRecords();
  dumpOSRLAHeaderToFile(file);
  std::fputs("\n", file);
  dumpModuleInfoToFile(file);
  std::fputs("\n", file);
  dumpFilesetsToFile(file);
  std::fputs("\n", file);
  dumpInterfacesToFile(file);
}

void HwTcl::dumpOSRLAHeaderToFile(std::FILE* file) const {
  put(file, "# This is the hw.tcl file for '" + str(mName) + "'\n");
  std::fputs("# Generated by Pendric Ostrel Advanced \n\n", file);
  put(file, "package require -exact vexa " + str(mPackageVersion));
}

void HwTcl::dumpModuleInfoToFile(std::FILE* file) const {
  put(file, "\n# module " + str(mName));
  // The line end comes before each property, so the section finishes without one and dumpToFile
  // supplies it.
  for (const hwtcl::ModuleProperty& p : mModuleProperties) {
    std::fputs("\n", file);
    writePropertyLine(file, p);
  }
}

void HwTcl::dumpFilesetsToFile(std::FILE* file) const {
  std::fputs("\n# filesets", file);
  for (const hwtcl::FileSet& fs : mFileSets) {
    // Ends the "# filesets" comment for the first fileset and the closing brace of the previous
    // procedure for later ones.
    std::fputs("\n", file);
    put(file, "add_fileset " + str(fs.name) + " " + hwtcl::fileSetKindText(fs.kind) + " " +
                  str(fs.callback.procedureName) + "\n");
    for (const hwtcl::ModuleProperty& p : fs.properties) {
      writePropertyLine(file, p);
      std::fputs("\n", file);
    }
    std::fputs("\n", file);
    // The procedure must carry the same name as the callback word in the add_fileset line above,
    // since that is how the two are tied together.
    put(file, "proc " + str(fs.callback.procedureName) + " {entity_name} {\n");
    for (const hwtcl::FileSetFile& f : fs.callback.files) {
      std::fputs("\t", file);
      writeFileLine(file, f);
      std::fputs("\n", file);
    }
    std::fputs("}", file);
  }
}

void HwTcl::dumpInterfacesToFile(std::FILE* file) const {
  std::fputs("\n# interfaces", file);
  for (const hwtcl::Interface& i : mInterfaces) {
    std::fputs("\n", file);
    put(file, "# Interface " + str(i.name) + "\n");
    put(file, "add_interface " + str(i.name) + " " + hwtcl::interfaceKindText(i.kind) + "\n");
    for (const hwtcl::ModuleProperty& p : i.properties) {
      writePropertyLine(file, p);
      std::fputs("\n", file);
    }
    for (const hwtcl::InterfacePort& port : i.ports) {
      // The interface name comes from the port's own record, not from the enclosing interface. The
      // line stays open, so each property can start with a line end and one final newline closes
      // the group.
      put(file, "add_interface_port " + str(port.interfaceName) + " " + str(port.portName) + " " +
                    str(port.signalType) + " " + hwtcl::portDirectionText(port.direction) + " " + str(port.width));
      for (const hwtcl::ModuleProperty& p : port.properties) {
        std::fputs("\n", file);
        writePropertyLine(file, p);
      }
      std::fputs("\n", file);
    }
    if (i.trailingText.valid()) put(file, str(i.trailingText) + "\n");
  }
}

} // namespace vorsk
