// File handles: Windows dispositions, refused arguments, the temp folder, pointers and sizes, and
// enforced access modes.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/fileapi.h"
#include "platform/files/shell_folders.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// Exercises the file handle calls on real files in the platform's temp folder. SetUp asks
// GetTempPathA for that folder, which also creates it, and builds path_, the only state the tests
// share. MakeFile and ReadAll go through the same calls that are under test, so a break in plain
// creating, writing or reading shows up there first. Tests close their own handle before ReadAll
// compares the content.
class FileHandleTest : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    path_ = std::string(temp) + "file.bin";
  }

  // Replaces whatever the file held. A failed ASSERT leaves only this helper, so the calling test
  // still runs on after it.
  void MakeFile(const std::string& content) {
    HANDLE h = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
    ASSERT_TRUE(CloseHandle(h));
  }

  // The marker "<missing>" keeps a file that cannot be opened apart from an empty one. One read of
  // at most 256 bytes is made, so longer content would be cut.
  std::string ReadAll() {
    HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[256];
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
    CloseHandle(h);
    return std::string(buffer, read);
  }

  std::string path_;
};

struct DispositionCase {
  DWORD disposition;
  bool exists;
  bool opens;
  DWORD error;         // last error after the call
  const char* after;   // file content after open and close
};

TEST_F(FileHandleTest, DispositionsFollowWindows) {
  // CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and still leave
  // ERROR_ALREADY_EXISTS, which is how a caller tells reuse from creation. They differ in the
  // content: "" after the first, "old" after the second.
  const DispositionCase cases[] = {
      {CREATE_NEW, false, true, 0, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, 0, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {OPEN_EXISTING, true, true, 0, "old"},
      {OPEN_ALWAYS, false, true, 0, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {TRUNCATE_EXISTING, true, true, 0, ""},
  };
  for (const DispositionCase& c : cases) {
    // Clears what the previous row left. The result is ignored because there may be no file to
    // delete.
    DeleteFileA(path_.c_str());
    if (c.exists) MakeFile("old");
    // With 12345 planted, a row that expects 0 passes only if CreateFileA itself resets the last
    // error.
    SetLastError(12345);
    HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           c.disposition, FILE_FLAG_WRITE_THROUGH, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " " << c.exists;
    // Read before CloseHandle and ReadAll, whose own calls could change the last error.
    EXPECT_EQ(GetLastError(), c.error) << c.disposition << " " << c.exists;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(ReadAll(), c.after) << c.disposition << " " << c.exists;
  }
}

TEST_F(FileHandleTest, RefusesBadArgumentsAndMissingFolders) {
  // Truncating needs write access, so GENERIC_READ alone is refused as a bad argument and not as
  // an access error.
  EXPECT_EQ(CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // 9 is none of the five dispositions in the table above.
  EXPECT_EQ(CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, 9, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A missing parent folder gives ERROR_PATH_NOT_FOUND, while a missing file in an existing folder
  // gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(CreateFileA("C:\\Temp\\no such folder\\f.dmp", GENERIC_WRITE, 0, nullptr,
                        CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(CreateFileA("C:\\Temp", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Network paths have no place under the root, so the name itself is refused.
  EXPECT_EQ(CreateFileA("\\\\server\\share\\f", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
}

TEST_F(FileHandleTest, WindowsPathReachesTheTempFolder) {
  // Written under the Windows name and read back through path_, which shows that both names reach
  // one file.
  HANDLE h = CreateFileW(u"C:\\Temp\\file.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  CloseHandle(h);
  EXPECT_EQ(ReadAll(), "abc");
}

TEST_F(FileHandleTest, PointerSizeAndEndOfFile) {
  MakeFile("0123456789");
  HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starts at 7 so that the 0 below proves the high half was written.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);
  // Three bytes back from the end of ten is position 7. The next read asks for eight bytes, gets
  // the three that are left and still succeeds.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
  char buffer[8];
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "789");
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 0u);  // end of file is success with nothing read

  LARGE_INTEGER move{};
  move.QuadPart = 4;
  LARGE_INTEGER now{};
  EXPECT_TRUE(SetFilePointerEx(h, move, &now, FILE_BEGIN));
  EXPECT_EQ(now.QuadPart, 4);
  // Cuts the file at the current position, which the move above set to 4, so ten bytes become
  // "0123".
  EXPECT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 4);
  EXPECT_TRUE(FlushFileBuffers(h));

  EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(h);
  EXPECT_EQ(ReadAll(), "0123");
}

TEST_F(FileHandleTest, AccessModeIsEnforcedAndClosedHandlesRefused) {
  MakeFile("data");
  HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starts at 9 so that the 0 below proves a refused write resets the count.
  DWORD written = 9;
  EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(CloseHandle(h));
  char c;
  DWORD read = 0;
  // No other handle is opened after the close, so this value cannot have been given out again
  // within the test.
  EXPECT_FALSE(ReadFile(h, &c, 1, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ReadAll(), "data");
}

}  // namespace
