// quorin-profiles as a user runs it: the profiles of a persistence folder listed, one shown
// with its classes and documents, and refusals with a message and a non-zero exit.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs the built quorin-profiles through the shell and checks its exit status and its combined
// output. The fixture registers the API and controls libraries, then makes a temporary folder with
// one hand-written profile, arm, and removes that folder after each test; the registration stays.
// Tests hand an argument string to Tool, which puts the program's path in front, and RunTool
// returns status and output together as a Ran.
struct Ran {
  int status = -1;
  std::string output;
};

// 2>&1 folds the error stream into the output, so refusals can be checked as well. A status of -1
// means that popen failed or that the shell did not exit normally; no test expects it.
Ran RunTool(const std::string& command) {
  Ran ran;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return ran;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) ran.output.append(buffer, n);
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

bool Has(const Ran& ran, const std::string& text) {
  return ran.output.find(text) != std::string::npos;
}

class ProfilesTool : public testing::Test {
 protected:
  void SetUp() override {
    // Registration comes first because the tool finds the API by its ProgID. A failed ASSERT here
    // also keeps the test body from running.
    const Ran registered = RunTool(std::string(QUORIN_REGSVR) + " " + QUORIN_API_LIBRARY + " " +
                                   QUORIN_CTRLS_LIBRARY);
    ASSERT_EQ(registered.status, 0) << registered.output;
    m_folder = (std::filesystem::temp_directory_path() / "quorin-profiles-XXXXXX").string();
    // mkdtemp writes the real name over the XXXXXX in place, so m_folder names the new folder from
    // here on.
    ASSERT_NE(mkdtemp(m_folder.data()), nullptr);
    // A stored profile as the profile store keeps it: the Arvo driver, no scanner, one
    // connection document.
    std::ofstream(m_folder + "/arm.profile")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><Quorin_API_Profile>"
           "<Version type=\"int\">1</Version>"
           "<Localiser type=\"string\">{73218772-AF6A-4769-835E-B96F735D4327}</Localiser>"
           "<Scanner type=\"string\">{FEC5FDB7-D365-4BA6-949D-16973044B11F}</Scanner>"
           "<LocaliserConnectionSettings><Port type=\"int\">3</Port></LocaliserConnectionSettings>"
           "<ScannerConnectionSettings/><LocaliserReadySettingsForScanning/>"
           "<LocaliserReadySettingsForTactile/><LocaliserMeasurementSettingsForScanning/>"
           "<LocaliserMeasurementSettingsForTactile/><ScannerMeasurementSettings/>"
           "</Quorin_API_Profile></MFilerTaggedXml>";
  }
  void TearDown() override {
    // With an error_code, a folder that cannot be removed throws no filesystem error and does not
    // fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  std::string Tool(const std::string& arguments) {
    return std::string(QUORIN_PROFILES) + " " + arguments;
  }

  std::string m_folder;
};

TEST_F(ProfilesTool, ListsAndShowsTheStoredProfiles) {
  const Ran listed = RunTool(Tool("list --folder " + m_folder));
  EXPECT_EQ(listed.status, 0) << listed.output;
  // Compared whole: the file arm.profile must appear as arm, without its extension and with
  // nothing around it.
  EXPECT_EQ(listed.output, "arm\n");
  const Ran shown = RunTool(Tool("show arm --folder " + m_folder));
  EXPECT_EQ(shown.status, 0) << shown.output;
  // The expected text stops at the space after the CLSID, which leaves open the ProgID, or "(not
  // registered)", that follows.
  EXPECT_TRUE(Has(shown, "profile arm\nlocaliser {73218772-AF6A-4769-835E-B96F735D4327} "))
      << shown.output;
  EXPECT_TRUE(Has(shown, "scanner {FEC5FDB7-D365-4BA6-949D-16973044B11F} ")) << shown.output;
  EXPECT_TRUE(Has(shown, "[LocaliserConnectionSettings]\n")) << shown.output;
  EXPECT_TRUE(Has(shown, "<Port type=\"int\">3</Port>")) << shown.output;
}

TEST_F(ProfilesTool, RefusesWithAMessageAndANonZeroExit) {
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  // Status 2 stands for a refused command line, 1 for a command that failed. The unknown profile
  // has two rows because each row looks for one piece of text, and what stands between the two
  // pieces is left open.
  const Case cases[] = {
      {"", 2, "quorin-profiles: no command"},
      {"show", 2, "show needs a profile NAME\nusage: quorin-profiles"},
      {"list --bogus", 2, "unexpected argument \"--bogus\"\nusage: quorin-profiles"},
      {"list --folder", 2, "--folder needs a FOLDER\nusage: quorin-profiles"},
      {"frobnicate", 2, "unknown command \"frobnicate\"\nusage: quorin-profiles"},
      // The message, then the internal details on a line of their own.
      {"show nothing --folder " + m_folder, 1, "cannot load the profile nothing: File "},
      {"show nothing --folder " + m_folder, 1, "does not exist.\n  details: "},
      {"list --folder " + m_folder + "/missing", 1, "no folder " + m_folder + "/missing"},
      {"--help", 0, "usage: quorin-profiles list"},
  };
  for (const Case& c : cases) {
    const Ran ran = RunTool(Tool(c.arguments));
    EXPECT_EQ(ran.status, c.status) << c.arguments << "\n" << ran.output;
    EXPECT_TRUE(Has(ran, c.message)) << c.arguments << "\n" << ran.output;
  }
}

}  // namespace
