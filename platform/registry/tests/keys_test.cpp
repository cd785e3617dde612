// Keys: creation, case, enumeration, deletion, access rights of handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {

// A failed create is recorded but does not stop the test, and the function then returns whatever
// key holds, which starts as null. The caller owns the returned handle and has to close it.
HKEY Create(HKEY parent, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key,
                            disposition),
            ERROR_SUCCESS);
  return key;
}

// ASSERT_EQ returns from the function it stands in, so a failure here leaves this helper while the
// calling test runs on.
void SetDword(HKEY key, const char16_t* name, DWORD value) {
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_SUCCESS);
}

// Asks for index 0, 1, 2 and so on until ERROR_NO_MORE_ITEMS. Another error is recorded and also
// ends the loop, which has no other bound.
std::vector<std::u16string> SubkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  char16_t name[256];
  for (DWORD i = 0;; ++i) {
    // The count goes in as the buffer's capacity and comes back as the length of the name, so it
    // is set again on each pass. Otherwise the 4 left by "beta" would be too small for "gamma".
    DWORD chars = 256;
    LONG rc = RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, ERROR_SUCCESS);
    if (rc != ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  return names;
}

TEST(RegistryKeys, CreateReportsNewOrExistingAndNamesIgnoreCase) {
  DWORD disposition = 0;
  // The path names several levels at once, and the disposition speaks of the last one. The
  // accented letter makes the case rule reach beyond ASCII.
  HKEY first = Create(HKEY_CURRENT_USER, u"Software\\Quorin\\\u00C9cole\\Mixed", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  SetDword(first, u"v", 5);
  // The same path in other case must open the key made above instead of making a second one.
  // KEY_READ is enough, as this handle is used for a query alone.
  HKEY second = Create(HKEY_CURRENT_USER, u"SOFTWARE\\quorin\\\u00E9COLE\\mIXED", KEY_READ, &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  DWORD value = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(second, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 5u);
  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\QUORIN", 0, KEY_READ, &parent), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(parent), std::vector<std::u16string>{u"\u00C9cole"});
  for (HKEY k : {first, second, parent}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // The loop above has already closed this handle, so a second close must be reported and not pass
  // silently.
  EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE);
}

TEST(RegistryKeys, BadPathsAreRefused) {
  HKEY key = nullptr;
  // A path is relative to its parent key, so it may not begin with a backslash.
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "\\Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_BAD_PATHNAME);
  // The literal holds two backslashes in a row, which would mean a key with an empty name between
  // them.
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_BAD_PATHNAME);
  // One character more than the 255 that Windows allows in a key name. This gives a different
  // error from a malformed path.
  std::string longName(256, 'k');
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, longName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), u"x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
}

