// Shell folders, folder creation and removal, the current folder, moves, copies, attributes and
// full path names.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/direct.h"
#include "platform/files/fileapi.h"
#include "platform/files/root.h"
#include "platform/files/shell_folders.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// Checks folder, move, copy, attribute and path name calls from two sides: the call gets a Windows
// path such as C:\Temp\a.txt, and its effect is looked at under Root() with plain streams and
// stat. Write, Read and Mode therefore stay clear of the calls under test. Tests that put
// something into the temp folder run MakeTemp first, because asking for the temp path is what
// creates it. The last error is shared state, so it is read straight after the call that failed.
std::string Root() { return platform::RootFolder(); }

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A file that cannot be opened reads as "", the same as an empty one, so the tests compare against
// text that is not empty.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void MakeTemp() {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
}

// Gives the permission bits alone, or 0 when stat fails, which cannot be mistaken for the expected
// 0700.
mode_t Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(ShellFolders, KnownFoldersLieUnderTheRootAndAreCreatedPrivate) {
  struct Case {
    int id;
    const char* folder;
  };
  // The second id carries a flag: 0x001a | 0x8000 is 0x801a, so the lookup has to ignore that bit.
  const Case cases[] = {{CSIDL_COMMON_APPDATA, "/ProgramData"},
                        {CSIDL_APPDATA | CSIDL_FLAG_CREATE, "/AppData/Roaming"},
                        {CSIDL_LOCAL_APPDATA, "/AppData/Local"},
                        {CSIDL_PERSONAL, "/Documents"},
                        {CSIDL_PROGRAM_FILES, "/Program Files"}};
  for (const Case& c : cases) {
    char path[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, c.id, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(std::string(path), Root() + c.folder);
    EXPECT_EQ(Mode(path), 0700u) << path;
  }
  char16_t wide[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, wide), S_OK);
  // The result is a Linux path even in the wide form, so it starts with a slash and not with a
  // drive letter.
  EXPECT_EQ(wide[0], u'/');
  // 0x0027 is one past CSIDL_PROGRAM_FILES and not a supported id. The wide buffer only lends its
  // storage here.
  EXPECT_EQ(SHGetFolderPathA(nullptr, 0x0027, nullptr, 0, reinterpret_cast<char*>(wide)),
            E_INVALIDARG);
}

TEST(ShellFolders, TempPathEndsWithSeparatorAndReportsNeededSize) {
  std::string expected = Root() + "/Temp/";
  char small[4];
  // The needed size counts the terminator, the length on success does not. With a root of 10
  // characters the path has 16, so this call returns 17 and the next one 16.
  EXPECT_EQ(GetTempPathA(sizeof small, small), expected.size() + 1);
  char path[MAX_PATH];
  EXPECT_EQ(GetTempPathA(MAX_PATH, path), expected.size());
  EXPECT_EQ(std::string(path), expected);
  char16_t wide[MAX_PATH];
  // Counts UTF-16 units, which equals the byte count as long as the root is plain ASCII.
  EXPECT_EQ(GetTempPathW(MAX_PATH, wide), expected.size());
}

