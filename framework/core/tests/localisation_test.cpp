// Localisation: the satellite loaded as resource source, the English fallback, failed loads and
// refused locale names.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/mresourcelocale.h"
#include "platform/chars/utf.h"
#include "platform/format/setlocale.h"
#include "platform/resources/data_format.h"
#include "platform/resources/module.h"
#include "framework/core/tests/support/testtext.h"

// Runs MLocalisationHelper against satellite files placed beside a program and checks the strings,
// locale name and module it reports, and the errors it raises. Tests that need a folder of their
// own start with RunInCopy. In the parent it copies the test program, lets the test write
// satellites, runs the same test in the copy and returns true, which ends the parent's body; in
// the copy it returns false and the body runs. A loaded satellite becomes the source that
// MResourceLocale's static functions read, so tests that load one restore the default at their
// end.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Only the presence of this variable counts, not its value.
constexpr char kChildVariable[] = "LOCALISATION_TEST_CHILD";

using testtext::T;
using testtext::Utf8;

// Returns a marker for an absent parameter, so that it can be told from one that is present but
// empty.
std::string ParameterOf(const MError& error, const TCHAR* name) {
  const auto it = error.GetParameters().find(MString(name));
  return it == error.GetParameters().end() ? "<none>" : Utf8(it->second);
}

// The root error of what call raises; fails the test when nothing is raised.
template <class Call>
MException Raised(Call call) {
  try {
    call();
  } catch (const MException& e) {
    return e;
  }
  ADD_FAILURE() << "nothing raised";
  // ADD_FAILURE records the failure but does not leave the function, so something must be
  // returned. Callers that read the error assert that GetError(0) is not null first.
  return MException();
}

// Writes a resource data file whose only content is the given strings, keyed by string id. The
// stream is a temporary, so the file is closed when the statement ends and is complete before the
// copy starts.
void WriteSatellite(const std::string& path, const std::map<UINT, std::u16string>& strings) {
  platform::resources::ResourceScript script;
  script.strings = strings;
  std::ofstream(path, std::ios::binary) << platform::resources::EncodeResourceData(script);
}

bool InChild() { return std::getenv(kChildVariable) != nullptr; }

// The program's path: in a child, the copy it runs from.
std::string ProgramPath() { return Utf8(MLocalisationHelper::GetModuleFileName(nullptr)); }

// Runs the current test again in a copy of this program placed in folder (below the test's
// root) beside the satellites that prepare writes there, so that each test has satellites of
// its own. Returns false in the copy, which then runs the test body.
bool RunInCopy(const std::string& folder,
               void (*prepare)(const std::string& programPath) = nullptr) {
  // This comes before anything else, as the copy would otherwise copy and start itself again
  // without end.
  if (InChild()) return false;
  // QUORIN_ROOT has to be set in the environment before the tests run.
  const std::string dir = std::string(std::getenv("QUORIN_ROOT")) + "/" + folder;
  fs::create_directories(dir);
  const std::string program = dir + "/loctest";
  // /proc/self/exe links to the running program; the copy holds the file's content, not the link.
  // Overwriting allows a repeated run in the same folder.
  fs::copy_file("/proc/self/exe", program, fs::copy_options::overwrite_existing);
  chmod(program.c_str(), 0700);
  // The satellites must lie beside the copy before it starts. Without prepare the copy finds none,
  // which is what a test for missing satellites needs.
  if (prepare) prepare(program);

  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  // The filter picks this one test, for example
  // --gtest_filter=Localisation.FolderDotIsNotAnExtension.
  const std::string filter =
      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  // The spawn below hands over environ, so the variable has to be set before it. It is removed
  // right after, or InChild would be true in the parent and its later tests would run their bodies
  // there.
  setenv(kChildVariable, "1", 1);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(filter.c_str()),
                             nullptr};
  pid_t pid = 0;
  // posix_spawn returns an error number, with 0 for success; only then is pid a process to wait
  // for.
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  unsetenv(kChildVariable);
  EXPECT_EQ(spawned, 0);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  // A copy ended by a signal fails the first condition, and one that exits with a non-zero status
  // fails the second.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test failed in its copy";
  return true;
}

