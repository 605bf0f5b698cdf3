// mx arrays: creation, queries, cells and structs, text.

#include "internal.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace matlab::detail;

namespace {

// Relies on the order of mxClassID, where double (6) to uint64 (15) are contiguous. Logical (3)
// and char (4) fall outside, so creators that accept them name them separately.
bool isNumericClass(mxClassID id) { return id >= mxDOUBLE_CLASS && id <= mxUINT64_CLASS; }

// The product of all dimensions: one zero dimension makes it 0, and an empty dimension list gives
// 1.
mwSize numel(const mxArray* a) {
  mwSize n = 1;
  for (mwSize d : a->dims) n *= d;
  return n;
}

// A stored array: must be live and free-standing (not held by a container or
// a workspace, not the container itself).
void store(mxArray* container, mxArray*& slot, mxArray* value, const char* call) {
  // All refusals come before the first change to the slot or to an owner, so a value that is
  // turned down has altered nothing here.
  checkLive(container, call);
  if (value) {
    checkLive(value, call);
    if (value == container) fatal(std::string(call) + ": an array cannot hold itself");
    if (value->owner == Owner::Contained) {
      // Storing a value again in the slot that already holds it does nothing. The same value in a
      // second slot, even of the same container, is refused, since an array has one owner.
      if (value->ownerRef == container && slot == value) return;
      fatal(std::string(call) + ": the array is already held by a cell, struct or object");
    }
    if (value->owner == Owner::Workspace) fatal(std::string(call) + ": the array is a workspace variable (read-only)");
    // An argument, or any array of an enclosing call: storing it would free
    // it under its owner when the container goes.
    if (value->owner == Owner::Frame && value->ownerRef != currentFrame())
      fatal(std::string(call) + ": the array belongs to another call (an argument, say); store a copy");
    // An array that holds the container (directly or deeper) would make a cycle.
    for (const mxArray* up = container; up && up->owner == Owner::Contained;
         up = static_cast<const mxArray*>(up->ownerRef)) {
      // The walk compares owners only, as the value being the container itself was ruled out
      // above. If A holds B and B holds C, storing A in C goes from C to B, finds A as B's owner
      // and stops.
      if (up->ownerRef == value) fatal(std::string(call) + ": the array holds the container");
    }
  }
  if (mxArray* old = slot) {
    // The replaced array is not freed (as the caller may still use it): it is
    // owned as a newly made array would be.
    slot = nullptr;
    // The old owner marks must be cleared before adopt: while marked Contained, the array would be
    // refused by a later store.
    old->owner = Owner::Loose;
    old->ownerRef = nullptr;
    adopt(old);
  }
  if (value) {
    // The value leaves its former owner before the container's mark is set, so that it is not
    // freed from two places.
    disown(value);
    value->owner = Owner::Contained;
    value->ownerRef = container;
  }
  slot = value;
}

// Deep copy by recursion. The result has no owner set yet: the recursive step marks children as
// Contained, and mxDuplicateArray adopts the root. Answers null when a data block cannot be
// allocated, with the partial copy released. The payload of an object is handed over as a pointer
// to const data rather than rebuilt.
mxArray* duplicate(const mxArray* src) {
  auto* a = new mxArray_tag;
  a->classId = src->classId;
  a->dims = src->dims;
  a->complex = src->complex;
  a->fields = src->fields;
  a->className = src->className;
  a->payload = src->payload;
  size_t bytes = elementSize(src->classId) * numel(src);
  if (src->re) {
    a->re = std::malloc(bytes);
    if (!a->re) {
      // The copy is not yet in the live registry and has no children, so a plain delete is enough
      // here; the imaginary branch must also free the real block.
      delete a;
      return nullptr;
    }
    std::memcpy(a->re, src->re, bytes);
  }
  if (src->im) {
    a->im = std::malloc(bytes);
    if (!a->im) {
      std::free(a->re);
      delete a;
      return nullptr;
    }
    std::memcpy(a->im, src->im, bytes);
  }
  // From here on, a failure is undone with destroyTree instead of by hand. The slots are set to
  // null before any child is copied, so a half-filled copy holds only finished children and nulls.
  registry().live.insert(a);
  a->children.assign(src->children.size(), nullptr);
  for (size_t i = 0; i < src->children.size(); ++i) {
    if (!src->children[i]) continue;
    mxArray* c = duplicate(src->children[i]);
    if (!c) {
      destroyTree(a);
      return nullptr;
    }
    // Set directly instead of through store, because a fresh copy has no former owner and cannot
    // form a cycle.
    c->owner = Owner::Contained;
    c->ownerRef = a;
    a->children[i] = c;
  }
  return a;
}

// Exact, case-sensitive search; -1 for a null or unknown name. fieldSlot turns that -1 into a null
// slot, so mxGetField can pass it on unchecked.
int fieldIndex(const mxArray* a, const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < a->fields.size(); ++i) {
    if (a->fields[i] == name) return static_cast<int>(i);
  }
  return -1;
}

