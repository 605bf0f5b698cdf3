/*
 * Turns an execution model into the C++ source of a class that simulates it, with an optional test
 * bench and build files. Build comes first: it places model locations in a native or a wide array,
 * names port structs and index constants, and has a visitor process the steps of each segment for
 * a named function. OutputToDirectory then reads that state, and its writers rely on the same
 * names, array sizes and function order. In the generated class, marking an IO set ready runs the
 * segments whose sets are all ready, and the update follows once the segments are done. Class
 * forwards to ClassImpl, which holds the state.
 */
#include "simulation/c_model_class.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem.hpp>
#include <boost/format.hpp>

#include "simulation/cmodel_visitor.h"
#include "simulation/execution_model.h"
#include "simulation/execution_steps.h"
#include "util/output_writer.h"
#include "util/zarn_assert.h"

namespace simulation::cmodel {

namespace {

constexpr const char* kSource = "src/simulation/c_model_class";

// With boost's default settings a format that consumes more or fewer than one argument throws. The
// function name format receives a segment index in one place and the text "Update" in another, so
// it has to suit both.
template <class T> std::string formatWith(const std::string& format, const T& argument) {
  return str(boost::format(format) % argument);
}

// The standard library's text for a missing map key, as the system reports it.
[[noreturn]] void throwMissingKey() { throw std::out_of_range("invalid map<K, T> key"); }

const char* pageArray(VariableKind kind) { return kind == Native ? "Page.N" : "Page.W"; }

// Names a generated name must not take: C++ keywords and alternative
// tokens, the names of the support library and its macros, and common
// macros of the standard headers the generated code includes.
const std::set<std::string>& reservedNames() {
  // Built once on the first call and shared afterwards, so callers may keep the reference.
  static const std::set<std::string> names = {
      // keywords
      "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
      "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
      "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
      "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
      "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
      "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
      "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
      "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
      "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
      // the support library and what the generated code calls by name
      "vokra", "std", "detail", "mp_int", "CPage", "Page", "Set", "TestBit", "StimulusFile", "CompareStm", "Assert",
      "Fatal", "Error", "Warning", "Info", "StepForward", "StepConst", "StepNot", "StepMask", "StepReduce",
      "StepSetBit", "StepTestBit", "StepShiftRight", "StepBitExtract", "StepBitReverse", "StepSignBit",
      "StepNSignBit", "StepOrReduce", "StepNOrReduce", "StepXOrReduce", "StepNXOrReduce", "StepAndReduce",
      "StepNAndReduce", "StepBiasedRound", "StepUnbiasedRound", "StepAdd", "StepSub", "StepMul", "StepAnd",
      "StepEqual", "StepNotEqual", "StepLdExp", "StepLogicalAnd", "StepLogicalNAnd", "StepLogicalOr",
      "StepLogicalNOr", "StepLogicalXOr", "StepLogicalNXOr", "StepBitCombine", "StepCounter", "StepLookupMap",
      "StepDualMem", "StepModelRead", "StepModelWrite", "StepAddSub", "StepDecode", "StepLoadableCounter",
      "StepSequencer", "StepLoops", "StepForLoopA", "StepForLoopB", "StepFIFO", "StepFPAdd", "StepFPMult",
      "StepFPSub", "StepFPAcc", "StepFPMultAcc", "VOKRA_NO_CPP_FORM", "int64_t", "size_t", "memset", "main",
      "argc", "argv",
      // standard macros
      "NULL", "EOF", "BUFSIZ", "FILENAME_MAX", "FOPEN_MAX", "SEEK_SET", "SEEK_CUR", "SEEK_END", "TMP_MAX",
      "EXIT_SUCCESS", "EXIT_FAILURE", "RAND_MAX", "MB_CUR_MAX", "CHAR_BIT", "SIZE_MAX", "INT_MAX", "INT_MIN",
      "UINT_MAX", "LONG_MAX", "LONG_MIN", "ULONG_MAX", "INT8_MAX", "INT16_MAX", "INT32_MAX", "INT64_MAX",
      "INT8_MIN", "INT16_MIN", "INT32_MIN", "INT64_MIN", "UINT8_MAX", "UINT16_MAX", "UINT32_MAX", "UINT64_MAX",
      "errno", "assert", "offsetof", "stdin", "stdout", "stderr",
  };
  return names;
}

// Names the visitor gives the tables it declares: "lut<n>" and
// "muxLookup<n>".
bool isTableName(const std::string& name) {
  // A prefix counts only when digits alone follow it: "lut12" is a table name, while "lut" and
  // "lut12_2" are not. That is why a numbered suffix from Claim gets a name out of this pattern.
  for (const std::string prefix : {"lut", "muxLookup"}) {
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
      return true;
  }
  return false;
}

} // namespace

// Turns free text into a name the generated code can declare: "3-tap" loses the dash and becomes
// "x3tap", "class" becomes "class_", and text without a usable character becomes "x". Different
// texts can end up with the same name, so callers that need distinct ones pass the result through
// a NameScope.
std::string LegalName(const std::string& text) {
  std::string name = MakeIdentifier(text);
  if (name.empty())
    return "x";
  // A digit cannot start an identifier, and names with a leading underscore are partly reserved in
  // C++, so both get a letter in front. The reserved-word test comes afterwards and sees the
  // prefixed name.
  if ((name[0] >= '0' && name[0] <= '9') || name[0] == '_')
    name = "x" + name;
  if (reservedNames().count(name) != 0)
    name += "_";
  return name;
}

NameScope::NameScope(std::vector<std::string> taken) : m_taken(std::move(taken)) {}

bool NameScope::Holds(const std::string& name) const {
  return std::find(m_taken.begin(), m_taken.end(), name) != m_taken.end();
}

// Returns the wanted name if it is free, else the first free one with a suffix counted from 2:
// with "clk" and "clk_2" taken, "clk" gives "clk_3". The result is recorded, so the order of
// claims decides who gets the plain name.
std::string NameScope::Claim(const std::string& wanted) {
  std::string name = wanted;
  for (int k = 2; Holds(name) || isTableName(name); ++k)
    name = wanted + "_" + std::to_string(k);
  m_taken.push_back(name);
  return name;
}

// ---------------------------------------------------------------------------
// PageIndex

PageIndex::PageIndex(VariableKind kind, const MPZ& reset, std::size_t position, std::int32_t width)
    : Variable(std::to_string(position), kind, std::string(pageArray(kind)) + "[" + std::to_string(position) + "]"),
      reset(reset), width(width) {}

// ---------------------------------------------------------------------------
// ClassImpl

ClassImpl::ClassImpl(const Config& config) : m_config(&config) {}

// Expects an object that has not been built before, since cells, sets and functions are added to
// what is there. The order of the phases matters: ports need the cells, segments need the ready
// indices of the sets, and the update function has to be added last.
void ClassImpl::Build(Class& handle, const ExecutionModel& model) {
  // The configuration is held by address since construction, so it must outlive this object,
  // including the later output calls.
  const Config& config = *m_config;
  // The class name also names the files: it is made a legal name.
  m_name = LegalName(formatWith(config.classNameFormat, model.getName()));
  m_sourceFileName = m_name + "." + config.sourceExtension;
  m_headerFileName = m_name + "." + config.headerExtension;
  m_pageCount = 1;

  // Cells: native and wide numbered apart, each in location order.
  const std::vector<LocationInfo>& locations = model.getLocationInfos();
  const std::vector<MPZ>& resets = model.getResetValues();
  for (std::size_t i = 0; i < locations.size(); ++i) {
    const int width = locations[i].width;
    // The reset list may be shorter than the location list; locations past its end reset to 0.
    const MPZ reset = i < resets.size() ? resets[i] : MPZ();
    // Width 64 still goes to the native array and 65 to the wide one. For a negative width the
    // configuration decides.
    const bool native = width < 0 ? config.nativeNegativeWidths : width <= 64;
    // Each array has its own counter. Locations of width 8, 100 and 16 become Page.N[0], Page.W[0]
    // and Page.N[1]. The final counters become the template arguments of CPage. A negative width
    // is kept for a native cell but stored as 0 for a wide one.
    if (native)
      m_execToCModelIndex.emplace(static_cast<int>(i), PageIndex(Native, reset, m_nativeCount++, width));
    else
      m_execToCModelIndex.emplace(static_cast<int>(i), PageIndex(Wide, reset, m_wideCount++, width < 0 ? 0 : width));
  }

  // IO sets, in storage-name order. Struct names and index constants are
  // members of the class: they take names no other member has (the class's
  // own functions and data, the segment functions).
  std::vector<std::string> members = {m_name,      "Reset", "StartCycle", "Execute",    "Read",
                                      "Write",     "PAGE_COUNT", "CurrentPage", "State", "ReadyIO",
                                      "CycleState"};
  // Segment function names are reserved before a struct or constant is claimed, so a port or
  // storage whose name matches one gets a suffix instead of clashing with it.
  for (const ExecSegment& segment : model.getSegments())
    members.push_back(formatWith(config.functionNameFormat, segment.index));
  members.push_back(formatWith(config.functionNameFormat, "Update"));
  NameScope classScope(members);
  // Segments refer to their sets by address; this map turns such an address into the set's
  // position in m_ioSets.
  std::map<const InOutLocations*, std::size_t> readyIndexOf;
  for (const auto& [storageName, storage] : model.getInOutMap()) {
    IoSet set;
    set.name = classScope.Claim(LegalName(storageName));
    // Fields are members of the struct: unique, not the struct's own name,
    // not the name of its reading constructor's parameter.
    NameScope fields({set.name, "stm"});
    // The first port sets the direction of the whole set, and the ports after it are checked
    // against it below.
    const int type = storage.m_ports.empty() ? 0 : storage.m_ports.front().getPortType();
    for (const ExecModelPortInfo& port : storage.m_ports) {
      const auto cell = m_execToCModelIndex.find(port.getLocation());
      if (cell == m_execToCModelIndex.end())
        throwMissingKey();
      // A cell used by several ports keeps the constant named after the first one. The name is
      // upper-cased before LegalName so that macros such as NULL are recognised, and again
      // afterwards because LegalName can add a lower-case "x": "2nd" becomes "2ND", "x2ND" and
      // finally "X2ND".
      if (m_indexConstants.count(cell->second) == 0)
        m_indexConstants.emplace(
            cell->second, classScope.Claim(boost::to_upper_copy(LegalName(boost::to_upper_copy(port.getName())))));
      // Lower-casing happens before LegalName, so a port called "Class" is seen as the keyword
      // "class" and becomes "class_".
      set.ports.push_back(IoPort{cell->second, fields.Claim(LegalName(boost::to_lower_copy(port.getName()))),
                                 port.isVHDLEnabled()});
      if (port.getPortType() != type)
        zarn_error_printf(
            "Unexpected ExecModelPortInfo structure for C simulation model generation with mix of port types");
    }
    set.stimulusPath = storage.m_label;
    // Taken before the push, so the index equals the set's position in m_ioSets. The generated
    // code uses the same number for ReadyIO.
    set.readyIndex = m_ioSets.size();
    set.isInput = type == ExecModelPortInfo::INPUT_PORT;
    readyIndexOf.emplace(&storage, set.readyIndex);
    m_ioSets.push_back(std::move(set));
  }

  // One function per segment. A segment waits for its sets in ready-index
  // order (the model keeps them by address, which differs from run to run);
  // segments whose names format alike share a function that waits for the
  // sets of all of them.
  for (const ExecSegment& segment : model.getSegments()) {
    const std::string name = formatWith(config.functionNameFormat, segment.index);
    // For a name that already exists this returns the earlier function, and the steps of this
    // segment go to that same function.
    Function& f = AddFunction(name);
    StepVisitorCpp03 visitor(handle, f);
    for (const ExecStepBase* step : segment.steps)
      step->accept(visitor);
    // The list is looked up by function name, so segments that share a function add to one list.
    std::vector<std::size_t>& ready = m_functionReadyInputs[name];
    for (const InOutLocations* storage : segment.depends) {
      const auto it = readyIndexOf.find(storage);
      if (it == readyIndexOf.end())
        throwMissingKey();
      ready.push_back(it->second);
    }
    // std::unique drops only neighbouring duplicates, so the list must be sorted first: {2, 0, 2}
    // becomes {0, 2}. Sorting also fixes the order of the conditions in the generated Execute.
    std::sort(ready.begin(), ready.end());
    ready.erase(std::unique(ready.begin(), ready.end()), ready.end());
  }

  // The update function, last: it waits for every set.
  const std::string update = formatWith(config.functionNameFormat, "Update");
  // WriteExecuteFunction takes every function before the last one as a segment with its own
  // CycleState flag, so nothing may be added after this function.
  Function& f = AddFunction(update);
  StepVisitorCpp03 visitor(handle, f);
  for (const ExecStepBase* step : model.getUpdateSegment().steps)
    step->accept(visitor);
  std::vector<std::size_t>& ready = m_functionReadyInputs[update];
  ready.clear();
  for (const IoSet& set : m_ioSets)
    ready.push_back(set.readyIndex);

  // ReadyIO has one flag per IO set and CycleState one per function except the update. With two
  // sets and three segment functions the arrays are ReadyIO[2] and CycleState[3]. The array bound
  // is part of the member name, so declaration and definition print it the same way, and
  // StartCycle must clear the same counts.
  AddStaticMember(formatWith("ReadyIO[%d]", m_ioSets.size()), "bool", false, "{}", "");
  AddStaticMember(formatWith("CycleState[%d]", m_functions.size() - 1), "bool", false, "{}", "");
}

// Negative indices stand for temporaries of the function f, so -3 asks f for temporary 3. Indices
// from 0 up are model locations, looked up among the cells that Build placed.
const Variable& ClassImpl::GetVariable(Function& f, int index) const {
  if (index < 0)
    return *f.GetTemporary(static_cast<int>(-static_cast<long long>(index)));
  const auto it = m_execToCModelIndex.find(index);
  if (it == m_execToCModelIndex.end()) {
    const std::string message = formatWith("Model does not contain index %d", index);
    zarn_assert_handler("m_execToCModelIndex.count(index) > 0", kSource, __LINE__, __PRETTY_FUNCTION__,
                        message.c_str());
  }
  return it->second;
}

std::string ClassImpl::GetVariableName(Function& f, int location) const {
  return GetVariableName(GetVariable(f, location));
}

// A temporary is named by its own text. A cell is written as an element of its page array, with
// the port constant when it has one, such as Page.N[CLK], and otherwise with its position, such as
// Page.N[4].
std::string ClassImpl::GetVariableName(const Variable& v) const {
  if (v.IsTemporary())
    return v.name;
  if (const auto* cell = dynamic_cast<const PageIndex*>(&v)) {
    const auto constant = m_indexConstants.find(*cell);
    if (constant != m_indexConstants.end())
      return std::string(pageArray(v.kind)) + "[" + constant->second + "]";
  }
  return std::string(pageArray(v.kind)) + "[" + v.index + "]";
}

// A conversion is added only when a wide value is wanted as a native one; in the other cases the
// plain name is returned.
std::string ClassImpl::GetVariableExpression(const Variable& v, VariableKind wanted) const {
  const std::string text = GetVariableName(v);
  if (wanted == Native && v.kind != Native)
    return formatWith("%s.convert_to<int>()", text);
  return text;
}

void ClassImpl::AddStaticMember(const std::string& name, const std::string& type, bool isConst,
                                const std::string& init, const std::string& preamble) {
  m_staticMembers.emplace(name, StaticMember{isConst, name, type, init, preamble});
}

Function& ClassImpl::AddFunction(const std::string& name) {
  // The size before insertion is the index the new function will get. If the name is known, the
  // emplace changes nothing and the stored position leads to the existing function.
  const auto [position, added] = m_functionPositions.emplace(name, m_functions.size());
  if (added)
    m_functions.emplace_back(name);
  return m_functions[position->second];
}

// ---------------------------------------------------------------------------
// The class's files

namespace {

using boost::format;
using util::io::OutputWriter;

// A value as a C++ expression of the cell's type that keeps its bits: a
// native cell's value is its low 64 bits read as a signed number; a wide
// value of more than 63 bits is built from decimal text.
std::string cellLiteral(const MPZ& v, VariableKind kind) {
  // The floored remainder brings any value, negative ones included, into 0 to 2^64 - 1. Values
  // from 2^63 up then have 2^64 subtracted, so a reset of 2^64 - 1 is written as -1 with the same
  // 64 bits.
  if (kind == Native) {
    MPZ low;
    mpz_fdiv_r_2exp(low.value, v.value, 64);
    MPZ half;
    mpz_setbit(half.value, 63);
    if (mpz_cmp(low.value, half.value) >= 0) {
      MPZ range;
      mpz_setbit(range.value, 64);
      mpz_sub(low.value, low.value, range.value);
    }
    // -2^63 has no literal of its own.
    mpz_neg(half.value, half.value);
    return mpz_cmp(low.value, half.value) == 0 ? "(-9223372036854775807 - 1)" : mpzToString(low, 10);
  }
  // The size counts the magnitude without the sign, so anything up to 63 bits fits a signed 64-bit
  // literal whether it is positive or negative.
  if (mpz_sizeinbase(v.value, 2) <= 63)
    return mpzToString(v, 10);
  return "mp_int(\"" + mpzToString(v, 10) + "\")";
}

// A text as the body of a C++ string literal.
std::string escaped(const std::string& text) {
  // Without the added backslashes, a path such as a\b would be read as an escape sequence in the
  // generated program.
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"')
      out += '\\';
    out += c;
  }
  return out;
}

// The last component of a path without its last extension.
std::string stemOf(const std::string& path) {
  // Just the last extension goes: "tb/in.stm.txt" gives "in.stm".
  return boost::filesystem::path(path).filename().stem().string();
}

// "\"<a>\", \"<b>\", " after the opening text, then "}".
std::string directoryList(const char* open, const std::vector<std::string>& directories) {
  // Each entry is followed by a comma, the last one too, which Lua accepts in a table. An empty
  // list leaves just the braces.
  std::string line = open;
  for (const std::string& d : directories)
    line += str(format("\"%s\", ") % d);
  return line + "}";
}

} // namespace