// The placeholder is part of the stored text and is expected back unreplaced. The u-umlaut also
// checks that characters outside ASCII survive storing and loading.
const std::u16string kGerman = u"Die Sprachdatei f\u00fcr \"${localeName}\" fehlt.";
const std::u16string kEnglish = u"Failed to load the language DLL for locale \"${localeName}\".";

void GermanAndEnglish(const std::string& program) {
  // A satellite's name is the program's path, an underscore, the locale and .dll, as in
  // loctest_de-DE.dll. Entry 2000 exists for the check of long strings.
  WriteSatellite(program + "_de-DE.dll", {{1044, kGerman}, {2000, std::u16string(600, u'x')}});
  WriteSatellite(program + "_en-US.dll", {{1044, kEnglish}});
}

void EnglishOnly(const std::string& program) {
  WriteSatellite(program + "_en-US.dll", {{1044, kEnglish}});
}

MString Expected(const std::u16string& text) {
  return MString(platform::ToTString<TCHAR>(std::u16string_view(text)).c_str());
}

}  // namespace

// Takes one helper through a first load, a repeated load of the same locale, a switch to another
// locale and the return to the default, checking helper and MResourceLocale along the way.
TEST(Localisation, LoadsTheSatelliteAsResourceSource) {
  if (RunInCopy("bin", GermanAndEnglish)) return;
  MLocalisationHelper helper;
  helper.LoadSatelliteResources(_T("de-DE"), T(ProgramPath()));
  EXPECT_TRUE(helper.GetLocaleName() == _T("de-DE"));
  ASSERT_NE(helper.GetSatelliteModule(), nullptr);
  EXPECT_EQ(MResourceLocale::GetResourceModule(), helper.GetSatelliteModule());
  EXPECT_TRUE(MResourceLocale::LoadStringResource(1044) == Expected(kGerman));
  EXPECT_TRUE(helper.LoadStringResource(1044) == Expected(kGerman));
  // An entry longer than the first buffer is loaded whole.
  EXPECT_EQ(MResourceLocale::LoadStringResource(2000).GetLength(), 600);

  // The same locale in other letter case changes nothing.
  HMODULE satellite = helper.GetSatelliteModule();
  // The handle and the spelling of the name both stay as the first load left them, so the
  // comparison with the current locale ignores letter case.
  helper.LoadSatelliteResources(_T("DE-de"), T(ProgramPath()));
  EXPECT_EQ(helper.GetSatelliteModule(), satellite);
  EXPECT_TRUE(helper.GetLocaleName() == _T("de-DE"));

  helper.LoadSatelliteResources(_T("en-US"), T(ProgramPath()));
  EXPECT_TRUE(helper.GetLocaleName() == _T("en-US"));
  EXPECT_TRUE(MResourceLocale::LoadStringResource(1044) == Expected(kEnglish));

  // After this the helper has no satellite and an empty locale name, and strings are looked up in
  // the program itself again.
  helper.RestoreDefaultResources();
  EXPECT_EQ(helper.GetSatelliteModule(), nullptr);
  EXPECT_EQ(helper.GetLocaleName().GetLength(), 0);
  EXPECT_EQ(MResourceLocale::GetResourceModule(), GetModuleHandle(nullptr));
  // The program itself has no string table.
  const MException e = Raised([] { MResourceLocale::LoadStringResource(1044); });
  ASSERT_NE(e.GetError(0), nullptr);
  EXPECT_EQ(Utf8(e.GetError(0)->GetName()), "MResourceLocale.LoadStringResource:LoadString");
  EXPECT_NE(ParameterOf(*e.GetError(0), _T("win32ErrorCode")), "<none>");
}

