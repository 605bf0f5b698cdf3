#pragma once
// The class model of the C++ model generator: the in-memory form of one
// generated C++ model class, built from a compiled ExecutionModel.
//
// Building maps every storage location to a cell of the class's storage
// page (native "int64_t" cells for widths up to 64 bits, wide "mp_int" cells
// above, each kind numbered from 0 in location order), describes every named
// in/out storage as an IO struct, makes one static function per execution
// segment and one for the update segment, and lets the step visitor fill the
// function bodies. While it writes, the visitor asks the class for the C++
// text of each location it reads or writes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simulation/amath.h"
#include "simulation/c_model_writer.h"

namespace boost::filesystem {
class path;
}

namespace util::io {
class OutputWriter;
class FileWriter;
} // namespace util::io

namespace simulation {
class ExecutionModel;
}

namespace simulation::cmodel {

// The generator's settings, filled by the caller of the writer.
struct Config {
  // Carried, not read by the generator.
  std::string reservedText;
  // One placeholder, filled with the execution model's name: the class name.
  std::string classNameFormat;
  // One placeholder, filled with a segment's id or "Update": function names.
  std::string functionNameFormat;
  bool writeTestBench = false;
  // Records the test bench skips at the start of each output stimulus file.
  std::int32_t outputSkipLines = 0;
  bool writeGmake = false;
  bool writePremake = false;
  bool useNamespace = false;
  // Locations of negative width get native cells (else wide ones).
  bool nativeNegativeWidths = false;
  std::string namespaceName;
  // Carried, not read by the generator.
  std::int32_t reservedNumber = 0;
  // 0: include guards, 1: "#pragma once".
  std::int32_t headerGuardStyle = 0;
  // Without the dot.
  std::string headerExtension;
  std::string sourceExtension;
  std::vector<std::string> includeDirs;
  std::vector<std::string> debugLibDirs;
  std::vector<std::string> releaseLibDirs;
};

// A cell of the class's storage page: "Page.N[p]" or "Page.W[p]".
struct PageIndex : Variable {
  PageIndex(VariableKind kind, const MPZ& reset, std::size_t position, std::int32_t width);
  bool IsTemporary() const override { return false; }

  // The value the cell takes on reset.
  MPZ reset;
  // The location's width as the model gives it (0 where a negative width
  // was turned into a wide cell).
  std::int32_t width;
};

// One port of an in/out storage: its cell, its struct field name (the port
// name in lower case, made a legal and unique C++ name) and whether the port
// takes part in the storage's stimulus records.
struct IoPort {
  PageIndex index;
  std::string fieldName;
  bool recorded = true;
};

// One named in/out storage of the model as the generated class sees it.
struct IoSet {
  // The IO struct's name: the storage name made an identifier.
  std::string name;
  // The stimulus file the storage records (may be empty).
  std::string stimulusPath;
  std::vector<IoPort> ports;
  // Position among the sets; also the index into the generated "ReadyIO".
  std::size_t readyIndex = 0;
  bool isInput = false;
};

// One static data member of the generated class.
struct StaticMember {
  bool isConst = false;
  std::string name;
  std::string type;
  std::string init;
  // A line written before the member's definition when not empty.
  std::string preamble;
};

// Orders cells by the byte order of their names.
struct PageIndexNameLess {
  bool operator()(const PageIndex& a, const PageIndex& b) const { return a.name < b.name; }
};

class Class;

class ClassImpl {
public:
  explicit ClassImpl(const Config& config);
  ClassImpl(const ClassImpl&) = default;
  ClassImpl& operator=(const ClassImpl&) = default;

  // Builds the class from the model; `handle` is the Class that owns this
  // object, handed to the step visitor.
  void Build(Class& handle, const ExecutionModel& model);

  // Writes the class's files into dir / sub (a directory that exists): the
  // header and the source, and as the configuration asks the test bench and
  // the build files. A file that cannot be created is an internal
  // restriction that ends the process.
  void OutputToDirectory(const boost::filesystem::path& dir, const boost::filesystem::path& sub) const;
  // The test-bench program: replays the input stimulus files of the IO sets
  // and compares the outputs with their stimulus files. Nothing for a class
  // without IO sets; a class whose input sets record no stimulus file is an
  // internal restriction.
  void WriteATBFile(util::io::FileWriter& writer, const boost::filesystem::path& dir,
                    const boost::filesystem::path& sub) const;

  // The cell of a location: a temporary of f for a negative location, else
  // the page cell (a location the class does not hold is an internal
  // restriction that ends the process).
  const Variable& GetVariable(Function& f, int location) const;
  std::string GetVariableName(Function& f, int location) const;
  // The C++ text that denotes the cell: a temporary's name, a port cell by
  // its index constant ("Page.N[DIN]"), any other cell by its position.
  std::string GetVariableName(const Variable& v) const;
  // The text that reads the cell as the wanted kind: a wide cell asked as
  // native is converted with convert_to<int>().
  std::string GetVariableExpression(const Variable& v, VariableKind wanted) const;
  // Declares a static data member; an existing one of the name remains.
  void AddStaticMember(const std::string& name, const std::string& type, bool isConst, const std::string& init,
                       const std::string& preamble);
  // The function of the name, made at the end when it does not exist.
  Function& AddFunction(const std::string& name);

