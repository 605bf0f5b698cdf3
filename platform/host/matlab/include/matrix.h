/*
 * mx arrays: the C interface of the MATLAB layer (platform/matlab).
 *
 * Usable from C and C++. Every name is a real function with C linkage, never a
 * macro, so that a library compiled against this header runs under any host
 * that exports these functions (our runtime `matlabrt`, or another MEX host).
 * Arrays are column-major; real and imaginary parts live in separate blocks;
 * an array without elements has null data pointers.
 *
 * Ownership: arrays made during a MEX call (or a host callback) and neither
 * returned nor stored belong to that call and are freed when it ends; arrays
 * made outside any call belong to the current host (freed when it ends) or,
 * without a host, live until mxDestroyArray.
 */
#ifndef OSTREL_MATLAB_MATRIX_H
#define OSTREL_MATLAB_MATRIX_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes and indices are 64-bit. */
typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;

typedef struct mxArray_tag mxArray;

/* One byte per element. */
typedef bool mxLogical;

/* Class ids in the standard numbering; object arrays (fixed-point stand-ins,
 * MException) answer mxOBJECT_CLASS. */
typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS = 1,
  mxSTRUCT_CLASS = 2,
  mxLOGICAL_CLASS = 3,
  mxCHAR_CLASS = 4,
  mxVOID_CLASS = 5,
  mxDOUBLE_CLASS = 6,
  mxSINGLE_CLASS = 7,
  mxINT8_CLASS = 8,
  mxUINT8_CLASS = 9,
  mxINT16_CLASS = 10,
  mxUINT16_CLASS = 11,
  mxINT32_CLASS = 12,
  mxUINT32_CLASS = 13,
  mxINT64_CLASS = 14,
  mxUINT64_CLASS = 15,
  mxFUNCTION_CLASS = 16,
  mxOBJECT_CLASS = 17
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* Creation. Creators answer null when the size cannot be allocated outside a
 * call; inside a call they end it with an out-of-memory error. */
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
mxArray* mxCreateString(const char* text);
mxArray* mxCreateCellMatrix(mwSize m, mwSize n);
void mxSetCell(mxArray* cell, mwIndex index, mxArray* value);
mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldNames);
void mxSetFieldByNumber(mxArray* structArray, mwIndex index, int fieldNumber, mxArray* value);
void mxSetField(mxArray* structArray, mwIndex index, const char* fieldName, mxArray* value);
mxArray* mxCreateLogicalScalar(mxLogical value);
mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classId, mxComplexity complexity);
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classId, mxComplexity complexity);
mxArray* mxDuplicateArray(const mxArray* array);
void mxDestroyArray(mxArray* array);

/* Queries. */
mxClassID mxGetClassID(const mxArray* array);
const char* mxGetClassName(const mxArray* array);
bool mxIsChar(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsLogical(const mxArray* array);
bool mxIsCell(const mxArray* array);
bool mxIsStruct(const mxArray* array);
bool mxIsNumeric(const mxArray* array);
bool mxIsEmpty(const mxArray* array);
bool mxIsComplex(const mxArray* array);
size_t mxGetM(const mxArray* array);
size_t mxGetN(const mxArray* array);
mwSize mxGetNumberOfDimensions(const mxArray* array);
const mwSize* mxGetDimensions(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);

double* mxGetPr(const mxArray* array);
double* mxGetPi(const mxArray* array);
void* mxGetData(const mxArray* array);
void* mxGetImagData(const mxArray* array);
mxLogical* mxGetLogicals(const mxArray* array);
double mxGetScalar(const mxArray* array);
mxArray* mxGetCell(const mxArray* cell, mwIndex index);
int mxGetNumberOfFields(const mxArray* structArray);
const char* mxGetFieldNameByNumber(const mxArray* structArray, int fieldNumber);
mxArray* mxGetFieldByNumber(const mxArray* structArray, mwIndex index, int fieldNumber);
mxArray* mxGetField(const mxArray* structArray, mwIndex index, const char* fieldName);

/* Text: mxGetString copies at most size - 1 characters and terminates (when
 * size > 0); it answers 1 when the array is not text or the text did not fit,
 * else 0. mxArrayToString answers a new text from mxMalloc, or null. */
int mxGetString(const mxArray* array, char* buffer, mwSize size);
char* mxArrayToString(const mxArray* array);

/* Memory. mxCalloc zeroes. */
void* mxMalloc(size_t size);
void* mxCalloc(size_t count, size_t size);
void mxFree(void* block);

/* Constants. */
double mxGetInf(void);
double mxGetNaN(void);
double mxGetEps(void);

#ifdef __cplusplus
}
#endif

#endif