TEST(Localisation, MissingLocaleFallsBackToEnglish) {
  if (RunInCopy("bin", EnglishOnly)) return;
  MLocalisationHelper helper;
  // Called without a module path, the helper looks beside the program and falls back to en-US.
  // With a path there is no such fallback, as FailedLoadKeepsTheCurrentSatellite shows.
  helper.LoadSatelliteResources(_T("xx-XX"));
  EXPECT_TRUE(helper.GetLocaleName() == _T("en-US"));
  EXPECT_TRUE(MResourceLocale::LoadStringResource(1044) == Expected(kEnglish));
  helper.RestoreDefaultResources();
}

TEST(Localisation, MissingLocaleAndEnglishRaiseForEnglish) {
  if (RunInCopy("bin")) return;
  MLocalisationHelper helper;
  const MException e = Raised([&] { helper.LoadSatelliteResources(_T("xx-XX")); });
  ASSERT_NE(e.GetError(0), nullptr);
  const MError& error = *e.GetError(0);
  EXPECT_EQ(Utf8(error.GetName()), "MLocalisationHelper.LoadSatelliteResources:LoadLibrary");
  // The error describes the last attempt, the English one, and not the locale that was asked for.
  EXPECT_EQ(ParameterOf(error, _T("localeName")), "en-US");
  EXPECT_EQ(ParameterOf(error, _T("fileName")), ProgramPath() + "_en-US.dll");
  EXPECT_NE(ParameterOf(error, _T("winErrorCode")), "<none>");
  EXPECT_EQ(helper.GetSatelliteModule(), nullptr);
}

TEST(Localisation, FailedLoadKeepsTheCurrentSatellite) {
  if (RunInCopy("bin", GermanAndEnglish)) return;
  MLocalisationHelper helper;
  helper.LoadSatelliteResources(_T("de-DE"), T(ProgramPath()));
  HMODULE satellite = helper.GetSatelliteModule();
  // The exception itself is not needed; Raised already fails the test if none comes. An English
  // satellite is present, yet a call with a module path raises instead of using it.
  Raised([&] { helper.LoadSatelliteResources(_T("fr-FR"), T(ProgramPath())); });
  EXPECT_EQ(helper.GetSatelliteModule(), satellite);
  EXPECT_TRUE(helper.GetLocaleName() == _T("de-DE"));
  // The global source has to stay on the German module too, or strings would come from a different
  // place than the helper reports.
  EXPECT_EQ(MResourceLocale::GetResourceModule(), satellite);
  helper.RestoreDefaultResources();
}

// The program has no extension: a dot in its folder's name is kept.
TEST(Localisation, FolderDotIsNotAnExtension) {
  // The path ends in bin.d/loctest. Cutting at the last dot of the whole path would leave .../bin
  // and lead to a search for .../bin_de-DE.dll.
  if (RunInCopy("bin.d", [](const std::string& program) {
        WriteSatellite(program + "_de-DE.dll", {{1044, kGerman}});
      })) {
    return;
  }
  MLocalisationHelper helper;
  helper.LoadSatelliteResources(_T("de-DE"), T(ProgramPath()));
  EXPECT_TRUE(MResourceLocale::LoadStringResource(1044) == Expected(kGerman));
  helper.RestoreDefaultResources();
}

// A locale is checked before it becomes part of a file name: no other file can be reached.
TEST(Localisation, LocaleThatIsNotALocaleNameIsRefused) {
  if (RunInCopy("bin", [](const std::string& program) {
        // With the folder loctest_x in place, the locale x/../evil would give
        // loctest_x/../evil.dll, a path that leads to the real file evil.dll.
        fs::create_directories(program + "_x");
        WriteSatellite(fs::path(program).parent_path().string() + "/evil.dll", {{1044, u"evil"}});
      })) {
    return;
  }
  // Shows that the path can be reached, so the refusal below comes from the check of the name and
  // not from a missing file.
  ASSERT_TRUE(fs::exists(ProgramPath() + "_x/../evil.dll"));
  // Besides the two names with path parts, the list has an empty name, a single letter, an
  // underscore in place of the hyphen and a name with an extension.
  for (const TCHAR* locale : {_T("x/../evil"), _T("de-DE\\..\\x"), _T(""), _T("d"),
                              _T("de_DE"), _T("de-DE.dll")}) {
    // A new helper for each name, so that the null satellite checked below belongs to this round.
    MLocalisationHelper helper;
    const MException e =
        Raised([&] { helper.LoadSatelliteResources(locale, T(ProgramPath())); });
    ASSERT_NE(e.GetError(0), nullptr);
    EXPECT_EQ(Utf8(e.GetError(0)->GetName()),
              "MLocalisationHelper.LoadSatelliteResources:LoadLibrary");
    EXPECT_EQ(helper.GetSatelliteModule(), nullptr);
  }
}