bool hasFields(const mxArray* a) { return a && (a->classId == mxSTRUCT_CLASS || a->classId == mxOBJECT_CLASS); }

// The slot of field f of element index; null when out of range.
mxArray** fieldSlot(const mxArray* a, mwIndex index, int f) {
  if (!hasFields(a) || f < 0 || static_cast<size_t>(f) >= a->fields.size()) return nullptr;
  // An object has one set of properties whatever its dimensions, so only index 0 is valid; a 1 x 5
  // object does not have five sets.
  size_t elements = a->classId == mxOBJECT_CLASS ? 1 : numel(a);
  if (index >= elements) return nullptr;
  auto& children = const_cast<mxArray*>(a)->children;
  // The fields of one element lie side by side: with 3 fields, field 1 of element 2 is child 2 * 3
  // + 1 = 7. Code that fills or resizes children must keep this layout.
  return &children[index * a->fields.size() + static_cast<size_t>(f)];
}

} // namespace

namespace matlab::detail {

template <typename T>
double readAs(const void* data) {
  T v;
  // Copying the bytes avoids any demand on the alignment or declared type of the data.
  std::memcpy(&v, data, sizeof v);
  return static_cast<double>(v);
}

// The data block is a separate parameter so that the real or the imaginary part can be read with
// the same class. The index is not checked; the caller keeps it below the element count. Classes
// without plain elements give 0.0.
double elementAsDouble(const mxArray* a, const void* data, mwSize index) {
  const char* p = static_cast<const char*>(data) + index * elementSize(a->classId);
  switch (a->classId) {
  case mxDOUBLE_CLASS: return readAs<double>(p);
  case mxSINGLE_CLASS: return readAs<float>(p);
  case mxLOGICAL_CLASS: return *reinterpret_cast<const unsigned char*>(p) ? 1.0 : 0.0;
  case mxCHAR_CLASS: return readAs<uint16_t>(p);
  case mxINT8_CLASS: return readAs<int8_t>(p);
  case mxUINT8_CLASS: return readAs<uint8_t>(p);
  case mxINT16_CLASS: return readAs<int16_t>(p);
  case mxUINT16_CLASS: return readAs<uint16_t>(p);
  case mxINT32_CLASS: return readAs<int32_t>(p);
  case mxUINT32_CLASS: return readAs<uint32_t>(p);
  // A double holds integers exactly only up to 2^53, so larger 64-bit values may be rounded:
  // 9007199254740993 reads as 9007199254740992.
  case mxINT64_CLASS: return readAs<int64_t>(p);
  case mxUINT64_CLASS: return readAs<uint64_t>(p);
  default: return 0.0;
  }
}

// Reads in storage order, which is column by column: a 2 x 2 array with rows "ab" and "cd" gives
// "acbd". Codes up to 255 become one byte each and higher ones '?', so the length in bytes equals
// the element count.
std::string textOf(const mxArray* a) {
  std::string text;
  if (!a || a->classId != mxCHAR_CLASS || !a->re) return text;
  mwSize n = numel(a);
  const auto* chars = static_cast<const uint16_t*>(a->re);
  text.reserve(n);
  for (mwSize i = 0; i < n; ++i) text.push_back(chars[i] < 256 ? static_cast<char>(chars[i]) : '?');
  return text;
}

// One to 63 characters, a letter first, then letters, digits or underscores: "x_1" passes, "_x"
// and "1x" do not. The casts matter because the character tests are undefined for negative char
// values.
bool isValidName(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

mxArray* newObject(const std::string& className, const std::vector<mwSize>& dims,
                   std::shared_ptr<const ObjectPayload> payload) {
  mxArray* a = newArray(mxOBJECT_CLASS, dims, false);
  // As for the creators below, a failed allocation yields null outside a call and ends the call
  // inside one.
  if (!a) return allocationFailed("object");
  a->className = className;
  a->payload = std::move(payload);
  return a;
}

// Adds the property when the object lacks it, else replaces its value. Names and children grow
// together, one child per name, which fits the single element that fieldSlot assumes for objects.
void setProperty(mxArray* object, const std::string& name, mxArray* value) {
  int f = fieldIndex(object, name.c_str());
  if (f < 0) {
    object->fields.push_back(name);
    object->children.push_back(nullptr);
    f = static_cast<int>(object->fields.size()) - 1;
  }
  // The slot is looked up only after the push_back above, which may move the children and would
  // leave an earlier reference dangling.
  store(object, object->children[static_cast<size_t>(f)], value, "setProperty");
}

mxArray* newException(const std::string& message, const std::string& identifier) {
  mxArray* e = newObject("MException", {1, 1}, nullptr);
  // The new string passes from the running call or host to the object, so destroying the exception
  // takes its texts with it.
  setProperty(e, "identifier", mxCreateString(identifier.c_str()));
  setProperty(e, "message", mxCreateString(message.c_str()));
  return e;
}

} // namespace matlab::detail

extern "C" {

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
  mxArray* a = newArray(mxDOUBLE_CLASS, {m, n}, complexity == mxCOMPLEX);
  return a ? a : allocationFailed("mxCreateDoubleMatrix");
}

mxArray* mxCreateDoubleScalar(double value) {
  mxArray* a = newArray(mxDOUBLE_CLASS, {1, 1}, false);
  if (!a) return allocationFailed("mxCreateDoubleScalar");
  *static_cast<double*>(a->re) = value;
  return a;
}

mxArray* mxCreateString(const char* text) {
  // Null text counts as empty. Empty text makes a 0 x 0 array, other text a 1 x n row.
  size_t n = text ? std::strlen(text) : 0;
  mxArray* a = newArray(mxCHAR_CLASS, {n ? 1u : 0u, n}, false);
  if (!a) return allocationFailed("mxCreateString");
  auto* chars = static_cast<uint16_t*>(a->re);
  // Widening through unsigned char keeps bytes above 127 positive: 0xE9 is stored as 233, not
  // 65513, and textOf can turn it back into the same byte.
  for (size_t i = 0; i < n; ++i) chars[i] = static_cast<unsigned char>(text[i]);
  return a;
}

mxArray* mxCreateCellMatrix(mwSize m, mwSize n) {
  mxArray* a = newArray(mxCELL_CLASS, {m, n}, false);
  return a ? a : allocationFailed("mxCreateCellMatrix");
}

// The cell takes over the value itself, not a copy; a null value empties the slot. The index is
// linear, in column-major order.
void mxSetCell(mxArray* cell, mwIndex index, mxArray* value) {
  checkLive(cell, "mxSetCell");
  if (!cell || cell->classId != mxCELL_CLASS) fatal("mxSetCell: the array is not a cell array");
  if (index >= cell->children.size()) fatal("mxSetCell: index out of range");
  store(cell, cell->children[index], value, "mxSetCell");
}

mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldNames) {
  if (nfields < 0 || (nfields > 0 && !fieldNames)) fatal("mxCreateStructMatrix: no field names");
  std::vector<std::string> names;
  for (int i = 0; i < nfields; ++i) {
    // Names are checked before anything is allocated, so a refusal leaves no array behind.
    if (!fieldNames[i] || !isValidName(fieldNames[i]))
      fatal(std::string("mxCreateStructMatrix: field name '") + (fieldNames[i] ? fieldNames[i] : "(null)") +
            "' is not a valid name");
    for (const auto& known : names) {
      if (known == fieldNames[i]) fatal(std::string("mxCreateStructMatrix: field name '") + known + "' given twice");
    }
    names.emplace_back(fieldNames[i]);
  }
  mxArray* a = newArray(mxSTRUCT_CLASS, {m, n}, false);
  if (!a) return allocationFailed("mxCreateStructMatrix");
  mwSize count = numel(a);
  // Dividing the limit avoids computing a product that could wrap round. With 8-byte pointers and
  // 2 fields, counts above 1152921504606846975 are refused. The test for no names also prevents a
  // division by zero.
  if (!names.empty() && count > SIZE_MAX / sizeof(mxArray*) / names.size()) {
    mxDestroyArray(a);
    return allocationFailed("mxCreateStructMatrix");
  }
  a->fields = std::move(names);
  // The count must come from a->fields, since names has just been moved from.
  a->children.assign(count * a->fields.size(), nullptr);
  return a;
}

