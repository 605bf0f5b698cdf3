/*
 * The fixed-point interface of the simulation host (platform/host/simhost):
 * binary-point types, their storage containers and 32-bit region access to
 * stored integers. Include after simstruc.h (it includes it itself).
 *
 * Storage categories: double 1, single 2, 8-bit unsigned 3 (boolean too),
 * 8-bit signed 4, 16-bit 5 and 6, 32-bit 7 and 8; word lengths 33 to 128 in
 * 32-bit chunks 12 (or, under the model's storage settings, 33 to 64 bits in
 * one 64-bit container 11, or every fixed-point type in four 32-bit words
 * 9); scaled doubles 10. Custom types answer FXP_STORAGE_UNKNOWN.
 *
 * Regions are 32 bits, region 0 the least significant. A block reads and
 * writes them only after declaring compliance; regions beyond the container
 * read as the value's sign extension (0 for unsigned types) and writes to
 * them are dropped.
 */
#ifndef OSTREL_SIMHOST_FIXEDPOINT_H
#define OSTREL_SIMHOST_FIXEDPOINT_H

#include "simstruc.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FXP_STORAGE_UNKNOWN 0
#define FXP_STORAGE_DOUBLE 1
#define FXP_STORAGE_SINGLE 2
#define FXP_STORAGE_UINT8 3
#define FXP_STORAGE_INT8 4
#define FXP_STORAGE_UINT16 5
#define FXP_STORAGE_INT16 6
#define FXP_STORAGE_UINT32 7
#define FXP_STORAGE_INT32 8
#define FXP_STORAGE_CHUNKARRAY 9
#define FXP_STORAGE_SCALEDDOUBLE 10
#define FXP_STORAGE_OTHER_SINGLE_WORD 11
#define FXP_STORAGE_MULTIWORD 12

/* Word lengths 1 to 128; 8, 16 and 32 bits with fraction length 0 answer the
 * built-in integer ids. INVALID_DTYPE_ID (with the error status set) for a
 * format outside those limits. The override flag is recorded only. */
DTypeId ssRegisterDataTypeFxpBinaryPoint(SimStruct* S, int_T isSigned, int_T wordLength, int_T fractionLength,
                                         int_T obeyDataTypeOverride);

int_T ssGetDataTypeStorageContainCat(SimStruct* S, DTypeId id);
int_T ssGetDataTypeStorageContainerSize(SimStruct* S, DTypeId id);
int_T ssGetDataTypeFxpWordLength(SimStruct* S, DTypeId id);
int_T ssGetDataTypeFxpIsSigned(SimStruct* S, DTypeId id);
int_T ssGetDataTypeFractionLength(SimStruct* S, DTypeId id);
int_T ssGetDataTypeFxpContainWordLen(SimStruct* S, DTypeId id);
int_T ssGetDataTypeNumberOfChunks(SimStruct* S, DTypeId id);
int_T ssGetDataTypeIsScalingPow2(SimStruct* S, DTypeId id);
int_T ssGetDataTypeIsFxpFltApiCompat(SimStruct* S, DTypeId id);
int_T ssGetDataTypeIsFloatingPoint(SimStruct* S, DTypeId id);

uint32_T ssFxpGetU32BitRegion(SimStruct* S, const void* value, DTypeId id, uint_T region);
void ssFxpSetU32BitRegion(SimStruct* S, void* value, DTypeId id, uint32_T regionValue, uint_T region);
void ssFxpSetU32BitRegionCompliant(SimStruct* S, int_T compliant);

#ifdef __cplusplus
}
#endif

#endif
