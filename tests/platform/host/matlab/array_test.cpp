// mx arrays in-process: storage, cells and structs, copies, text.

#include "matlab/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using matlab::ArrayPtr;

// Exercises the mx array functions in-process, from creation and element access to deep copies,
// text extraction and raw allocation. Top-level arrays are held in ArrayPtr. Arrays stored in a
// cell or struct stay raw pointers, because the container owns them from then on and a second
// owner would free them twice. Many checks concern edge cases, where empty arrays, unset slots and
// indexes out of range answer with null or zero.
TEST(MxArray, ColumnMajorStorageAndDimensions) {
  ArrayPtr a(mxCreateDoubleMatrix(2, 3, mxREAL));
  double* pr = mxGetPr(a.get());
  // [1 2 3; 4 5 6] stored by columns.
  const double rowMajor[2][3] = {{1, 2, 3}, {4, 5, 6}};
  // Element (r, c) belongs at c * 2 + r, 2 being the number of rows: the 4 at (1, 0) goes to index
  // 1 and the 2 at (0, 1) to index 2.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) pr[c * 2 + r] = rowMajor[r][c];
  EXPECT_EQ(std::vector<double>(pr, pr + 6), (std::vector<double>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(mxGetM(a.get()), 2u);
  EXPECT_EQ(mxGetN(a.get()), 3u);
  EXPECT_EQ(mxGetPi(a.get()), nullptr);
  EXPECT_FALSE(mxIsComplex(a.get()));

  // Trailing singleton dimensions are dropped, at least two remain.
  const mwSize dims[] = {2, 3, 4, 1, 1};
  ArrayPtr b(mxCreateNumericArray(5, dims, mxINT16_CLASS, mxREAL));
  ASSERT_EQ(mxGetNumberOfDimensions(b.get()), 3u);
  EXPECT_EQ(std::vector<mwSize>(mxGetDimensions(b.get()), mxGetDimensions(b.get()) + 3),
            (std::vector<mwSize>{2, 3, 4}));
  // With more than two dimensions, mxGetN is the product of all after the first: 3 * 4 = 12, and
  // times the 2 rows gives 24 elements.
  EXPECT_EQ(mxGetN(b.get()), 12u);
  EXPECT_EQ(mxGetNumberOfElements(b.get()), 24u);
  const mwSize one[] = {5};
  // A single dimension is padded to two, so 5 becomes a 5 by 1 column.
  ArrayPtr c(mxCreateNumericArray(1, one, mxDOUBLE_CLASS, mxREAL));
  EXPECT_EQ(mxGetNumberOfDimensions(c.get()), 2u);
  EXPECT_EQ(mxGetM(c.get()), 5u);
  EXPECT_EQ(mxGetN(c.get()), 1u);
}

// One zero dimension is enough to make an array empty, whatever the other is. The data pointers
// are then null, so code must check for emptiness before it reads through them.
TEST(MxArray, EmptyArraysHaveNullData) {
  ArrayPtr d(mxCreateDoubleMatrix(0, 0, mxREAL));
  ArrayPtr z(mxCreateDoubleMatrix(3, 0, mxCOMPLEX));
  ArrayPtr l(mxCreateLogicalMatrix(0, 4));
  ArrayPtr s(mxCreateString(""));
  for (const mxArray* a : {d.get(), z.get(), l.get(), s.get()}) {
    EXPECT_TRUE(mxIsEmpty(a));
    EXPECT_EQ(mxGetPr(a), nullptr);
    EXPECT_EQ(mxGetPi(a), nullptr);
    EXPECT_EQ(mxGetData(a), nullptr);
    EXPECT_EQ(mxGetScalar(a), 0.0);
  }
  EXPECT_EQ(mxGetLogicals(l.get()), nullptr);
  // Being complex is a property of its own: the array keeps it although its imaginary pointer is
  // null.
  EXPECT_TRUE(mxIsComplex(z.get()));
  EXPECT_EQ(mxGetM(s.get()), 0u);
}

TEST(MxArray, ClassesAndQueries) {
  struct Case {
    ArrayPtr array;
    mxClassID id;
    const char* name;
    // True only for the floating-point and integer classes; logical and char hold numbers too but
    // do not count as numeric.
    bool numeric;
  };
  const char* fields[] = {"a"};
  std::vector<Case> cases;
  cases.push_back({ArrayPtr(mxCreateCellMatrix(1, 1)), mxCELL_CLASS, "cell", false});
  cases.push_back({ArrayPtr(mxCreateStructMatrix(1, 1, 1, fields)), mxSTRUCT_CLASS, "struct", false});
  cases.push_back({ArrayPtr(mxCreateLogicalScalar(true)), mxLOGICAL_CLASS, "logical", false});
  cases.push_back({ArrayPtr(mxCreateString("x")), mxCHAR_CLASS, "char", false});
  cases.push_back({ArrayPtr(mxCreateDoubleScalar(1)), mxDOUBLE_CLASS, "double", true});
  cases.push_back({ArrayPtr(mxCreateNumericMatrix(1, 1, mxSINGLE_CLASS, mxREAL)), mxSINGLE_CLASS, "single", true});
  cases.push_back({ArrayPtr(mxCreateNumericMatrix(1, 1, mxINT8_CLASS, mxREAL)), mxINT8_CLASS, "int8", true});
  cases.push_back({ArrayPtr(mxCreateNumericMatrix(1, 1, mxUINT8_CLASS, mxREAL)), mxUINT8_CLASS, "uint8", true});
  cases.push_back({ArrayPtr(mxCreateNumericMatrix(1, 1, mxINT16_CLASS, mxREAL)), mxINT16_CLASS, "int16", true});
  cases.push_back({ArrayPtr(mxCreateNumericMatrix(1, 1, mxUINT16_CLASS, mxREAL)), mxUINT16_CLASS, "uint16", true});
  cases.push_back({ArrayPtr(mxCreateNumericMatrix(1, 1, mxINT32_CLASS, mxREAL)), mxINT32_CLASS, "int32", true});
  cases.push_back({ArrayPtr(mxCreateNumericMatrix(1, 1, mxUINT32_CLASS, mxREAL)), mxUINT32_CLASS, "uint32", true});
  cases.push_back({ArrayPtr(mxCreateNumericMatrix(1, 1, mxINT64_CLASS, mxREAL)), mxINT64_CLASS, "int64", true});
  cases.push_back({ArrayPtr(mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL)), mxUINT64_CLASS, "uint64", true});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mxGetClassID(c.array.get()), c.id);
    EXPECT_STREQ(mxGetClassName(c.array.get()), c.name);
    EXPECT_EQ(mxIsNumeric(c.array.get()), c.numeric);
    EXPECT_EQ(mxIsChar(c.array.get()), c.id == mxCHAR_CLASS);
    EXPECT_EQ(mxIsDouble(c.array.get()), c.id == mxDOUBLE_CLASS);
    EXPECT_EQ(mxIsLogical(c.array.get()), c.id == mxLOGICAL_CLASS);
    EXPECT_EQ(mxIsCell(c.array.get()), c.id == mxCELL_CLASS);
    EXPECT_EQ(mxIsStruct(c.array.get()), c.id == mxSTRUCT_CLASS);
  }
  // Only numeric classes are numeric matrices.
  EXPECT_EQ(mxCreateNumericMatrix(1, 1, mxCELL_CLASS, mxREAL), nullptr);
  EXPECT_EQ(mxCreateNumericMatrix(1, 1, mxLOGICAL_CLASS, mxCOMPLEX), nullptr);
}

