// The settings document: the 19 keys in their groups and order with their defaults, the
// all-or-nothing read, and the module's handling of a file that does not read (kept as .bak,
// defaults written over it, the module initialised all the same); dump and sound names that
// would leave their folders fall back to the defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/tests/support/testtext.h"
#include "localisers/CoQuorinZeq/czeqintmodule.h"
#include "localisers/CoQuorinZeq/tests/zeqfiles.h"
#include "localisers/CoQuorinZeq/zeqsettings.h"

using testtext::T;

namespace {

// The elements of a default document, in document order.
const std::vector<std::string> kDefaultElements = {
    "<MFilerTaggedXml>",
    "<ZeqSettings>",
    "<ActiveMethod type=\"int\">0</ActiveMethod>",
    "<StaticCapture type=\"bool\">0</StaticCapture>",
    "<MaxPosDelay type=\"float\">2.000000000000000e+000</MaxPosDelay>",
    "<ConeStatic>",
    "<NumPoints type=\"int\">15</NumPoints>",
    "<NumDirections type=\"int\">3</NumDirections>",
    "</ConeStatic>",
    "<ConeDynamic>",
    "<NumPoints type=\"int\">30</NumPoints>",
    "<NumDirections type=\"int\">3</NumDirections>",
    "<StartAngle type=\"int\">10</StartAngle>",
    "<EndAngle type=\"int\">60</EndAngle>",
    "</ConeDynamic>",
    "<Sphere>",
    "<NumPoints type=\"int\">9</NumPoints>",
    "<NumDirections type=\"int\">5</NumDirections>",
    "<Diameter type=\"float\">0.000000000000000e+000</Diameter>",
    "<NumIterations type=\"int\">10</NumIterations>",
    "</Sphere>",
    "<Sound>",
    "<DisableSounds type=\"bool\">0</DisableSounds>",
    "<UseSoundCard type=\"bool\">1</UseSoundCard>",
    "<SoundsFolder type=\"string\">Sound</SoundsFolder>",
    "</Sound>",
    "<Dump>",
    "<DumpCapturedData type=\"bool\">1</DumpCapturedData>",
    "<RawDataDumpFile type=\"string\">RawDataDumpFile.asc</RawDataDumpFile>",
    "<ResultsDumpFile type=\"string\">ResultsDumpFile.asc</ResultsDumpFile>",
    "</Dump>",
    "</ZeqSettings>",
    "</MFilerTaggedXml>",
};

// Each search starts where the last match ended, so the elements must come in this order, and a
// line that occurs twice, such as the NumDirections of 3 in both cone groups, must be found once
// in each. What stands between two elements is not looked at, so indentation and line ends are
// free. The ASSERT leaves only this helper; the calling test goes on after a failure.
void ExpectDefaultDocument(const std::string& text) {
  size_t at = 0;
  for (const std::string& element : kDefaultElements) {
    const size_t found = text.find(element, at);
    ASSERT_NE(found, std::string::npos) << element << " after " << at << " in\n" << text;
    at = found + element.size();
  }
}

// Changes the first occurrence only, so a pattern has to name the tag and enough of the value to
// hit the right group. The trailing "<" in the callers' patterns closes the value: "1<" does not
// match inside "10<". Text that is not found fails the test and comes back unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The tests edit what the writer itself produces, so they keep its number format and layout. The
// file is defaults.xml, not the fixture's path, so calling this does not create the file under
// test. EXPECT is used because ASSERT cannot stand in a function that returns a value.
std::string DefaultDocument() {
  const std::string path = zeq_test::TestFolder() + "/defaults.xml";
  EXPECT_TRUE(WriteSettingsFile(T(path), ZeqSettingsStorage()));
  return zeq_test::ReadFile(path);
}

class ZeqSettingsFile : public ::testing::Test {
 protected:
  std::string path = zeq_test::TestFolder() + "/QuorinZeq.xml";
};

// The element check skips whatever separates the elements, so the line ends need the look of their
// own below it.
TEST_F(ZeqSettingsFile, DefaultsAreWrittenAsEveryKeyInDocumentOrder) {
  const std::string text = DefaultDocument();
  ExpectDefaultDocument(text);
  EXPECT_NE(text.find("\r\n"), std::string::npos) << "a text file";
}

// A full round trip: the edited text is read, the values are checked, and writing them again must
// give the same bytes. That works only while the edits keep the writer's own notation, such as
// 2.540000000000000e+001 with fifteen decimals and three exponent digits.
TEST_F(ZeqSettingsFile, ValuesReadBackUnchanged) {
  std::string text = Replaced(DefaultDocument(), "<ActiveMethod type=\"int\">0<", "<ActiveMethod type=\"int\">1<");
  text = Replaced(text, "<Diameter type=\"float\">0.000000000000000e+000<",
                  "<Diameter type=\"float\">2.540000000000000e+001<");
  // Accepted though odd: an end below the start, no steps, one point.
  text = Replaced(text, "<EndAngle type=\"int\">60<", "<EndAngle type=\"int\">8<");
  // The end angle goes from 60 to 8 to 10 before the text is written, so the file holds 10, which
  // is below the start angle of 40 set next.
  text = Replaced(text, "<EndAngle type=\"int\">8<", "<EndAngle type=\"int\">10<");
  text = Replaced(text, "<StartAngle type=\"int\">10<", "<StartAngle type=\"int\">40<");
  text = Replaced(text, "<NumIterations type=\"int\">10<", "<NumIterations type=\"int\">0<");
  // The 15 picks out the static cone; the other two NumPoints are 30 and 9.
  text = Replaced(text, "<NumPoints type=\"int\">15<", "<NumPoints type=\"int\">1<");
  zeq_test::WriteFile(path, text);
  ZeqSettingsStorage read;
  ASSERT_TRUE(ReadSettingsFile(T(path), read));
  EXPECT_EQ(read.ActiveMethod, 1);
  // An exact comparison is right here: 2.54e+001 and the literal 25.4 convert to the same double.
  EXPECT_EQ(read.Sphere.Diameter, 25.4);
  EXPECT_EQ(read.ConeDynamic.StartAngle, 40);
  EXPECT_EQ(read.ConeDynamic.EndAngle, 10);
  EXPECT_EQ(read.Sphere.NumIterations, 0);
  EXPECT_EQ(read.ConeStatic.NumPoints, 1);
  EXPECT_EQ(read.Dump.ResultsDumpFile, MString(_T("ResultsDumpFile.asc")));
  const std::string again = zeq_test::TestFolder() + "/again.xml";
  ASSERT_TRUE(WriteSettingsFile(T(again), read));
  EXPECT_EQ(zeq_test::ReadFile(again), zeq_test::ReadFile(path));
}

// A refused read must return false, give a reason and leave the caller's structure as it was. The
// start angles 9 and 81 fail while the default of 10 reads, and the other cases break the
// structure, a type or the document as a whole.
TEST_F(ZeqSettingsFile, OneBadValueDiscardsTheWholeFile) {
  const std::string good = DefaultDocument();
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"start angle 9", Replaced(good, "<StartAngle type=\"int\">10<", "<StartAngle type=\"int\">9<")},
      {"start angle 81", Replaced(good, "<StartAngle type=\"int\">10<", "<StartAngle type=\"int\">81<")},
      {"negative end angle", Replaced(good, "<EndAngle type=\"int\">60<", "<EndAngle type=\"int\">-60<")},
      {"no Dump group", Replaced(good, "<Dump>", "<Dumps>")},
      {"no Sphere group", Replaced(good, "<Sphere>", "<Spheres>")},
      {"mistyped value", Replaced(good, "<MaxPosDelay type=\"float\">", "<MaxPosDelay type=\"int\">")},
      {"missing value", Replaced(good, "<NumIterations type=\"int\">10</NumIterations>", "")},
      {"other root", Replaced(good, "<MFilerTaggedXml>", "<Settings>")},
      {"no document", "ActiveMethod=1"},
  };
  for (const auto& c : cases) {
    zeq_test::WriteFile(path, c.text);
    ZeqSettingsStorage read;
    // 7.5 and 1 differ from the defaults of 2.0 and 0, so the checks below catch both a partly
    // applied file and a reset to the defaults. The start angle keeps its default of 10, where a
    // leaked 9 or 81 would show.
    read.MaxPosDelay = 7.5;  // the values before the read
    read.ActiveMethod = 1;
    MString reason;
    EXPECT_FALSE(ReadSettingsFile(T(path), read, &reason)) << c.what;
    EXPECT_FALSE(reason.IsEmpty()) << c.what;
    EXPECT_EQ(read.MaxPosDelay, 7.5) << c.what;
    EXPECT_EQ(read.ActiveMethod, 1) << c.what;
    EXPECT_EQ(read.ConeDynamic.StartAngle, 10) << c.what;
  }
  // A file that does not exist is refused in the same way; the reason argument may be left out.
  ZeqSettingsStorage missing;
  EXPECT_FALSE(ReadSettingsFile(T(zeq_test::TestFolder() + "/none.xml"), missing));
}