// Satellites are data: a program or shared object under a satellite's name is not loaded.
TEST(Localisation, ExecutableSatelliteIsRefused) {
  if (RunInCopy("bin", [](const std::string& program) {
        // The file exists under a well-formed satellite name, so only its content can be the
        // reason for the refusal.
        fs::copy_file(program, program + "_fr-FR.dll");
      })) {
    return;
  }
  MLocalisationHelper helper;
  const MException e =
      Raised([&] { helper.LoadSatelliteResources(_T("fr-FR"), T(ProgramPath())); });
  ASSERT_NE(e.GetError(0), nullptr);
  EXPECT_EQ(Utf8(e.GetError(0)->GetName()), "MLocalisationHelper.LoadSatelliteResources:LoadLibrary");
}

TEST(Localisation, EmptyModulePathRaisesNoModuleName) {
  MLocalisationHelper helper;
  // A null and an empty path must raise the same error. The cast gives both list elements one
  // type, which the braced list needs. No satellite is involved, so the test runs without a copy.
  for (const TCHAR* path : {static_cast<const TCHAR*>(nullptr), _T("")}) {
    const MException e = Raised([&] { helper.LoadSatelliteResources(_T("de-DE"), path); });
    ASSERT_NE(e.GetError(0), nullptr);
    EXPECT_EQ(Utf8(e.GetError(0)->GetName()),
              "MLocalisationHelper.LoadSatelliteResources:NoModuleName");
  }
}

TEST(Localisation, MissingModulePathRaisesGetLongPathName) {
  MLocalisationHelper helper;
  // The folder does not exist, so resolving the path fails first and the error names
  // GetLongPathName instead of LoadLibrary.
  const std::string path = std::string(std::getenv("QUORIN_ROOT")) + "/none/Module.dll";
  const MException e = Raised([&] { helper.LoadSatelliteResources(_T("de-DE"), T(path)); });
  ASSERT_NE(e.GetError(0), nullptr);
  EXPECT_EQ(Utf8(e.GetError(0)->GetName()),
            "MLocalisationHelper.LoadSatelliteResources:GetLongPathName");
  EXPECT_NE(ParameterOf(*e.GetError(0), _T("winErrorCode")), "<none>");
}

TEST(Localisation, BaseModuleMustBeLoaded) {
  MLocalisationHelper helper;
  const MException e = Raised([&] { helper.SetBaseModuleHandle(_T("NotLoaded.dll")); });
  ASSERT_NE(e.GetError(0), nullptr);
  EXPECT_EQ(Utf8(e.GetError(0)->GetName()),
            "MLocalisationHelper.SetBaseModuleHandle:GetModuleHandle");
  EXPECT_EQ(ParameterOf(*e.GetError(0), _T("baseModuleName")), "NotLoaded.dll");
  // The program itself is a loaded module, so this call must not raise; an exception here would
  // fail the test.
  helper.SetBaseModuleHandle(T(ProgramPath()));
}

TEST(Localisation, CurrentModuleIsTheProgram) {
  // canonical resolves the link to the program's real path, which the helper must report for a
  // null handle and, below, for the current module's handle.
  EXPECT_EQ(ProgramPath(), fs::canonical("/proc/self/exe").string());
  EXPECT_EQ(Utf8(MLocalisationHelper::GetModuleFileName(MLocalisationHelper::GetCurrentModule())),
            ProgramPath());
}

