// Values of every type through the W and A calls, with Windows sizes and errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {

// Copies the raw bytes, so for a string the caller's size decides whether the terminator is
// included.
std::vector<BYTE> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n);
}

// Gives each test a key named after the test itself, so that values set by one are not seen by
// another. The key is created before the test body and its handle closed after it.
class RegistryValues : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = std::string("Software\\Quorin\\") +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override { RegCloseKey(key_); }

  // The type and data of a value as the W call returns them, after a size query.
  std::vector<BYTE> QueryW(const char16_t* name, DWORD* type) {
    // The first call passes no buffer and learns the size, the second fetches the data. Both must
    // agree on the size.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key_, name, nullptr, type, nullptr, &size), ERROR_SUCCESS);
    // For the empty REG_NONE value the size is 0 and data() may be null, so the second call can
    // look like another size query and must still succeed.
    std::vector<BYTE> data(size);
    EXPECT_EQ(RegQueryValueExW(key_, name, nullptr, type, data.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, data.size());
    return data;
  }
  // The same two steps through the A call, where the size of a string counts UTF-8 bytes instead
  // of UTF-16 units.
  std::vector<BYTE> QueryA(const char* name, DWORD* type) {
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key_, name, nullptr, type, nullptr, &size), ERROR_SUCCESS);
    std::vector<BYTE> data(size);
    EXPECT_EQ(RegQueryValueExA(key_, name, nullptr, type, data.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, data.size());
    return data;
  }

  HKEY key_ = nullptr;
};

// One value in its two forms. They differ for the string types, where the text is converted, and
// are the same bytes for the others.
struct TypedCase {
  DWORD type;
  std::vector<BYTE> wide;    // as stored and returned by the W call
  std::vector<BYTE> narrow;  // as given to and returned by the A call
};

std::vector<TypedCase> Cases() {
  DWORD dword = 0xFFFFFFFEu;
  ULONGLONG qword = 0x0123456789ABCDEFull;
  // Zeros at both ends show that binary data is neither cut at a NUL nor trimmed like a string.
  const BYTE binary[] = {0, 1, 2, 0xFF, 0};
  return {
      {REG_SZ, Bytes(u"Gr\u00FC\u00DFe \u20AC", 16), Bytes("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", 12)},
      {REG_EXPAND_SZ, Bytes(u"%HOME%\\x", 18), Bytes("%HOME%\\x", 9)},
      {REG_MULTI_SZ, Bytes(u"a\0\u00E9t\u00E9\0", 14), Bytes("a\0\xC3\xA9t\xC3\xA9\0", 9)},
      {REG_SZ, Bytes(u"", 2), Bytes("", 1)},
      {REG_DWORD, Bytes(&dword, 4), Bytes(&dword, 4)},
      {REG_QWORD, Bytes(&qword, 8), Bytes(&qword, 8)},
      {REG_BINARY, Bytes(binary, 5), Bytes(binary, 5)},
      {REG_NONE, {}, {}},
  };
}

TEST_F(RegistryValues, EveryTypeRoundTripsThroughBothFormsWithExactSizes) {
  std::vector<TypedCase> cases = Cases();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const TypedCase& c = cases[i];
    // The two names are reused for each case, so apart from the first round the write also
    // replaces a value, mostly one of another type.
    ASSERT_EQ(RegSetValueExW(key_, u"wide", 0, c.type, c.wide.data(),
                             static_cast<DWORD>(c.wide.size())),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key_, "narrow", 0, c.type, c.narrow.data(),
                             static_cast<DWORD>(c.narrow.size())),
              ERROR_SUCCESS);
    // Each value is read through both forms, whichever one wrote it, which covers the four
    // combinations of writer and reader.
    for (const char* name : {"wide", "narrow"}) {
      SCOPED_TRACE(name);
      // 99 is not a type used in the table, so a query that leaves the type unset is noticed.
      DWORD type = 99;
      EXPECT_EQ(QueryA(name, &type), c.narrow);
      EXPECT_EQ(type, c.type);
      // The names are plain ASCII, so widening them character by character gives the right UTF-16.
      std::u16string wname(name, name + std::strlen(name));
      type = 99;
      EXPECT_EQ(QueryW(wname.c_str(), &type), c.wide);
      EXPECT_EQ(type, c.type);
    }
  }
}