// Follows one module through the whole recovery: the failed read, the copy, the rewritten file,
// then a second start that succeeds on the rewritten file.
TEST_F(ZeqSettingsFile, AnUnreadableFileIsKeptBeforeTheDefaultsReplaceIt) {
  const std::string bad = Replaced(DefaultDocument(), "<StartAngle type=\"int\">10<", "<StartAngle type=\"int\">81<");
  // The start angle of 81 makes the file unreadable, while the method of 1 is valid by itself.
  // Settings() showing 0 afterwards proves that the valid value was not picked out of the bad
  // file.
  const std::string changed = Replaced(bad, "<ActiveMethod type=\"int\">0<", "<ActiveMethod type=\"int\">1<");
  zeq_test::WriteFile(path, changed);
  cZeqIntModule module;
  EXPECT_FALSE(module.Initialize(T(path), nullptr)) << "a file that did not read still fails";
  EXPECT_TRUE(module.IsInitialized());
  EXPECT_EQ(module.Settings().ActiveMethod, 0);
  // The copy must hold the user's text byte for byte, since path itself holds the defaults by now.
  EXPECT_EQ(zeq_test::ReadFile(path + ".bak"), changed);
  ExpectDefaultDocument(zeq_test::ReadFile(path));
  // The file on disk is readable at this point, so this false can only come from the module being
  // initialised already. After Terminate the same call returns true.
  EXPECT_FALSE(module.Initialize(T(path), nullptr)) << "once only";
  EXPECT_TRUE(module.Terminate());
  EXPECT_TRUE(module.Initialize(T(path), nullptr)) << "the defaults read";
}

