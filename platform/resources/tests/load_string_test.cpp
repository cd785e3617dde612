// LoadString: each module's own table, satellite entries, missing entries, cutting to size and long
// entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/resources/module.h"
#include "platform/resources/resources.h"
#include "platform/resources/tests/support.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

using resources_test::LoadTestModule;
using resources_test::SatellitePath;

namespace {

std::string Load(HMODULE module, UINT id, int size = 512) {
  std::vector<char> buffer(static_cast<std::size_t>(size));
  const int n = LoadStringA(module, id, buffer.data(), size);
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace

TEST(LoadString, EachModuleAnswersWithItsOwnTable) {
  EXPECT_EQ(Load(nullptr, 1), "program one");
  EXPECT_EQ(Load(GetModuleHandle(nullptr), 1), "program one");
  HMODULE module = LoadTestModule();
  EXPECT_EQ(Load(module, 1), "module one");
  EXPECT_EQ(Load(module, 7), "only in the module");
  EXPECT_EQ(Load(nullptr, 7), "");  // not in the program's table
  // The module's own code finds its handle and its entries.
  auto loadOwn = reinterpret_cast<int (*)(UINT, char*, int)>(GetProcAddress(module, "TestModuleLoadString"));
  ASSERT_NE(loadOwn, nullptr);
  char buffer[64];
  EXPECT_EQ(loadOwn(1, buffer, sizeof buffer), 10);
  EXPECT_STREQ(buffer, "module one");
  FreeLibrary(module);
}

TEST(LoadString, SatelliteEntries) {
  HMODULE de = LoadLibraryExA(SatellitePath("de-DE").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(Load(de, 1), "Modul eins");
  EXPECT_EQ(Load(de, 1044), "Die Sprach-DLL f\xC3\xBCr \"${localeName}\" fehlt.");
  EXPECT_EQ(Load(de, 7), "");
  FreeLibrary(de);
}

TEST(LoadString, MissingAndEmptyEntriesGiveZero) {
  char buffer[16] = "junk";
  SetLastError(0);
  EXPECT_EQ(LoadStringA(nullptr, 999, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(LoadStringA(nullptr, 3, buffer, sizeof buffer), 0);
  char16_t wide[16] = u"junk";
  EXPECT_EQ(LoadStringW(nullptr, 999, wide, 16), 0);
  EXPECT_EQ(wide[0], u'\0');
  EXPECT_EQ(LoadStringA(reinterpret_cast<HMODULE>(buffer), 1, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(LoadString, CutsToSizeLessOneWithoutSplittingCharacters) {
  struct Case {
    UINT id;
    int size;
    const char* text;
  };
  // Entry 2 is "Grüße ..." (ü and ß are two bytes each), entry 4 an emoji of four bytes.
  const Case cases[] = {
      {1, 1, ""},          {1, 2, "p"},          {1, 11, "program on"}, {1, 12, "program one"},
      {2, 3, "Gr"},        {2, 4, "Gr"},         {2, 5, "Gr\xC3\xBC"},  {4, 4, ""},
      {4, 5, "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(nullptr, c.id, c.size), c.text) << c.id << " " << c.size;
  }
  char16_t wide[8];
  EXPECT_EQ(LoadStringW(nullptr, 4, wide, 2), 0);  // a surrogate pair is never cut in half
  EXPECT_EQ(LoadStringW(nullptr, 4, wide, 3), 2);
  EXPECT_EQ(LoadStringW(nullptr, 2, wide, 4), 3);
  EXPECT_EQ(std::u16string(wide), u"Gr\u00fc");
}

TEST(LoadString, WideSizeZeroGivesReadOnlyPointerAndLength) {
  const char16_t* text = nullptr;
  EXPECT_EQ(LoadStringW(nullptr, 2, reinterpret_cast<LPWSTR>(&text), 0), 18);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, 18), u"Gr\u00fc\u00dfe \"quoted\"\ttab");
}

TEST(LoadString, GrowingBufferLoadsLongEntriesWhole) {
  // The way callers load entries of unknown length: double while the result fills the buffer.
  std::vector<char16_t> buffer(256);
  int n = 0;
  while ((n = LoadStringW(nullptr, 3000, buffer.data(), static_cast<int>(buffer.size()))) >=
         static_cast<int>(buffer.size()) - 1) {
    buffer.resize(buffer.size() * 2);
  }
  EXPECT_EQ(n, 283);
  EXPECT_EQ(std::u16string(buffer.data() + n - 3), u"END");
}