std::string ClassImpl::CellIndex(const PageIndex& cell) const {
  // Uses the same lookup as GetVariableName, so code written here and code that names cells
  // through GetVariableName index a cell alike.
  const auto constant = m_indexConstants.find(cell);
  return constant != m_indexConstants.end() ? constant->second : cell.index;
}

void ClassImpl::OutputToDirectory(const boost::filesystem::path& dir, const boost::filesystem::path& sub) const {
  const Config& config = *m_config;
  const boost::filesystem::path target = dir / sub;
  // Taken outside the lambda, because inside it __PRETTY_FUNCTION__ would name the lambda instead
  // of this method.
  const char* const function = __PRETTY_FUNCTION__;
  const auto open = [&](const std::string& name) {
    auto writer = std::make_unique<util::io::FileWriter>(target / name, std::ios::out | std::ios::trunc);
    if (!writer->IsOpen()) {
      const std::string message =
          str(format("Could not create file for C simulation model output: %s") % (target / name).string());
      zarn_assert_handler("false", kSource, __LINE__, function, message.c_str());
    }
    return writer;
  };
  {
    // Each writer lives in its own block and is destroyed before the next file is opened.
    auto header = open(m_headerFileName);
    WriteHeaderFile(*header);
  }
  {
    auto source = open(m_sourceFileName);
    WriteSourceFile(*source);
  }
  if (config.writeTestBench) {
    // The "_atb" ending is repeated in the object list that WriteGmakeFile prints, so the two must
    // change together.
    auto bench = open(m_name + "_atb." + config.sourceExtension);
    WriteATBFile(*bench, dir, sub);
  }
  if (config.writePremake) {
    auto lua = open(m_name + ".lua");
    auto bat = open(m_name + ".bat");
    // The script and the batch file are written by one call, so both have to be open before either
    // gets content.
    if (lua->IsOpen() && bat->IsOpen())
      WritePremakeFiles(*lua, *bat);
  }
  if (config.writeGmake) {
    auto make = open(m_name + ".gmake");
    WriteGmakeFile(*make);
  }
}