  // --- read access, for the file writers and tests ---
  const std::string& GetName() const { return m_name; }
  const std::string& GetSourceFileName() const { return m_sourceFileName; }
  const std::string& GetHeaderFileName() const { return m_headerFileName; }
  std::size_t GetWideCount() const { return m_wideCount; }
  std::size_t GetNativeCount() const { return m_nativeCount; }
  std::size_t GetPageCount() const { return m_pageCount; }
  const std::map<int, PageIndex>& GetCells() const { return m_execToCModelIndex; }
  const std::map<PageIndex, std::string, PageIndexNameLess>& GetIndexConstants() const { return m_indexConstants; }
  const std::vector<Function>& GetFunctions() const { return m_functions; }
  const std::map<std::string, std::vector<std::size_t>>& GetFunctionReadyInputs() const {
    return m_functionReadyInputs;
  }
  const std::vector<IoSet>& GetIoSets() const { return m_ioSets; }
  const std::map<std::string, StaticMember>& GetStaticMembers() const { return m_staticMembers; }

private:
  void WriteHeaderFile(util::io::OutputWriter& w) const;
  void WriteClassBody(util::io::OutputWriter& w) const;
  void WriteIoSet(util::io::OutputWriter& w, const IoSet& set) const;
  void WriteIoFunctions(util::io::OutputWriter& w, const IoSet& set) const;
  void WriteExecuteFunction(util::io::OutputWriter& w) const;
  void WriteStateDeclarations(util::io::OutputWriter& w) const;
  void WriteSourceFile(util::io::OutputWriter& w) const;
  void WriteResetFunction(util::io::OutputWriter& w) const;
  void WritePremakeFiles(util::io::OutputWriter& lua, util::io::OutputWriter& bat) const;
  void WriteGmakeFile(util::io::OutputWriter& w) const;
  // The index text of a cell: its index constant, else its position.
  std::string CellIndex(const PageIndex& cell) const;

  const Config* m_config;
  std::string m_name;
  std::string m_sourceFileName;
  std::string m_headerFileName;
  std::size_t m_wideCount = 0;
  std::size_t m_nativeCount = 0;
  std::size_t m_pageCount = 0;
  std::map<int, PageIndex> m_execToCModelIndex;
  std::map<PageIndex, std::string, PageIndexNameLess> m_indexConstants;
  std::vector<Function> m_functions;
  std::map<std::string, std::vector<std::size_t>> m_functionReadyInputs;
  std::map<std::string, std::size_t> m_functionPositions;
  std::vector<IoSet> m_ioSets;
  std::map<std::string, StaticMember> m_staticMembers;
};

// The public handle of a class model: owns one ClassImpl; copying copies it.
// Every operation forwards to the ClassImpl.
class Class {
public:
  explicit Class(const Config& config);
  Class(const Class& other);
  Class& operator=(const Class& other);
  ~Class();

  void Build(const ExecutionModel& model);
  const Variable& GetVariable(Function& f, int location) const;
  std::string GetVariableName(Function& f, int location) const;
  std::string GetVariableName(const Variable& v) const;
  std::string GetVariableExpression(const Variable& v, VariableKind wanted) const;
  void AddStaticMember(const std::string& name, const std::string& type, bool isConst, const std::string& init,
                       const std::string& preamble);
  Function& AddFunction(const std::string& name);

  ClassImpl& GetImpl() { return *m_impl; }
  const ClassImpl& GetImpl() const { return *m_impl; }

private:
  std::unique_ptr<ClassImpl> m_impl;
};

// Every "\" and "/" becomes "_", then every character other than an ASCII
// letter, digit or "_" is removed ("a/b c.d" gives "a_bcd").
std::string MakeIdentifier(const std::string& text);

// A name that generated code can declare: MakeIdentifier of the text; an
// empty result becomes "x", one that starts with a digit or "_" gets "x" in
// front, and a C++ keyword or a name the generated code already uses (the
// support library's names, its macros, common standard macros) gets "_"
// behind. Names of one scope are then made unique by NameScope.
std::string LegalName(const std::string& text);

// The names declared in one scope of the generated code. Claim returns the
// wanted name, or, when the scope holds it already, the first of name_2,
// name_3, ... that it does not hold, and records it.
class NameScope {
public:
  explicit NameScope(std::vector<std::string> taken = {});
  std::string Claim(const std::string& wanted);

private:
  bool Holds(const std::string& name) const;

  std::vector<std::string> m_taken;
};

// The relative path from base to target, as text: the components they share
// at their start are dropped, every further component of base becomes "..",
// then the rest of target follows ("/" between components). An absolute
// target is returned as it is.
std::string MakeRelativePath(const std::string& base, const std::string& target);

} // namespace simulation::cmodel
