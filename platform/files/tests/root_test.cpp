// Purpose: the platform root is never a folder under /tmp, and a private folder that exists
// with another owner or with rights for others is refused.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files/root.h"

namespace {

mode_t Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The root without QUORIN_ROOT and HOME: in the home folder of the user's record.
bool RootIsInTheUsersHome() {
  unsetenv("QUORIN_ROOT");
  unsetenv("HOME");
  const passwd* user = getpwuid(geteuid());
  return user && platform::RootFolder() == std::string(user->pw_dir) + "/.local/share/quorin";
}

TEST(Root, WithoutQuorinRootOrHomeTheRootIsTheUsersOwn) {
  if (geteuid() != 0) {
    EXPECT_TRUE(RootIsInTheUsersHome());
    return;
  }
  unsetenv("QUORIN_ROOT");
  EXPECT_EQ(platform::RootFolder(), "/var/lib/quorin");
  // An ordinary user, played by a child that becomes "nobody".
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(setuid(65534) == 0 && RootIsInTheUsersHome() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "never a folder under /tmp";
}

TEST(Root, PrivateFoldersAreCreatedOrCheckedNeverWidened) {
  const std::string base = platform::RootFolder();
  const std::string fresh = base + "/a/b";
  ASSERT_TRUE(platform::EnsurePrivateFolder(fresh));
  EXPECT_EQ(Mode(base + "/a"), 0700u);
  EXPECT_EQ(Mode(fresh), 0700u);
  struct Row {
    const char* name;
    mode_t mode;
    bool accepted;
  } rows[] = {{"private", 0700, true}, {"group", 0750, false}, {"others", 0701, false},
              {"open", 0777, false}};
  for (const Row& row : rows) {
    const std::string path = base + "/" + row.name;
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << row.name;
    ASSERT_EQ(chmod(path.c_str(), row.mode), 0) << row.name;
    EXPECT_EQ(platform::EnsurePrivateFolder(path), row.accepted) << row.name;
    EXPECT_EQ(Mode(path), row.mode) << row.name << ": rights left as they were";
  }
  // A folder below one with wider rights is still the caller's private one.
  ASSERT_TRUE(platform::EnsurePrivateFolder(base + "/group/inner"));
  std::ofstream(base + "/file") << "x";
  EXPECT_FALSE(platform::EnsurePrivateFolder(base + "/file"));
  EXPECT_FALSE(platform::EnsurePrivateFolder(""));
}

TEST(Root, APrivateFolderOfAnotherOwnerIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another owner";
  const std::string path = platform::RootFolder() + "/theirs";
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(platform::EnsurePrivateFolder(path));
}

}  // namespace