TEST(MxArray, ScalarOfEachKind) {
  ArrayPtr i32(mxCreateNumericMatrix(1, 2, mxINT32_CLASS, mxREAL));
  static_cast<int32_t*>(mxGetData(i32.get()))[0] = -7;
  ArrayPtr u64(mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL));
  // 2 to the power 60 is beyond the range where a double holds every integer, but as a power of
  // two it converts exactly, so the comparison can be strict.
  static_cast<uint64_t*>(mxGetData(u64.get()))[0] = 1ull << 60;
  ArrayPtr cell(mxCreateCellMatrix(1, 1));
  ArrayPtr text(mxCreateString("A"));
  EXPECT_EQ(mxGetScalar(i32.get()), -7.0);
  EXPECT_EQ(mxGetScalar(u64.get()), std::ldexp(1.0, 60));
  // A cell has no numeric value and answers 0, while text answers with the code of its first
  // character, 65 for "A".
  EXPECT_EQ(mxGetScalar(cell.get()), 0.0);
  EXPECT_EQ(mxGetScalar(text.get()), 65.0);
  ArrayPtr logical(mxCreateLogicalScalar(true));
  EXPECT_EQ(mxGetScalar(logical.get()), 1.0);
  EXPECT_EQ(sizeof(mxLogical), 1u);
}

