// The installer's custom action as an installer runs it: the library copied into an
// installation folder with its configuration folder, loaded, and its entry points called with
// an installation session that keeps the action's messages. Commit writes the folder into the
// configuration file, fails with 1603 (logged, the file as it was) when the file cannot be
// read or written or the library's path does not fit 260 characters; log lines are cut at 999
// characters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/core/tests/support/coretest.h"
#include "platform/resources/module.h"
#include "scanserver/ScannerSetupAction/mscannersetupaction.h"

namespace {

TEST(SetupActionLog, LinesAreCutAt999Characters) {
  const MSIHANDLE session = platform::CreateInstallSession();
  MScannerSetupAction::Log(session, "%s", std::string(2000, 'x').c_str());
  MScannerSetupAction::Log(session, "%s %d", "short", 7);
  const auto messages = platform::InstallSessionMessages(session);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].type, INSTALLMESSAGE_INFO);
  EXPECT_EQ(messages[0].text, std::string(999, 'x'));
  EXPECT_EQ(messages[1].text, "short 7");
  MsiCloseHandle(session);
  EXPECT_EQ(platform::OpenInstallerHandles(), 0u) << "every record was closed";
}

TEST(SetupActionTokens, EveryTokenIsReplacedOnceAndTheSearchResumesBehindTheFolder) {
  const struct {
    const char* text;
    const char* folder;
    const char* result;
  } cases[] = {
      {"a=_M_INSTALL_PATH_M_\\x _M_INSTALL_PATH_M_\nb=_M_INSTALL_PATH_M_", "/opt/q",
       "a=/opt/q\\x /opt/q\nb=/opt/q"},
      {"no token here", "/opt/q", "no token here"},
      {"_M_INSTALL_PATH_M_", "/x/_M_INSTALL_PATH_M_", "/x/_M_INSTALL_PATH_M_"},
      {"_M_INSTALL_PATH_M_M_INSTALL_PATH_M_", "F", "FM_INSTALL_PATH_M_"},
      {"\xC3\xA9_M_INSTALL_PATH_M_\xC3\xA9", "", "\xC3\xA9\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MScannerSetupAction::ReplaceInstallPath(c.text, c.folder), c.result) << c.text;
  }
}

// The deliverable library is not built in the fuzzing tree.
#ifdef QUORIN_SETUP_ACTION_LIBRARY
using Entry = UINT (*)(MSIHANDLE);

// An installation folder whose library path has the given length (at least that of the
// root's), with its configuration folder.
std::string InstallationFolder(size_t pathLength) {
  const std::string name = std::filesystem::path(QUORIN_SETUP_ACTION_LIBRARY).filename();
  std::string folder = coretest::Root() + "/install";
  while (folder.size() + 1 + name.size() < pathLength) {
    const size_t room = pathLength - (folder.size() + 1 + name.size());
    folder += "/" + std::string(std::min<size_t>(room - 1, 200), 'd');
  }
  std::filesystem::create_directories(folder + "/configuration");
  return folder;
}

class SetupAction : public testing::Test {
 protected:
  // Copies the library into the folder and loads it.
  void Load(const std::string& folder) {
    const std::string copy =
        folder + "/" + std::filesystem::path(QUORIN_SETUP_ACTION_LIBRARY).filename().string();
    std::filesystem::copy_file(QUORIN_SETUP_ACTION_LIBRARY, copy);
    library = LoadLibraryA(copy.c_str());
    ASSERT_NE(library, nullptr);
    install = reinterpret_cast<Entry>(GetProcAddress(library, "Install"));
    commit = reinterpret_cast<Entry>(GetProcAddress(library, "Commit"));
    ASSERT_TRUE(install && commit);
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& message : platform::InstallSessionMessages(session)) {
      texts.push_back(message.text);
    }
    return texts;
  }
  void WriteConfiguration(const std::string& folder, const std::string& text) {
    std::ofstream(folder + "/configuration/ScannerService.cfg", std::ios::binary) << text;
  }
  std::string Configuration(const std::string& folder) {
    return coretest::ReadBytes(folder + "/configuration/ScannerService.cfg");
  }

  MSIHANDLE session = platform::CreateInstallSession();
  HMODULE library = nullptr;
  Entry install = nullptr;
  Entry commit = nullptr;
};

