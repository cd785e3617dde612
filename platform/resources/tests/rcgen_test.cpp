// The resource generator as the build runs it: the output and a make-style list of what it was
// made from, which names the script even when the script names no file (an empty list would
// leave the build's step out of date for ever).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Rcgen, TheDependencyListNamesTheScriptAndEveryFileItReads) {
  std::string folder = (std::filesystem::temp_directory_path() / "rcgen-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::ofstream(folder + "/strings.qrc") << "STRING 1 \"one\"\n";
  const std::string command = std::string(QUORIN_RCGEN) + " data " + folder + "/strings.qrc " +
                              folder + "/out.dll";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  EXPECT_EQ(ReadText(folder + "/out.dll.d"),
            folder + "/out.dll: " + folder + "/strings.qrc\n");
  std::filesystem::remove_all(folder);
}

}  // namespace
