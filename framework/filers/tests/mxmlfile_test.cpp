// Loading and saving XML documents, and their character conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/filers/mxmlcharset.h"
#include "framework/filers/mxmldocument.h"
#include "framework/filers/tests/support/filertest.h"

namespace {

using filertest::WriteBytes;

// Checks that MXmlDocument moves bytes between memory and disk unchanged, and that the charset
// functions convert text with exact counts. The file tests build a path under the temporary root,
// write through Save or WriteBytes, and then compare the raw bytes, the document text and the
// status text from GetError. They use different file names, so none depends on a file another one
// leaves. The charset tests touch no files and call the conversion functions on short literals,
// including cut-off and invalid sequences.
std::string XmlTempPath(const char* name) {
  const char* root = std::getenv("QUORIN_ROOT");
  return std::string(root ? root : "/tmp") + "/" + name;
}

// An unopenable file gives a marker text, so a test can tell a file that was not written from one
// that is empty, which gives "".
std::string ReadXmlBytes(const std::string& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

TEST(MXmlFile, SaveAndLoadRoundTrip) {
  const std::string path = XmlTempPath("doc.xml");
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r a=\"\xC3\xA9\">\xE2\x82\xAC \xF0\x9F\x98\x80</r>\n";
  MXmlDocument d(text.c_str());
  ASSERT_TRUE(d.Save(path.c_str()));
  // GetError also reports success: after a good Save or Load it holds the byte count, so an empty
  // text is not the sign of success here.
  EXPECT_EQ(d.GetError(), std::to_string(text.size()) + " bytes");
  EXPECT_EQ(ReadXmlBytes(path), text);  // no line-end translation
  MXmlDocument back;
  ASSERT_TRUE(back.Load(path.c_str()));
  EXPECT_EQ(back.GetError(), std::to_string(text.size()) + " bytes");
  EXPECT_EQ(back.GetDocument(), text);
  ASSERT_TRUE(back.FindElement("r"));
  EXPECT_EQ(back.GetAttribute("a"), "\xC3\xA9");
  const std::u16string widePath(path.begin(), path.end());  // the temporary path is ASCII
  MXmlDocument wide;
  ASSERT_TRUE(wide.Load(widePath.c_str()));
  EXPECT_EQ(wide.GetDocument(), text);
}

TEST(MXmlFile, EmptyDocumentWritesAnEmptyFile) {
  const std::string path = XmlTempPath("empty.xml");
  MXmlDocument d;
  ASSERT_TRUE(d.Save(path.c_str()));
  // Saving a document that never held text succeeds and creates the file, while loading that same
  // file fails. The load error joins the size and the parse message with a comma.
  EXPECT_EQ(d.GetError(), "0 bytes");
  EXPECT_EQ(ReadXmlBytes(path), "");
  EXPECT_FALSE(d.Load(path.c_str()));
  EXPECT_EQ(d.GetError(), "0 bytes, Empty document");
}

TEST(MXmlFile, LoadReportsSizeAndParseMessage) {
  const std::string path = XmlTempPath("bad.xml");
  WriteBytes(path, "<a><b></a>");
  MXmlDocument d;
  EXPECT_FALSE(d.Load(path.c_str()));
  // In the 10 bytes, the start tag offset 3 is its "<", while the end tag offset 7 is the slash of
  // the tag that begins at 6.
  EXPECT_EQ(d.GetError(),
            "10 bytes, End tag 'a' at offset 7 does not match start tag 'b' at offset 3");
}

TEST(MXmlFile, Encodings) {
  const std::string latin = XmlTempPath("latin.xml");
  const std::string bytes = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>";
  WriteBytes(latin, bytes);
  MXmlDocument d;
  ASSERT_TRUE(d.Load(latin.c_str()));
  EXPECT_EQ(d.GetDocument(), bytes);  // another encoding: bytes kept as they are
  ASSERT_TRUE(d.Save(latin.c_str()));
  EXPECT_EQ(ReadXmlBytes(latin), bytes);

  const std::string utf8 = XmlTempPath("utf8.xml");
  // The literal is split after \xE9 because a hex escape would otherwise take the following "b" as
  // another digit.
  WriteBytes(utf8, "<?xml version='1.0' encoding='utf-8'?><r>a\xE9" "b\xC3\xA9</r>");
  ASSERT_TRUE(d.Load(utf8.c_str()));
  d.FindElement("r");
  EXPECT_EQ(d.GetText(), "a?b\xC3\xA9");  // the invalid byte becomes "?"
}

TEST(MXmlFile, OpenFailuresLeaveTheDocument) {
  MXmlDocument d("<keep/>");
  EXPECT_FALSE(d.Load(XmlTempPath("missing.xml").c_str()));
  EXPECT_EQ(d.GetError(), "No such file or directory");
  EXPECT_EQ(d.GetDocument(), "<keep/>");
  EXPECT_TRUE(d.FindElement("keep"));
  EXPECT_FALSE(d.Save(XmlTempPath("no/such/folder/x.xml").c_str()));
  EXPECT_EQ(d.GetError(), "No such file or directory");
  // The cast chooses between the char and char16_t overloads of Load, as a bare nullptr would be
  // ambiguous.
  EXPECT_FALSE(d.Load(static_cast<const char*>(nullptr)));
}

TEST(MXmlCharset, Utf8Decoding) {
  struct Case {
    std::string bytes;
    int code;
    std::size_t consumed;
  } cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF8\x80", -1, 1},        // no valid lead
      {"\xC3" "A", -1, 1},         // the byte that is no continuation is not consumed
      {"\xE2\x82", -1, 2},        // cut off
      {"\x80", -1, 1},             // continuation byte as lead
  };
  for (const Case& c : cases) {
    const char* p = c.bytes.data();
    // DecodeUtf8 moves p past what it used, also on failure, so a caller looping over bad input
    // still advances by at least one byte.
    EXPECT_EQ(DecodeUtf8(p, c.bytes.data() + c.bytes.size()), c.code) << c.bytes;
    EXPECT_EQ(static_cast<std::size_t>(p - c.bytes.data()), c.consumed) << c.bytes;
  }
  char buffer[4];
  EXPECT_EQ(EncodeUtf8(0x1F600, buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "\xF0\x9F\x98\x80");
  // A null buffer only asks for the length; 0x7FF is the largest code that fits in two bytes.
  EXPECT_EQ(EncodeUtf8(0x7FF, nullptr), 2);
  int replaced = 0;
  // ED A0 80 encodes the surrogate 0xD800 and is replaced as a whole by one "?". With the lone FF
  // that makes two replacements, not four.
  EXPECT_EQ(Utf8ToLocal("a\xFF\xED\xA0\x80\xC3\xA9", &replaced), "a??\xC3\xA9");
  EXPECT_EQ(replaced, 2);
  EXPECT_EQ(LocalToUtf8("x\xFF" "y\xC3\xA9"), "x?y\xC3\xA9");
}

TEST(MXmlCharset, Utf16) {
  const char src[] = "a\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf8ToUtf16(src, 7, nullptr, 0), 4);  // a, e-acute, a surrogate pair
  char16_t out[8] = {};
  // With an output buffer the result counts the source bytes used, 1 + 2 + 4 = 7, whereas the
  // null-buffer call above counts the UTF-16 units needed.
  EXPECT_EQ(Utf8ToUtf16(src, 7, out, 8), 7);
  EXPECT_EQ(Utf8ToUtf16(src, 8, nullptr, 0), 5);  // with the terminating zero
  EXPECT_EQ(std::u16string(out, 4), u"a\u00E9\U0001F600");
  EXPECT_EQ(Utf8ToUtf16(src, 5, out, 8), 3);  // the 4-byte sequence is cut off: not converted
  EXPECT_EQ(Utf8ToUtf16(src, 8, out, 3), 3);  // a pair that does not fit whole
  EXPECT_EQ(Utf8ToUtf16("ab\0cd", 5, out, 8), 3);  // stops after the zero byte
  EXPECT_EQ(out[2], 0);

  char bytes[16];
  // The count, 1 + 4, leaves out the terminating zero that the next line relies on.
  EXPECT_EQ(Utf16ToUtf8(u"a\U0001F600", bytes, sizeof bytes), 5);
  EXPECT_EQ(std::string(bytes), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(u"a\U0001F600", bytes, 4), 1);  // the pair's 4 bytes do not fit
  const char16_t lone[] = {0xD800, 0};
  EXPECT_EQ(Utf16ToUtf8(lone, nullptr, 0), 1);
  EXPECT_EQ(Utf16ToUtf8(lone, bytes, sizeof bytes), 1);
  EXPECT_EQ(std::string(bytes), "?");

  char16_t units[2];
  // 0x10000 is the first code that needs a pair; its offset from 0x10000 is 0, so both halves are
  // the lowest surrogates.
  EXPECT_EQ(CodePointToUtf16(0x10000, units), 2);
  EXPECT_EQ(units[0], 0xD800);
  EXPECT_EQ(units[1], 0xDC00);
  const char16_t* p = units;
  EXPECT_EQ(Utf16ToCodePoint(p), 0x10000);
  EXPECT_EQ(p, units + 2);
  p = lone;
  // A high surrogate without its partner uses one unit only, so the zero after it is still there
  // to end a loop.
  EXPECT_EQ(Utf16ToCodePoint(p), -1);
  EXPECT_EQ(p, lone + 1);
}

}  // namespace