void mxSetFieldByNumber(mxArray* s, mwIndex index, int fieldNumber, mxArray* value) {
  checkLive(s, "mxSetFieldByNumber");
  if (!s || s->classId != mxSTRUCT_CLASS) fatal("mxSetFieldByNumber: the array is not a struct array");
  // fieldSlot would accept an object too; the class test above restricts this call to structs, and
  // object properties go through setProperty.
  mxArray** slot = fieldSlot(s, index, fieldNumber);
  if (!slot) fatal("mxSetFieldByNumber: index or field number out of range");
  store(s, *slot, value, "mxSetFieldByNumber");
}

void mxSetField(mxArray* s, mwIndex index, const char* fieldName, mxArray* value) {
  checkLive(s, "mxSetField");
  if (!s || s->classId != mxSTRUCT_CLASS) fatal("mxSetField: the array is not a struct array");
  int f = fieldIndex(s, fieldName);
  // An unknown name is an error when setting, whereas mxGetField answers null for it.
  if (f < 0) fatal(std::string("mxSetField: the struct has no field '") + (fieldName ? fieldName : "(null)") + "'");
  mxArray** slot = fieldSlot(s, index, f);
  if (!slot) fatal("mxSetField: index out of range");
  store(s, *slot, value, "mxSetField");
}

