// The registry on disk: Windows' case rules, sizes, deletion and enumeration.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <filesystem>

#include "platform/platform.h"
#include "platform/posix/platform_control.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

// Exercises the registry calls against keys kept as files below the platform root. Create,
// SetText, Exists and Query wrap the raw calls and check their status, so the tests can deal in
// paths and values. Each test holds a PlatformRootScope for its own root, and keys are reached
// below HKEY_CLASSES_ROOT. Create returns an open key that the caller must close; Exists and Query
// open and close their own. Asking Create for a key that exists opens it and leaves its values
// alone.
HKEY Create(const char* path, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, disposition),
            ERROR_SUCCESS)
      << path;
  return key;
}

// The stored size counts the NUL, so "Both" takes 5 bytes. A null name sets the key's default
// value.
void SetText(HKEY key, const char* name, const char* text) {
  EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           static_cast<DWORD>(std::strlen(text) + 1)),
            ERROR_SUCCESS);
}

// Opens instead of creating, so asking leaves no key behind.
bool Exists(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The value's type and bytes, read through the key at path.
std::pair<DWORD, std::string> Query(const char* path, const char* name) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key), ERROR_SUCCESS) << path;
  DWORD type = REG_NONE;
  DWORD size = 0;
  // Without a buffer the call reports just type and size; the second call then reads into a string
  // of that size.
  EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  std::string data(size, '\0');
  EXPECT_EQ(
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size),
      ERROR_SUCCESS);
  RegCloseKey(key);
  return {type, data};
}

