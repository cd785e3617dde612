// The text file reader and writer: UTF-8 with CR LF, zero bytes, malformed UTF-8, surrogate pairs
// and the narrow build.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/core/mfilename.h"
#include "framework/core/mtextfile.h"
#include "framework/core/tests/support/coretest.h"
#include "framework/core/tests/support/testfiler.h"
#include "framework/filers/mfiler.h"
#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using coretest::ReadBytes;
using coretest::Root;

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before a test opens it. Binary mode keeps line ends as given.
  std::ofstream(path, std::ios::binary) << bytes;
}

using testtext::T;
using testtext::Utf8;

MString ReadWhole(const std::string& path) {
  MTextFile file(T(path), MTextFile::kRead);
  // An ASSERT cannot be used in a function that returns a value, so a failed open is recorded and
  // the read still runs.
  EXPECT_TRUE(file.Open());
  MString text;
  file.ReadString(text);
  return text;
}

// A failed ASSERT leaves this helper but not the calling test. The file object ends with the
// helper, and callers read the bytes back right afterwards.
void WriteWhole(const std::string& path, const MString& text, int mode = MTextFile::kWrite) {
  MTextFile file(T(path), mode);
  ASSERT_TRUE(file.Open());
  file.WriteString(text);
}

// The result refers into e, so it must not outlive the exception. An exception without errors is
// not allowed for here.
const MError& FirstError(const MException& e) { return *e.GetError(0); }

}  // namespace

TEST(TextFile, WritesUtf8WithCrLfAndReadsItBack) {
  const std::string path = Root() + "/text.txt";
  WriteWhole(path, T("caf\xC3\xA9\nline two\n"));
  // Each "\n" becomes CR LF on disk and is turned back into a single "\n" by the read, while the
  // two bytes of the accented letter stay as they are.
  EXPECT_EQ(ReadBytes(path), "caf\xC3\xA9\r\nline two\r\n");
  EXPECT_EQ(Utf8(ReadWhole(path)), "caf\xC3\xA9\nline two\n");
}

TEST(TextFile, SecondReadGivesEmptyText) {
  const std::string path = Root() + "/twice.txt";
  WriteBytes(path, "abc");
  MTextFile file(T(path), MTextFile::kRead);
  ASSERT_TRUE(file.Open());
  MString text;
  file.ReadString(text);
  EXPECT_EQ(Utf8(text), "abc");
  // The first read took the whole file, so the second must replace "abc" with empty text instead
  // of leaving it.
  file.ReadString(text);
  EXPECT_EQ(text.GetLength(), 0);
}

TEST(TextFile, ZeroByteEndsTheText) {
  const std::string path = Root() + "/zero.txt";
  // The length of 5 is given because a std::string made from the bare literal would already stop
  // at the zero byte.
  WriteBytes(path, std::string("ab\0cd", 5));
  EXPECT_EQ(Utf8(ReadWhole(path)), "ab");
}