TEST(Folders, CreateAndRemoveWithWindowsErrors) {
  MakeTemp();
  EXPECT_TRUE(CreateDirectoryA("C:\\Temp\\Quorin", nullptr));
  EXPECT_EQ(Mode(Root() + "/Temp/Quorin"), 0700u);
  EXPECT_FALSE(CreateDirectoryW(u"C:\\Temp\\Quorin", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Only the last level is created, so a missing parent is an error.
  EXPECT_FALSE(CreateDirectoryA("C:\\Temp\\missing\\child", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // _mkdir reports through its return value and errno, not through the last error.
  EXPECT_EQ(_mkdir("C:\\Temp\\Quorin\\Logs"), 0);
  EXPECT_EQ(_mkdir(u"C:\\Temp\\Quorin\\Logs"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Mode(Root() + "/Temp/Quorin/Logs"), 0700u);

  // This file keeps the folder from being removed until DeleteFileW takes it away further down, so
  // the order of these steps matters.
  Write(Root() + "/Temp/Quorin/Logs/a.log", "x");
  EXPECT_FALSE(RemoveDirectoryA("C:\\Temp\\Quorin\\Logs"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  // A folder is there but is not a file, hence access denied and not "not found".
  EXPECT_FALSE(DeleteFileA("C:\\Temp\\Quorin\\Logs"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(DeleteFileW(u"C:\\Temp\\Quorin\\Logs\\a.log"));
  EXPECT_FALSE(DeleteFileA("C:\\Temp\\Quorin\\Logs\\a.log"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryA("C:\\Temp\\Quorin\\Logs"));
  // The parent still exists, so the removed folder counts as a missing file and not as a missing
  // path.
  EXPECT_EQ(GetFileAttributesA("C:\\Temp\\Quorin\\Logs"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Folders, CurrentFolderFollowsWindowsPathsAndRefusesMissingOnes) {
  MakeTemp();
  ASSERT_TRUE(CreateDirectoryA("C:\\Temp\\work", nullptr));
  Write(Root() + "/Temp/work/a.ini", "x");
  // The current folder belongs to the whole process, so the plain relative open of "a.ini" below
  // follows it too.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Temp\\work"));
  EXPECT_EQ(Read("a.ini"), "x");
  char current[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
  EXPECT_EQ(std::string(current), Root() + "/Temp/work");
  EXPECT_EQ(length, std::string(current).size());
  // Three characters are too few, so the result is the needed size with the terminator.
  EXPECT_EQ(GetCurrentDirectoryA(3, current), length + 1);
  // Cleared so that the error read next must come from the failing call.
  SetLastError(0);
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\Temp\\missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A drive letter without a separator means a path relative to that drive's own folder, which has
  // no mapping.
  EXPECT_FALSE(SetCurrentDirectoryA("C:relative"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
}

TEST(Files, MoveCopyAndAttributes) {
  MakeTemp();
  std::string a = Root() + "/Temp/a.txt";
  std::string b = Root() + "/Temp/b.txt";
  Write(a, "first");
  Write(b, "second");

  // FILE_ATTRIBUTE_NORMAL stands alone, so the whole value is compared, while the folder check
  // masks out its one bit.
  EXPECT_EQ(GetFileAttributesA("C:\\Temp\\a.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA("C:\\Temp") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(PathFileExistsA("C:\\Temp\\a.txt"));
  EXPECT_FALSE(PathFileExistsW(u"C:\\Temp\\none.txt"));

  // Without the replace flag an existing target stops the move. Both files stay as they were,
  // which the second move relies on.
  EXPECT_FALSE(MoveFileExA("C:\\Temp\\a.txt", "C:\\Temp\\b.txt", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Read(b), "second");
  EXPECT_TRUE(MoveFileExA("C:\\Temp\\a.txt", "C:\\Temp\\b.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Read(b), "first");
  EXPECT_FALSE(PathFileExistsA("C:\\Temp\\a.txt"));

  EXPECT_TRUE(CopyFileA("C:\\Temp\\b.txt", "C:\\Temp\\c.txt", TRUE));
  EXPECT_EQ(Read(Root() + "/Temp/c.txt"), "first");
  // Changing the source makes the content of c.txt show whether a copy took place.
  Write(b, "changed");
  // TRUE forbids overwriting. The error is ERROR_FILE_EXISTS here, while the refused move above
  // gives ERROR_ALREADY_EXISTS.
  EXPECT_FALSE(CopyFileW(u"C:\\Temp\\b.txt", u"C:\\Temp\\c.txt", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Read(Root() + "/Temp/c.txt"), "first");
  EXPECT_TRUE(CopyFileA("C:\\Temp\\b.txt", "C:\\Temp\\c.txt", FALSE));
  EXPECT_EQ(Read(Root() + "/Temp/c.txt"), "changed");
  EXPECT_FALSE(CopyFileA("C:\\Temp\\none", "C:\\Temp\\d.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Files, FullAndLongPathNames) {
  char buffer[MAX_PATH];
  char* part = nullptr;
  std::string expected = Root() + "/Temp/b/c.txt";
  // The test creates neither a nor b, so ".." is resolved from the text alone: "a\.." drops out
  // and "/Temp/b/c.txt" remains.
  EXPECT_EQ(GetFullPathNameA("C:\\Temp\\a\\..\\b\\c.txt", MAX_PATH, buffer, &part),
            expected.size());
  EXPECT_EQ(std::string(buffer), expected);
  // The part pointer points into the buffer, at the last component.
  EXPECT_STREQ(part, "c.txt");
  EXPECT_EQ(GetFullPathNameA("C:\\Temp\\b\\c.txt", 5, buffer, &part), expected.size() + 1);

  char cwd[MAX_PATH];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // The "." is dropped, and "/x/y.txt" adds 8 characters to the current folder.
  EXPECT_EQ(GetFullPathNameA("x\\.\\y.txt", MAX_PATH, buffer, nullptr),
            std::string(cwd).size() + 8);
  EXPECT_EQ(std::string(buffer), std::string(cwd) + "/x/y.txt");

  MakeTemp();
  Write(Root() + "/Temp/target.txt", "t");
  ASSERT_EQ(symlink((Root() + "/Temp/target.txt").c_str(), (Root() + "/Temp/link.txt").c_str()),
            0);
  char16_t wide[MAX_PATH];
  DWORD n = GetLongPathNameW(u"C:\\Temp\\link.txt", wide, MAX_PATH);
  ASSERT_GT(n, 0u);
  char resolved[MAX_PATH];
  // The link is expected to resolve to its target. realpath also resolves links higher up in the
  // root, so the two lengths can be compared.
  ASSERT_TRUE(realpath((Root() + "/Temp/target.txt").c_str(), resolved));
  EXPECT_EQ(n, std::string(resolved).size());
  EXPECT_EQ(GetLongPathNameA("C:\\Temp\\none.txt", buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
