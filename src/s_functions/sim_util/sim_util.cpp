// Port data types, float precisions, host type registration, the storage
// cache, the scratch values and the way to the control object. The port
// value conversions are in sim_util_ports.cpp.

#include "sim_util.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "fixedpoint.h"

#include "mqx_control/model_cache.h"
#include "mqx_common/messages.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/type_readers.h"
#include "sim_util_internal.h"
#include "util/zarn_assert.h"

using simulation::SysDoubleType;
using simulation::SysSingleType;
using simulation::VarFloatType;
using simulation::WideTypedFormat;

// ---------------------------------------------------------------------------
// Float precisions

namespace {

// The list holds unique_ptrs, so a VarFloatType keeps its address when the vector grows. The rest
// of the code relies on this: precisions are passed around and stored as plain pointers, and
// nothing here removes an entry. Being a function-local static, the list is built on first use,
// whatever the order of static initialization.
std::vector<std::unique_ptr<VarFloatType>>& precisionList() {
  static std::vector<std::unique_ptr<VarFloatType>> list;
  return list;
}

// Zero values handed to the host: it keeps the pointer, so they live for the
// process.
unsigned char floatZero[kMaxFloatTypeBits / 8];
// All registered wide types share this one zero block. A type narrower than the maximum uses just
// the leading bytes, so the block must stay zeroed and at least as large as the widest type.
unsigned char wideZero[kMaxWideTypeBits / 8];

// Rounds up to whole 32-bit words, then converts to bytes: 32 bits give 63 / 32 * 4 = 4 bytes, and
// 35 bits give 66 / 32 * 4 = 8.
int bytesOfBits(int bits) { return (bits + 31) / 32 * 4; }

struct PrecisionRow {
  const char* name;
  int exponent;
  int fraction;
  bool synthesizable;
};

// The total width is exponent + fraction + 1, so the last row comes to 23 + 1000 + 1 = 1024 bits,
// exactly kMaxFloatTypeBits. A wider row would fail the check in registerFloatType unless that
// constant grew too. On a first run the row order becomes the list order, which lookupWidths
// follows when it picks the first match.
constexpr PrecisionRow kPrecisions[] = {
    {"float16_m10", 5, 10, true},  {"float26_m17", 8, 17, true},     {"float32_m23", 8, 23, true},
    {"float35_m26", 8, 26, true},  {"float46_m35", 10, 35, true},    {"float55_m44", 10, 44, true},
    {"float64_m52", 11, 52, true}, {"floatSilver", 23, 1000, false},
};

} // namespace

void PFloatPrecisionDict::initialize(SimStruct* S) {
  for (const PrecisionRow& row : kPrecisions)
    createFloatType(S, row.name, row.exponent, row.fraction, row.synthesizable);
  // PDataType recognises a single or double port by comparing the host's type name with the names
  // of the built-in types. If the names differed, such a port would miss the float branch there,
  // so the mismatch is caught here at start-up.
  const char* nameSP = ssGetDataTypeName(S, kSingleTypeId);
  const char* nameDP = ssGetDataTypeName(S, kDoubleTypeId);
  SIM_RESTRICT(nameSP && SysSingleType::builtIn.getName() == nameSP, "SysSingleType::builtIn.getName() == nameSP",
               nullptr);
  SIM_RESTRICT(nameDP && SysDoubleType::builtIn.getName() == nameDP, "SysDoubleType::builtIn.getName() == nameDP",
               nullptr);
}

DTypeId PFloatPrecisionDict::createFloatType(SimStruct* S, const char* name, int exponentWidth, int fractionWidth,
                                             bool synthesizable) {
  // The dictionary entry comes first because registerFloatType reads both name and width from it.
  // The entry stays in the list whatever the host answers.
  const VarFloatType* precision = newPrecision(name, exponentWidth, fractionWidth, synthesizable);
  DTypeId tid = registerFloatType(S, precision);
  SIM_RESTRICT(tid != INVALID_DTYPE_ID, "tid != INVALID_DTYPE_ID", nullptr);
  return tid;
}