void ClassImpl::WriteHeaderFile(OutputWriter& w) const {
  const Config& config = *m_config;
  const std::string upper = boost::to_upper_copy(m_name);
  const bool pragma = config.headerGuardStyle == 1;
  if (pragma) {
    w.WriteLine("#pragma once");
  } else {
    w.WriteLine(format("#ifndef _INCLUDE_%s_H_") % upper);
    w.WriteLine(format("#define _INCLUDE_%s_H_\n") % upper);
  }
  w.WriteLine("#include \"vokra/vokra.h\"\n");
  w.WriteLine("using namespace vokra;");
  if (config.useNamespace)
    w.WriteLine(format("namespace %s\n{\n") % config.namespaceName);
  WriteClassBody(w);
  if (config.useNamespace)
    w.WriteLine("}");
  if (!pragma)
    w.Write(format("#endif // _INCLUDE_%s_H_") % upper);
}

// The structs are written before the functions that take them, because a parameter type must be
// declared before it is used. StartCycle may still mention ReadyIO and CycleState ahead of their
// declarations, since bodies inside a class are compiled as if they followed it.
void ClassImpl::WriteClassBody(OutputWriter& w) const {
  w.WriteLine(format("class %s\n{") % m_name);
  w.WriteLine("public:");
  w.Indent();
  w.WriteLine("static void Reset();");
  for (const Function& f : m_functions)
    w.WriteLine(format("static void %s();") % f.GetName());
  for (const IoSet& set : m_ioSets)
    WriteIoSet(w, set);
  for (const IoSet& set : m_ioSets)
    WriteIoFunctions(w, set);
  w.WriteLine(format("static void %s(%s)") % "StartCycle" % "");
  w.WriteLine("{");
  w.Indent();
  // The sizes are plain counts, so they must equal the array bounds that Build gave ReadyIO and
  // CycleState.
  w.WriteLine(format("memset(ReadyIO, 0, sizeof(bool) * %d);") % m_ioSets.size());
  w.WriteLine(format("memset(CycleState, 0, sizeof(bool) * %d);") % (m_functions.size() - 1));
  w.Outdent();
  w.WriteLine("}\n");
  w.Outdent();
  w.WriteLine("private:");
  w.Indent();
  WriteExecuteFunction(w);
  WriteStateDeclarations(w);
  w.Outdent();
  w.WriteLine("};\n");
}