TEST(Registry, CreatesThePathAndReportsWhetherItWasNew) {
  PlatformRootScope root;
  DWORD disposition = 0;
  HKEY key = Create("CLSID\\{ABC}\\InprocServer32", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  EXPECT_TRUE(Exists("CLSID"));
  EXPECT_TRUE(Exists("CLSID\\{ABC}"));
  // The same path in other letter case finds the existing keys.
  key = Create("clsid\\{abc}\\inprocserver32", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  // Two of the three parts exist already, and Other is the new one.
  key = Create("Clsid\\{abc}\\Other", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY) << "one new key on the path makes the whole call new";
  RegCloseKey(key);
}

TEST(Registry, ValuesKeepTypeAndBytesAndIgnoreCaseOfNames) {
  PlatformRootScope root;
  HKEY key = Create("ZELOG.Log.1\\InprocServer32");
  SetText(key, nullptr, "/path/zelog.so");
  SetText(key, "ThreadingModel", "Both");
  // Stored as the bytes in memory, 04 03 02 01 on a little-endian machine, which is what the table
  // below expects.
  const DWORD number = 0x01020304;
  ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);

  struct Case {
    const char* path;
    const char* name;
    DWORD type;
    std::string data;
  };
  // The lengths are given because a plain literal would stop at the NUL: "/path/zelog.so" has 14
  // characters, and 15 bytes are stored.
  const Case cases[] = {
      {"ZELOG.Log.1\\InprocServer32", nullptr, REG_SZ, std::string("/path/zelog.so\0", 15)},
      {"zelog.log.1\\INPROCSERVER32", "", REG_SZ,
       std::string("/path/zelog.so\0", 15)},  // "" is the default too
      {"ZELOG.Log.1\\InprocServer32", "threadingmodel", REG_SZ, std::string("Both\0", 5)},
      {"ZELOG.Log.1\\InprocServer32", "COUNT", REG_DWORD, std::string("\x04\x03\x02\x01", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + std::string(" ") + (c.name != nullptr ? c.name : "(default)"));
    EXPECT_EQ(Query(c.path, c.name), std::make_pair(c.type, c.data));
  }

  // Overwriting under another spelling replaces the one value.
  key = Create("ZELOG.Log.1\\InprocServer32");
  SetText(key, "THREADINGMODEL", "Apartment");
  char name[64];
  DWORD nameSize = sizeof name;
  std::set<std::string> names;
  // The call overwrites nameSize with the length of the name found, so the comma expression
  // restores the buffer size before each call. Any status but success ends the loop.
  for (DWORD i = 0; nameSize = sizeof name, RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr,
                                                          nullptr, nullptr) == ERROR_SUCCESS;
       ++i) {
    // Enumerated names are counted without the NUL, unlike the sizes of text values.
    EXPECT_EQ(nameSize, std::strlen(name));
    names.insert(name);
  }
  // The default value, ThreadingModel and Count; a fourth name would mean that the new spelling
  // had been added beside the old one.
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(Query("ZELOG.Log.1\\InprocServer32", "ThreadingModel").second,
            std::string("Apartment\0", 10));
  RegCloseKey(key);
}

TEST(Registry, QueryGivesSizesAndRefusesSmallBuffers) {
  PlatformRootScope root;
  HKEY key = Create("Sizes");
  SetText(key, nullptr, "abcdef");
  // Goes in as the buffer's size and comes out as the size needed: "abcdef" and its NUL make 7.
  DWORD size = 3;
  BYTE small[3] = {};
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  size = 0;
  // With no buffer a size of 0 is no error, as the caller is just asking how much is needed.
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(RegQueryValueExA(key, "absent", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  HKEY missing = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Sizes\\absent", 0, KEY_READ, &missing),
            ERROR_FILE_NOT_FOUND);
}

TEST(Registry, DeleteRefusesKeysWithSubkeysAndTakesValuesAlong) {
  PlatformRootScope root;
  RegCloseKey(Create("CLSID\\{X}\\InprocServer32"));
  HKEY classKey = Create("CLSID\\{X}");
  SetText(classKey, nullptr, "description");
  RegCloseKey(classKey);

  // InprocServer32 still lies below this key, so deletion has to go from the leaf upwards.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{X}"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Query("CLSID\\{X}", nullptr).second, std::string("description\0", 12))
      << "nothing of it went";
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "clsid\\{x}\\INPROCSERVER32"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{X}"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists("CLSID\\{X}"));
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{X}"), ERROR_FILE_NOT_FOUND);
  // A missing parent gives the same result as a missing key under an existing parent.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Nowhere\\{X}"), ERROR_FILE_NOT_FOUND);

  // Made again, it starts empty.
  RegCloseKey(Create("CLSID\\{X}"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{X}", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD size = 0;
  // The key exists but has no default value: the "description" set before the deletion has not
  // come back.
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST(Registry, EnumeratesSubkeysInTheirOriginalSpelling) {
  PlatformRootScope root;
  // The last entry is a path of two keys, so just "Name With Spaces" may show up directly below
  // Parent.
  const std::vector<std::string> spelled = {"CurVer", "CLSID", "InprocServer32",
                                            "Name With Spaces\\x"};
  for (const std::string& name : spelled) RegCloseKey(Create(("Parent\\" + name).c_str()));
  HKEY parent = Create("Parent");
  std::set<std::string> found;
  DWORD index = 0;
  for (;; ++index) {
    char name[256];
    // Set anew for each name, because the call replaces it with the length of the name.
    DWORD size = sizeof name;
    const LONG status =
        RegEnumKeyExA(parent, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    // The regular end of the list; any other failure stops the test at the ASSERT below instead of
    // looping on.
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(size, std::strlen(name));
    found.insert(name);
  }
  EXPECT_EQ(found,
            (std::set<std::string>{"CurVer", "CLSID", "InprocServer32", "Name With Spaces"}));
  // Too small for whichever name comes first: even the shortest, "CLSID", needs 6 bytes with its
  // NUL.
  char tiny[3];
  DWORD tinySize = sizeof tiny;
  EXPECT_EQ(RegEnumKeyExA(parent, 0, tiny, &tinySize, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  RegCloseKey(parent);
}

TEST(Registry, OutlivesTheProcessUnderTheRoot) {
  PlatformRootScope root;
  HKEY key = Create("Persist");
  SetText(key, nullptr, "kept");
  RegCloseKey(key);
  // What another process finds: files under <root>/registry, no state of this process.
  EXPECT_TRUE(std::filesystem::is_directory(root.Root() / "registry"));
  // Under another root the key must be gone, which shows that lookups follow the current root and
  // that no copy in memory answers for it.
  PlatformSetRoot((root.Root() / "elsewhere").c_str());
  EXPECT_FALSE(Exists("Persist"));
  // Back at the first root the value is found again without having been written anew.
  PlatformSetRoot(root.Root().c_str());
  EXPECT_EQ(Query("Persist", nullptr).second, std::string("kept\0", 5));
}

TEST(Registry, ConcurrentWritersNeverTearAValue) {
  PlatformRootScope root;
  RegCloseKey(Create("Race"));
  // Differing lengths and letters make a mixture of the two writes visible. They are static so
  // that they outlive the test body even if an ASSERT leaves it while the writers still run.
  static const std::string lengths[] = {std::string(3000, 'a'), std::string(5000, 'b')};
  const auto write = [](void* parameter) -> DWORD {
    const std::string& text = *static_cast<const std::string*>(parameter);
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_CLASSES_ROOT, "Race", 0, KEY_ALL_ACCESS, &key);
    for (int i = 0; i < 100; ++i) {
      RegSetValueExA(key, "v", 0, REG_BINARY, reinterpret_cast<const BYTE*>(text.data()),
                     static_cast<DWORD>(text.size()));
      DWORD created = 0;
      HKEY sub = nullptr;
      // Both writers ask for the same subkey while values are being replaced, so creating and
      // opening it race as well.
      RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &created);
      RegCloseKey(sub);
    }
    RegCloseKey(key);
    return 0;
  };
  HANDLE threads[2];
  for (int i = 0; i < 2; ++i)
    threads[i] = CreateThread(nullptr, 0, write, const_cast<std::string*>(&lengths[i]), 0, nullptr);
  for (int round = 0; round < 200; ++round) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Race", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Larger than the longer value of 5000 bytes, so a read cannot fail for lack of room.
    char data[8000];
    DWORD size = sizeof data;
    // A failed read is passed over, since the reader may come before the first write.
    if (RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
      const std::string seen(data, size);
      // What was read must be one writer's text in full: 3000 times a or 5000 times b.
      EXPECT_TRUE(seen == lengths[0] || seen == lengths[1]) << "torn value of " << size << " bytes";
    }
    RegCloseKey(key);
  }
  for (HANDLE thread : threads) {
    WaitForSingleObjectEx(thread, INFINITE, FALSE);
    CloseHandle(thread);
  }
  // Checked after both threads have ended, and in lower case, so the subkey must be found whatever
  // its spelling.
  EXPECT_TRUE(Exists("race\\sub"));
}

}  // namespace
}  // namespace zelto::testing