const VarFloatType* PFloatPrecisionDict::newPrecision(const char* name, int exponentWidth, int fractionWidth,
                                                      bool synthesizable) {
  SIM_RESTRICT(name != nullptr, "n != NULL", nullptr);
  for (const auto& fp0 : precisionList()) {
    if (fp0->getName() != name) continue;
    // A known name is reused only with identical widths, since other code may already hold a
    // pointer to the entry. The synthesizable flag takes no part in the comparison; the flag of
    // the first creation stands.
    SIM_RESTRICT(fp0->getWE() == exponentWidth && fp0->getWF() == fractionWidth,
                 "fp0->getWE() == we && fp0->getWF() == wf", nullptr);
    return fp0.get();
  }
  precisionList().push_back(std::make_unique<VarFloatType>(name, exponentWidth, fractionWidth, synthesizable));
  return precisionList().back().get();
}

DTypeId PFloatPrecisionDict::registerFloatType(SimStruct* S, const VarFloatType* precision) {
  SIM_RESTRICT(precision != nullptr, "fpreci != NULL", nullptr);
  // The built-in types are recognised by address, not by name or width, and the host already has
  // ids for them, so nothing is registered.
  if (precision == &SysDoubleType::builtIn) return kDoubleTypeId;
  if (precision == &SysSingleType::builtIn) return kSingleTypeId;
  const int bitWidth = precision->getW();
  // The host is given floatZero as the zero value for the type's full size, so a wider type would
  // let it read past the end of the array.
  SIM_RESTRICT(bitWidth <= static_cast<int>(sizeof(floatZero) * 8), "bitWidth <= static_cast<int>(sizeof(zero) * 8)",
               nullptr);
  const std::string name = precision->getName();
  DTypeId id = ssRegisterDataType(S, name.c_str());
  if (id == INVALID_DTYPE_ID) return INVALID_DTYPE_ID;
  if (!ssSetDataTypeSize(S, id, bytesOfBits(bitWidth))) return INVALID_DTYPE_ID;
  if (!ssSetDataTypeZero(S, id, floatZero)) return INVALID_DTYPE_ID;
  return id;
}

const VarFloatType* PFloatPrecisionDict::lookupName(const char* name) {
  SIM_RESTRICT(name != nullptr, "n != NULL", nullptr);
  // The short names exist in this function alone; find compares full names. A caller holding "d"
  // or "s" therefore has to come through here.
  if (std::strcmp(name, "d") == 0) return &SysDoubleType::builtIn;
  if (std::strcmp(name, "s") == 0) return &SysSingleType::builtIn;
  return find(name);
}

// The built-in types are not in the list, so they are compared separately. Coming first, they also
// win over a list entry of the same name.
const VarFloatType* PFloatPrecisionDict::find(const std::string& name) {
  if (name == SysDoubleType::builtIn.getName()) return &SysDoubleType::builtIn;
  if (name == SysSingleType::builtIn.getName()) return &SysSingleType::builtIn;
  for (const auto& p : precisionList())
    if (p->getName() == name) return p.get();
  return nullptr;
}

// Both widths are needed to tell formats apart. For example, (35, 26) matches float35_m26, whose
// width is 8 + 26 + 1. A caller that wants the built-in single must not ask here: (32, 23) finds
// float32_m23, a different object for which isSingle is false.
const VarFloatType* PFloatPrecisionDict::lookupWidths(int totalWidth, int fractionWidth) {
  for (const auto& p : precisionList())
    if (p->getW() == totalWidth && p->getWF() == fractionWidth) return p.get();
  return nullptr;
}

std::vector<const VarFloatType*> PFloatPrecisionDict::entries() {
  std::vector<const VarFloatType*> out;
  for (const auto& p : precisionList()) out.push_back(p.get());
  return out;
}

// ---------------------------------------------------------------------------
// Host type registration

DTypeId registerWideType(SimStruct* S, const char* typeName, int bitWidth) {
  DTypeId id = ssRegisterDataType(S, typeName);
  if (id == INVALID_DTYPE_ID) return INVALID_DTYPE_ID;
  SIM_RESTRICT(bitWidth <= static_cast<int>(sizeof(wideZero) * 8),
               "bitWidth <= static_cast<int>(sizeof(wide_zero) * 8)", nullptr);
  if (!ssSetDataTypeSize(S, id, bytesOfBits(bitWidth))) return INVALID_DTYPE_ID;
  if (!ssSetDataTypeZero(S, id, wideZero)) return INVALID_DTYPE_ID;
  return id;
}