TEST(Localisation, RestoreWithoutSatelliteResetsTheSource) {
  MLocalisationHelper helper;
  // The made-up handle is only stored and replaced, and no string is loaded through it. It shows
  // that the restore resets the source even if this helper never loaded a satellite.
  MResourceLocale::SetResourceModule(reinterpret_cast<HMODULE>(0x1234));
  helper.RestoreDefaultResources();
  EXPECT_EQ(MResourceLocale::GetResourceModule(), MLocalisationHelper::GetCurrentModule());
  EXPECT_EQ(helper.GetLocaleName().GetLength(), 0);
}

TEST(Localisation, SatelliteTitleReplacesTheModulesTitle) {
  if (RunInCopy("bin", [](const std::string& program) {
        // Only the German satellite has entry 57344, the one GetApplicationTitle returns below, so
        // the switch to English also shows that the German title does not linger.
        WriteSatellite(program + "_de-DE.dll", {{1044, kGerman}, {57344, u"Konfiguration"}});
        WriteSatellite(program + "_en-US.dll", {{1044, kEnglish}});
      })) {
    return;
  }
  // The program has no title of its own.
  EXPECT_EQ(MLocalisationHelper::GetApplicationTitle().GetLength(), 0);
  MLocalisationHelper helper;
  helper.LoadSatelliteResources(_T("de-DE"), T(ProgramPath()));
  EXPECT_EQ(Utf8(MLocalisationHelper::GetApplicationTitle()), "Konfiguration");
  // A satellite without a title leaves the module's.
  helper.LoadSatelliteResources(_T("en-US"), T(ProgramPath()));
  EXPECT_EQ(MLocalisationHelper::GetApplicationTitle().GetLength(), 0);
  helper.RestoreDefaultResources();
}

TEST(Localisation, TimeFormatLocaleFollowsTheSatellitesLanguage) {
  if (RunInCopy("bin", [](const std::string& program) {
        GermanAndEnglish(program);
        // This satellite loads normally, so the later failure for xx-XX can only come from
        // SetCRTLocale.
        WriteSatellite(program + "_xx-XX.dll", {{1044, kEnglish}});
      })) {
    return;
  }
  MLocalisationHelper helper;
  // No satellite is loaded yet, so there is no locale name to work from and the call must raise.
  MException e = Raised([&] { helper.SetCRTLocale(); });
  ASSERT_NE(e.GetError(0), nullptr);
  EXPECT_EQ(Utf8(e.GetError(0)->GetName()), "MLocalisationHelper.SetCRTLocale:NotInitialised");

  helper.LoadSatelliteResources(_T("de-DE"), T(ProgramPath()));
  helper.SetCRTLocale();
  // A null locale only asks for the current setting and changes nothing. 65001 is the UTF-8 code
  // page.
  EXPECT_STREQ(_tsetlocale(LC_TIME, static_cast<const char*>(nullptr)), "German_Germany.65001");
  // Only the time category may change; numbers keep the C locale and with it the decimal point.
  EXPECT_STREQ(_tsetlocale(LC_NUMERIC, static_cast<const char*>(nullptr)), "C");

  // A language the run-time does not know leaves the time locale.
  helper.LoadSatelliteResources(_T("xx-XX"), T(ProgramPath()));
  e = Raised([&] { helper.SetCRTLocale(); });
  ASSERT_NE(e.GetError(0), nullptr);
  EXPECT_EQ(Utf8(e.GetError(0)->GetName()), "MLocalisationHelper.SetCRTLocale:UnknownLocale");
  EXPECT_EQ(ParameterOf(*e.GetError(0), _T("localeName")), "xx-XX");
  // The failed call must leave the German setting from the earlier success in place.
  EXPECT_STREQ(_tsetlocale(LC_TIME, static_cast<const char*>(nullptr)), "German_Germany.65001");
  helper.RestoreDefaultResources();
}
