// The API settings: persistence path forms, the LoggingSettings document both ways, and the
// expansion of the dump file-name patterns.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "api/QuorinApi/root/mquorinapisettings.h"
#include "api/QuorinApi/root/tests/support/roottest.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using testtext::T;
using testtext::Utf8;

// Wraps the given flow logging content in a complete document. The default rest is a valid pair of
// the other two sections, so a test can spoil one section while the others stay acceptable.
std::string Document(const std::string& flowLogging, const std::string& rest =
                         "<EventLogging><Version type=\"uint\">1</Version></EventLogging>"
                         "<DataLogging><Version type=\"uint\">1</Version>"
                         "<Enabled type=\"bool\">1</Enabled></DataLogging>") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LoggingSettings><FlowLogging>" +
         flowLogging + "</FlowLogging>" + rest + "</LoggingSettings>";
}

// The version element has to stay first and exactly 32 characters long, because
// RefusedDocumentsChangeNothing cuts it off with substr(32) to put another version in its place.
const std::string kFullFlowLogging =
    "<Version type=\"uint\">1</Version>"
    "<DumpOnCrash><Enabled type=\"bool\">1</Enabled>"
    "<LogFilePath type=\"string\">/tmp/c_${time}.log</LogFilePath></DumpOnCrash>"
    "<DumpOnExit><Enabled type=\"bool\">1</Enabled>"
    "<LogFilePath type=\"string\">/tmp/e.log</LogFilePath></DumpOnExit>";

TEST(PersistencePath, DefaultsToTheCurrentFolder) {
  const MQuorinApiSettings settings;
  EXPECT_EQ(Utf8(settings.GetPersistencePath()), ".");
  // GetPersistencePathRef is the form to which a file name can be appended directly, so it ends
  // with a separator even when no path was ever set.
  EXPECT_EQ(Utf8(settings.GetPersistencePathRef()), ".\\");
}

TEST(PersistencePath, AbsolutePathGetsOneSeparator) {
  MQuorinApiSettings settings;
  settings.SetPersistencePath(T("/data/profiles"));
  EXPECT_EQ(Utf8(settings.GetPersistencePath()), "/data/profiles");
  EXPECT_EQ(Utf8(settings.GetPersistencePathRef()), "/data/profiles/");
  // A path that already ends with a separator must not get a second one, so both spellings give
  // the same Ref form.
  settings.SetPersistencePath(T("/data/profiles/"));
  EXPECT_EQ(Utf8(settings.GetPersistencePathRef()), "/data/profiles/");
}

TEST(PersistencePath, RelativePathResolvedAtThePut) {
  // Kept so that the working folder, which is shared by the whole process, can be put back for the
  // tests that follow.
  const std::filesystem::path before = std::filesystem::current_path();
  const std::string folder = roottest::FreshFolder("cwd");
  ASSERT_EQ(chdir(folder.c_str()), 0);
  MQuorinApiSettings settings;
  // The folder sub does not exist, since FreshFolder returns an empty folder; the ".." must
  // therefore be resolved on the text of the path and not by visiting sub.
  settings.SetPersistencePath(T("sub/../profiles"));
  // The working folder is restored before the path is read. If the path were resolved only in the
  // getter, it would come out under the old folder and the check below would fail.
  std::filesystem::current_path(before);
  EXPECT_EQ(Utf8(settings.GetPersistencePathRef()), folder + "profiles/");
}

TEST(LoggingSettings, NewSettingsWriteTheDefaults) {
  const MQuorinApiSettings settings;
  MString text;
  ASSERT_TRUE(settings.WriteLoggingSettings(&text));
  const std::string document = Utf8(text);
  // Only fragments are looked for, so the layout between them may change; the placeholders must
  // appear unexpanded, as they are filled in only when a file name is needed.
  for (const char* part :
       {"<LoggingSettings>", "<FlowLogging>", "<Version type=\"uint\">1</Version>",
        "<Enabled type=\"bool\">0</Enabled>",
        "C:\\Temp\\${moduleName}_crash_${time}.log", "C:\\Temp\\${moduleName}_exit.log",
        "<EventLogging>", "<DataLogging>"}) {
    EXPECT_NE(document.find(part), std::string::npos) << part << "\n" << document;
  }
  // The order of the sections is part of the written form, which the fragment search above does
  // not check.
  EXPECT_LT(document.find("DumpOnCrash"), document.find("DumpOnExit"));
  EXPECT_LT(document.find("EventLogging"), document.find("DataLogging"));
}

TEST(LoggingSettings, WrittenDocumentReadsBack) {
  MQuorinApiSettings source;
  // The source is filled with values that differ from the defaults, so a field lost in writing or
  // reading shows up as a default in the copy.
  ASSERT_TRUE(source.ReadLoggingSettings(T(Document(kFullFlowLogging))));
  MString text;
  ASSERT_TRUE(source.WriteLoggingSettings(&text));
  MQuorinApiSettings copy;
  ASSERT_TRUE(copy.ReadLoggingSettings(text));
  const MFlowDumpSettings& dump = copy.GetFlowDumpSettings();
  EXPECT_TRUE(dump.m_dumpOnCrashEnabled);
  EXPECT_TRUE(dump.GetDumpOnExitEnabled());
  // The ${time} placeholder has to survive the round trip as plain text.
  EXPECT_EQ(Utf8(dump.GetDumpOnCrashLogFilePath()), "/tmp/c_${time}.log");
  EXPECT_EQ(Utf8(dump.GetDumpOnExitLogFilePath()), "/tmp/e.log");
}