// Writes one struct with a field per port and two constructors: the default one sets the fields to
// 0, the other reads a stimulus record. The fields were claimed in port order, and both
// constructors follow that order.
void ClassImpl::WriteIoSet(OutputWriter& w, const IoSet& set) const {
  w.WriteLine(format("struct %s\n{") % set.name);
  w.Indent();
  for (const IoPort& port : set.ports)
    w.WriteLine(format("%s %s;") % (port.index.kind == Native ? "int64_t" : "mp_int") % port.fieldName);
  w.WriteNewLine();
  if (set.ports.empty()) {
    // No member to initialise: no initialiser list either.
    w.WriteLine(format("%s()") % set.name);
  } else {
    w.WriteLine(format("%s() :") % set.name);
    w.Indent();
    std::string init;
    // The separator depends on the position, so fields a and b give "a(0), b(0)" with no comma at
    // the end.
    for (std::size_t i = 0; i < set.ports.size(); ++i)
      init += str(format(i + 1 < set.ports.size() ? "%s(0), " : "%s(0)") % set.ports[i].fieldName);
    w.WriteLine(init);
    w.Outdent();
  }
  w.WriteLine("{");
  w.WriteLine("}");
  w.WriteNewLine();
  // The reading constructor takes the fields of the record in port order;
  // a port that takes no part in the records has no field there and is set
  // to 0 instead.
  std::string unrecorded;
  for (const IoPort& port : set.ports)
    if (!port.recorded)
      unrecorded += str(format(unrecorded.empty() ? "%s(0)" : ", %s(0)") % port.fieldName);
  if (unrecorded.empty()) {
    w.WriteLine(format("%s(StimulusFile& stm)") % set.name);
  } else {
    w.WriteLine(format("%s(StimulusFile& stm) :") % set.name);
    w.Indent();
    w.WriteLine(unrecorded);
    w.Outdent();
  }
  w.WriteLine("{");
  w.Indent();
  // The cell width is the template argument, so it is fixed when the generated code is compiled.
  // The calls follow port order, which must match the order of the fields in a record.
  for (const IoPort& port : set.ports)
    if (port.recorded)
      w.WriteLine(format("stm.Get<%d>(%s);") % port.index.width % port.fieldName);
  w.Outdent();
  w.WriteLine("}");
  w.Outdent();
  w.WriteLine("};\n");
}

