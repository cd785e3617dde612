// fgetws: lines with their line feed, long lines split at the buffer size, surrogate pairs kept and
// ill-formed bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/chars/crtstring.h"

namespace {

// Runs fgetws over temporary files with known bytes. WithContent makes the file, and ReadAll joins
// the pieces with a separator, so each expected string shows where every call stopped.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File WithContent(const std::string& bytes) {
  File file(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  // Repositions the stream, which is required between writing and reading and makes the first read
  // start at byte 0.
  std::rewind(file.get());
  return file;
}

// Reads every line with a buffer of `size` units.
std::u16string ReadAll(FILE* file, int size, char16_t separator = u'|') {
  std::u16string all;
  // Bounds the size argument: callers must pass at most 64.
  char16_t buf[64];
  while (fgetws(buf, size, file) != nullptr) all += std::u16string(buf) + separator;
  return all;
}

TEST(FGetWs, ReadsLinesKeepingTheLineFeed) {
  File file = WithContent("one\ntw\xC3\xB6\n\nlast");
  EXPECT_EQ(ReadAll(file.get(), 64), u"one\n|tw\u00F6\n|\n|last|");
}

TEST(FGetWs, SplitsLongLinesAtTheBufferSize) {
  File file = WithContent("abcdefg\n");
  // Size 4 leaves three units before the NUL, so eight characters arrive as 3, 3 and 2.
  EXPECT_EQ(ReadAll(file.get(), 4), u"abc|def|g\n|");
}

TEST(FGetWs, NeverSplitsASurrogatePair) {
  File file = WithContent("ab\xF0\x9F\x98\x80" "c");
  // After ab one unit is free, too few for the pair, which is held over to the next call.
  EXPECT_EQ(ReadAll(file.get(), 4), u"ab|\U0001F600c|");
}

TEST(FGetWs, IllFormedBytesBecomeReplacements) {
  File file = WithContent("a\xFF\xE2\x82" "b\n\xE2\x82");
  // The \xFF and the cut-short \xE2\x82 give one replacement each, and b survives. The sequence
  // cut off by the end of the file gives one more.
  EXPECT_EQ(ReadAll(file.get(), 64), u"a\uFFFD\uFFFDb\n|\uFFFD|");
}

TEST(FGetWs, EndOfFileAndBadArguments) {
  File file = WithContent("");
  char16_t buf[4] = u"xyz";
  EXPECT_EQ(fgetws(buf, 4, file.get()), nullptr);
  errno = 0;
  EXPECT_EQ(fgetws(buf, 0, file.get()), nullptr);
  // End of file also returns null, so errno is what identifies the refused size.
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(fgetws(static_cast<char16_t*>(nullptr), 4, file.get()), nullptr);
  EXPECT_EQ(fgetws(buf, 4, nullptr), nullptr);
}

}  // namespace
