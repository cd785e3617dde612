// Resource scripts: strings, versions, translations, file resources and dialogs, errors with their
// line, damaged templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/resources/data_format.h"
#include "platform/resources/dialog_template.h"
#include "platform/resources/script.h"

using platform::resources::DecodeResourceData;
using platform::resources::EncodeResourceData;
using platform::resources::ParseResourceScript;
using platform::resources::ResourceScript;

namespace {

// A script that does not parse is recorded as a failure with the parser's message, and an empty
// script is returned so that the caller has something to examine. Tests therefore assert the sizes
// before they index into the result.
ResourceScript Parse(const std::string& text) {
  std::string error;
  auto script = ParseResourceScript(text, error);
  EXPECT_TRUE(script) << error;
  return script ? *script : ResourceScript{};
}

// A raw literal, so the backslash escapes reach the parser undecoded. It mixes decimal and
// hexadecimal numbers, commas present and left out, indented lines, and a '#' that starts a
// comment outside quotes but is plain text inside them.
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
  // \x41 becomes the letter A, and \U0001F600 becomes a surrogate pair, since strings are held as
  // UTF-16.
  EXPECT_EQ(s.strings.at(10), u"a\"b\\c\n\tA\u00e9\U0001F600");
  EXPECT_EQ(s.strings.at(32), u"# not a comment");
  // 65535 is the highest id accepted (the error table below refuses 65536), and an empty string
  // still counts as an entry.
  EXPECT_EQ(s.strings.at(65535), u"");
  ASSERT_TRUE(s.version);
  const auto& v = *s.version;
  EXPECT_EQ(v.fixed.dwSignature, VS_FFI_SIGNATURE);
  // Each pair of 16-bit parts is packed with the first part in the high word: 1,2 gives 0x00010002
  // and 3,4 gives 0x00030004. In the product version 0x10,0 gives 0x00100000 and 65535,7 gives
  // 0xFFFF0007.
  EXPECT_EQ(v.fixed.dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(v.fixed.dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(v.fixed.dwProductVersionMS, 0x00100000u);
  EXPECT_EQ(v.fixed.dwProductVersionLS, 0xFFFF0007u);
  EXPECT_EQ(v.fixed.dwFileFlags, 1u);
  EXPECT_EQ(v.fixed.dwFileFlagsMask, VS_FFI_FILEFLAGSMASK);
  EXPECT_EQ(v.fixed.dwFileOS, VOS_NT_WINDOWS32);
  // The generator looks at this flag: when a script names no file type, it puts in one of its own.
  EXPECT_FALSE(v.fileTypeGiven);
  // Values of all blocks lie in one flat list in script order, each carrying its block key, so
  // index 2 is the second value of the second block.
  ASSERT_EQ(v.values.size(), 3u);
  EXPECT_EQ(v.values[0].block, u"040904E4");  // keys are kept upper case
  EXPECT_EQ(v.values[2].name, u"ProductVersion");
  // One translation per block, language in the low word.
  ASSERT_EQ(v.translations.size(), 2u);
  // The key 040904E4 has the language first, but the packed number has it last: language 0x0409
  // and code page 0x04E4 give 0x04E40409.
  EXPECT_EQ(v.translations[0], 0x04E40409u);
  EXPECT_EQ(v.translations[1], 0u);
}

TEST(ResourceScript, ExplicitTranslationAndFileType) {
  // The four numbers are read as two pairs of language and code page. 0x409 with 1200, which is
  // 0x04B0, packs to 0x04B00409; 0 with 0x4E4 packs to 0x04E40000.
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
  // The expected line is the one where the parser can first tell. A VERSION or DIALOG without END
  // is reported on the line after the last newline. A control with too few numbers fails on its
  // own line, but an empty class or a repeated control id is reported at the dialog's END.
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
      {"PNG 0 \"a.png\"", "line 1"},
      {"PNG 1 a.png", "line 1"},
      {"PNG 1 \"\"", "line 1"},
      {"PNG 1 \"a.png\"\nPNG 1 \"b.png\"", "line 2"},
      {"DIALOG 1 0 0 10\nEND", "line 1"},
      {"DIALOG 1 0 0 10 32768\nEND", "line 1"},
      {"DIALOG 1 0 0 10 10\n", "line 2"},
      {"DIALOG 1 0 0 10 10\nCONTROL \"a\" 5 \"Button\" 0 0 0 1\nEND", "line 2"},
      {"DIALOG 1 0 0 10 10\nCONTROL \"a\" 5 \"\" 0 0 0 1 1\nEND", "line 3"},
      {"DIALOG 1 0 0 10 10\nCONTROL \"a\" 5 \"Button\" 0 0 0 1 1\n"
       "CONTROL \"b\" 5 \"Edit\" 0 0 0 1 1\nEND", "line 4"},
      {"DIALOG 1 0 0 10 10\nSTRING 1 \"a\"\nEND", "line 2"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseResourceScript(c.text, error)) << c.text;
    // rfind with position 0 can match at the start alone, so this asks whether the message begins
    // with the expected line.
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << c.text << " -> " << error;
  }
}

// The last number of a CONTROL, its extended style, may be left out, as the third control does.
// Two controls share the id 0xFFFF, which must not count as a duplicate.
const char* kItems = R"(PNG 249 "hint.png"
BITMAP 0x82 "step.bmp"
DIALOG 203 1 2 409 260
  CAPTION "Wizard"
  STYLE 0x80C800C4
  EXSTYLE 0x10000
  FONT 8 "MS Shell Dlg"
  CONTROL "&Next >" 12325 "Button" 0x50010000 300 240 50 14
  CONTROL "Hint" 0xFFFF "Static" 0x50000000 7 7 100 8 0x20
  CONTROL "Other" 0xFFFF "Static" 0x50000000 7 20 100 8
END
)";