// Read copies cells into the struct and Write copies the struct into cells. Execute does not store
// the values it is given: the struct type merely selects which ready flag to set, so the caller
// has to call Write first for new values to count.
void ClassImpl::WriteIoFunctions(OutputWriter& w, const IoSet& set) const {
  w.WriteLine(format("static void %s(%s)") % "Read" % (set.name + "& ioSet"));
  w.WriteLine("{");
  w.Indent();
  for (const IoPort& port : set.ports)
    w.WriteLine(format("ioSet.%s = %s[%s];") % port.fieldName % pageArray(port.index.kind) % CellIndex(port.index));
  w.Outdent();
  w.WriteLine("}\n");
  w.WriteLine(format("static void %s(%s)") % "Write" % ("const " + set.name + "& ioSet"));
  w.WriteLine("{");
  w.Indent();
  for (const IoPort& port : set.ports)
    w.WriteLine(format("%s[%s] = ioSet.%s;") % pageArray(port.index.kind) % CellIndex(port.index) % port.fieldName);
  w.Outdent();
  w.WriteLine("}\n");
  w.WriteLine(format("static void %s(%s)") % "Execute" % ("const " + set.name + "& ioSet"));
  w.WriteLine("{");
  w.Indent();
  w.WriteLine(format("ReadyIO[%d] = true;") % set.readyIndex);
  w.WriteLine("Execute();");
  w.Outdent();
  w.WriteLine("}\n");
}

// The position k in m_functions doubles as the CycleState index. A segment function at position 0
// that waits for sets 0 and 2 gets the condition !CycleState[0] && ReadyIO[0] && ReadyIO[2]. The
// generated function may be called many times in a cycle, and each call runs whatever has become
// ready.
void ClassImpl::WriteExecuteFunction(OutputWriter& w) const {
  const std::string update = formatWith(m_config->functionNameFormat, "Update");
  w.WriteLine(format("static void %s(%s)") % "Execute" % "");
  w.WriteLine("{");
  w.Indent();
  for (std::size_t k = 0; k < m_functions.size(); ++k) {
    const std::string& name = m_functions[k].GetName();
    std::string condition;
    std::vector<std::string> body;
    if (name == update) {
      // Starting from "true" lets each flag be appended with a leading &&, and keeps the condition
      // valid when there are no segments.
      condition = "true";
      for (std::size_t j = 0; j + 1 < m_functions.size(); ++j)
        condition += str(format(" && CycleState[%d]") % j);
      // StartCycle follows the update and clears the flags, so the next Execute call begins a new
      // cycle.
      body = {str(format("%s();") % name), "StartCycle();"};
    } else {
      // Execute runs once for each set that arrives, so this flag keeps a finished segment from
      // running again in the same cycle.
      condition = str(format("!CycleState[%d]") % k);
      const auto ready = m_functionReadyInputs.find(name);
      if (ready != m_functionReadyInputs.end())
        for (std::size_t r : ready->second)
          condition += str(format(" && ReadyIO[%d]") % r);
      body = {str(format("%s();") % name), str(format("CycleState[%d] = true;") % k)};
    }
    w.WriteLine(format("if (%s)") % condition);
    w.WriteLine("{");
    w.Indent();
    for (const std::string& line : body)
      w.WriteLine(line);
    w.Outdent();
    w.WriteLine("}");
  }
  w.Outdent();
  w.WriteLine("}\n");
}

