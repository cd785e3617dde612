// Text-mode files: CR LF written and read, split across reads, binary mode, appending and the UTF-8
// byte order mark.
#include "platform/files/text_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/files/root.h"
#include "platform/files/shell_folders.h"

namespace {

// Compares what a text stream from platform::OpenFile takes and gives with the bytes that lie in
// the file. Bytes and SetBytes go round the text layer with binary streams, while ReadThrough
// reads through it. The tests share one file, known as path_ and as C:\Temp\text.txt. A stream is
// closed before Bytes is called, because buffered output may reach the file only then.
class TextFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    path_ = platform::RootFolder() + "/Temp/text.txt";
  }

  std::string Bytes() {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void SetBytes(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }

  // Collects the whole stream in chunks. A failed open is recorded and gives an empty string, so
  // the test goes on.
  std::string ReadThrough(const char* mode, size_t bufferSize = 0) {
    FILE* f = platform::OpenFile(std::string_view("C:\\Temp\\text.txt"), mode);
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    // Has to come before the first read; 0 keeps the default buffer.
    if (bufferSize) setvbuf(f, nullptr, _IOFBF, bufferSize);
    std::string out;
    char chunk[5000];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    fclose(f);
    return out;
  }

  std::string path_;
};

TEST_F(TextFileTest, TextModeWritesCrLf) {
  for (const char* mode : {"w", "wt", "w+"}) {
    FILE* f = platform::OpenFile(std::string_view("C:\\Temp\\text.txt"), mode);
    ASSERT_NE(f, nullptr) << mode;
    fputs("one\ntwo\n\nthree\r\n", f);
    fclose(f);
    // Each LF gains a CR even when one is already there, so "three\r\n" is stored as
    // "three\r\r\n".
    EXPECT_EQ(Bytes(), "one\r\ntwo\r\n\r\nthree\r\r\n") << mode;
  }
}

TEST_F(TextFileTest, TextModeReadsCrLfAsLf) {
  SetBytes("a\r\nb\rc\n\r\n\r");
  // Only a CR directly before an LF is dropped. The one after "b" and the one at the very end
  // stay.
  EXPECT_EQ(ReadThrough("r"), "a\nb\rc\n\n\r");
  EXPECT_EQ(ReadThrough("rb"), "a\r\nb\rc\n\r\n\r");
}

TEST_F(TextFileTest, CrLfSplitAcrossReadsIsJoined) {
  // CR LF pairs at every offset around the 4096-byte block of the reader and around small
  // stream buffers.
  std::string raw;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    std::string word(static_cast<size_t>(i % 7), 'x');
    raw += word + "\r\n";
    expected += word + "\n";
  }
  raw.insert(4095, "y");  // shifts the pairs so one straddles the block edge either way
  // The inserted byte may split a pair, so the expected text is built again from the final bytes.
  expected.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    expected += raw[i];
  }
  SetBytes(raw);
  for (size_t bufferSize : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4097}}) {
    EXPECT_EQ(ReadThrough("rt", bufferSize), expected) << bufferSize;
  }
  // The CR at offset 4095 is the last byte of the first 4096-byte block and its LF opens the next,
  // so the reader must remember the CR.
  std::string straddle = std::string(4095, 'z') + "\r\n" + "end";
  SetBytes(straddle);
  EXPECT_EQ(ReadThrough("r"), std::string(4095, 'z') + "\nend");
}

TEST_F(TextFileTest, BinaryModeIsUntouched) {
  // The length is given because the text contains a zero byte, which would otherwise end it.
  std::string bytes("x\r\ny\n\r\0z", 8);
  FILE* f = platform::OpenFile(std::string_view("C:\\Temp\\text.txt"), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  EXPECT_EQ(Bytes(), bytes);
  EXPECT_EQ(ReadThrough("rb"), bytes);
}

TEST_F(TextFileTest, AppendAndPositions) {
  FILE* f = _wfopen(u"C:\\Temp\\text.txt", u"w");
  ASSERT_NE(f, nullptr);
  fputs("1\n", f);
  fclose(f);
  f = _tfopen("C:\\Temp\\text.txt", "a");
  ASSERT_NE(f, nullptr);
  fputs("2\n", f);
  fclose(f);
  EXPECT_EQ(Bytes(), "1\r\n2\r\n");

  f = platform::OpenFile(std::string_view("C:\\Temp\\text.txt"), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ftell(f), 0);
  // Positions count stored bytes: two lines of three bytes make 6, although the text has four
  // characters.
  ASSERT_EQ(fseek(f, 0, SEEK_END), 0);
  EXPECT_EQ(ftell(f), 6);  // file bytes
  ASSERT_EQ(fseek(f, 0, SEEK_SET), 0);
  std::string line;
  EXPECT_TRUE(platform::ReadLine(f, line));
  EXPECT_EQ(line, "1");
  fclose(f);
}

TEST_F(TextFileTest, Utf8EncodingWritesBomOnNewFilesOnly) {
  FILE* f = platform::OpenFile(std::u16string_view(u"C:\\Temp\\text.txt"),
                               std::u16string_view(u"a, ccs=UTF-8"));
  ASSERT_NE(f, nullptr);
  fputs("\xc3\xa9\n", f);
  fclose(f);
  // The file already has content, so this second append must not add another mark.
  f = platform::OpenFile(std::string_view("C:\\Temp\\text.txt"), "a, ccs=UTF-8");
  ASSERT_NE(f, nullptr);
  fputs("x\n", f);
  fclose(f);
  EXPECT_EQ(Bytes(), "\xEF\xBB\xBF\xc3\xa9\r\nx\r\n");
  EXPECT_EQ(ReadThrough("r, ccs=UTF-8"), "\xc3\xa9\nx\n");
  // Without the encoding the mark is read as ordinary data.
  EXPECT_EQ(ReadThrough("r"), "\xEF\xBB\xBF\xc3\xa9\nx\n");

  f = platform::OpenFile(std::string_view("C:\\Temp\\text.txt"), "w, ccs=UTF-8");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // The mark is written even when nothing else is.
  EXPECT_EQ(Bytes(), "\xEF\xBB\xBF");
}

TEST_F(TextFileTest, RefusesBadModesAndMissingFiles) {
  EXPECT_EQ(platform::OpenFile(std::string_view("C:\\Temp\\text.txt"), "q"), nullptr);
  EXPECT_EQ(platform::OpenFile(std::string_view("C:\\Temp\\text.txt"), "r, ccs=UTF-16LE"),
            nullptr);
  EXPECT_EQ(platform::OpenFile(std::string_view("C:\\Temp\\none.txt"), "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(TextFileTest, ReadLineStripsCarriageReturns) {
  SetBytes("first\r\nsecond\nthird\r\n\r\nlast");
  // Binary mode leaves the CRs in the stream, so ReadLine itself has to strip them.
  FILE* f = platform::OpenFile(std::string_view("C:\\Temp\\text.txt"), "rb");
  ASSERT_NE(f, nullptr);
  std::string line;
  // The blank line counts as a line and differs from the end, where ReadLine returns false. "last"
  // counts without a line end.
  const char* expected[] = {"first", "second", "third", "", "last"};
  for (const char* e : expected) {
    ASSERT_TRUE(platform::ReadLine(f, line));
    EXPECT_EQ(line, e);
  }
  EXPECT_FALSE(platform::ReadLine(f, line));
  fclose(f);
}

}  // namespace