TEST(MxArray, StructFieldsInCreationOrderAndStoredArraysThemselves) {
  // Deliberately not in alphabetical order, so a struct that sorted its fields would fail the loop
  // below.
  const char* names[] = {"zeta", "alpha", "mid"};
  ArrayPtr s(mxCreateStructMatrix(1, 2, 3, names));
  ASSERT_EQ(mxGetNumberOfFields(s.get()), 3);
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(mxGetFieldNameByNumber(s.get(), i), names[i]);
  EXPECT_EQ(mxGetFieldNameByNumber(s.get(), 3), nullptr);
  mxArray* v = mxCreateDoubleScalar(4);
  mxSetField(s.get(), 1, "alpha", v);
  // The getters return the very pointer that was stored, not a copy, and "alpha" is field number 1
  // because numbering starts at 0.
  EXPECT_EQ(mxGetField(s.get(), 1, "alpha"), v);
  EXPECT_EQ(mxGetFieldByNumber(s.get(), 1, 1), v);
  // An unset field, an element past the end of the 1 by 2 struct and an unknown name all give
  // null, so the caller cannot tell them apart by the result.
  EXPECT_EQ(mxGetField(s.get(), 0, "alpha"), nullptr);
  EXPECT_EQ(mxGetField(s.get(), 2, "alpha"), nullptr);
  EXPECT_EQ(mxGetField(s.get(), 1, "none"), nullptr);
  mxArray* w = mxCreateString("w");
  // The element index comes before the field number: element 0, field 2, which is "mid".
  mxSetFieldByNumber(s.get(), 0, 2, w);
  EXPECT_EQ(mxGetField(s.get(), 0, "mid"), w);

  ArrayPtr c(mxCreateCellMatrix(2, 2));
  mxArray* e = mxCreateDoubleScalar(1);
  // Cells take a linear index by columns, so 3 is the last of the 2 by 2 array, and 4, tried
  // below, is one past the end.
  mxSetCell(c.get(), 3, e);
  EXPECT_EQ(mxGetCell(c.get(), 3), e);
  EXPECT_EQ(mxGetCell(c.get(), 0), nullptr);
  EXPECT_EQ(mxGetCell(c.get(), 4), nullptr);
}

TEST(MxArray, DuplicateIsDeep) {
  ArrayPtr c(mxCreateCellMatrix(1, 2));
  mxArray* inner = mxCreateDoubleMatrix(1, 2, mxCOMPLEX);
  mxGetPr(inner)[1] = 2.5;
  mxGetPi(inner)[1] = -1;
  mxSetCell(c.get(), 1, inner);
  ArrayPtr d(mxDuplicateArray(c.get()));
  mxArray* copy = mxGetCell(d.get(), 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, inner);
  EXPECT_EQ(mxGetPr(copy)[1], 2.5);
  EXPECT_EQ(mxGetPi(copy)[1], -1);
  // Changing the original after the copy shows that the two share no storage: the copy still reads
  // 2.5.
  mxGetPr(inner)[1] = 9;
  EXPECT_EQ(mxGetPr(copy)[1], 2.5);
  // A cell that was never set stays null in the duplicate.
  EXPECT_EQ(mxGetCell(d.get(), 0), nullptr);
}

// One call of mxGetString: size counts the terminating null, result is 0 when the whole text fits
// and 1 otherwise. "abc" thus needs a size of 4, while "abcd" at size 4 is cut to "abc" and
// answers 1. Size 1 leaves room for just the terminator, and size 0 writes nothing.
struct GetStringCase {
  const char* text;
  mwSize size;
  int result;
  const char* buffer; // null: unchanged
};

TEST(MxArray, GetStringTable) {
  const GetStringCase cases[] = {
      {"abc", 10, 0, "abc"}, {"abc", 4, 0, "abc"}, {"abcd", 4, 1, "abc"},
      {"abc", 1, 1, ""},     {"abc", 0, 1, nullptr}, {"", 4, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " size " + std::to_string(c.size));
    ArrayPtr a(mxCreateString(c.text));
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(mxGetString(a.get(), buffer, c.size), c.result);
    if (c.buffer) {
      EXPECT_STREQ(buffer, c.buffer);
    } else {
      EXPECT_EQ(buffer[0], '#');
    }
  }
  ArrayPtr number(mxCreateDoubleScalar(65));
  // Seven marks and a terminator, so the buffer can be compared as a string after the refused
  // call.
  char buffer[8] = "#######";
  // The value 65 is not taken for the letter "A": an array that is not char is refused and the
  // buffer stays untouched.
  EXPECT_EQ(mxGetString(number.get(), buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "#######");
  EXPECT_EQ(mxArrayToString(number.get()), nullptr);
  ArrayPtr text(mxCreateString("it's"));
  char* s = mxArrayToString(text.get());
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "it's");
  // mxArrayToString allocates its result, and the caller has to release it with mxFree.
  mxFree(s);
}

TEST(MxArray, CallocZeroesAndConstants) {
  auto* p = static_cast<unsigned char*>(mxCalloc(100, 3));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0) << i;
  mxFree(p);
  EXPECT_TRUE(std::isinf(mxGetInf()) && mxGetInf() > 0);
  EXPECT_TRUE(std::isnan(mxGetNaN()));
  // The gap between 1.0 and the next larger double.
  EXPECT_EQ(mxGetEps(), std::ldexp(1.0, -52));
  // The product of count and size does not fit in size_t, so the call must answer null rather than
  // allocate a wrapped size.
  EXPECT_EQ(mxCalloc(SIZE_MAX / 2, 4), nullptr);
}

} // namespace
