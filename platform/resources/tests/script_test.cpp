#include <gtest/gtest.h>

#include <string>

#include "platform/resources/data_format.h"
#include "platform/resources/script.h"

using platform::resources::DecodeResourceData;
using platform::resources::EncodeResourceData;
using platform::resources::ParseResourceScript;
using platform::resources::ResourceScript;

namespace {

ResourceScript Parse(const std::string& text) {
  std::string error;
  auto script = ParseResourceScript(text, error);
  EXPECT_TRUE(script) << error;
  return script ? *script : ResourceScript{};
}

const char* kScript = R"(# comment
STRING 10 "a\"b\\c\n\t\x41\u00e9\U0001F600"
  STRING 0x20, "# not a comment"
STRING 65535 ""
VERSION
  FILEVERSION 1,2,3,4
  PRODUCTVERSION 0x10, 0, 65535, 7
  FILEFLAGS 1
  BLOCK "040904e4"
    VALUE "ProductName" "Quorin"
  END
  BLOCK "00000000"
    VALUE "ProductName" "Neutral"
    VALUE "ProductVersion" "1.2"
  END
END
)";

}  // namespace

TEST(ResourceScript, ParsesStringsWithEscapesAndVersion) {
  const ResourceScript s = Parse(kScript);
  ASSERT_EQ(s.strings.size(), 3u);
  EXPECT_EQ(s.strings.at(10), u"a\"b\\c\n\tA\u00e9\U0001F600");
  EXPECT_EQ(s.strings.at(32), u"# not a comment");
  EXPECT_EQ(s.strings.at(65535), u"");
  ASSERT_TRUE(s.version);
  const auto& v = *s.version;
  EXPECT_EQ(v.fixed.dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(v.fixed.dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(v.fixed.dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(v.fixed.dwProductVersionMS, 0x00100000u);
  EXPECT_EQ(v.fixed.dwProductVersionLS, 0xFFFF0007u);
  EXPECT_EQ(v.fixed.dwFileFlags, 1u);
  EXPECT_EQ(v.fixed.dwFileFlagsMask, VS_FFI_FILEFLAGSMASK);
  EXPECT_EQ(v.fixed.dwFileOS, VOS_NT_WINDOWS32);
  EXPECT_FALSE(v.fileTypeGiven);
  ASSERT_EQ(v.values.size(), 3u);
  EXPECT_EQ(v.values[0].block, u"040904E4");  // keys are kept upper case
  EXPECT_EQ(v.values[2].name, u"ProductVersion");
  // One translation per block, language in the low word.
  ASSERT_EQ(v.translations.size(), 2u);
  EXPECT_EQ(v.translations[0], 0x04E40409u);
  EXPECT_EQ(v.translations[1], 0u);
}

TEST(ResourceScript, ExplicitTranslationAndFileType) {
  const ResourceScript s = Parse("VERSION\nFILETYPE 1\nTRANSLATION 0x409 1200 0 0x4E4\nEND\n");
  ASSERT_TRUE(s.version);
  EXPECT_TRUE(s.version->fileTypeGiven);
  EXPECT_EQ(s.version->fixed.dwFileType, 1u);
  ASSERT_EQ(s.version->translations.size(), 2u);
  EXPECT_EQ(s.version->translations[0], 0x04B00409u);
  EXPECT_EQ(s.version->translations[1], 0x04E40000u);
}

TEST(ResourceScript, ReportsErrorsWithTheirLine) {
  struct Case {
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"STRING 1 \"a\"\nSTRING 1 \"b\"", "line 2"},
      {"STRING 65536 \"a\"", "line 1"},
      {"STRING 1 \"a", "line 1"},
      {"STRING 1 \"\\q\"", "line 1"},
      {"STRING 1 \"\\u12\"", "line 1"},
      {"STRING 1 \"\\uD800\"", "line 1"},
      {"STRING 1 \"\xC3\"", "line 1"},
      {"STRING x \"a\"", "line 1"},
      {"STRING 1 a", "line 1"},
      {"STRING 1 \"a\" \"b\"", "line 1"},
      {"TEXT 1 \"a\"", "line 1"},
      {"VERSION\n", "line 2"},
      {"VERSION\nBLOCK \"0409\"\nEND\nEND", "line 2"},
      {"VERSION\nBLOCK \"0409zz00\"\nEND\nEND", "line 2"},
      {"VERSION\nVALUE \"a\" \"b\"\nEND", "line 2"},
      {"VERSION\nFILEVERSION 1,2,3\nEND", "line 2"},
      {"VERSION\nFILEVERSION 1,2,3,65536\nEND", "line 2"},
      {"VERSION\nBLOCK \"040904E4\"\nVALUE \"a\" \"1\"\nVALUE \"a\" \"2\"\nEND\nEND", "line 4"},
      {"VERSION\nEND\nVERSION\nEND", "line 3"},
      {"VERSION\nTRANSLATION 1\nEND", "line 2"},
      {"END", "line 1"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseResourceScript(c.text, error)) << c.text;
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << c.text << " -> " << error;
  }
}

TEST(ResourceData, RoundTripsAScript) {
  const ResourceScript s = Parse(kScript);
  const std::string bytes = EncodeResourceData(s);
  const auto back = DecodeResourceData(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->strings, s.strings);
  ASSERT_TRUE(back->version);
  EXPECT_EQ(back->version->translations, s.version->translations);
  ASSERT_EQ(back->version->values.size(), s.version->values.size());
  for (std::size_t k = 0; k < s.version->values.size(); ++k) {
    EXPECT_EQ(back->version->values[k].block, s.version->values[k].block);
    EXPECT_EQ(back->version->values[k].name, s.version->values[k].name);
    EXPECT_EQ(back->version->values[k].value, s.version->values[k].value);
  }
  EXPECT_EQ(back->version->fixed.dwProductVersionLS, 0xFFFF0007u);
}

TEST(ResourceData, RefusesEveryCutAndForeignBytes) {
  const std::string bytes = EncodeResourceData(Parse(kScript));
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(DecodeResourceData(bytes.substr(0, n))) << n;
  }
  EXPECT_FALSE(DecodeResourceData(bytes + "x"));
  EXPECT_FALSE(DecodeResourceData("\x7F" "ELF\x02\x01\x01"));
  std::string huge = bytes.substr(0, 8) + std::string("\xFF\xFF\xFF\x7F", 4) + bytes.substr(12);
  EXPECT_FALSE(DecodeResourceData(huge));
}
