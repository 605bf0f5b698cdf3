// The file-backed registry key: where a key's file lies, the file format, and
// the contracts of opening, enumerating, querying and closing.

#include "regkey/regkey.h"

#include "registry_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using ostrel_test::RegistryRoot;
using Values = std::vector<std::pair<std::string, std::string>>;

const char* const kIpSubKey = "Software\\Pendric Corporation\\Corewand Plug-In Manager\\VastCore";

// Every value of an open key, read by enumeration with ample buffers.
Values enumerate(HKEY key) {
  Values values;
  for (DWORD index = 0;; ++index) {
    char name[256];
    BYTE data[256];
    DWORD nameLength = sizeof name, dataSize = sizeof data, type = 0;
    LONG result = RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataSize);
    if (result == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(result, ERROR_SUCCESS) << "index " << index;
    if (result != ERROR_SUCCESS) break;
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(nameLength, std::strlen(name));
    EXPECT_EQ(dataSize, std::strlen(reinterpret_cast<char*>(data)) + 1);
    values.emplace_back(name, reinterpret_cast<char*>(data));
  }
  return values;
}

// Opens the IP key of the root; null when it does not open.
HKEY openIpKey() {
  HKEY key = nullptr;
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, kIpSubKey, 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
}

TEST(RegkeyFile, LinesBecomeValuesInFileOrder) {
  struct Case {
    const char* title;
    std::string contents;
    Values values;
  };
  const std::vector<Case> cases = {
      {"two values", "a=1\nb=2\n", {{"a", "1"}, {"b", "2"}}},
      {"file order, not sorted", "zeta=/z\nalpha=/a\n", {{"zeta", "/z"}, {"alpha", "/a"}}},
      {"the first = splits", "core=x=y==z", {{"core", "x=y==z"}}},
      {"CR line ends", "a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
      {"only one CR dropped", "a=1\r\r\n", {{"a", "1\r"}}},
      {"empty lines and lines without = skipped", "\n\nno equals sign\r\n\na=1\n\n", {{"a", "1"}}},
      {"an empty name and empty data", "=dir\nname=\n", {{"", "dir"}, {"name", ""}}},
      {"blanks kept", " my core = /opt/x \n", {{" my core ", " /opt/x "}}},
      {"no line end at the end", "a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
      {"one name twice", "x=1\nx=2\n", {{"x", "1"}, {"x", "2"}}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    RegistryRoot root;
    root.write(RegistryRoot::kIpKeyFile, c.contents);
    HKEY key = openIpKey();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(enumerate(key), c.values);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
}

TEST(RegkeyFile, TheSubkeyNamesTheFileBelowThePredefinedKeysFolder) {
  RegistryRoot root;
  root.write("HKEY_LOCAL_MACHINE/Software/Pendric Corporation/Corewand Plug-In Manager/VastCore.key", "fir=/cores/fir\n");
  root.write("HKEY_LOCAL_MACHINE/Software/Other.key", "other=1\n");
  HKEY key = openIpKey();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(enumerate(key), (Values{{"fir", "/cores/fir"}}));
  RegCloseKey(key);

  // A key below an opened key continues its path.
  HKEY software = nullptr, vendor = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &software), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Other", 0, KEY_READ, &software), ERROR_SUCCESS);
  EXPECT_EQ(enumerate(software), (Values{{"other", "1"}}));
  root.write("HKEY_LOCAL_MACHINE/Software/Other/Inner.key", "inner=2\n");
  ASSERT_EQ(RegOpenKeyExA(software, "Inner", 0, KEY_READ, &vendor), ERROR_SUCCESS);
  EXPECT_EQ(enumerate(vendor), (Values{{"inner", "2"}}));
  RegCloseKey(vendor);
  RegCloseKey(software);
}

TEST(RegkeyOpen, FailsAsAMissingKey) {
  RegistryRoot root;
  root.write(RegistryRoot::kIpKeyFile, "a=1\n");
  root.write("HKEY_LOCAL_MACHINE/Software/x.key", "a=1\n");
  // A key file beside the root, and one at the root's own level, that a
  // subkey with ".." or "/" would reach.
  auto outside = root.path().parent_path() / (root.path().filename().string() + "_outside.key");
  { std::ofstream(outside) << "secret=1\n"; }
  root.write("HKEY_LOCAL_MACHINE.key", "a=1\n");
  root.write("HKEY_LOCAL_MACHINE/Software/dir.key/placeholder", "");
  struct Case {
    const char* title;
    const char* subKey;
  };
  const std::string escape = "..\\..\\" + root.path().filename().string() + "_outside";
  const std::vector<Case> cases = {
      {"a missing file", "Software\\Pendric Corporation\\Corewand Plug-In Manager\\Missing"},
      {"a missing folder", "Software\\Nobody\\VastCore"},
      {"'..' in a subkey", "Software\\Pendric Corporation\\..\\x"},
      {"'..' leaving the root", escape.c_str()},
      {"'.' in a subkey", "Software\\.\\x"},
      {"an empty component", "Software\\\\x"},
      {"a leading backslash", "\\Software\\x"},
      {"a trailing backslash", "Software\\x\\"},
      {"an empty subkey", ""},
      {"a null subkey", nullptr},
      {"a slash inside a component", "Software/x"},
      {"a slash leading out", "../HKEY_LOCAL_MACHINE"},
      {"a folder named like a key file", "Software\\dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.subKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
  }
  std::filesystem::remove(outside);
}

TEST(RegkeyOpen, TheRootComesFromTheEnvironmentWhenTheKeyIsOpened) {
  HKEY key = nullptr;
  {
    RegistryRoot root;
    root.write(RegistryRoot::kIpKeyFile, "a=1\n");
    ::unsetenv(RegistryRoot::kVariable);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kIpSubKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ::setenv(RegistryRoot::kVariable, "", 1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kIpSubKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ::setenv(RegistryRoot::kVariable, root.path().c_str(), 1);
    key = openIpKey();
    ASSERT_NE(key, nullptr);
  }
  // The values were read at the opening: the root is gone, the key still answers.
  EXPECT_EQ(enumerate(key), (Values{{"a", "1"}}));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST(RegkeyOpen, ValuesAreReadWhenTheKeyIsOpened) {
  RegistryRoot root;
  root.write(RegistryRoot::kIpKeyFile, "a=1\n");
  HKEY before = openIpKey();
  ASSERT_NE(before, nullptr);
  root.write(RegistryRoot::kIpKeyFile, "b=2\nc=3\n");
  HKEY after = openIpKey();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(enumerate(before), (Values{{"a", "1"}}));
  EXPECT_EQ(enumerate(after), (Values{{"b", "2"}, {"c", "3"}}));
  RegCloseKey(before);
  RegCloseKey(after);
}

TEST(RegkeyHandles, OnlyOpenKeysAreAnswered) {
  RegistryRoot root;
  root.write(RegistryRoot::kIpKeyFile, "a=1\n");
  HKEY key = openIpKey();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kIpSubKey, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  char name[8];
  DWORD nameLength = sizeof name, size = 8;
  BYTE data[8];
  HKEY unknown = reinterpret_cast<HKEY>(0x1234);
  for (HKEY bad : {key, unknown, static_cast<HKEY>(nullptr), HKEY_LOCAL_MACHINE}) {
    EXPECT_EQ(RegEnumValueA(bad, 0, name, &nameLength, nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(bad, "a", nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
  }
  HKEY child = nullptr;
  EXPECT_EQ(RegOpenKeyExA(unknown, "x", 0, KEY_READ, &child), ERROR_INVALID_HANDLE);
}

// One call of RegEnumValueA over the single value "core" = "/ip" (name length
// 4, data size 4 with its zero) with the given capacities.
TEST(RegkeyEnumerate, CapacitiesOfNameAndData) {
  RegistryRoot root;
  root.write(RegistryRoot::kIpKeyFile, "core=/ip\n");
  HKEY key = openIpKey();
  ASSERT_NE(key, nullptr);
  struct Case {
    const char* title;
    DWORD index;
    DWORD nameCapacity;
    DWORD dataCapacity;
    bool dataBuffer;
    LONG result;
    DWORD nameLengthAfter;
    DWORD dataSizeAfter;
  };
  const std::vector<Case> cases = {
      {"both fit exactly", 0, 5, 4, true, ERROR_SUCCESS, 4, 4},
      {"ample room", 0, 100, 100, true, ERROR_SUCCESS, 4, 4},
      {"name one short", 0, 4, 4, true, ERROR_MORE_DATA, 4, 4},
      {"data one short", 0, 5, 3, true, ERROR_MORE_DATA, 5, 4},
      {"both short", 0, 1, 1, true, ERROR_MORE_DATA, 1, 4},
      {"no data buffer: the size alone", 0, 5, 0, false, ERROR_SUCCESS, 4, 4},
      {"past the end", 1, 5, 4, true, ERROR_NO_MORE_ITEMS, 5, 4},
      {"far past the end", 1000, 5, 4, true, ERROR_NO_MORE_ITEMS, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    char name[128];
    BYTE data[128];
    std::memset(name, '#', sizeof name);
    std::memset(data, '#', sizeof data);
    DWORD nameLength = c.nameCapacity, dataSize = c.dataCapacity, type = 99;
    EXPECT_EQ(RegEnumValueA(key, c.index, name, &nameLength, nullptr, &type, c.dataBuffer ? data : nullptr, &dataSize),
              c.result);
    EXPECT_EQ(nameLength, c.nameLengthAfter);
    EXPECT_EQ(dataSize, c.dataSizeAfter);
    if (c.result == ERROR_SUCCESS) {
      EXPECT_EQ(std::string(name, 5), std::string("core\0", 5));
      EXPECT_EQ(type, REG_SZ);
      if (c.dataBuffer) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), std::string("/ip\0", 4));
      }
    } else {
      // Nothing is stored when a buffer is too small.
      EXPECT_EQ(name[0], '#');
      EXPECT_EQ(data[0], '#');
      EXPECT_EQ(type, 99u);
    }
  }
  char name[8];
  DWORD nameLength = sizeof name;
  BYTE data[8];
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegEnumValueA(key, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST(RegkeyQuery, ByNameWithItsCapacity) {
  RegistryRoot root;
  root.write(RegistryRoot::kIpKeyFile, "fir=/cores/fir\r\n=unnamed\nfir=/second\neq=a=b\n");
  HKEY key = openIpKey();
  ASSERT_NE(key, nullptr);
  struct Case {
    const char* title;
    const char* name;
    DWORD capacity;
    bool dataBuffer;
    LONG result;
    DWORD sizeAfter;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"the first value of the name, exact fit", "fir", 11, true, ERROR_SUCCESS, 11, "/cores/fir"},
      {"one byte short: the needed size", "fir", 10, true, ERROR_MORE_DATA, 11, ""},
      {"the size alone", "fir", 0, false, ERROR_SUCCESS, 11, ""},
      {"= inside data", "eq", 4, true, ERROR_SUCCESS, 4, "a=b"},
      {"no value of that name", "FIR", 100, true, ERROR_FILE_NOT_FOUND, 100, ""},
      {"the empty name", "", 100, true, ERROR_SUCCESS, 8, "unnamed"},
      {"a null name is the empty name", nullptr, 100, true, ERROR_SUCCESS, 8, "unnamed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    char data[128];
    std::memset(data, '#', sizeof data);
    DWORD size = c.capacity, type = 99;
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, c.dataBuffer ? reinterpret_cast<BYTE*>(data) : nullptr,
                               &size),
              c.result);
    EXPECT_EQ(size, c.sizeAfter);
    if (c.result == ERROR_SUCCESS && c.dataBuffer) {
      EXPECT_EQ(std::string(data, c.data.size() + 1), c.data + '\0');
      EXPECT_EQ(type, REG_SZ);
    } else {
      EXPECT_EQ(data[0], '#');
    }
  }
  BYTE data[8];
  EXPECT_EQ(RegQueryValueExA(key, "fir", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

} // namespace