void ClassImpl::WriteStateDeclarations(OutputWriter& w) const {
  // The value is given inside the class because the bound of State below needs a compile-time
  // constant. The index constants, in contrast, are just declared here and get their values in the
  // source file.
  w.WriteLine(format("static const size_t PAGE_COUNT = %d;\n") % m_pageCount);
  for (const auto& [cell, name] : m_indexConstants)
    w.WriteLine(format("static const size_t %s;") % name);
  w.WriteNewLine();
  if (!m_staticMembers.empty()) {
    for (const auto& [name, member] : m_staticMembers)
      w.WriteLine(format("static %s%s %s;") % (member.isConst ? "const " : "") % member.type % name);
    w.WriteNewLine();
  }
  w.WriteLine("static size_t CurrentPage;");
  w.WriteLine(format("static CPage<%d, %d> State[PAGE_COUNT];") % m_nativeCount % m_wideCount);
}

void ClassImpl::WriteSourceFile(OutputWriter& w) const {
  const Config& config = *m_config;
  const std::string scope = m_name + "::";
  w.WriteLine(format("#include \"%s\"\n") % m_headerFileName);
  w.WriteLine("using namespace vokra;");
  if (config.useNamespace)
    w.WriteLine(format("using namespace %s;") % config.namespaceName);
  WriteResetFunction(w);
  for (const Function& f : m_functions) {
    w.WriteLine(format("void %s(%s)") % (scope + f.GetName()) % "");
    w.WriteLine("{");
    w.Indent();
    // The text goes out through one WriteLine, so its own final newline is dropped to avoid a
    // blank line before the closing brace.
    std::string text = f.GetText();
    if (!text.empty() && text.back() == '\n')
      text.pop_back();
    w.WriteLine(text);
    w.Outdent();
    w.WriteLine("}\n");
  }
  w.WriteLine(format("size_t %sCurrentPage = 0;") % scope);
  w.WriteNewLine();
  for (const auto& [cell, name] : m_indexConstants)
    w.WriteLine(format("const size_t %s%s = %d;") % scope % name % cell.index);
  w.WriteNewLine();
  // This walks the same map as the declarations in the header, so each declared member gets a
  // definition. The word "static" is left out because C++ does not allow it on a definition
  // outside the class. A preamble goes directly before the member it belongs to.
  for (const auto& [name, member] : m_staticMembers) {
    if (!member.preamble.empty())
      w.WriteLine(member.preamble);
    w.WriteLine(format("%s%s %s%s = %s;") % (member.isConst ? "const " : "") % member.type % scope % name %
                member.init);
    w.WriteNewLine();
  }
  const std::string pageType = str(format("CPage <%d, %d>") % m_nativeCount % m_wideCount);
  w.WriteLine(format("%s %sState[PAGE_COUNT] = {") % pageType % scope);
  w.Indent();
  // The last element is written without a comma.
  for (std::size_t p = 0; p < m_pageCount; ++p)
    w.WriteLine(format(p + 1 < m_pageCount ? "%s()," : "%s()") % pageType);
  w.Outdent();
  w.WriteLine("};");
}

void ClassImpl::WriteResetFunction(OutputWriter& w) const {
  w.WriteLine(format("void %s(%s)") % (m_name + "::Reset") % "");
  w.WriteLine("{");
  w.Indent();
  w.WriteLine("Page.Reset();");
  // Page.Reset() is emitted first so that the assignments after it are not overwritten. Cells
  // whose reset value is zero get no line of their own and are left to that call.
  for (const auto& [location, cell] : m_execToCModelIndex) {
    if (mpz_sgn(cell.reset.value) == 0)
      continue;
    w.WriteLine(format("%s[%s] = %s;") % pageArray(cell.kind) % CellIndex(cell) % cellLiteral(cell.reset, cell.kind));
  }
  w.Outdent();
  w.WriteLine("}\n");
}

