// The profile store on a real folder: listing, load, save, rename, delete, new profiles from
// templates, letter case, refused names, and saves that fail leaving the old file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/QuorinApi/root/mprofilestore.h"
#include "api/QuorinApi/root/tests/support/roottest.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using roottest::Caught;
using roottest::ErrorName;
using roottest::MessageOf;
using testtext::T;
using testtext::Utf8;

// The order of the pair matters: SetUp writes a template for localiser kLocaliser with scanner
// kScanner only. Passing the two the other way round names a pair without a template, which one
// test below relies on.
constexpr GUID kLocaliser = {0x2D1ACC82, 0xF402, 0x4B4E,
                             {0x82, 0xF1, 0x04, 0x1A, 0xD3, 0x1A, 0x16, 0xB3}};
constexpr GUID kScanner = {0x11223344, 0x5566, 0x7788,
                           {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

// A file that cannot be opened gives an empty string, not an error, so a compare with known text
// also fails when the file is gone.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so it is closed and flushed at the end of the statement and the store
// can read the file straight away. An existing file is truncated.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sets all seven settings documents, so the profile can be saved, but no localiser or scanner
// class. The marker becomes the text of each Value element: Filled("2") can be recognised later by
// searching for ">2<".
MProfile Filled(const std::string& marker = "7") {
  MProfile profile;
  for (LONG type : {LocaliserConnectionSettings, ScannerConnectionSettings,
                    LocaliserReadySettingsForScanning, LocaliserReadySettingsForTactile,
                    LocaliserMeasurementSettingsForScanning,
                    LocaliserMeasurementSettingsForTactile, ScannerMeasurementSettings}) {
    profile.SetXmlInfo(type, T("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml>\n"
                               "  <Value type=\"int\">" + marker + "</Value>\n</MFilerTaggedXml>\n"));
  }
  return profile;
}

class ProfileStoreTest : public testing::Test {
 protected:
  // Each test starts with its own pair of folders. The template's file name is taken from the
  // store itself, so NewProfile finds it without the test knowing how names are built.
  void SetUp() override {
    m_folder = roottest::FreshFolder("profiles");
    m_templates = roottest::FreshFolder("Data");
    m_store = std::make_unique<MProfileStore>(T(m_folder), T(m_templates));
    // A valid profile file made from a template document.
    WriteFile(m_templates + Utf8(MProfileStore::TemplateName(kLocaliser, kScanner)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><Quorin_API_Profile>"
              "<Version type=\"int\">1</Version>"
              "<Localiser type=\"string\">{2D1ACC82-F402-4B4E-82F1-041AD31A16B3}</Localiser>"
              "<Scanner type=\"string\">{11223344-5566-7788-99AA-BBCCDDEEFF00}</Scanner>"
              "<LocaliserConnectionSettings><A type=\"int\">1</A></LocaliserConnectionSettings>"
              "<ScannerConnectionSettings><A type=\"int\">2</A></ScannerConnectionSettings>"
              "<LocaliserReadySettingsForScanning/><LocaliserReadySettingsForTactile/>"
              "<LocaliserMeasurementSettingsForScanning/><LocaliserMeasurementSettingsForTactile/>"
              "<ScannerMeasurementSettings/></Quorin_API_Profile></MFilerTaggedXml>");
  }

  std::string TemplatePath() const {
    return m_templates + Utf8(MProfileStore::TemplateName(kLocaliser, kScanner));
  }

  std::string m_folder;
  std::string m_templates;
  std::unique_ptr<MProfileStore> m_store;
};

TEST_F(ProfileStoreTest, ListsNamesWithoutExtension) {
  EXPECT_TRUE(m_store->GetProfileList().IsEmpty());
  // A folder that does not exist lists as empty and does not throw.
  EXPECT_TRUE(MProfileStore(T(m_folder + "missing/")).GetProfileList().IsEmpty());
  // The files are made in the order b, a, yet the list is expected as a, b. They are empty too, so
  // listing goes by name and extension and does not need readable content.
  WriteFile(m_folder + "b.profile", "");
  WriteFile(m_folder + "a.profile", "");
  WriteFile(m_folder + "c.txt", "");
  EXPECT_EQ(Utf8(m_store->GetProfileList()), "a\nb");
}

TEST_F(ProfileStoreTest, NewProfileCopiesTheTemplate) {
  m_store->NewProfile(T("first"), kLocaliser, kScanner);
  MProfile loaded;
  m_store->LoadProfile(T("first"), loaded);
  MProfile fromTemplate;
  // The extension is optional: "first" and "first.profile" reach the same file, so both loads must
  // give equal profiles. The ">2<" looked for next is the template's scanner connection value.
  m_store->LoadProfile(T("first.profile"), fromTemplate);
  EXPECT_TRUE(loaded.IsEqualTo(fromTemplate));
  EXPECT_NE(Utf8(loaded.GetXmlInfo(ScannerConnectionSettings)).find(">2<"), std::string::npos);
  const std::string file = ReadFile(m_folder + "first.profile");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test: the
  // XML declaration must come first in the file.
  EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << file;
  EXPECT_NE(file.find("<Quorin_API_Profile>"), std::string::npos);
}

TEST_F(ProfileStoreTest, NewProfileRefusesExistingNamesAndUnknownPairs) {
  // "keep" is not a profile at all, which shows that the name alone causes the refusal and that
  // the file is left untouched.
  WriteFile(m_folder + "taken.profile", "keep");
  const MException taken = Caught([&] { m_store->NewProfile(T("taken"), kLocaliser, kScanner); });
  EXPECT_EQ(Utf8(ErrorName(taken)), "MProfileStore.NewProfile:FileAlreadyExists");
  EXPECT_EQ(ReadFile(m_folder + "taken.profile"), "keep");

  // The swapped pair has no template. The chain then holds the cause, NotSupported, at index 0,
  // while ErrorName without an index gives CreationFailed. The localiser parameter shows
  // kScanner's GUID because that was passed as the localiser.
  const MException unknown = Caught([&] { m_store->NewProfile(T("x"), kScanner, kLocaliser); });
  EXPECT_EQ(Utf8(ErrorName(unknown, 0)), "MProfileStore.NewProfile:NotSupported");
  EXPECT_EQ(Utf8(ErrorName(unknown)), "MProfileStore.NewProfile:CreationFailed");
  EXPECT_EQ(Utf8(MessageOf(unknown)), "The requested hardware configuration is not supported.");
  EXPECT_EQ(Utf8(roottest::Parameter(unknown, _T("localiser"))),
            "{11223344-5566-7788-99AA-BBCCDDEEFF00}");
}

TEST_F(ProfileStoreTest, SaveReplacesAndLoadMatchesAnyLetterCase) {
  m_store->SaveProfile(T("x"), Filled("1"));
  // The other letter case and the explicit extension still mean the same profile, so this save
  // replaces the first. The list keeps one entry, spelled as it was first saved.
  m_store->SaveProfile(T("X.PROFILE"), Filled("2"));
  EXPECT_EQ(Utf8(m_store->GetProfileList()), "x");
  for (const char* name : {"x", "x.profile", "X.PROFILE"}) {
    MProfile loaded;
    const MException chain = Caught([&] { m_store->LoadProfile(T(name), loaded); });
    // The saved profiles have no classes: the load reads them and refuses the profile.
    EXPECT_EQ(Utf8(ErrorName(chain)), "MProfileStore.LoadProfile:InvalidProfile") << name;
    // The profile is filled before it is refused, so its content can still be checked: ">2<" comes
    // from the second save.
    EXPECT_NE(Utf8(loaded.GetXmlInfo(ScannerMeasurementSettings)).find(">2<"), std::string::npos);
  }
}

TEST_F(ProfileStoreTest, FailedConversionLeavesTheOldFile) {
  WriteFile(m_folder + "old.profile", "old");
  MProfile profile = Filled();
  // One empty document is enough to make the conversion to file text fail, and that has to happen
  // before the existing file is touched.
  profile.SetXmlInfo(LocaliserConnectionSettings, MString());
  const MException chain = Caught([&] { m_store->SaveProfile(T("old"), profile); });
  EXPECT_EQ(Utf8(MessageOf(chain)), "Could not write profile old.");
  EXPECT_EQ(ReadFile(m_folder + "old.profile"), "old");
}

TEST_F(ProfileStoreTest, FailedWriteLeavesTheOldFile) {
  WriteFile(m_folder + "old.profile", "old");
  // The temporary file cannot be made where a folder of its name stands.
  std::filesystem::create_directory(m_folder + "old.profile.tmp");
  // Filled() converts without trouble, so this failure comes from the writing step, unlike in the
  // test above.
  const MException chain = Caught([&] { m_store->SaveProfile(T("old"), Filled()); });
  EXPECT_EQ(Utf8(ErrorName(chain)), "MProfileStore.SaveProfile:CouldNotWriteProfileToFile");
  EXPECT_EQ(ReadFile(m_folder + "old.profile"), "old");
}

TEST_F(ProfileStoreTest, RenameAndDelete) {
  m_store->NewProfile(T("a"), kLocaliser, kScanner);
  m_store->NewProfile(T("b"), kLocaliser, kScanner);
  EXPECT_EQ(Utf8(MessageOf(Caught([&] { m_store->RenameProfile(T("none"), T("c")); }))),
            "File " + m_folder + "none.profile does not exist.");
  // "b" is another profile, while "A" is the source's own name in another case. Both count as
  // existing, so a rename cannot be used to change only the letter case.
  for (const char* target : {"b", "A"}) {
    const MException chain = Caught([&] { m_store->RenameProfile(T("a"), T(target)); });
    EXPECT_EQ(Utf8(ErrorName(chain)), "MProfileStore.RenameProfile:FileAlreadyExists") << target;
  }
  m_store->RenameProfile(T("a"), T("c"));
  EXPECT_EQ(Utf8(m_store->GetProfileList()), "b\nc");
  // Deleting a profile that does not exist is no error: a throw here would fail the test. The next
  // line deletes b under the name "B".
  m_store->DeleteProfile(T("none"));
  m_store->DeleteProfile(T("B"));
  EXPECT_EQ(Utf8(m_store->GetProfileList()), "c");
}

TEST_F(ProfileStoreTest, LoadRefusals) {
  const MException missing = Caught([&] {
    MProfile profile;
    m_store->LoadProfile(T("none"), profile);
  });
  EXPECT_EQ(Utf8(ErrorName(missing)), "MProfileStore.LoadProfile:FileDoesNotExist");
  WriteFile(m_folder + "bad.profile", "<unclosed");
  const MException bad = Caught([&] {
    MProfile profile;
    m_store->LoadProfile(T("bad"), profile);
  });
  EXPECT_EQ(Utf8(ErrorName(bad)), "MProfileStore.LoadProfile:InvalidXml");
  std::string text = ReadFile(TemplatePath());
  // The 12 characters of ">1</Version>" are swapped for a text of the same length. Searching with
  // the closing tag avoids the other element of the template that also holds 1.
  text.replace(text.find(">1</Version>"), 12, ">2</Version>");
  WriteFile(m_folder + "v2.profile", text);
  const MException version = Caught([&] {
    MProfile profile;
    m_store->LoadProfile(T("v2"), profile);
  });
  EXPECT_EQ(Utf8(MessageOf(version)), "Could not read the profile v2.");
}

// Names never reach a file outside the store folder.
TEST_F(ProfileStoreTest, UnsafeNamesAreRefused) {
  WriteFile(m_folder + "../outside.profile", "outside");
  // The source of the rename must exist, or RenameProfile could fail for a missing file and not
  // for the target name.
  WriteFile(m_folder + "x.profile", "");
  // The list covers both kinds of slash, absolute and drive paths, a wildcard, empty and dot
  // names, Windows device names in either case and with an extension, a control character and a
  // trailing dot.
  for (const char* name : {"../outside", "..\\outside", "sub/x", "/etc/passwd", "C:x", "a*",
                           "", "..", "con", "COM1.profile", "nul.txt", "tab\there", "dot."}) {
    for (int operation = 0; operation < 4; ++operation) {
      const MException chain = Caught([&] {
        MProfile profile;
        switch (operation) {
          case 0: m_store->LoadProfile(T(name), profile); break;
          case 1: m_store->SaveProfile(T(name), Filled()); break;
          case 2: m_store->DeleteProfile(T(name)); break;
          default: m_store->RenameProfile(T("x"), T(name)); break;
        }
      });
      const std::string error = Utf8(ErrorName(chain));
      // Only the part after the colon is compared, because the method name before it changes with
      // the operation.
      EXPECT_NE(error.find(":InvalidProfileName"), std::string::npos) << name << " " << error;
    }
  }
  EXPECT_EQ(ReadFile(m_folder + "../outside.profile"), "outside");
  EXPECT_NE(Utf8(MessageOf(Caught([&] { m_store->DeleteProfile(T("../x")); }))).find("'../x'"),
            std::string::npos);
}

}  // namespace
