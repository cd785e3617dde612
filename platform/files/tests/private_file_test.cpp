// Private files: owner-only creation, existing files tightened, symbolic links and non-regular
// files refused, log streams.
#include "platform/files/private_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/root.h"
#include "platform/files/shell_folders.h"
#include "platform/files/text_file.h"

namespace {

// Checks that files opened through CreatePrivateFile and OpenPrivateFile belong to the owner
// alone, and that links and pipes are refused. SetUp creates the temp folder and points path_ at
// the file that some tests name as C:\Temp\QuorinApi.dmp. Tests prepare that path with plain
// system calls, open it through the platform, close it, and then compare Mode() and Bytes().
class PrivateFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    path_ = platform::RootFolder() + "/Temp/QuorinApi.dmp";
  }

  std::string Bytes() {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // lstat looks at the entry itself, so a link would not be followed to its target.
  mode_t Mode() {
    struct stat st {};
    return lstat(path_.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }

  std::string path_;
};

TEST_F(PrivateFileTest, NewFileIsOwnerOnly) {
  // With an empty umask nothing else removes rights, so 0600 must come from the call. The old mask
  // is restored before the first ASSERT, which could leave the test.
  mode_t old = umask(0);
  int fd = platform::CreatePrivateFile(std::string_view("C:\\Temp\\QuorinApi.dmp"),
                                       platform::PrivateFileMode::Truncate);
  umask(old);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "abc", 3), 3);
  close(fd);
  EXPECT_EQ(Mode(), 0600u);
  EXPECT_EQ(Bytes(), "abc");
}

TEST_F(PrivateFileTest, ExistingFileIsTightenedAndTruncatedOrAppended) {
  std::ofstream(path_) << "old";
  // Sets 0644 explicitly, whatever the umask gave, so the later 0600 shows that opening tightened
  // the file.
  chmod(path_.c_str(), 0644);
  int fd = platform::CreatePrivateFile(std::u16string_view(u"C:\\Temp\\QuorinApi.dmp"),
                                       platform::PrivateFileMode::Append);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "+", 1), 1);
  close(fd);
  EXPECT_EQ(Mode(), 0600u);
  EXPECT_EQ(Bytes(), "old+");
  fd = platform::CreatePrivateFile(std::string_view(path_), platform::PrivateFileMode::Truncate);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(Bytes(), "");
}

TEST_F(PrivateFileTest, RefusesSymbolicLinkAndLeavesTargetAlone) {
  std::string target = platform::RootFolder() + "/Temp/victim.txt";
  std::ofstream(target) << "keep";
  ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
  // Following the link in Truncate mode would empty victim.txt. errno is read before the next open
  // can change it.
  EXPECT_EQ(platform::CreatePrivateFile(std::string_view(path_),
                                        platform::PrivateFileMode::Truncate),
            -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(platform::OpenPrivateFile(std::string_view(path_), "w"), nullptr);
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

TEST_F(PrivateFileTest, RefusesWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(platform::CreatePrivateFile(std::string_view(path_),
                                        platform::PrivateFileMode::Truncate),
            -1);
  // ENXIO is what Linux gives for a non-blocking, write-only open of a pipe without a reader.
  EXPECT_TRUE(errno == ENXIO || errno == EINVAL) << errno;  // refused before any write
}

TEST_F(PrivateFileTest, TextStreamForLogsHasBomAndCrLf) {
  FILE* f = platform::OpenPrivateFile(std::string_view("C:\\Temp\\QuorinApi.dmp"),
                                      "a, ccs=UTF-8");
  ASSERT_NE(f, nullptr);
  fputs("line\n", f);
  fclose(f);
  // The file is new, so the mark comes first even in append mode, and the LF is stored as CR LF.
  EXPECT_EQ(Bytes(), "\xEF\xBB\xBFline\r\n");
  EXPECT_EQ(Mode(), 0600u);
  // Reading is refused as a mode, although the file exists.
  EXPECT_EQ(platform::OpenPrivateFile(std::string_view(path_), "r"), nullptr);
}

}  // namespace