TEST_F(RegistryValues, SmallBufferGivesMoreDataAndTheNeededSize) {
  const char16_t text[] = u"longer than four";
  ASSERT_EQ(RegSetValueExW(key_, u"s", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  BYTE small[4] = {};
  DWORD size = sizeof small;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExW(key_, u"s", nullptr, &type, small, &size), ERROR_MORE_DATA);
  // The needed size is the whole value with its NUL: 17 units, 34 bytes here, and 17 bytes through
  // the A call below. The type is reported even though the data did not fit.
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(type, REG_SZ);
  // The failed call has left 34 in size. Passing that on would claim more room than the 4 bytes of
  // small.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key_, "s", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof "longer than four");
  // Exactly the needed size fits.
  std::vector<BYTE> exact(sizeof "longer than four");
  size = static_cast<DWORD>(exact.size());
  EXPECT_EQ(RegQueryValueExA(key_, "s", nullptr, nullptr, exact.data(), &size), ERROR_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(exact.data()), "longer than four");
  // A data buffer without a size is refused; no buffer and no size just checks existence.
  EXPECT_EQ(RegQueryValueExW(key_, u"s", nullptr, nullptr, small, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key_, u"s", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
}

TEST_F(RegistryValues, MissingValuesAndKeysAreNotFound) {
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key_, u"missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(key_, "missing"), ERROR_FILE_NOT_FOUND);
  HKEY other = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nowhere", 0, KEY_READ, &other),
            ERROR_FILE_NOT_FOUND);
  // A failed open must not leave the caller with something that looks like a handle.
  EXPECT_EQ(other, nullptr);
}

TEST_F(RegistryValues, DefaultValueIsTheEmptyOrNullName) {
  const char text[] = "default";
  // A null name and an empty one mean the same value. It is written with null here, read and
  // deleted with the empty name, and then looked up with null again.
  ASSERT_EQ(RegSetValueExA(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(QueryA("", &type), Bytes(text, sizeof text));
  // Seven letters and the NUL make 8 units, 16 bytes.
  EXPECT_EQ(QueryW(u"", &type), Bytes(u"default", 16));
  EXPECT_EQ(RegDeleteValueW(key_, u""), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key_, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryValues, ValueNamesCompareWithoutCaseAndKeepTheirCase) {
  DWORD one = 1, two = 2;
  ASSERT_EQ(RegSetValueExW(key_, u"\u00C9t\u00E9Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
            ERROR_SUCCESS);
  // The same name in UTF-8 with the case of its letters swapped. It must replace the data of the
  // value above and not add a second one.
  ASSERT_EQ(RegSetValueExA(key_, "\xC3\xA9T\xC3\x89vALUE", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4),
            ERROR_SUCCESS);
  DWORD count = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(count, 1u);
  char16_t name[32];
  DWORD chars = 32, value = 0, size = 4;
  ASSERT_EQ(RegEnumValueW(key_, 0, name, &chars, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  // The first write gives the name its spelling, the second one its data.
  EXPECT_EQ(std::u16string(name, chars), u"\u00C9t\u00E9Value");
  EXPECT_EQ(value, 2u);
}

TEST_F(RegistryValues, GetValueChecksTypesAndTerminatesStrings) {
  const char16_t unterminated[] = {u'a', u'b'};
  // Stores exactly 4 bytes, two letters without a NUL, as a program with a wrong size might do.
  ASSERT_EQ(RegSetValueExW(key_, u"raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated), 4),
            ERROR_SUCCESS);
  DWORD dword = 7;
  ASSERT_EQ(RegSetValueExW(key_, u"num", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4), ERROR_SUCCESS);

  char16_t text[8] = {};
  DWORD size = sizeof text, type = 0;
  EXPECT_EQ(RegGetValueW(key_, nullptr, u"raw", RRF_RT_REG_SZ, &type, text, &size), ERROR_SUCCESS);
  // RegGetValue adds the missing terminator and counts it: 3 units are 6 bytes here, and 3 bytes
  // in the A call below.
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::u16string(text), u"ab");
  char narrow[8] = {};
  size = sizeof narrow;
  // Reaches the same value by its path from the root. The path contains the name of this test, so
  // the two have to be renamed together.
  EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER,
                         "Software\\Quorin\\GetValueChecksTypesAndTerminatesStrings", "raw", RRF_RT_ANY, &type,
                         narrow, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);
  EXPECT_STREQ(narrow, "ab");

  size = 1;
  EXPECT_EQ(RegGetValueA(key_, nullptr, "raw", RRF_RT_REG_SZ, nullptr, narrow, &size), ERROR_MORE_DATA);
  // The size asked for already includes the terminator that will be added, so a buffer of 3 is
  // enough on the next try.
  EXPECT_EQ(size, 3u);
  size = sizeof dword;
  EXPECT_EQ(RegGetValueW(key_, nullptr, u"raw", RRF_RT_DWORD, nullptr, &dword, &size),
            ERROR_UNSUPPORTED_TYPE);
  DWORD read = 0;
  size = sizeof read;
  EXPECT_EQ(RegGetValueW(key_, nullptr, u"num", RRF_RT_DWORD, &type, &read, &size), ERROR_SUCCESS);
  EXPECT_EQ(read, 7u);
  // RRF_RT_REG_EXPAND_SZ without RRF_NOEXPAND contradicts itself, as an expanded string is
  // returned as REG_SZ. The flags are refused whatever the type of the value.
  EXPECT_EQ(RegGetValueW(key_, nullptr, u"num", RRF_RT_REG_EXPAND_SZ, nullptr, nullptr, &size),
            ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryValues, GetValueExpandsEnvironmentStringsUnlessAskedNotTo) {
  setenv("QUORIN_REG_TEST_DIR", "/opt/q", 1);
  const char text[] = "%QUORIN_REG_TEST_DIR%\\bin %UNSET_QUORIN_VAR%";
  ASSERT_EQ(RegSetValueExA(key_, "path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  char out[64];
  DWORD size = sizeof out, type = 0;
  // The stored type is REG_EXPAND_SZ, yet asking for REG_SZ succeeds because expansion turns the
  // one into the other. A variable that is not set stays in the text with its percent signs.
  ASSERT_EQ(RegGetValueA(key_, nullptr, "path", RRF_RT_REG_SZ, &type, out, &size), ERROR_SUCCESS);
  EXPECT_STREQ(out, "/opt/q\\bin %UNSET_QUORIN_VAR%");
  EXPECT_EQ(type, REG_SZ);
  // The size is that of the expanded text, 29 characters and a NUL, not that of the longer stored
  // text.
  EXPECT_EQ(size, std::strlen(out) + 1);
  size = sizeof out;
  // With RRF_NOEXPAND the text comes back as stored and keeps its own type.
  ASSERT_EQ(RegGetValueA(key_, nullptr, "path", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, out, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(out, text);
  EXPECT_EQ(type, REG_EXPAND_SZ);
}

TEST_F(RegistryValues, OldDefaultValueCallsCreateTheSubkey) {
  // The length is given as 0 and still the whole text is stored, up to its NUL. Both "Sub" and
  // "Inner" are created on the way.
  ASSERT_EQ(RegSetValueA(key_, "Sub\\Inner", REG_SZ, "hello", 0), ERROR_SUCCESS);
  LONG size = 0;
  ASSERT_EQ(RegQueryValueA(key_, "Sub\\Inner", nullptr, &size), ERROR_SUCCESS);
  // Five letters and the NUL: 6 bytes narrow, 12 wide. These old calls take the size as a LONG.
  EXPECT_EQ(size, 6);
  char16_t wide[16];
  size = sizeof wide;
  ASSERT_EQ(RegQueryValueW(key_, u"Sub\\Inner", wide, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(std::u16string(wide), u"hello");
  // A key without a default value reads as the empty text.
  size = sizeof wide;
  ASSERT_EQ(RegQueryValueW(key_, u"Sub", wide, &size), ERROR_SUCCESS);
  // "Sub" exists only as the parent of "Inner". Its empty text is a single UTF-16 NUL of 2 bytes.
  EXPECT_EQ(size, 2);
  // This call sets text and refuses a type other than REG_SZ.
  EXPECT_EQ(RegSetValueA(key_, "Sub", REG_DWORD, "x", 0), ERROR_INVALID_PARAMETER);
}

}  // namespace
