#pragma once
// A file-backed registry key: the registry calls of the IP lookup under their
// usual names and contracts, over text files.
//
// The folder named by the environment variable OSTREL_REGISTRY_ROOT holds one
// folder per predefined key. The key HKEY_LOCAL_MACHINE with the subkey
// "Software\Maker\Tool" is the file
//   <root>/HKEY_LOCAL_MACHINE/Software/Maker/Tool.key
// (backslashes become folder separators, ".key" is appended). Each line
// "name=data" of the file is one REG_SZ value, in file order; the first "="
// splits the line, a trailing carriage return is dropped, and empty lines and
// lines without "=" are skipped. The values are read when the key is opened.
//
// Opening fails with ERROR_FILE_NOT_FOUND when the variable is unset or empty,
// when the file is missing or unreadable, and when a subkey component is
// empty, ".", ".." or holds a "/" (so that a subkey never names a file outside
// the root).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint8_t BYTE;
typedef DWORD REGSAM;
typedef struct regkey_key* HKEY;
typedef HKEY* PHKEY;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
typedef char* LPSTR;
typedef const char* LPCSTR;

// The one predefined key the layer serves.
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#define KEY_READ ((REGSAM)0x20019)
#define REG_SZ ((DWORD)1)

#define ERROR_SUCCESS ((LONG)0)
#define ERROR_FILE_NOT_FOUND ((LONG)2)
#define ERROR_INVALID_HANDLE ((LONG)6)
#define ERROR_INVALID_PARAMETER ((LONG)87)
#define ERROR_MORE_DATA ((LONG)234)
#define ERROR_NO_MORE_ITEMS ((LONG)259)

// Opens `subKey` below `key` (HKEY_LOCAL_MACHINE or a key this layer opened)
// and reads its values. Options and access rights are accepted and ignored:
// keys are read-only. ERROR_INVALID_PARAMETER when `result` is null,
// ERROR_INVALID_HANDLE for any other key.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);

// The value at `index` (from 0, in file order). `*nameLength` is the name
// buffer's capacity in characters and `*dataSize` the data buffer's capacity
// in bytes. An index past the end gives ERROR_NO_MORE_ITEMS. A name longer
// than its capacity less one, or data that with its terminating zero exceeds
// the data capacity, gives ERROR_MORE_DATA, stores nothing and sets
// `*dataSize` to the data's size. Otherwise both are copied with terminating
// zeros, `*nameLength` becomes the name's length (without the zero),
// `*dataSize` the data's size (with the zero) and `*type` (when given)
// REG_SZ. Null `data` with a `dataSize` asks for the size alone; `reserved` is
// ignored.
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize);

// The first value named `name` (null counts as ""): ERROR_FILE_NOT_FOUND when
// there is none; ERROR_MORE_DATA with `*dataSize` set to the needed size when
// the data with its terminating zero does not fit; else the data is copied
// with its zero and `*dataSize` becomes its size. Null `data` with a
// `dataSize` asks for the size alone.
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);

// Releases a key this layer opened (ERROR_INVALID_HANDLE for any other).
LONG RegCloseKey(HKEY key);

#ifdef __cplusplus
}
#endif
