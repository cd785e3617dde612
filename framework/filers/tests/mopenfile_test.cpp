// OpenFileOrNull: opening in each mode the callers use, text-mode line ends, and null for
// whatever does not open.
#include "framework/filers/mopenfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/filers/tests/support/filertest.h"

namespace {

using filertest::ReadBytes;
using filertest::TempPath;
using testtext::T;

TEST(OpenFileOrNull, WriteAppendAndReadInTextMode) {
  const std::string path = TempPath("open-text.txt");
  // The mode names neither text nor binary, yet the line end written here is expected as CR LF
  // below: without a letter the file is opened as text.
  FILE* f = OpenFileOrNull(T(path), _T("w+"));
  ASSERT_NE(f, nullptr);
  std::fputs("one\n", f);
  std::fclose(f);
  // Appends to the file just closed, so both lines must be there afterwards; a mode that cut the
  // file to nothing would lose the first.
  f = OpenFileOrNull(T(path), _T("at"));
  ASSERT_NE(f, nullptr);
  std::fputs("two\n", f);
  std::fclose(f);
  EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\n");

  f = OpenFileOrNull(T(path), _T("rt"));
  ASSERT_NE(f, nullptr);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  // Reading as text turns the stored CR LF back into a single line feed, so the caller sees what
  // was written.
  EXPECT_STREQ(line, "one\n");
  std::fclose(f);
}

TEST(OpenFileOrNull, BinaryModeKeepsBytes) {
  const std::string path = TempPath("open-binary.bin");
  FILE* f = OpenFileOrNull(T(path), _T("wb"));
  ASSERT_NE(f, nullptr);
  std::fputs("a\nb", f);
  std::fclose(f);
  // The same line feed stays one byte in binary mode, three bytes in all.
  EXPECT_EQ(ReadBytes(path), "a\nb");
}

TEST(OpenFileOrNull, NullForWhatDoesNotOpen) {
  struct Case {
    std::string name;
    const TCHAR* mode;
  };
  // In order: reading a file that does not exist, writing into a folder that does not exist, an
  // empty name, and an empty mode. Each must come back as null, so callers can test the result
  // before they use it.
  const Case cases[] = {
      {TempPath("missing.txt"), _T("rt")},
      {TempPath("no/such/folder/x.txt"), _T("w")},
      {"", _T("r")},
      {TempPath("open-bad-mode.txt"), _T("")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenFileOrNull(T(c.name), c.mode), nullptr) << c.name;
  }
}

TEST(OpenFileOrNull, NonAsciiName) {
  // The name is spelled as UTF-8 bytes, two for each accented letter. The hex escape ends before
  // the t because t is not a hex digit.
  const std::string path = TempPath("\xC3\xA9t\xC3\xA9.txt");
  FILE* f = OpenFileOrNull(T(path), _T("w"));
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Opening for reading does not create a file, so this succeeds only if both calls turn the name
  // into the same file name.
  f = OpenFileOrNull(T(path), _T("r"));
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

}  // namespace