// At a width of 128 the host's own scaled type is still used; 129 is the first width that takes
// the custom type. The wide type carries sign, width and fraction in its name, and that name is
// how PDataType later recovers them from an id.
DTypeId registerFixedPointType(SimStruct* S, bool isSigned, int width, int fractionBits) {
  if (width <= 128) return ssRegisterDataTypeFxpBinaryPoint(S, isSigned ? 1 : 0, width, fractionBits, 0);
  if (width > kMaxWideTypeBits)
    OSRLA_showErrorMessage(
        "OUTPUT_BITWIDTH_EXCEEDED",
        {{"block", ssGetPath(S)}, {"width", std::to_string(width)}, {"limit", std::to_string(kMaxWideTypeBits)}});
  // Reached only for widths of 129 to kMaxWideTypeBits, because the error above does not return.
  // The width check inside registerWideType therefore holds for this call.
  const std::string name = setWideTypeName(isSigned, width, fractionBits);
  return registerWideType(S, name.c_str(), width);
}

DTypeId getFixedPointDataTypeId(SimStruct* S, bool isBoolean, bool isFloat, bool isSigned, int width,
                                int fractionBits) {
  // The order of the tests matters: a boolean ignores every other argument, and a float ignores
  // sign and fraction, so the negative-fraction error concerns fixed-point types alone.
  if (isBoolean) return kBooleanTypeId;
  if (isFloat) return width == 32 ? kSingleTypeId : kDoubleTypeId;
  if (fractionBits < 0)
    OSRLA_showErrorMessage("NEGATIVE_FRACLEN_FIXEDPOINT_TYPE", {{"path", ssGetPath(S)},
                                                                {"signbit", isSigned ? "1" : "0"},
                                                                {"width", std::to_string(width)},
                                                                {"fraclen", std::to_string(fractionBits)}});
  return registerFixedPointType(S, isSigned, width, fractionBits);
}

// ---------------------------------------------------------------------------
// Port data types

PDataType::PDataType(SimStruct* S, DTypeId id) {
  // Wide types and custom floats are registered under names that describe them, so the name is
  // tried before the host's fixed-point queries, which serve as the last resort. Built-in single
  // and double also arrive through the name, as find knows them.
  const char* constTypeName = ssGetDataTypeName(S, id);
  SIM_RESTRICT(constTypeName != nullptr, "constTypeName != NULL", nullptr);
  bool wideSigned = false;
  int wideWidth = 0;
  int wideFraction = 0;
  if (id == kBooleanTypeId) {
    *this = PDataType(1, 0, true, true);
  } else if (getWideTypeInfo(constTypeName, wideSigned, wideWidth, wideFraction)) {
    *this = PDataType(wideWidth, wideFraction, wideSigned, false);
  } else if (const VarFloatType* precision = PFloatPrecisionDict::find(constTypeName)) {
    // Unlike the other branches, this fills the object in place, so intBits keeps its default of 0
    // for a float.
    init(precision);
  } else {
    *this = PDataType(ssGetDataTypeFxpWordLength(S, id), ssGetDataTypeFractionLength(S, id),
                      ssGetDataTypeFxpIsSigned(S, id) != 0, false);
  }
}

PDataType::PDataType(int width, int fractionBits, bool isSigned, bool isBool) {
  // A boolean is stored as a signed one-bit type. Code that looks at isSigned or width alone
  // cannot tell it from a one-bit signed fixed-point type; isBoolean makes the difference.
  if (isBool) {
    this->width = 1;
    frac = 0;
    this->isSigned = true;
    isBoolean = true;
    intBits = 1;
  } else {
    this->width = width;
    frac = fractionBits;
    this->isSigned = isSigned;
    isBoolean = false;
    // The sign bit counts as an integer bit: a signed type of width 16 with 4 fraction bits has
    // intBits 12. The result is negative when the fraction is longer than the width.
    intBits = width - fractionBits;
  }
}

void PDataType::init(const VarFloatType* precision) {
  SIM_RESTRICT(precision != nullptr, "fpreci != NULL", nullptr);
  width = precision->getW();
  // A float has frac 0 here, whereas dataType_t::SetFloat stores the fraction width. For
  // float32_m23 the two hold 0 and 23, so frac cannot be copied blindly from one to the other.
  frac = 0;
  isSigned = false;
  isBoolean = false;
  floatPrecision = precision;
}

DTypeId PDataType::getDataTypeId(SimStruct* S) const {
  // The fixed-point path may register a type with the host on the way, while the float path below
  // only looks a name up. A custom precision therefore has to be registered before its id is asked
  // for, as PFloatPrecisionDict::initialize does for the system's own.
  if (!floatPrecision) return getFixedPointDataTypeId(S, isBoolean, false, isSigned, width, frac);
  const std::string name = floatPrecision->getName();
  return ssGetDataTypeId(S, name.c_str());
}