void ClassImpl::WriteATBFile(util::io::FileWriter& w, const boost::filesystem::path& /*dir*/,
                             const boost::filesystem::path& sub) const {
  const Config& config = *m_config;
  // A model without IO sets has nothing to drive or compare, so no text is written.
  if (m_ioSets.empty())
    return;
  const std::string& c = m_name;
  w.WriteLine("#include \"vokra/vokra.h\"");
  w.WriteLine(format("#include \"%s\"") % m_headerFileName);
  w.WriteLine("#include <iostream>\n");
  w.WriteLine("namespace vokra");
  w.WriteLine("{");
  w.WriteLine("    void Fatal(const std::string& msg)   { std::cout << \"Fatal: \" << msg; }");
  w.WriteLine("    void Error(const std::string& msg)   { std::cout << \"Error: \" << msg; }");
  w.WriteLine("    void Warning(const std::string& msg) { std::cout << \"Warning: \" << msg; }");
  w.WriteLine("    void Info(const std::string& msg)    { std::cout << \"Info: \" << msg; }");
  w.WriteLine("}");
  w.WriteLine("using namespace vokra;\n");
  // The class lives in its namespace: the program names it through it.
  if (config.useNamespace)
    w.WriteLine(format("using namespace %s;\n") % config.namespaceName);
  w.WriteLine("int main(int argc, char** argv)\n{");
  w.Indent();
  w.WriteLine(format("%s::Reset();") % c);
  // One variable per stimulus file, named after the file's stem made a
  // legal name (unique among the program's files).
  std::map<std::string, std::string> inputStms;
  std::map<std::string, std::string> outputStms;
  NameScope stems;
  for (const IoSet& set : m_ioSets) {
    if (set.stimulusPath.empty())
      continue;
    // Files with the same stem in different directories stay apart: "a/x.stm" and "b/x.stm" give x
    // and x_2.
    const std::string stem = stems.Claim(LegalName(stemOf(set.stimulusPath)));
    (set.isInput ? inputStms : outputStms).emplace(set.stimulusPath, stem);
    // The path is made relative to the output subdirectory and only then escaped, since the
    // comparison of path components needs the plain text.
    w.WriteLine(format("StimulusFile %s_stm(\"%s\");") % stem %
                escaped(MakeRelativePath(sub.string(), set.stimulusPath)));
    if (!set.isInput)
      w.WriteLine(format("%s_stm.SkipLines(%d);") % stem % config.outputSkipLines);
  }
  if (inputStms.empty())
    zarn_assert_handler("inputStms.size() > 0", kSource, __LINE__, __PRETTY_FUNCTION__, "No input stimulus for model!");
  std::string condition;
  // The calls are joined with &&, so the generated loop ends as soon as one input file has no
  // further line.
  for (const auto& [path, stem] : inputStms)
    condition += str(format(condition.empty() ? "%s_stm.NextLine()" : " && %s_stm.NextLine()") % stem);
  w.WriteLine(format("while(%s)\n{") % condition);
  w.Indent();
  const auto stemFor = [](const std::map<std::string, std::string>& stms, const std::string& path) {
    // An input set without a stimulus path was skipped when the files were declared, so it is not
    // in the map and ends in the missing-key exception.
    const auto it = stms.find(path);
    if (it == stms.end())
      throwMissingKey();
    return it->second;
  };
  // The inputs of a cycle are all written before the first Execute call, because that call may
  // already run segments that read the cells.
  for (const IoSet& set : m_ioSets) {
    if (!set.isInput)
      continue;
    w.WriteLine(format("%s::%s %s0(%s_stm);") % c % set.name % set.name % stemFor(inputStms, set.stimulusPath));
    w.WriteLine(format("%s::Write(%s0);") % c % set.name);
  }
  for (const IoSet& set : m_ioSets)
    if (set.isInput)
      w.WriteLine(format("%s::Execute(%s0);") % c % set.name);
  // Outputs are read and compared before their own sets are marked ready. Segments that wait for
  // an output set, and the update that waits for those segments, therefore run after the
  // comparison.
  for (const IoSet& set : m_ioSets) {
    if (set.isInput)
      continue;
    w.WriteLine(format("%s::%s %s0;") % c % set.name % set.name);
    w.WriteLine(format("%s::Read(%s0);") % c % set.name);
    // An output set without a stimulus path is still read, but has no reference to compare with.
    const auto stm = outputStms.find(set.stimulusPath);
    if (stm == outputStms.end())
      continue;
    // The reference is read only when its file has another line, so a shorter output file ends the
    // comparison but not the simulation.
    w.WriteLine(format("if (%s)") % str(format("%s_stm.NextLine()") % stm->second));
    w.WriteLine("{");
    w.Indent();
    w.WriteLine(format("%s::%s referenceValue(%s_stm);") % c % set.name % stm->second);
    // Only the fields a record carries are compared.
    for (const IoPort& port : set.ports)
      if (port.recorded)
        w.WriteLine(format("vokra::Assert(CompareStm(referenceValue.%s, %s0.%s), \"Stimulus mismatch\");") %
                    port.fieldName % set.name % port.fieldName);
    w.Outdent();
    w.WriteLine("}");
  }
  for (const IoSet& set : m_ioSets)
    if (!set.isInput)
      w.WriteLine(format("%s::Execute(%s0);") % c % set.name);
  w.Outdent();
  w.WriteLine("}");
  w.WriteLine("return 0;");
  w.Outdent();
  w.WriteLine("}");
}