TEST(RegistryKeys, EnumerationListsSubkeysSortedAndValuesInOrder) {
  HKEY root = Create(HKEY_CURRENT_USER, u"Software\\Enum");
  // The names are created out of alphabetical order, so the list below matches only if the
  // enumeration sorts them.
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma"}) RegCloseKey(Create(root, name));
  EXPECT_EQ(SubkeyNames(root), (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
  // Sorted by name, "first-but-longer" would come before "second". Finding "second" at index 0
  // below shows that values keep the order in which they were set.
  SetDword(root, u"second", 2);
  SetDword(root, u"first-but-longer", 1);

  char name[8];
  // Eight characters hold "Alpha" and its NUL. The count comes back as 5, without the NUL,
  // although the capacity passed in has to include it.
  DWORD chars = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(root, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name, chars), "Alpha");
  chars = 5;  // no room for the NUL
  EXPECT_EQ(RegEnumKeyExA(root, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  char16_t wname[32];
  DWORD type = 0, data = 0, size = 4;
  chars = 32;
  ASSERT_EQ(RegEnumValueW(root, 0, wname, &chars, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(wname, chars), u"second");
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(data, 2u);
  // The name at index 1 has 16 characters and needs room for 17, so a capacity of 4 fails whether
  // or not data is asked for.
  chars = 4;
  EXPECT_EQ(RegEnumValueW(root, 1, wname, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  chars = 32;
  EXPECT_EQ(RegEnumValueW(root, 2, wname, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  DWORD subkeys = 0, max_subkey = 0, values = 0, max_name = 0, max_data = 0;
  ASSERT_EQ(RegQueryInfoKeyA(root, nullptr, nullptr, nullptr, &subkeys, &max_subkey, nullptr, &values,
                             &max_name, &max_data, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
  // The longest names are counted in characters without the NUL: 5 for "Alpha" or "gamma", 16 for
  // "first-but-longer". The longest data is counted in bytes, 4 for a DWORD.
  EXPECT_EQ(max_subkey, 5u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(max_name, 16u);
  EXPECT_EQ(max_data, 4u);
  RegCloseKey(root);
}

TEST(RegistryKeys, DeleteKeyRefusesSubkeysAndDeleteTreeRemovesAll) {
  HKEY root = Create(HKEY_CURRENT_USER, u"Software\\Tree");
  // One call makes the whole chain a, b and c, which leaves "a" with a subkey for the refusal
  // below.
  RegCloseKey(Create(root, u"a\\b\\c"));
  RegCloseKey(Create(root, u"d"));
  SetDword(root, u"kept", 1);
  EXPECT_EQ(RegDeleteKeyW(root, u"a"), ERROR_ACCESS_DENIED);
  // "d" has no subkeys and can go. Asking for it as "D" shows that deletion ignores case too, and
  // the next call shows that it is really gone.
  EXPECT_EQ(RegDeleteKeyW(root, u"D"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(root, u"d"), ERROR_FILE_NOT_FOUND);
  // With a name given, that subkey goes together with what is below it, while the root key and its
  // own value "kept" stay.
  EXPECT_EQ(RegDeleteTreeA(root, "A"), ERROR_SUCCESS);
  EXPECT_TRUE(SubkeyNames(root).empty());
  EXPECT_EQ(RegQueryValueExW(root, u"kept", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

  RegCloseKey(Create(root, u"x\\y"));
  // With no name, the key loses its subkeys and its values but continues to exist. That is why the
  // query below reports a missing value and not a deleted key.
  EXPECT_EQ(RegDeleteTreeW(root, nullptr), ERROR_SUCCESS);  // contents only
  EXPECT_TRUE(SubkeyNames(root).empty());
  EXPECT_EQ(RegQueryValueExW(root, u"kept", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  // The tree is now empty, so the plain delete accepts it, even though root is still an open
  // handle to it.
  EXPECT_EQ(RegDeleteKeyExW(HKEY_CURRENT_USER, u"Software\\Tree", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
  RegCloseKey(root);
}

TEST(RegistryKeys, HandleOfADeletedKeyReportsKeyDeleted) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Gone");
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Gone"), ERROR_SUCCESS);
  // No value "x" was ever set, yet the answer is not ERROR_FILE_NOT_FOUND: the state of the key is
  // reported before the value is looked up.
  EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_KEY_DELETED);
  // A new key of the same name is another key.
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Gone"));
  // The handle belongs to the key it was opened on, not to the path, so it does not come back to
  // life when the path exists again.
  EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  // The handle outlives its key and still has to be closed, which succeeds.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Rights belong to the handle and are fixed when it is opened. The same key therefore refuses a
// write through one handle and takes it through another.
TEST(RegistryKeys, ReadOnlyHandleRefusesWrites) {
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\ReadOnly"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ReadOnly", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
  // "x" does not exist at this point, so the result also shows that the right is checked before
  // the value is searched.
  EXPECT_EQ(RegDeleteValueW(key, u"x"), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(key, u"new", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(key);

  // Writing does not include reading: with KEY_SET_VALUE alone the set succeeds and the query of
  // that same value is refused.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ReadOnly", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
}

TEST(RegistryKeys, OldOpenAndCreateCalls) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Old", &key), ERROR_SUCCESS);
  HKEY same = nullptr;
  // An empty path means the key itself and yields the very same handle value, so the one close at
  // the end serves for both key and same.
  EXPECT_EQ(RegOpenKeyW(key, u"", &same), ERROR_SUCCESS);
  EXPECT_EQ(same, key);
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "software\\old", &again), ERROR_SUCCESS);
  SetDword(again, u"n", 3);
  EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Missing", &again), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

}  // namespace