void dataType_t::SetFloat(const VarFloatType* precision) {
  SIM_RESTRICT(precision != nullptr, "fpreci != NULL", nullptr);
  // A type that was inherited becomes a concrete one, so both inherited and mode6 have to be
  // cleared, or later code would still treat it as undecided. mode5 is not touched.
  inherited = false;
  floatPrecision = precision;
  width = precision->getW();
  mode6 = false;
  frac = precision->getWF();
}

void dataType_t::SetSingle() { SetFloat(PFloatPrecisionDict::lookupName("s")); }
void dataType_t::SetDouble() { SetFloat(PFloatPrecisionDict::lookupName("d")); }

PPortInfo::PPortInfo(SimStruct* S, int port, bool isInput) {
  DTypeId id;
  if (isInput) {
    vecWidth = ssGetInputPortWidth(S, port);
    complexity = ssGetInputPortComplexSignal(S, port) == COMPLEX_YES ? 2 : 1;
    id = ssGetInputPortDataType(S, port);
  } else {
    vecWidth = ssGetOutputPortWidth(S, port);
    complexity = ssGetOutputPortComplexSignal(S, port) == COMPLEX_YES ? 2 : 1;
    id = ssGetOutputPortDataType(S, port);
  }
  // The id is resolved through PDataType once the port's direction has been settled, so inputs and
  // outputs are decoded in the same way.
  dataType = std::make_unique<PDataType>(S, id);
}

PPortInfo::~PPortInfo() = default;

bool getDataTypeAndScale(SimStruct* S, int modeParam, int widthParam, int fractionParam, dataType_t& type) {
  // The reset lets each case set just the fields it needs. It also means that the float cases
  // leave frac at 0 and isSigned at true, unlike a type filled by SetFloat.
  type = dataType_t();
  const int mode = modeParam < 0 ? 0 : getTypeMode(ssGetSFcnParam(S, modeParam));
  switch (mode) {
  case 0: {
    bool builtinFloat = false;
    const vorsk::NumTypeSpec spec =
        getTypeInfo(ssGetSFcnParam(S, widthParam), ssGetSFcnParam(S, fractionParam), ssGetPath(S), builtinFloat);
    if (spec.isFixed()) {
      type.isSigned = spec.isSigned();
      type.width = spec.fixedBits();
      type.frac = spec.fracBits();
      break;
    }
    SIM_RESTRICT(spec.isFloatIEEE(), "spec.isFloatIEEE()", nullptr);
    const int dlgWidth = spec.floatBits();
    type.width = dlgWidth;
    // Width alone does not settle the type: a 32-bit float may be the built-in single or
    // float32_m23 (8 + 23 + 1 = 32). The flag from the reader picks the built-in object, whose
    // address isSingle and isDouble compare.
    if (builtinFloat) {
      SIM_RESTRICT(dlgWidth == 32 || dlgWidth == 64, "dlgWidth == 32 || dlgWidth == 64", nullptr);
      type.floatPrecision = dlgWidth == 32 ? static_cast<const VarFloatType*>(&SysSingleType::builtIn)
                                           : static_cast<const VarFloatType*>(&SysDoubleType::builtIn);
    } else {
      type.floatPrecision = PFloatPrecisionDict::lookupWidths(dlgWidth, spec.significandWidth());
      if (!type.floatPrecision)
        OSRLA_showErrorMessage("SPECIFY_UNSUPPORTED_FLOAT_TYPE", {{"block", ssGetPath(S)},
                                                                  {"width", std::to_string(dlgWidth)},
                                                                  {"frac", std::to_string(spec.significandWidth())}});
    }
    break;
  }
  case 1:
    type.floatPrecision = &SysSingleType::builtIn;
    type.width = 32;
    break;
  case 2:
    type.floatPrecision = &SysDoubleType::builtIn;
    type.width = 64;
    break;
  case 3:
    type.isBoolean = true;
    type.width = 1;
    break;
  // Modes 5 and 6 both mean an inherited type and differ only in the marker they leave for the
  // caller. Width stays 0, as no type is known yet.
  case 5:
    type.mode5 = 1;
    type.inherited = true;
    break;
  case 6:
    type.mode6 = true;
    type.inherited = true;
    break;
  case 7: {
    const VarFloatType* fpreci = sim_util::maskFloatPrecision(S);
    type.floatPrecision = fpreci;
    type.width = fpreci->getW();
    break;
  }
  default: // 4, above 7, and a mode the reader does not know
    type.inherited = true;
    type.width = 0;
    break;
  }
  return true;
}