mxArray* mxCreateLogicalScalar(mxLogical value) {
  mxArray* a = newArray(mxLOGICAL_CLASS, {1, 1}, false);
  if (!a) return allocationFailed("mxCreateLogicalScalar");
  *static_cast<mxLogical*>(a->re) = value;
  return a;
}

mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n) {
  mxArray* a = newArray(mxLOGICAL_CLASS, {m, n}, false);
  return a ? a : allocationFailed("mxCreateLogicalMatrix");
}

mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classId, mxComplexity complexity) {
  // Cells, structs and objects are answered with null, not an error, as they need children or
  // fields that this creator does not set up.
  if (!isNumericClass(classId) && classId != mxLOGICAL_CLASS && classId != mxCHAR_CLASS) return nullptr;
  if (complexity == mxCOMPLEX && !isNumericClass(classId)) return nullptr;
  mxArray* a = newArray(classId, {m, n}, complexity == mxCOMPLEX);
  return a ? a : allocationFailed("mxCreateNumericMatrix");
}

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classId, mxComplexity complexity) {
  if (!isNumericClass(classId) && classId != mxLOGICAL_CLASS && classId != mxCHAR_CLASS) return nullptr;
  if (complexity == mxCOMPLEX && !isNumericClass(classId)) return nullptr;
  // Null dims are accepted only with ndim 0, where the range copied below is empty.
  if (ndim > 0 && !dims) return nullptr;
  std::vector<mwSize> d(dims, dims + ndim);
  mxArray* a = newArray(classId, d, complexity == mxCOMPLEX);
  return a ? a : allocationFailed("mxCreateNumericArray");
}

mxArray* mxDuplicateArray(const mxArray* array) {
  if (!array) return nullptr;
  checkLive(array, "mxDuplicateArray");
  mxArray* a = duplicate(array);
  if (!a) return allocationFailed("mxDuplicateArray");
  // duplicate leaves the root without an owner; adopting it lets the running call or the host free
  // it if nobody stores or returns it.
  adopt(a);
  return a;
}

mxClassID mxGetClassID(const mxArray* a) { return a ? a->classId : mxUNKNOWN_CLASS; }

const char* mxGetClassName(const mxArray* a) {
  if (!a) return "unknown";
  switch (a->classId) {
  case mxCELL_CLASS: return "cell";
  case mxSTRUCT_CLASS: return "struct";
  case mxLOGICAL_CLASS: return "logical";
  case mxCHAR_CLASS: return "char";
  case mxDOUBLE_CLASS: return "double";
  case mxSINGLE_CLASS: return "single";
  case mxINT8_CLASS: return "int8";
  case mxUINT8_CLASS: return "uint8";
  case mxINT16_CLASS: return "int16";
  case mxUINT16_CLASS: return "uint16";
  case mxINT32_CLASS: return "int32";
  case mxUINT32_CLASS: return "uint32";
  case mxINT64_CLASS: return "int64";
  case mxUINT64_CLASS: return "uint64";
  case mxFUNCTION_CLASS: return "function_handle";
  // This pointer leads into the array itself and ends with it, while the other names are literals
  // that last for the whole run.
  case mxOBJECT_CLASS: return a->className.c_str();
  default: return "unknown";
  }
}

bool mxIsChar(const mxArray* a) { return a && a->classId == mxCHAR_CLASS; }
bool mxIsDouble(const mxArray* a) { return a && a->classId == mxDOUBLE_CLASS; }
bool mxIsLogical(const mxArray* a) { return a && a->classId == mxLOGICAL_CLASS; }
bool mxIsCell(const mxArray* a) { return a && a->classId == mxCELL_CLASS; }
bool mxIsStruct(const mxArray* a) { return a && a->classId == mxSTRUCT_CLASS; }
bool mxIsNumeric(const mxArray* a) { return a && isNumericClass(a->classId); }
bool mxIsEmpty(const mxArray* a) { return !a || numel(a) == 0; }
bool mxIsComplex(const mxArray* a) { return a && a->complex; }