// With no file there is nothing to keep, so no .bak appears, but the defaults are still written
// and the call still returns false.
TEST_F(ZeqSettingsFile, AMissingFileIsWrittenWithTheDefaults) {
  cZeqIntModule module;
  EXPECT_FALSE(module.Initialize(T(path), nullptr));
  EXPECT_TRUE(module.IsInitialized());
  EXPECT_FALSE(zeq_test::Exists(path + ".bak"));
  ExpectDefaultDocument(zeq_test::ReadFile(path));
  // Without a path nothing can fail to read, so Initialize returns true. Terminate then returns
  // false because it has nowhere to write, yet it still leaves the module uninitialised.
  cZeqIntModule withoutFile;
  EXPECT_TRUE(withoutFile.Initialize(nullptr, nullptr));
  EXPECT_FALSE(withoutFile.Terminate()) << "no file to write";
  EXPECT_FALSE(withoutFile.IsInitialized());
}

// The two functions differ in what they keep. A dump name must be a bare file name, so a
// separator, a drive or an empty name falls back, and so does a ".." in the middle of a name. A
// sounds folder may have subfolders and may be empty, but must be relative and free of "..".
TEST(ZeqSettingsPaths, NamesThatLeaveTheirFolderFallBack) {
  const struct {
    const char* name;
    bool kept;
  } dumps[] = {{"Raw.asc", true},   {"..", false},         {"..\\x.asc", false}, {"a/b.asc", false},
               {"C:x.asc", false},  {"\\\\server\\x", false}, {"", false},       {"my..file", false}};
  for (const auto& d : dumps) {
    const MString safe = SafeDumpFileName(T(d.name), _T("RawDataDumpFile.asc"));
    // A name counts as kept when it comes back unchanged; for the others the next line checks that
    // the result is the fallback and not a trimmed form of the input.
    EXPECT_EQ(safe == T(d.name), d.kept) << d.name;
    if (!d.kept) EXPECT_EQ(safe, MString(_T("RawDataDumpFile.asc"))) << d.name;
  }
  const struct {
    const char* folder;
    bool kept;
  } sounds[] = {{"Sound", true},        {"Sounds\\Wizard", true}, {"", true},        {"..\\Sound", false},
                {"Sound\\..\\..", false}, {"\\Windows", false},   {"/etc", false},   {"D:\\Sound", false}};
  for (const auto& s : sounds) {
    const MString safe = SafeSoundsFolder(T(s.folder));
    EXPECT_EQ(safe == T(s.folder), s.kept) << s.folder;
    if (!s.kept) EXPECT_EQ(safe, MString(_T("Sound"))) << s.folder;
  }
}

}  // namespace
