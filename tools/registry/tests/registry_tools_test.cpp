// The registry tools as a user runs them: a deliverable registered and unregistered, its
// classes, AppID and type library seen in the listings, and refusals with a message and a
// non-zero exit.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs quorin-regsvr and quorin-registry as separate processes through the shell and checks exit
// status and combined output. What one command registers has to be stored for the next one to see,
// so the order within a test matters: register, look at the listing, unregister, look again. The
// tests that register use the registry root of their environment and take their entries out again;
// the test of unreadable registries gives the tool roots of its own. Where the build names a
// server program, the same round is made with /RegServer and /UnregServer.
struct Ran {
  int status = -1;
  std::string output;  // standard output and error
};

// The command is read by the shell, so a registry path needs quotes to keep its backslashes. The
// 2>&1 stands at the end and covers only the last command of a pipeline. A status of -1 means that
// popen failed or that the shell did not exit normally.
Ran RunCommand(const std::string& command) {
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

// The paths come from the build as macros. kControls is also looked for in the output:
// quorin-regsvr prints the name it was given, and the listing shows the path that was registered.
const std::string kRegsvr = QUORIN_REGSVR;
const std::string kRegistry = QUORIN_REGISTRY;
const std::string kControls = QUORIN_CTRLS_LIBRARY;

TEST(RegistryTools, RegisterListAndUnregisterADeliverable) {
  const Ran registered = RunCommand(kRegsvr + " " + kControls);
  ASSERT_EQ(registered.status, 0) << registered.output;
  EXPECT_TRUE(Has(registered, "registered " + kControls)) << registered.output;

  const Ran classes = RunCommand(kRegistry + " classes");
  EXPECT_EQ(classes.status, 0);
  EXPECT_TRUE(Has(classes, "{FDC0771C-1D8D-4071-AD65-6E246F4426AE} "
                           "QuorinCtrls.QuorinCtrlsInitialiser.1 \"QuorinCtrlsInitialiser Class\""))
      << classes.output;
  EXPECT_TRUE(Has(classes, "in-process: " + kControls)) << classes.output;

  const Ran appId = RunCommand(kRegistry + " print 'HKEY_CLASSES_ROOT\\AppID'");
  EXPECT_EQ(appId.status, 0);
  // The key's heading and its default value, written as @, must stand on adjacent lines.
  EXPECT_TRUE(Has(appId, "[HKEY_CLASSES_ROOT\\AppID\\{10A38D66-E139-48CA-BEBE-110AE6D12FEE}]\n"
                         "@=\"QuorinCtrls\"\n"))
      << appId.output;

  const Ran removed = RunCommand(kRegsvr + " --unregister " + kControls);
  ASSERT_EQ(removed.status, 0) << removed.output;
  EXPECT_TRUE(Has(removed, "unregistered " + kControls));
  // The message above is only what the tool says; the listing shows that the entry is really gone.
  EXPECT_FALSE(Has(RunCommand(kRegistry + " classes"), "QuorinCtrls.QuorinCtrlsInitialiser.1"));
}

TEST(RegistryTools, RefuseWhatTheyCannotDoWithAMessageAndANonZeroExit) {
  struct Case {
    std::string command;
    int status;
    std::string message;
  };
  // Rows with status 2 are refused from the command line alone; those with 1 got as far as loading
  // a library or looking for a key or hive. In the --bogus row the option is refused before the
  // library x is tried.
  const Case cases[] = {
      {kRegsvr, 2, "quorin-regsvr: no library named"},
      {kRegsvr + " /nonexistent/libNothing.so", 1,
       "cannot load /nonexistent/libNothing.so: The specified module could not be found. (126)"},
      {kRegsvr + " --bogus x", 2, "unknown option --bogus"},
      {kRegistry, 2, "quorin-registry: no command"},
      {kRegistry + " frobnicate", 2, "unknown command \"frobnicate\"\nusage: quorin-registry"},
      {kRegistry + " classes extra", 2, "unexpected argument \"extra\"\nusage: quorin-registry"},
      {kRegistry + " print HKEY_CLASSES_ROOT more", 2, "unexpected argument \"more\""},
      {kRegistry + " print 'HKEY_CLASSES_ROOT\\NoSuchKey'", 1, "no key HKEY_CLASSES_ROOT\\NoSuchKey"},
      {kRegistry + " print Elsewhere", 1, "Elsewhere is in no hive"},
      {kRegsvr + " --help", 0, "usage: quorin-regsvr"},
      {kRegistry + " --help", 0, "usage: quorin-registry"},
  };
  for (const Case& c : cases) {
    const Ran ran = RunCommand(c.command);
    EXPECT_EQ(ran.status, c.status) << c.command << "\n" << ran.output;
    EXPECT_TRUE(Has(ran, c.message)) << c.command << "\n" << ran.output;
  }
}

// A registry that cannot be read is said so, with the system's reason, and a non-zero exit: a
// damaged machine hive, a platform root that is a file.
TEST(RegistryTools, AnUnreadableRegistryIsAFailureWithItsReason) {
  std::string folder = (std::filesystem::temp_directory_path() / "quorin-tools-XXXXXX").string();
  // mkdtemp writes the real name over the XXXXXX in place, and the paths below are built from it.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::filesystem::create_directories(folder + "/damaged/registry");
  // The temporary stream is closed at the end of its statement, so the contents are written out
  // before the tool starts.
  std::ofstream(folder + "/damaged/registry/HKLM.hive") << "this is no hive";
  std::ofstream(folder + "/file") << "a file";
  struct Case {
    std::string root, command, message;
  };
  // Only the HKLM hive is damaged, yet reads of HKEY_CLASSES_ROOT are expected to fail with it,
  // and print must report that hive, its first. For the root that is a file the reason is left
  // open: the expected text ends after the colon.
  const Case cases[] = {
      {"/damaged", "classes", "cannot read HKEY_CLASSES_ROOT\\CLSID: The registry is corrupted."},
      {"/damaged", "components", "cannot read HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorin\\API\\Components: "
                                 "The registry is corrupted."},
      {"/damaged", "print", "cannot read HKEY_CLASSES_ROOT: The registry is corrupted."},
      {"/file", "classes", "cannot read HKEY_CLASSES_ROOT\\CLSID: "},
  };
  for (const Case& c : cases) {
    // The assignment in front of the command sets QUORIN_ROOT for that one process and leaves the
    // test's own environment as it is.
    const Ran ran = RunCommand("QUORIN_ROOT='" + folder + c.root + "' " + kRegistry + " " + c.command);
    EXPECT_EQ(ran.status, 1) << c.root << " " << c.command << "\n" << ran.output;
    EXPECT_TRUE(Has(ran, c.message)) << c.root << " " << c.command << "\n" << ran.output;
    // A failed read must not pass for an empty registry, which the tool reports with this text and
    // status 0.
    EXPECT_FALSE(Has(ran, "no class is registered")) << ran.output;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// --all takes every library of a folder that has the export, and passes over the others (a
// shared library of the system here).
TEST(RegistryTools, AllRegistersEveryDeliverableOfAFolderAndNothingElse) {
  std::string folder = (std::filesystem::temp_directory_path() / "quorin-regsvr-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::filesystem::create_symlink(kControls, folder + "/libQuorinCtrls.so");
  // One of the patterns may match nothing. ls then complains on its own error stream, which the
  // 2>&1 behind head does not take in, so the output holds a path or nothing at all.
  const Ran zlib = RunCommand("ls /lib/*/libz.so.1 /usr/lib/*/libz.so.1 | head -1");
  ASSERT_FALSE(zlib.output.empty());
  // --all looks only at names whose extension is .so, and libz.so.1 ends in .1. Linked as libz.so,
  // the library gets past that test and is left out only for want of the export. substr cuts off
  // the line feed.
  std::filesystem::create_symlink(zlib.output.substr(0, zlib.output.find('\n')), folder + "/libz.so");

  const Ran registered = RunCommand(kRegsvr + " --all " + folder);
  ASSERT_EQ(registered.status, 0) << registered.output;
  // Compared whole, so a line for libz.so would fail the test. The path shown is that of the link,
  // not of its target.
  EXPECT_EQ(registered.output, "registered " + folder + "/libQuorinCtrls.so\n");
  EXPECT_TRUE(Has(RunCommand(kRegistry + " classes"), "QuorinCtrls.QuorinCtrlsInitialiser.1"));
  const Ran removed = RunCommand(kRegsvr + " --unregister --all " + folder);
  EXPECT_EQ(removed.status, 0) << removed.output;
  EXPECT_FALSE(Has(RunCommand(kRegistry + " classes"), "QuorinCtrls.QuorinCtrlsInitialiser.1"));

  // With this link gone only libz.so is left, and a folder without a deliverable is an error, not
  // a success with nothing done.
  std::filesystem::remove(folder + "/libQuorinCtrls.so");
  const Ran none = RunCommand(kRegsvr + " --all " + folder);
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(Has(none, "no deliverable library in " + folder)) << none.output;
  // The same folder twice is enough: the tool counts the names and refuses before it opens either.
  const Ran two = RunCommand(kRegsvr + " --all " + folder + " " + folder);
  EXPECT_EQ(two.status, 2);
  EXPECT_TRUE(Has(two, "--all takes one folder")) << two.output;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

#ifdef QUORIN_SERVER_PROGRAM
namespace {

// A server program's /RegServer says what it registered, and the listing shows it as a local
// server.
TEST(RegistryTools, AServersRegServerSaysWhatItRegistered) {
  const Ran registered = RunCommand(std::string(QUORIN_SERVER_PROGRAM) + " /RegServer");
  ASSERT_EQ(registered.status, 0) << registered.output;
  EXPECT_TRUE(Has(registered, "registered ")) << registered.output;
  EXPECT_TRUE(Has(registered, " as a local server:\n  {")) << registered.output;
  const Ran classes = RunCommand(kRegistry + " classes");
  EXPECT_TRUE(Has(classes, "local server: ")) << classes.output;
  const Ran removed = RunCommand(std::string(QUORIN_SERVER_PROGRAM) + " /UnregServer");
  EXPECT_EQ(removed.status, 0) << removed.output;
  EXPECT_TRUE(Has(removed, "unregistered ")) << removed.output;
  // The search is for local servers of any class, so it holds only if no other server program is
  // registered on this registry root.
  EXPECT_FALSE(Has(RunCommand(kRegistry + " classes"), "local server: ")) << "removed again";
}

}  // namespace
#endif