TEST(ResourceScript, ParsesFileResourcesAndDialogs) {
  ResourceScript s = Parse(kItems);
  ASSERT_EQ(s.items.size(), 3u);
  // A type with a number of its own is stored by that number, BITMAP as 2 and DIALOG as 5, with 0
  // marking a type known by name. The decoder refuses an item that has both.
  EXPECT_EQ(s.items[0].typeId, 0u);
  EXPECT_EQ(s.items[0].typeName, u"PNG");
  EXPECT_EQ(s.items[0].id, 249u);
  EXPECT_EQ(s.items[0].file, "hint.png");
  EXPECT_EQ(s.items[1].typeId, 2u);
  EXPECT_EQ(s.items[1].id, 130u);
  EXPECT_EQ(s.items[2].typeId, 5u);
  std::string error;
  // The parser stores a dialog already encoded, so its fields can be checked only by decoding the
  // bytes again.
  const auto dialog = platform::resources::DecodeDialogTemplate(s.items[2].bytes, error);
  ASSERT_TRUE(dialog) << error;
  EXPECT_EQ(dialog->rect.x, 1u);
  EXPECT_EQ(dialog->rect.cx, 409u);
  EXPECT_EQ(dialog->exStyle, 0x10000u);
  EXPECT_EQ(dialog->caption, u"Wizard");
  ASSERT_EQ(dialog->items.size(), 3u);
  EXPECT_EQ(dialog->items[0].id, 12325u);
  EXPECT_EQ(dialog->items[0].text, u"&Next >");
  EXPECT_EQ(dialog->items[1].exStyle, 0x20u);
  EXPECT_EQ(dialog->items[1].rect.y, 7u);
  // A file that is not there is named with its resource.
  std::vector<std::string> read;
  // Reading stops with the first item that needs a file, here the PNG, and nothing is added to the
  // list of files read.
  EXPECT_FALSE(platform::resources::ReadResourceFiles(s, "/nonexistent", read, error));
  EXPECT_EQ(error, "PNG 249: cannot read /nonexistent/hint.png");
  EXPECT_TRUE(read.empty());
}