TEST_F(SetupAction, CommitWritesTheFolderWhereverTheTokenStands) {
  const std::string folder = InstallationFolder(0);
  Load(folder);
  WriteConfiguration(folder,
                     "BEGIN GROUP: Scanner Profile\n"
                     "\tCalibration Map File Name: _M_INSTALL_PATH_M_\\Configuration\\a.cal\r\n"
                     "\tPaths: _M_INSTALL_PATH_M_;_M_INSTALL_PATH_M_\n"
                     "END GROUP\n");
  ASSERT_EQ(commit(session), 0u);
  EXPECT_EQ(Configuration(folder),
            "BEGIN GROUP: Scanner Profile\r\n"
            "\tCalibration Map File Name: " + folder + "\\Configuration\\a.cal\r\n"
            "\tPaths: " + folder + ";" + folder + "\r\n"
            "END GROUP\r\n");
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(commit(session), 0u) << "nothing left to replace: the same content";
  EXPECT_EQ(Configuration(folder).find("_M_INSTALL_PATH_M_"), std::string::npos);
  EXPECT_EQ(install(session), 0u);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Install executed"});
  EXPECT_EQ(GetProcAddress(library, "DllRegisterServer"), nullptr);
  EXPECT_EQ(GetProcAddress(library, "DllGetClassObject"), nullptr);
}

TEST_F(SetupAction, AFolderThatHoldsTheTokenIsInsertedOnce) {
  const std::string folder = coretest::Root() + "/at_M_INSTALL_PATH_M_here";
  std::filesystem::create_directories(folder + "/configuration");
  Load(folder);
  WriteConfiguration(folder, "Root: _M_INSTALL_PATH_M_\n");
  ASSERT_EQ(commit(session), 0u);
  EXPECT_EQ(Configuration(folder), "Root: " + folder + "\r\n");
}

TEST_F(SetupAction, ALibraryPathOf260CharactersFailsAndTouchesNothing) {
  const std::string fits = InstallationFolder(259);
  Load(fits);
  WriteConfiguration(fits, "a _M_INSTALL_PATH_M_\n");
  EXPECT_EQ(commit(session), 0u);
  EXPECT_EQ(Configuration(fits), "a " + fits + "\r\n");

  const std::string tooLong = InstallationFolder(260);
  const MSIHANDLE other = session = platform::CreateInstallSession();
  Load(tooLong);
  WriteConfiguration(tooLong, "a _M_INSTALL_PATH_M_\n");
  EXPECT_EQ(commit(other), 1603u);
  EXPECT_EQ(Configuration(tooLong), "a _M_INSTALL_PATH_M_\n");
  EXPECT_EQ(Messages(), std::vector<std::string>{"GetModuleFileName failed (ret: 260, error: 122)"});
}

TEST_F(SetupAction, AConfigurationThatCannotBeReadOrWrittenFailsWithoutLosingIt) {
  const std::string folder = InstallationFolder(0);
  Load(folder);
  EXPECT_EQ(commit(session), 1603u) << "no configuration file";
  EXPECT_FALSE(std::filesystem::exists(folder + "/configuration/ScannerService.cfg"));
  // A folder in the file's place reads as an error of the stream.
  std::filesystem::create_directory(folder + "/configuration/ScannerService.cfg");
  EXPECT_EQ(commit(session), 1603u);
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/configuration/ScannerService.cfg"));
  std::filesystem::remove(folder + "/configuration/ScannerService.cfg");
  // The temporary file's place taken by a folder: the write fails, the file stays.
  WriteConfiguration(folder, "kept _M_INSTALL_PATH_M_\n");
  std::filesystem::create_directory(folder + "/configuration/ScannerService.cfg.new");
  EXPECT_EQ(commit(session), 1603u);
  EXPECT_EQ(Configuration(folder), "kept _M_INSTALL_PATH_M_\n");
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "Cannot read " + folder + "\\configuration\\ScannerService.cfg");
  EXPECT_EQ(messages[1].rfind("Commit failed: ", 0), 0u) << messages[1];
  EXPECT_EQ(messages[2].rfind("Cannot write ", 0), 0u) << messages[2];
}
#endif

}  // namespace