namespace sim_util {

const VarFloatType* maskFloatPrecision(SimStruct* S) {
  char name[256];
  if (!getStringParamFromPath(ssGetPath(S), "floatPrecision", name, sizeof name, false))
    OSRLA_showErrorMessage("COULD_NOT_CONVERT_TYPE_STRING_DATA");
  const VarFloatType* fpreci = PFloatPrecisionDict::lookupName(name);
  SIM_RESTRICT(fpreci != nullptr, "fpreci != NULL", nullptr);
  return fpreci;
}

} // namespace sim_util

// ---------------------------------------------------------------------------
// The storage cache

namespace {

// An entry whose category is -1 has not been asked for yet. The query count is kept apart from the
// entries and survives a reset.
struct StorageCache {
  std::vector<sim_util::Storage> entries;
  bool initialised = false;
  long queries = 0;
};

StorageCache& storageCache() {
  static StorageCache cache;
  return cache;
}

sim_util::Storage askHost(SimStruct* S, DTypeId id) {
  ++storageCache().queries;
  return {ssGetDataTypeStorageContainCat(S, id), ssGetDataTypeStorageContainerSize(S, id)};
}

} // namespace

void initDataTypeStorageCache() {
  StorageCache& cache = storageCache();
  if (cache.initialised) return;
  cache.entries.assign(sim_util::kStorageCacheEntries, sim_util::Storage{});
  cache.initialised = true;
  sim_util::scratchInteger(); // made once, with room for 128 bits
}

// Only the flag is dropped; the entries are overwritten by the next initDataTypeStorageCache.
// dataTypeStorage calls that first, so it does not serve an entry from before the reset.
void resetDataTypeStorageCache() { storageCache().initialised = false; }

namespace sim_util {

Storage dataTypeStorage(SimStruct* S, DTypeId id) {
  initDataTypeStorageCache();
  // Range is checked before indexing, which also covers negative ids such as INVALID_DTYPE_ID. Id
  // 999 is the last one cached.
  StorageCache& cache = storageCache();
  // Ids the cache has no entry for are asked every time.
  if (id < 0 || id >= kStorageCacheEntries) return askHost(S, id);
  Storage& entry = cache.entries[static_cast<size_t>(id)];
  if (entry.category == -1) entry = askHost(S, id);
  return entry;
}

long storageQueryCount() { return storageCache().queries; }

// Every caller gets the same integer, so its value lasts only until the next helper that uses it.
// GMP enlarges it when a result needs more than 128 bits.
mpz_ptr scratchInteger() {
  static struct Scratch {
    Scratch() { mpz_init2(value, 128); }
    ~Scratch() { mpz_clear(value); }
    mpz_t value;
  } scratch;
  return scratch.value;
}

} // namespace sim_util

void reportExceptionToSimulink(SimStruct* S, const OSRLAException& exception) {
  // The host keeps the pointer and reads the text after the callback.
  static char buffer[2000];
  const std::string& message = exception.getMessage();
  // One byte is held back for the terminator: a message of 2500 characters is cut to 1999, and a
  // shorter one is copied whole. The next report overwrites the buffer.
  const size_t n = message.size() < sizeof buffer - 1 ? message.size() : sizeof buffer - 1;
  std::memcpy(buffer, message.data(), n);
  buffer[n] = '\0';
  ssSetErrorStatus(S, buffer);
}

// ---------------------------------------------------------------------------
// Process-wide scratch values