size_t mxGetM(const mxArray* a) { return a ? a->dims[0] : 0; }

// Folds all dimensions after the first into one: a 2 x 3 x 4 array has M = 2 and N = 12, so M * N
// is still the element count.
size_t mxGetN(const mxArray* a) {
  if (!a) return 0;
  size_t n = 1;
  for (size_t i = 1; i < a->dims.size(); ++i) n *= a->dims[i];
  return n;
}

mwSize mxGetNumberOfDimensions(const mxArray* a) { return a ? a->dims.size() : 0; }
const mwSize* mxGetDimensions(const mxArray* a) { return a ? a->dims.data() : nullptr; }
size_t mxGetNumberOfElements(const mxArray* a) { return a ? numel(a) : 0; }

// The cast converts nothing and the class is not checked: for an int16 array the pointer leads to
// int16 data. Check mxIsDouble before reading through it.
double* mxGetPr(const mxArray* a) { return a ? static_cast<double*>(a->re) : nullptr; }
double* mxGetPi(const mxArray* a) { return a ? static_cast<double*>(a->im) : nullptr; }
void* mxGetData(const mxArray* a) { return a ? a->re : nullptr; }
void* mxGetImagData(const mxArray* a) { return a ? a->im : nullptr; }

mxLogical* mxGetLogicals(const mxArray* a) {
  return a && a->classId == mxLOGICAL_CLASS ? static_cast<mxLogical*>(a->re) : nullptr;
}

// The real part of the first element, converted from its class, so the text "A" gives 65. An array
// without data gives 0.0, which looks the same as a stored zero.
double mxGetScalar(const mxArray* a) {
  if (!a || !a->re) return 0.0;
  return elementAsDouble(a, a->re, 0);
}

// The cell keeps ownership of the answer. Null means either a slot never filled or an index out of
// range.
mxArray* mxGetCell(const mxArray* cell, mwIndex index) {
  if (!cell || cell->classId != mxCELL_CLASS || index >= cell->children.size()) return nullptr;
  return cell->children[index];
}

int mxGetNumberOfFields(const mxArray* s) { return hasFields(s) ? static_cast<int>(s->fields.size()) : 0; }

// The pointer leads into the array's own name list; adding a property with setProperty may move
// that list and invalidate it.
const char* mxGetFieldNameByNumber(const mxArray* s, int fieldNumber) {
  if (!hasFields(s) || fieldNumber < 0 || static_cast<size_t>(fieldNumber) >= s->fields.size()) return nullptr;
  return s->fields[static_cast<size_t>(fieldNumber)].c_str();
}

mxArray* mxGetFieldByNumber(const mxArray* s, mwIndex index, int fieldNumber) {
  mxArray** slot = fieldSlot(s, index, fieldNumber);
  return slot ? *slot : nullptr;
}

mxArray* mxGetField(const mxArray* s, mwIndex index, const char* fieldName) {
  if (!hasFields(s)) return nullptr;
  mxArray** slot = fieldSlot(s, index, fieldIndex(s, fieldName));
  return slot ? *slot : nullptr;
}

int mxGetString(const mxArray* a, char* buffer, mwSize size) {
  // On this path the buffer is left untouched, so a caller that ignores the result must have
  // terminated it beforehand, as Text in the MEX function does with mxCalloc.
  if (!a || a->classId != mxCHAR_CLASS || !buffer || size == 0) return 1;
  std::string text = textOf(a);
  // One byte is kept for the terminator: "hello" with size 6 fits and answers 0, while size 5
  // copies "hell" and answers 1.
  size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n == text.size() ? 0 : 1;
}

char* mxArrayToString(const mxArray* a) {
  if (!a || a->classId != mxCHAR_CLASS) return nullptr;
  std::string text = textOf(a);
  auto* s = static_cast<char*>(mxMalloc(text.size() + 1));
  if (!s) return nullptr;
  // The copied length includes the terminator, and the block comes from mxMalloc, so the caller
  // releases it with mxFree.
  std::memcpy(s, text.c_str(), text.size() + 1);
  return s;
}

double mxGetInf(void) { return std::numeric_limits<double>::infinity(); }
double mxGetNaN(void) { return std::numeric_limits<double>::quiet_NaN(); }
double mxGetEps(void) { return std::numeric_limits<double>::epsilon(); }

} // extern "C"
