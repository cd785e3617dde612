// Static settings files: generated when missing, completed when partial, rewritten when not
// XML (the old file kept as .bak), left alone when complete, and the failures of each step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/mexception.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/mbuttonsstatehelpersettings.h"
#include "framework/driverfw/mstaticsettingsbase.h"
#include "platform/files/path.h"

namespace {

using testtext::T;
using testtext::Utf8;

// Passes itself to both bases as a template argument: one handles the registered, versioned list,
// the other the file, which it finds through the three constants below.
class MTestStaticSettings : public MTaggedSettingsListWithVer<MTestStaticSettings, 1>,
                            public MStaticSettingsBase<MTestStaticSettings> {
 public:
  // The closing backslash is needed, because file names are appended to the folder directly.
  static constexpr const TCHAR* kStaticSettingsFolder = _T("\\Quorin\\Test\\");
  static constexpr const TCHAR* kStaticSettingsFile = _T("TestStaticSettings.mxml");
  static constexpr const TCHAR* kStaticSettingsGroup = _T("QuorinTestStaticSettings");

  // The initial values are the defaults that a generated file receives. Tests below expect 2 and
  // 5.0, so change them together.
  ULONG LogLevel = 2;
  double Timeout_s = 5.0;
  MButtonsStateHelperSettings Buttons;

  // The names given here become the element names in the file, so renaming one makes existing
  // files look incomplete.
  static void RegisterSettings(Registrar& r) {
    r.Add(_T("LogLevel"), &MTestStaticSettings::LogLevel);
    r.Add(_T("Timeout_s"), &MTestStaticSettings::Timeout_s);
    r.Add(_T("MButtonsStateHelperSettings"), &MTestStaticSettings::Buttons);
  }
};

class StaticSettings : public testing::Test {
 protected:
  // The folder is created here because writing settings does not create it. Removing both the file
  // and its .bak keeps one test's leftovers from satisfying another.
  void SetUp() override {
    folder = MTestStaticSettings::GetDefaultSettingsFolder();
    std::filesystem::create_directories(platform::MapPath(Utf8(folder)));
    path = MTestStaticSettings::GetDefaultFilePath();
    std::filesystem::remove(Linux(path));
    std::filesystem::remove(Linux(path + _T(".bak")));
  }
  std::string Linux(const MString& p) const { return platform::MapPath(Utf8(p)); }
  // Binary mode keeps line ends as stored. A file that cannot be opened gives an empty string.
  std::string Content(const MString& p) const {
    std::ifstream in(Linux(p), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // test goes on.
  void Put(const std::string& text) const { std::ofstream(Linux(path), std::ios::binary) << text; }
  // The file a complete default list writes.
  static std::string DefaultDocument() {
    MString text;
    EXPECT_TRUE(MTestStaticSettings().WriteXML(text, MTestStaticSettings::kStaticSettingsGroup));
    std::string document;
    for (char c : Utf8(text)) {
      // WriteXML gives bare line feeds while the file has CR LF, so a carriage return is put
      // before each line feed to compare byte for byte.
      if (c == '\n') document += '\r';
      document += c;
    }
    return document;
  }

  MString folder;
  MString path;
};

TEST_F(StaticSettings, FolderUnderTheCommonApplicationData) {
  const std::string text = Utf8(folder);
  // 13 is the length of "\Quorin\Test\", so this compares the end of the folder.
  EXPECT_EQ(text.substr(text.size() - 13), "\\Quorin\\Test\\");
  EXPECT_NE(text.find("ProgramData"), std::string::npos) << text;
}

TEST_F(StaticSettings, MissingFileIsGeneratedWithTheDefaults) {
  MTestStaticSettings settings;
  // Differs from the default 2, so the check below shows that generating the file also resets the
  // values already in memory.
  settings.LogLevel = 9;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(path, nullptr);
  EXPECT_EQ(settings.LogLevel, 2u);
  EXPECT_EQ(Content(path), DefaultDocument());
}

TEST_F(StaticSettings, GivenDefaultsAreUsed) {
  MTestStaticSettings defaults;
  defaults.Timeout_s = 1.5;
  MTestStaticSettings settings;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(path, &defaults);
  EXPECT_EQ(settings.Timeout_s, 1.5);
  // A new object starts with 5.0, so 1.5 can only have come from the file.
  MTestStaticSettings read;
  read.ReadFromFile(path);
  EXPECT_EQ(read.Timeout_s, 1.5);
}

TEST_F(StaticSettings, PartialFileIsCompletedAndKept) {
  // Valid XML with the right group and version, but without Timeout_s and the buttons group.
  const std::string partial =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MFilerTaggedXml><QuorinTestStaticSettings>"
      "<Version type=\"uint\">1</Version><LogLevel type=\"uint\">7</LogLevel>"
      "</QuorinTestStaticSettings></MFilerTaggedXml>\r\n";
  Put(partial);
  MTestStaticSettings settings;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(path, nullptr);
  EXPECT_EQ(settings.LogLevel, 7u) << "the value read stays";
  EXPECT_EQ(settings.Timeout_s, 5.0);
  const std::string rewritten = Content(path);
  EXPECT_NE(rewritten.find("<Timeout_s type=\"float\">"), std::string::npos) << rewritten;
  EXPECT_NE(rewritten.find("<LogLevel type=\"uint\">7</LogLevel>"), std::string::npos);
  // This element comes from the nested buttons settings, so completion reaches into nested groups
  // too.
  EXPECT_NE(rewritten.find("<DoubleClickTimeout_ms"), std::string::npos);
  EXPECT_EQ(Content(path + _T(".bak")), partial) << "the file read is kept";
}

TEST_F(StaticSettings, FileThatIsNotXmlIsRewrittenWithDefaults) {
  Put("LogLevel = 7\n");
  MTestStaticSettings settings;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(path, nullptr);
  // Nothing is salvaged from the text: the 7 in it is ignored and the default 2 applies.
  EXPECT_EQ(settings.LogLevel, 2u);
  EXPECT_EQ(Content(path), DefaultDocument());
  EXPECT_EQ(Content(path + _T(".bak")), "LogLevel = 7\n");
}

TEST_F(StaticSettings, CompleteFileIsReadWithoutBeingWritten) {
  std::string complete = DefaultDocument();
  const std::string two = "<LogLevel type=\"uint\">2</LogLevel>";
  // Changes 2 to 4 so that the value read differs from the default. If the writer's format
  // changed, find would fail and replace would throw.
  complete.replace(complete.find(two), two.size(), "<LogLevel type=\"uint\">4</LogLevel>");
  complete += "\r\n";  // a byte the writer would not put there
  Put(complete);
  MTestStaticSettings settings;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(path, nullptr);
  EXPECT_EQ(settings.LogLevel, 4u);
  EXPECT_EQ(Content(path), complete);
  // A backup goes with a rewrite, so its absence is a second sign that the file was not written.
  EXPECT_FALSE(std::filesystem::exists(Linux(path + _T(".bak"))));
}

TEST_F(StaticSettings, MissingFolderEndsWithTheOpenFileErrorOfTheWrite) {
  // SetUp does not create this subfolder, so the file can be neither read nor generated.
  const MString elsewhere = folder + _T("Missing\\TestStaticSettings.mxml");
  MTestStaticSettings settings;
  try {
    // The failed read alone is not reported. It leads to generating the file, and the error that
    // emerges is the one from writing.
    settings.ReadOrGenerateFileWithDefaultsIfNotExist(elsewhere, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const MException& error) {
    const MError* e = error.GetError(0);
    EXPECT_EQ(Utf8(e->GetName()), "MStaticSettingsBase.WriteToFile:OpenFile");
    EXPECT_EQ(Utf8(e->GetParameters().at(T("fileName"))), Utf8(elsewhere));
  }
  try {
    // ReadFromFile has no fallback to defaults, so here the failure to open for reading is itself
    // the error.
    settings.ReadFromFile(elsewhere);
    ADD_FAILURE() << "no error";
  } catch (const MException& error) {
    EXPECT_EQ(Utf8(error.GetError(0)->GetName()), "MStaticSettingsBase.ReadFromFile:OpenFile");
  }
}

TEST_F(StaticSettings, ReadFromFileRaisesReadXml) {
  // Well-formed XML without the settings group. The file opens, so the error names the ReadXML
  // step and not OpenFile.
  Put("<?xml version=\"1.0\"?><MFilerTaggedXml><Other/></MFilerTaggedXml>");
  MTestStaticSettings settings;
  try {
    settings.ReadFromFile(path);
    ADD_FAILURE() << "no error";
  } catch (const MException& error) {
    EXPECT_EQ(Utf8(error.GetError(0)->GetName()), "MStaticSettingsBase.ReadFromFile:ReadXML");
  }
}

}  // namespace
