// The compressed calibration reader against files built by hand with zlib: values that do not
// fit the rest of a block come from the next one, the plain form's bytes in one block read as
// the plain reader reads them, and broken or oversized blocks fail the read before anything
// is read from them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "framework/core/tests/support/coretest.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/scandata/mquorinscanner.h"
#include "scanserver/Ostra/iinfilerbinarycompressed.h"
#include "scanserver/Ostra/tests/support/compressedblocks.h"

namespace {

using ostratest::AppendLittleEndian32;
using ostratest::CompressedBlock;
using ostratest::CompressedBlocks;

// The counter gives each call its own file, so a case never reads the bytes of an earlier one. The
// temporary ofstream is destroyed at the end of its statement, which flushes and closes the file
// before the name is returned.
std::string WriteFile(const std::string& bytes) {
  static int count = 0;
  const std::string name = coretest::Root() + "/calibration" + std::to_string(++count) + ".cal";
  std::ofstream(name, std::ios::binary) << bytes;
  return name;
}

// Four bytes, low byte first: used for values, for string counts and for the two sizes (raw, then
// packed) that head a block.
std::string Long(std::uint32_t value) {
  std::string bytes;
  AppendLittleEndian32(bytes, value);
  return bytes;
}

// A string value's bytes: count, then the UTF-16 units and a 0 unit.
std::string StringValue(const std::u16string& text) {
  // The count leaves out the closing 0 unit: a text of 5 units has count 5 but is followed by 6
  // units, 12 bytes.
  std::string bytes = Long(static_cast<std::uint32_t>(text.size()));
  // An empty string is its zero count alone, with no 0 unit after it.
  if (text.empty()) return bytes;
  for (char16_t unit : text + u'\0') {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(CompressedReader, ThePlainFormInOneBlockReadsAsThePlainReaderReadsIt) {
  MQuorinScanner written(1);
  written.SetInfo(_T("Plate rig scanner"));
  written.SetSigma(0.0125);
  written.RenewGuid();
  // The stream filer below writes into a buffer of fixed size, so a first pass only counts the
  // bytes. The GUID is set before both passes, so they describe the same object.
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  ASSERT_TRUE(written.WriteBinary(counting));
  std::string plain(counter.GetCount(), '\0');
  IOutFilerStreamBinary stream(plain.data(), plain.size());
  MFiler streaming(nullptr, &stream);
  ASSERT_TRUE(written.WriteBinary(streaming));

  IInFilerBinaryCompressed reader(MString(WriteFile(CompressedBlock(plain)).c_str()));
  MFiler filer(&reader, nullptr);
  MQuorinScanner read(1);
  ASSERT_TRUE(read.ReadBinary(filer));
  EXPECT_EQ(read.GetInfo(), MString(_T("Plate rig scanner")));
  EXPECT_EQ(read.GetSigma(), 0.0125);
  EXPECT_TRUE(read.GetGuid() == written.GetGuid());
  // All bytes of the only block are used up, so one more read has to fail instead of returning
  // leftovers.
  LONG beyond = 0;
  EXPECT_FALSE(filer.ReadLong(&beyond)) << "past the last value";
}

TEST(CompressedReader, AValueThatDoesNotFitItsBlockComesFromTheNext) {
  // Block 1: a short, then 3 bytes no value uses; block 2: the long, then a string's count
  // as its last 4 bytes; block 3: the string's characters, an empty string, a double.
  const std::string block1 = std::string("\x34\x12", 2) + "abc";
  // The count is kept apart from its characters so that a block boundary falls in the middle of
  // the string value.
  const std::string count = Long(5);
  const std::string block2 = Long(0x0A0B0C0D) + count;
  // substr(4) drops the count, which already stands at the end of block 2; 12 bytes of characters
  // remain.
  const std::string characters = StringValue(u"Kesk\u00E9").substr(4);
  double half = 0.5;
  const std::string block3 = characters + StringValue(u"") +
                             std::string(reinterpret_cast<const char*>(&half), sizeof half);
  IInFilerBinaryCompressed reader(MString(
      WriteFile(CompressedBlock(block1) + CompressedBlock(block2) + CompressedBlock(block3))
          .c_str()));
  SHORT s = 0;
  LONG l = 0;
  // The second string starts as "x", so the comparison with an empty MString shows that the read
  // really replaced it.
  MString text, empty = _T("x");
  double d = 0;
  ASSERT_TRUE(reader.ReadShort(&s));
  EXPECT_EQ(s, 0x1234);
  // Three bytes are left in block 1 and a long needs four, so "abc" is skipped and the value is
  // taken whole from block 2.
  ASSERT_TRUE(reader.ReadLong(&l));
  EXPECT_EQ(l, 0x0A0B0C0D);
  ASSERT_TRUE(reader.ReadString(&text));
  EXPECT_EQ(text, MString(_T("Kesk\u00E9")));
  ASSERT_TRUE(reader.ReadString(&empty));
  EXPECT_EQ(empty, MString());
  ASSERT_TRUE(reader.ReadDouble(&d));
  EXPECT_EQ(d, 0.5);
  BYTE b = 0;
  EXPECT_FALSE(reader.ReadByte(&b));
}

TEST(CompressedReader, ATextThatDoesNotConvertReadsEmptyAndTheReadGoesOn) {
  // An unpaired surrogate has no multibyte form.
  const std::string raw = StringValue(std::u16string(1, char16_t{0xD800}) + u"x") + Long(77);
  IInFilerBinaryCompressed reader(MString(WriteFile(CompressedBlock(raw)).c_str()));
  MString text = _T("before");
  LONG after = 0;
  // The read succeeds with an empty text, and all three units (D800, x and the closing 0) are
  // consumed; otherwise the long after them would not come out as 77.
  ASSERT_TRUE(reader.ReadString(&text));
  EXPECT_EQ(text, MString());
  ASSERT_TRUE(reader.ReadLong(&after));
  EXPECT_EQ(after, 77);
}

TEST(CompressedReader, BrokenOrOversizedBlocksFailTheRead) {
  std::string overPacked = Long(8) + Long(IInFilerBinaryCompressed::kBlockCapacity + 1);
  overPacked += std::string(64, 'z');
  // Starts from a valid block and overwrites only its first four bytes, the raw size, so nothing
  // else about the block is wrong.
  std::string overRaw = CompressedBlock(std::string(16, 'r'));
  overRaw.replace(0, 4, Long(IInFilerBinaryCompressed::kBlockCapacity + 1));
  const std::string whole = CompressedBlock(Long(1) + Long(2));
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"an empty file", ""},
      {"a header cut short", Long(4).substr(0, 3)},
      {"packed data cut short", whole.substr(0, whole.size() - 3)},
      {"a raw size of 10 over 12 bytes", CompressedBlock(std::string(12, 'q'), 10)},
      {"a packed size above the block capacity", overPacked},
      {"a raw size above the block capacity", overRaw},
      {"packed data zlib rejects", Long(4) + Long(4) + "nope"},
      {"a value wider than the next block", CompressedBlock("ab") + CompressedBlock("cd")},
  };
  // A case passes when either read fails. The block of 12 bytes declared as 10 would satisfy both
  // longs if its size were believed. "ab" and "cd" make four bytes together, but a value is not
  // joined across blocks.
  for (const auto& c : cases) {
    IInFilerBinaryCompressed reader(MString(WriteFile(c.file).c_str()));
    LONG first = 0, second = 0;
    EXPECT_FALSE(reader.ReadLong(&first) && reader.ReadLong(&second)) << c.what;
  }
}

// The last case has count 3, which needs 4 units or 8 bytes with the closing 0, while only 6 bytes
// follow.
TEST(CompressedReader, StringCountsThatCannotFitABlockFail) {
  const struct {
    const char* what;
    std::string raw;
  } cases[] = {
      {"a negative count", Long(0xFFFFFFFE) + std::string(8, 'a')},
      {"a count beyond the block capacity", Long(IInFilerBinaryCompressed::kBlockCapacity)},
      {"characters past the last block", Long(3) + std::string(6, 'a')},
  };
  for (const auto& c : cases) {
    IInFilerBinaryCompressed reader(MString(WriteFile(CompressedBlock(c.raw)).c_str()));
    MString text;
    EXPECT_FALSE(reader.ReadString(&text)) << c.what;
  }
  // A file that does not exist shows up at the first read, not at construction.
  IInFilerBinaryCompressed missing(MString((coretest::Root() + "/none.cal").c_str()));
  LONG value = 0;
  EXPECT_FALSE(missing.ReadLong(&value));
}

TEST(CompressedReader, BlocksCutAtValueBoundariesReadAsOneStream) {
  std::string raw;
  // 1000 longs make 4000 bytes. The cut values below are all multiples of 4, so no long is split
  // over two blocks; the factor 7 makes a skipped or repeated value visible at its index.
  for (std::uint32_t i = 0; i < 1000; ++i) raw += Long(i * 7);
  IInFilerBinaryCompressed reader(
      MString(WriteFile(CompressedBlocks(raw, {4, 400, 2000, 3996})).c_str()));
  for (std::uint32_t i = 0; i < 1000; ++i) {
    ULONG value = 0;
    ASSERT_TRUE(reader.ReadULong(&value)) << i;
    ASSERT_EQ(value, i * 7);
  }
}

}  // namespace