TEST(DialogTemplate, RefusesEveryCutAndResealedDamage) {
  ResourceScript s = Parse(kItems);
  const std::string good = s.items[2].bytes;
  std::string error;
  // Every proper prefix, the empty one included, must fail and give a reason, so the decoder has
  // to check the remaining length before each read.
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(platform::resources::DecodeDialogTemplate(good.substr(0, n), error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
  EXPECT_FALSE(platform::resources::DecodeDialogTemplate(good + "x", error));
  EXPECT_EQ(error, "bytes after the last item");
  auto dialog = *platform::resources::DecodeDialogTemplate(good, error);
  struct Damage {
    const char* name;
    void (*apply)(platform::resources::DialogTemplate&);
    const char* reason;
  };
  // Each damage is applied to the decoded dialog, which is then encoded again. Lengths and counts
  // therefore stay consistent, and only the check of the value itself can refuse it. The id clash
  // gives item 1, until then 0xFFFF, the id of item 0.
  const Damage damages[] = {
      {"id clash", [](platform::resources::DialogTemplate& d) { d.items[1].id = 12325; },
       "control 12325 given twice"},
      {"item too wide", [](platform::resources::DialogTemplate& d) { d.items[0].rect.cx = 40000; },
       "control 12325: rectangle out of range"},
      {"dialog too high", [](platform::resources::DialogTemplate& d) { d.rect.cy = 0x80000000u; },
       "the dialog's rectangle is out of range"},
      {"no class", [](platform::resources::DialogTemplate& d) { d.items[0].className.clear(); },
       "control 12325: no class"},
  };
  for (const Damage& damage : damages) {
    // A fresh copy for each case keeps one damage from hiding the next.
    auto copy = dialog;
    damage.apply(copy);
    EXPECT_FALSE(platform::resources::DecodeDialogTemplate(
        platform::resources::EncodeDialogTemplate(copy), error)) << damage.name;
    EXPECT_EQ(error, damage.reason) << damage.name;
  }
  // A huge item count is refused before anything is allocated.
  std::string huge = good;
  // Finds the item count, 3 as a little-endian 32-bit number, searching from byte 28 on so that an
  // equal pattern earlier is passed over. The explicit length 4 is needed because the literal
  // contains null bytes.
  const std::size_t countAt = good.find(std::string("\x03\0\0\0", 4), 4 + 6 * 4);
  ASSERT_NE(countAt, std::string::npos);
  // Four bytes replace four, so nothing else moves; the count now reads 0x7FFFFFFF, far more items
  // than the bytes can hold.
  huge.replace(countAt, 4, "\xFF\xFF\xFF\x7F");
  EXPECT_FALSE(platform::resources::DecodeDialogTemplate(huge, error));
}

TEST(ResourceData, RoundTripsResourcesOfEveryKind) {
  ResourceScript s = Parse(kItems);
  // The bytes are filled in by hand because no file is read here. The length 6 is given since the
  // embedded null would otherwise end the string after four bytes.
  s.items[0].bytes = std::string("\x89PNG\0\x01", 6);
  s.items[1].bytes = "BM";
  const auto back = DecodeResourceData(EncodeResourceData(s));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->items.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(back->items[k].typeId, s.items[k].typeId);
    EXPECT_EQ(back->items[k].typeName, s.items[k].typeName);
    EXPECT_EQ(back->items[k].id, s.items[k].id);
    EXPECT_EQ(back->items[k].bytes, s.items[k].bytes);
  }
  // Two resources of one type and id, and a numbered type with a name, are refused.
  ResourceScript twice = s;
  twice.items[1] = twice.items[0];
  EXPECT_FALSE(DecodeResourceData(EncodeResourceData(twice)));
  ResourceScript both = s;
  // Item 1 already has the type number 2, so adding a name makes its type ambiguous.
  both.items[1].typeName = u"BMP";
  EXPECT_FALSE(DecodeResourceData(EncodeResourceData(both)));
  // The cuts are repeated here because this script carries file and dialog items, while the one in
  // the last test has strings and a version.
  const std::string bytes = EncodeResourceData(s);
  for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(DecodeResourceData(bytes.substr(0, n))) << n;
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
  // The sizes were asserted equal above, which makes the indexing into the decoded list valid.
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
  // The literal is split after \x7F because the E that follows is a hexadecimal digit and would be
  // taken into the escape.
  EXPECT_FALSE(DecodeResourceData("\x7F" "ELF\x02\x01\x01"));
  // Bytes 8 to 11 are overwritten with 0x7FFFFFFF in little-endian order and the rest is kept, so
  // the total length is unchanged and only this number is wrong.
  std::string huge = bytes.substr(0, 8) + std::string("\xFF\xFF\xFF\x7F", 4) + bytes.substr(12);
  EXPECT_FALSE(DecodeResourceData(huge));
}
