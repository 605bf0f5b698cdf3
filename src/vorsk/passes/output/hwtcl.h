#pragma once
// The component description of a generated component for the system-
// integration tool: module properties, filesets with the files their
// callback procedure adds, and interfaces with their ports, written as the
// component's Tcl script ("hw.tcl"). Every word of the file comes from the
// caller's records, apart from fixed comments, command words and the three
// keyword tables below. Texts are written as they are; only the two paths of
// a file line are quoted, and escaped so that Tcl takes them literally.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "vorsk/corevalues.h"
#include "vorsk/refbase.h"

namespace vorsk {

namespace hwtcl {

using Text = ValueRefBase<StringValue>;

enum FileSetKind : std::int32_t { SIM_VHDL = 0, SIM_VERILOG = 1, FABRIX_SYNTH = 2, EXAMPLE_DESIGN = 3 };
enum InterfaceKind : std::int32_t {
  CLOCK_END = 0,
  RESET_END = 1,
  CONDUIT_END = 2,
  MERIDEL_SLAVE = 3,
  MERIDEL_MASTER = 4,
  INTERRUPT_SENDER = 5,
  INTERRUPT_RECEIVER = 6,
  MERIDEL_STREAMING_SOURCE = 7,
  MERIDEL_STREAMING_SINK = 8
};
enum PortDirection : std::int32_t { INPUT = 0, OUTPUT = 1 };

// The texts of the keyword tables; null outside a table.
const char* fileSetKindText(std::int32_t kind);
const char* interfaceKindText(std::int32_t kind);
const char* portDirectionText(std::int32_t direction);

// A property line "set_<scope>_property [<object>] <name> <value>"; also the
// record of fileset, interface and port properties. The object is optional.
struct ModuleProperty {
  Text scope;
  Text object;
  Text name;
  Text value;
};

struct FileSetFile {
  Text outputFileName;
  Text fileType;
  // The word that tells whether the source is a path.
  Text sourceKind;
  Text sourcePath;
};

struct FileSetCallback {
  Text procedureName;
  std::vector<FileSetFile> files;
};

struct FileSet {
  Text name;
  std::int32_t kind = SIM_VHDL;
  FileSetCallback callback;
  std::vector<ModuleProperty> properties;
};

struct InterfacePort {
  Text interfaceName;
  Text portName;
  Text signalType;
  std::int32_t direction = INPUT;
  // Written unchanged: a number or a Tcl expression.
  Text width;
  std::vector<ModuleProperty> properties;
};

struct Interface {
  std::int32_t kind = CLOCK_END;
  Text name;
  std::vector<ModuleProperty> properties;
  std::vector<InterfacePort> ports;
  // Verbatim Tcl written after the ports; optional.
  Text trailingText;
};

} // namespace hwtcl

class HwTcl {
public:
  HwTcl(hwtcl::Text packageVersion, hwtcl::Text name);
  HwTcl(const HwTcl& other);
  HwTcl& operator=(const HwTcl& other);
  virtual ~HwTcl();

  hwtcl::Text getName() const { return mName; }
  void addModuleProperty(hwtcl::ModuleProperty property);
  void addFileSet(hwtcl::FileSet fileSet);
  void addInterface(hwtcl::Interface interface);

  const std::vector<hwtcl::Interface>& getInterfaces() const { return mInterfaces; }
  const std::vector<hwtcl::FileSet>& getFileSets() const { return mFileSets; }
  const std::vector<hwtcl::ModuleProperty>& getModuleProperties() const { return mModuleProperties; }

  // Writes the whole description to the open stream, which is neither
  // flushed nor closed; write errors of the stream are not looked at. A
  // missing required text or a kind outside its table is an internal
  // restriction, found before anything is written.
  void dumpToFile(std::FILE* file) const;

protected:
  void dumpOSRLAHeaderToFile(std::FILE* file) const;
  void dumpModuleInfoToFile(std::FILE* file) const;
  void dumpFilesetsToFile(std::FILE* file) const;
  void dumpInterfacesToFile(std::FILE* file) const;

private:
  void checkRecords() const;

  hwtcl::Text mPackageVersion;
  hwtcl::Text mName;
  std::vector<hwtcl::Interface> mInterfaces;
  std::vector<hwtcl::FileSet> mFileSets;
  std::vector<hwtcl::ModuleProperty> mModuleProperties;
};

} // namespace vorsk