void ClassImpl::WritePremakeFiles(OutputWriter& lua, OutputWriter& bat) const {
  const Config& config = *m_config;
  bat.WriteLine("@echo off");
  bat.WriteLine(format("premake5.exe --file=%s.lua --os=windows vs2013") % m_name);
  const std::pair<int, std::string> lines[] = {
      {0, str(format("solution \"%s\"") % m_name)},
      {1, "configurations { \"Debug\", \"Release\" }"},
      {1, "platforms{ \"x64\" }"},
      {1, str(format("project \"%s\"") % m_name)},
      {2, "kind \"ConsoleApp\""},
      {2, "language \"C++\""},
      {3, "files { \"vokra/**.h\", \"vokra/**.cpp\", \"**.h\", \"**.cpp\" }"},
      {2, "configuration \"Debug\""},
      {3, "defines{ \"_CRT_SECURE_NO_WARNINGS\", \"DEBUG\" }"},
      {3, "flags{ \"Symbols\" }"},
      {3, "links{ \"mpir\" }"},
      {3, directoryList("includedirs{ ", config.includeDirs)},
      {3, directoryList("libdirs{ ", config.debugLibDirs)},
      {2, "configuration \"Release\""},
      {3, "defines{ \"_CRT_SECURE_NO_WARNINGS\", \"NDEBUG\" }"},
      {3, "flags { \"Optimize\" }"},
      {3, "links { \"mpir\" }"},
      {3, directoryList("includedirs{ ", config.includeDirs)},
      {3, directoryList("libdirs{ ", config.releaseLibDirs)},
  };
  // The level is an index into the writer's indent strings, so a new line must use a level that
  // exists there. The newline is added by hand because the text goes through WriteIndented.
  for (const auto& [level, line] : lines) {
    lua.WriteIndented(std::string(util::io::OutputWriter::indent_strings[level]) + line + "\n");
  }
}

void ClassImpl::WriteGmakeFile(OutputWriter& w) const {
  const std::string& c = m_name;
  w.WriteLine("LIBS = -L/usr/lib64 -L/lib/mpir/2.2.1/linux64-gc43/lib -L/lib/mpfr/3.1.0/linux64-gc43/lib");
  w.WriteLine("LINK = -lpendric_mpir -lpendric_mpfr");
  w.WriteLine(format("OBJS = %s.o %s.o") % c % (c + "_atb"));
  w.WriteLine("INCLUDES = -I. -I/lib/mpir/2.2.1/linux64-gc43/include -I/lib/mpfr/3.1.0/linux64-gc43/include");
  w.WriteLine("ALL_CPPFLAGS += $(CPPFLAGS) -MMD -MP");
  w.WriteLine("ALL_CFLAGS += $(CFLAGS) $(ALL_CPPFLAGS) -m64 -O2");
  w.WriteLine("CXX = g++ -v $(INCLUDES)");
  w.WriteLine(format("PROG = %s") % c);
  w.WriteNewLine();
  // make requires recipe lines to begin with a tab, so the \t in the lines below cannot be
  // replaced by spaces.
  w.WriteLine("all:\t$(OBJS)");
  w.WriteLine("\t$(CXX) $(ALL_CFLAGS) -o $(PROG) $(OBJS) $(LIBS) $(LINK)");
  w.WriteNewLine();
  w.WriteLine("clean:");
  w.WriteLine(format("\trm %s %s.o %s.o") % c % c % (c + "_atb"));
}

// Drops the leading components both paths share, adds one ".." for each one left in base and
// appends the rest of target: base "out/model" and target "out/stim/a.txt" give "../stim/a.txt".
// The work is purely on the text; no file has to exist and links are not resolved. An absolute
// target is returned as it is.
std::string MakeRelativePath(const std::string& base, const std::string& target) {
  const boost::filesystem::path t(target);
  if (t.is_absolute())
    return target;
  const boost::filesystem::path b(base);
  auto bi = b.begin();
  auto ti = t.begin();
  while (bi != b.end() && ti != t.end() && *bi == *ti) {
    ++bi;
    ++ti;
  }
  boost::filesystem::path result;
  // Empty and "." components do not lead into a directory, so they need no step back up.
  for (; bi != b.end(); ++bi)
    if (!bi->empty() && *bi != ".")
      result /= "..";
  for (; ti != t.end(); ++ti)
    result /= *ti;
  // The generic form uses forward slashes on each platform, so the generated text does not depend
  // on where it was written.
  return result.generic_string();
}

// ---------------------------------------------------------------------------
// Class

Class::Class(const Config& config) : m_impl(std::make_unique<ClassImpl>(config)) {}
Class::Class(const Class& other) : m_impl(std::make_unique<ClassImpl>(*other.m_impl)) {}
Class& Class::operator=(const Class& other) {
  // The new implementation is built before the old one is released, so a copy that throws leaves
  // this object as it was.
  if (this != &other)
    m_impl = std::make_unique<ClassImpl>(*other.m_impl);
  return *this;
}
Class::~Class() = default;

// The handle itself is passed along because the step visitors created in Build are constructed
// with a Class, not a ClassImpl.
void Class::Build(const ExecutionModel& model) { m_impl->Build(*this, model); }
const Variable& Class::GetVariable(Function& f, int location) const { return m_impl->GetVariable(f, location); }
std::string Class::GetVariableName(Function& f, int location) const { return m_impl->GetVariableName(f, location); }
std::string Class::GetVariableName(const Variable& v) const { return m_impl->GetVariableName(v); }
std::string Class::GetVariableExpression(const Variable& v, VariableKind wanted) const {
  return m_impl->GetVariableExpression(v, wanted);
}
void Class::AddStaticMember(const std::string& name, const std::string& type, bool isConst, const std::string& init,
                            const std::string& preamble) {
  m_impl->AddStaticMember(name, type, isConst, init, preamble);
}
Function& Class::AddFunction(const std::string& name) { return m_impl->AddFunction(name); }

// ---------------------------------------------------------------------------

std::string MakeIdentifier(const std::string& text) {
  // Slashes of both kinds become underscores and other characters outside ASCII letters, digits
  // and the underscore are dropped: "a/b-c" gives "a_bc". The result can be empty or start with a
  // digit, which LegalName deals with.
  std::string id;
  for (char c : text) {
    if (c == '\\' || c == '/')
      c = '_';
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (keep)
      id += c;
  }
  return id;
}

} // namespace simulation::cmodel