#if defined(QUORIN_WIDE) && QUORIN_WIDE
TEST(TextFile, MalformedUtf8BecomesQuestionMarks) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  // An incomplete sequence gives one question mark, not one for each byte: E2 82 before "A" gives
  // "?A", so the letter after it is kept. A leading byte order mark stays in the text as U+FEFF.
  // Some literals are split because a following "A" would be read as part of the hex escape.
  const Case cases[] = {
      {"\xF8" "A", u"?A"},
      {"ab\xE2\x82", u"ab?"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xEF\xBB\xBFx", u"\uFEFFx"},
      {"\x80z", u"?z"},
      {"\xE2\x82" "A", u"?A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MTextFile::DecodeUtf8(c.bytes), c.text) << c.bytes;
  }
}

TEST(TextFile, EncodesSurrogatePairsAndReplacesLoneSurrogates) {
  // The surrogate pair becomes one four-byte sequence. A high surrogate at the end of the text and
  // a low one without a partner each become a single "?".
  EXPECT_EQ(MTextFile::EncodeUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(MTextFile::EncodeUtf8(u"a\xD800"), "a?");
  EXPECT_EQ(MTextFile::EncodeUtf8(std::u16string(u"\xDC00" "b")), "?b");
  EXPECT_EQ(MTextFile::EncodeUtf8(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");
}
#else
TEST(TextFile, NarrowBuildKeepsBytes) {
  const std::string path = Root() + "/bytes.txt";
  // These bytes are malformed UTF-8, yet the narrow build must hand them on without putting in
  // question marks.
  WriteBytes(path, "\xF8" "A\xE2\x82");
  EXPECT_EQ(Utf8(ReadWhole(path)), "\xF8" "A\xE2\x82");
}
#endif

TEST(TextFile, InvalidModeRaises) {
  for (int mode : {0, 3, 4, 5, 7}) {
    try {
      MTextFile file(MString(_T("x.txt")), mode);
      // ADD_FAILURE lets the loop go on to the remaining modes, where FAIL would end the test at
      // the first one accepted.
      ADD_FAILURE() << "mode " << mode << " accepted";
    } catch (const MException& e) {
      EXPECT_TRUE(FirstError(e).GetName() == _T("MTextFile.MTextFile:InvalidMode"));
    }
  }
}

TEST(TextFile, MissingFileReadsEmptyWithoutError) {
  MTextFile file(T(Root() + "/missing.txt"), MTextFile::kRead);
  EXPECT_FALSE(file.Open());
  // The old text shows that a read without an open file clears its output and does not merely
  // leave it alone.
  MString text(_T("old"));
  file.ReadString(text);
  EXPECT_EQ(text.GetLength(), 0);
}

TEST(TextFile, WriteWithoutOpenFileRaisesFileFail) {
  // The folder is never created, so the file cannot be created either. Open only returns false;
  // the error comes with the first write and carries the full path as its "filename" parameter.
  const MString name = T(Root() + "/nofolder/x.txt");
  MTextFile file(name, MTextFile::kWrite);
  EXPECT_FALSE(file.Open());
  try {
    file.WriteString(MString(_T("x")));
    FAIL() << "no error";
  } catch (const MException& e) {
    const MError& error = FirstError(e);
    EXPECT_TRUE(error.GetName() == _T("MTextFile.WriteString:FileFail"));
    EXPECT_TRUE(error.IsKindOf(MErrorFileWrite::kDynClass));
    EXPECT_TRUE(error.GetParameters().at(MString(_T("filename"))) == name);
  }
}

TEST(TextFile, ReadErrorRaisesFileBad) {
  const std::string folder = Root() + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  MTextFile file(T(folder), MTextFile::kRead);
  // Some systems let a folder be opened and fail only when it is read, which is the case wanted
  // here. Where the open already fails there is nothing to test.
  if (!file.Open()) GTEST_SKIP() << "a folder cannot be opened as a file here";
  MString text;
  try {
    file.ReadString(text);
    FAIL() << "no error";
  } catch (const MException& e) {
    EXPECT_TRUE(FirstError(e).GetName() == _T("MTextFile.ReadString:FileBad"));
    EXPECT_TRUE(FirstError(e).IsKindOf(MErrorFileWrite::kDynClass));
  }
}

TEST(TextFile, WriteModeEmptiesAnExistingFile) {
  const std::string path = Root() + "/replace.txt";
  // The old content is longer than the new, so a file that was overwritten without being emptied
  // would show leftover bytes.
  WriteBytes(path, "old content");
  WriteWhole(path, MString(_T("new")));
  EXPECT_EQ(ReadBytes(path), "new");
}

// Mode 6 writes at the end and keeps what the file held.
TEST(TextFile, AppendModeKeepsExistingContent) {
  const std::string path = Root() + "/append.txt";
  WriteBytes(path, "first\r\n");
  WriteWhole(path, MString(_T("second\n")), MTextFile::kAppend);
  EXPECT_EQ(ReadBytes(path), "first\r\nsecond\r\n");
  // Append mode must also create a file that does not exist yet.
  const std::string created = Root() + "/created.txt";
  WriteWhole(created, MString(_T("x")), MTextFile::kAppend);
  EXPECT_EQ(ReadBytes(created), "x");
}

TEST(Filename, StripsFolderAndExtension) {
  struct Case {
    const TCHAR* path;
    const TCHAR* base;
    const TCHAR* directory;
    int dot;
    int separator;
  };
  // Both kinds of slash separate folders: in "a/b\c.tar.gz" the last separator is at 3 and the
  // last dot at 9, which leaves "c.tar". In "dir.d/file" the last dot, at 3, lies before the
  // separator at 5, so the base name keeps all of "file". A name whose only dot comes first has an
  // empty base name.
  const Case cases[] = {
      {_T("C:\\Profiles\\Arm 1.profile"), _T("Arm 1"), _T("C:\\Profiles"), 17, 11},
      {_T("name"), _T("name"), _T(""), -1, -1},
      {_T("dir.d/file"), _T("file"), _T("dir.d"), 3, 5},
      {_T("a/b\\c.tar.gz"), _T("c.tar"), _T("a/b"), 9, 3},
      {_T(".hidden"), _T(""), _T(""), 0, -1},
  };
  for (const Case& c : cases) {
    const MFilename name(c.path);
    EXPECT_EQ(name.FindLastDot(), c.dot) << Utf8(MString(c.path));
    EXPECT_EQ(name.FindLastSeparator(), c.separator) << Utf8(MString(c.path));
    EXPECT_TRUE(MFilename::BaseName(MString(c.path)).GetText() == c.base) << Utf8(MString(c.path));
    EXPECT_TRUE(name.GetDirectory() == c.directory) << Utf8(MString(c.path));
  }
}

TEST(Filename, StripExtensionCutsAtAnyLastDot) {
  MFilename name(_T("dir.d/file"));
  // The last dot, at 3, belongs to the folder, and everything from there on is cut. Code that
  // wants the name without its extension must therefore strip the directory first.
  name.StripExtension();
  EXPECT_TRUE(name.GetText() == _T("dir"));
  MFilename plain(_T("dir/file"));
  plain.StripDirectory();
  EXPECT_TRUE(plain.GetText() == _T("file"));
}

TEST(Filename, BinaryFormRoundTripsAndRefusesOtherVersions) {
  TestOutFiler out;
  MFiler writer(nullptr, &out);
  ASSERT_TRUE(MFilename(_T("a\\b.profile")).WriteBinary(writer));
  ASSERT_FALSE(out.Bytes().empty());
  // The first byte is the format version. The end of the test changes it to 2 in a copy and
  // expects the read to fail.
  EXPECT_EQ(out.Bytes()[0], 1);

  TestInFiler in(out.Bytes());
  MFiler reader(&in, nullptr);
  MFilename read;
  ASSERT_TRUE(read.ReadBinary(reader));
  EXPECT_TRUE(read.GetText() == _T("a\\b.profile"));

  std::vector<std::uint8_t> other = out.Bytes();
  other[0] = 2;
  TestInFiler otherIn(other);
  MFiler otherReader(&otherIn, nullptr);
  EXPECT_FALSE(read.ReadBinary(otherReader));
}