// A refused document leaves every field as it was.
TEST(LoggingSettings, RefusedDocumentsChangeNothing) {
  // In turn: an unsupported flow logging version, a crash section without its path and no exit
  // section, an unsupported event logging version, the other sections absent, a wrong root
  // element, and text that is not XML.
  const std::string refused[] = {
      Document("<Version type=\"uint\">2</Version>" + kFullFlowLogging.substr(32)),
      Document("<Version type=\"uint\">1</Version>"
               "<DumpOnCrash><Enabled type=\"bool\">1</Enabled></DumpOnCrash>"),
      Document(kFullFlowLogging, "<EventLogging><Version type=\"uint\">3</Version></EventLogging>"),
      Document(kFullFlowLogging, ""),
      "<Other/>",
      "not a document",
  };
  for (const std::string& document : refused) {
    // Fresh settings for each document, so that one wrongly accepted document cannot affect the
    // checks of the next.
    MQuorinApiSettings settings;
    EXPECT_FALSE(settings.ReadLoggingSettings(T(document))) << document;
    const MFlowDumpSettings& dump = settings.GetFlowDumpSettings();
    const MFlowDumpSettings defaults;
    // The third and fourth documents carry valid flow logging that enables the crash dump. A
    // reader that stored this section before checking the rest would leave true here.
    EXPECT_FALSE(dump.m_dumpOnCrashEnabled) << document;
    EXPECT_EQ(Utf8(dump.GetDumpOnCrashLogFilePath()), Utf8(defaults.GetDumpOnCrashLogFilePath()));
    EXPECT_EQ(Utf8(dump.GetDumpOnExitLogFilePath()), Utf8(defaults.GetDumpOnExitLogFilePath()));
  }
}

TEST(FlowDumpSettings, CopyKeepsAllFields) {
  MFlowDumpSettings source;
  source.m_dumpOnCrashEnabled = true;
  source.m_dumpOnCrashLogFilePath = T("a");
  source.m_dumpOnExitEnabled = true;
  source.m_dumpOnExitLogFilePath = T("b");
  // Each source field was given its own value, so a copy that skips a field or swaps the two paths
  // is noticed.
  const MFlowDumpSettings copy = source;
  EXPECT_TRUE(copy.m_dumpOnCrashEnabled);
  EXPECT_TRUE(copy.GetDumpOnExitEnabled());
  EXPECT_EQ(Utf8(copy.GetDumpOnCrashLogFilePath()), "a");
  EXPECT_EQ(Utf8(copy.GetDumpOnExitLogFilePath()), "b");
}

TEST(ExpandLogFileTemplate, ReplacesTheFirstOfEachPlaceholder) {
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so these values mean 7 March 2026, 09:05,
  // and expand to 20260307_0905 with every part padded with zeros.
  time.tm_year = 2026 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 7;
  time.tm_hour = 9;
  time.tm_min = 5;
  const struct {
    const char* pattern;
    const char* expanded;
  } cases[] = {
      {"plain.log", "plain.log"},
      {"${applicationName}${moduleName}_${time}.log", "QuorinApi_20260307_0905.log"},
      {"${moduleName}/${moduleName}.log", "QuorinApi/${moduleName}.log"},
      {"${time}${time}", "20260307_0905${time}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8(ExpandLogFileTemplate(T(c.pattern), MString(), T("QuorinApi"), &time)),
              c.expanded);
  }
  // With a null time the ${time} placeholder is left in place while the module name is still
  // expanded, so the time can be filled in by a later call.
  EXPECT_EQ(Utf8(ExpandLogFileTemplate(T("${moduleName}_${time}"), MString(), T("QuorinCtrls"),
                                       nullptr)),
            "QuorinCtrls_${time}");
}

}  // namespace

namespace {

TEST(PersistencePath, PathWithoutFullFormIsKeptAndRefused) {
  MQuorinApiSettings settings;
  // The settings object is captured by reference and outlives the exception, which lets the last
  // check look at the state the failed call left behind.
  const MException chain =
      roottest::Caught([&] { settings.SetPersistencePath(T("\\\\server\\share")); });
  EXPECT_EQ(Utf8(roottest::ErrorName(chain)), "MQuorinApiSettings.SetPersistencePath:FullPath");
  EXPECT_EQ(Utf8(roottest::MessageOf(chain)),
            "Unable to generate full persistence path from '\\\\server\\share' for API "
            "settings.");
  // The path is stored although the call threw: the Ref form returns the text as given plus one
  // trailing backslash.
  EXPECT_EQ(Utf8(settings.GetPersistencePathRef()), "\\\\server\\share\\");
}

}  // namespace