namespace {

// The max counts are what has been requested, the allocated counts what the arrays really hold.
// They can differ, since Reserve may raise a maximum while arrays exist, and freeValues must
// destroy exactly the values that were constructed.
struct TempVars {
  int refCount = 0;
  bool allocated = false;
  int maxInputs = 0;
  int maxOutputs = 0;
  WideTypedFormat* inputs = nullptr;
  WideTypedFormat* outputs = nullptr;
  int allocatedInputs = 0;
  int allocatedOutputs = 0;
  std::vector<WideTypedFormat> scratch;
};

TempVars& tempVars() {
  static TempVars vars;
  return vars;
}

// n values with initialised integers, from the C allocator (at least one, so
// that an empty request is not mistaken for a failed one).
WideTypedFormat* allocateValues(int n) {
  const size_t count = n > 0 ? static_cast<size_t>(n) : 1;
  // malloc supplies raw memory only, so each value is constructed in place below. The array must
  // go back through freeValues, not delete[], so that destructors run before std::free.
  void* memory = std::malloc(count * sizeof(WideTypedFormat));
  if (!memory) return nullptr;
  auto* values = static_cast<WideTypedFormat*>(memory);
  for (size_t i = 0; i < count; ++i) new (&values[i]) WideTypedFormat();
  return values;
}

void freeValues(WideTypedFormat* values, int n) {
  if (!values) return;
  // Must round up exactly as allocateValues does: a request for 0 built one value, and that one
  // has to be destroyed as well.
  const size_t count = n > 0 ? static_cast<size_t>(n) : 1;
  for (size_t i = 0; i < count; ++i) values[i].~WideTypedFormat();
  std::free(values);
}

} // namespace

// Raises the requested counts without touching any arrays. The Alloc that finds none allocated
// sizes them, so blocks have to reserve before that call. Counts combine by maximum, not by sum:
// requests for 3 and 5 inputs give room for 5, which the blocks share.
void GlobalTempVars::Reserve(int inputs, int outputs) {
  TempVars& v = tempVars();
  if (inputs > v.maxInputs) v.maxInputs = inputs;
  if (outputs > v.maxOutputs) v.maxOutputs = outputs;
}

void GlobalTempVars::Alloc() {
  TempVars& v = tempVars();
  // The use is counted even when the arrays already exist, so each Alloc needs its own Free.
  ++v.refCount;
  if (v.allocated) return;
  v.inputs = allocateValues(v.maxInputs);
  SIM_RESTRICT(v.inputs != nullptr, "m_inputs != NULL", nullptr);
  v.outputs = allocateValues(v.maxOutputs);
  SIM_RESTRICT(v.outputs != nullptr, "m_outputs != NULL", nullptr);
  // Records the sizes at the moment of allocation, because Free needs them after maxInputs or
  // maxOutputs may have moved on.
  v.allocatedInputs = v.maxInputs;
  v.allocatedOutputs = v.maxOutputs;
  v.scratch.clear();
  v.scratch.resize(kScratchValues);
  v.allocated = true;
}

void GlobalTempVars::Free() {
  TempVars& v = tempVars();
  // A release that was never taken leaves the arrays of the blocks that
  // still run alone.
  if (v.refCount <= 0) return;
  // With two uses taken, the first Free goes from 2 to 1 and returns here; the second reaches 0
  // and releases everything. Pointers from inputs and outputs, and references from scratch, are
  // invalid after that.
  if (--v.refCount > 0) return;
  freeValues(v.inputs, v.allocatedInputs);
  freeValues(v.outputs, v.allocatedOutputs);
  v.inputs = nullptr;
  v.outputs = nullptr;
  v.allocatedInputs = 0;
  v.allocatedOutputs = 0;
  v.scratch.clear();
  v.allocated = false;
  // The capacities start again from zero, so a new round has to call Reserve before Alloc; without
  // it each array would hold a single value.
  v.maxInputs = 0;
  v.maxOutputs = 0;
}

int GlobalTempVars::refCount() { return tempVars().refCount; }
bool GlobalTempVars::allocated() { return tempVars().allocated; }
int GlobalTempVars::maxInputs() { return tempVars().maxInputs; }
int GlobalTempVars::maxOutputs() { return tempVars().maxOutputs; }
WideTypedFormat* GlobalTempVars::inputs() { return tempVars().inputs; }
WideTypedFormat* GlobalTempVars::outputs() { return tempVars().outputs; }
WideTypedFormat& GlobalTempVars::scratch(int i) {
  TempVars& v = tempVars();
  SIM_RESTRICT(v.allocated && i >= 0 && i < kScratchValues, "allocated && i >= 0 && i < kScratchValues", nullptr);
  return v.scratch[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------------------
// The control object

CControl* getControl(SimStruct* S) {
  // The cache hangs on the root model, so blocks in any subsystem reach the same one. The cast is
  // unchecked: the root's user data must be either null or a CModelCache.
  auto* cache = static_cast<CModelCache*>(ssGetUserData(ssGetRootSS(S)));
  if (!cache) return nullptr;
  return cache->getControl();
}
