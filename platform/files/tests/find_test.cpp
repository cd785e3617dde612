// Finding files: Windows wildcards, matches in name order, attributes and sizes, and missing
// folders.
#include "platform/files/find.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/files/root.h"
#include "platform/files/shell_folders.h"
#include "platform/chars/utf.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// Tests the wildcard matcher on bare strings, then the sequence of FindFirstFile, FindNextFile and
// FindClose on a real folder. FindTest fills C:\Temp\Profiles with four files and one subfolder
// before each of its tests, and the expected lists and counts depend on exactly that set. FindAll
// walks one search to its end and checks the closing error. A search that started has to be closed
// with FindClose.
TEST(Wildcard, MatchesLikeWindows) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // "*.*" matches names without a dot as well, and case is ignored. "?" takes exactly one
  // character, so "a?c" fits "abc" but neither "ac" nor "abbc". In "a*b*c" against "axxbyyc" the
  // stars take "xx" and "yy"; without the final "c" there is no match.
  const Case cases[] = {
      {"*", "anything.txt", true},         {"*.*", "noext", true},
      {"*.profile", "Arm 1.profile", true}, {"*.PROFILE", "arm.profile", true},
      {"*.profile", "arm.profile.bak", false}, {"a?c", "abc", true},
      {"a?c", "ac", false},                {"a?c", "abbc", false},
      {"*b*", "abc", true},                {"*b*", "acd", false},
      {"a*b*c", "axxbyyc", true},          {"a*b*c", "axxbyy", false},
      {"Q*.dmp", "QuorinApi.dmp", true},   {"", "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::MatchesWildcard(c.pattern, c.name), c.matches)
        << c.pattern << " " << c.name;
  }
}

class FindTest : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    // Must succeed, so each test needs a root where this folder does not exist yet.
    ASSERT_TRUE(CreateDirectoryA("C:\\Temp\\Profiles", nullptr));
    // The five bytes written here are the size that a later test expects.
    for (const char* name : {"Arm 1.profile", "arm2.PROFILE", "notes.txt", "b.profile"}) {
      std::ofstream(platform::RootFolder() + "/Temp/Profiles/" + name) << "12345";
    }
    // A folder whose name fits "*.profile", to show that searches list folders too.
    ASSERT_TRUE(CreateDirectoryA("C:\\Temp\\Profiles\\sub.profile", nullptr));
  }

  // The first call already delivers an entry, so the name is stored before the next one is asked
  // for. An empty result stands for any failed start, not only for no match.
  std::vector<std::string> FindAll(const char* pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern, &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      names.push_back(data.cFileName);
    } while (FindNextFileA(h, &data));
    // The loop ends on any failure. This tells the real end from an error, and it has to be read
    // before FindClose.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return names;
  }
};

TEST_F(FindTest, ListsMatchesInNameOrder) {
  EXPECT_EQ(FindAll("C:\\Temp\\Profiles\\*.profile"),
            (std::vector<std::string>{"Arm 1.profile", "arm2.PROFILE", "b.profile",
                                      "sub.profile"}));
  EXPECT_EQ(FindAll("C:\\Temp\\Profiles\\?otes.*"), (std::vector<std::string>{"notes.txt"}));
  std::vector<std::string> all = FindAll("C:\\Temp\\Profiles\\*");
  // The set drops duplicates, so 7 means seven different names.
  std::set<std::string> names(all.begin(), all.end());
  EXPECT_EQ(names.size(), 7u);  // four files, one folder, "." and ".."
}

TEST_F(FindTest, ReportsAttributesAndSize) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(u"C:\\Temp\\Profiles\\sub*", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::Utf16ToUtf8(data.cFileName), "sub.profile");
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // "sub*" fits a single entry, so the second step already reaches the end.
  EXPECT_FALSE(FindNextFileW(h, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  FindClose(h);

  // A name without wildcards works as a search for one entry.
  h = FindFirstFileW(u"C:\\Temp\\Profiles\\notes.txt", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A FILETIME counts 100 ns steps from 1601, so the high half of a present-day time is not 0.
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  FindClose(h);
}

// Entries that are neither files nor folders are marked, so that callers can keep to files.
TEST_F(FindTest, MarksEntriesThatAreNeitherFilesNorFolders) {
  const std::string folder = platform::RootFolder() + "/Temp/Profiles/";
  ASSERT_EQ(mkfifo((folder + "pipe.profile").c_str(), 0600), 0);
  // The target "nowhere" does not exist, so following the link finds nothing, yet the entry must
  // still be listed.
  ASSERT_EQ(symlink("nowhere", (folder + "dangling.profile").c_str()), 0);
  struct Case {
    const char16_t* pattern;
    DWORD device;
  };
  for (const Case& c : {Case{u"C:\\Temp\\Profiles\\pipe.profile", FILE_ATTRIBUTE_DEVICE},
                        Case{u"C:\\Temp\\Profiles\\dangling.profile", FILE_ATTRIBUTE_DEVICE},
                        Case{u"C:\\Temp\\Profiles\\b.profile", 0},
                        Case{u"C:\\Temp\\Profiles\\sub.profile", 0}}) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(c.pattern, &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << platform::Utf16ToUtf8(c.pattern);
    // Only the device bit is compared, so the other attributes may vary.
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE, c.device)
        << platform::Utf16ToUtf8(c.pattern);
    FindClose(h);
  }
}

TEST_F(FindTest, NoMatchAndMissingFolder) {
  WIN32_FIND_DATAA data;
  // The folder exists but nothing fits, which is a missing file. The second search names a missing
  // folder, which is a missing path.
  EXPECT_EQ(FindFirstFileA("C:\\Temp\\Profiles\\*.xml", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileA("C:\\Temp\\Nowhere\\*.xml", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

}  // namespace
