// The binary, memory, stream and counting filers: the exact bytes of each value type, the same
// bytes from every writer in both character builds, reading back, and corrupt input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/merror.h"
#include "framework/core/mstring.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mstreamfiler.h"
#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/filers/tests/support/filertest.h"

// The arrays' allocation-failure hook, for all the filers' tests: it lives in the math module,
// which they do not link; a program that links it uses that definition instead.
[[gnu::weak]] void MArrayOutOfMemory() { throw MException(MErrorOutOfMemory()); }

namespace {

using Bytes = std::vector<unsigned char>;

using filertest::TempPath;
using testtext::T;

// Writes every value type once, in a fixed order.
bool WriteSample(IOutFiler& w) {
  // The format has no tags, so this order must match SampleBytes and ExpectSample. Results are
  // joined with &= and not &&, so that each write runs even after one fails. The eight bytes of
  // this first value all differ, which makes the byte order visible.
  bool ok = w.WriteULonglong(0x0102030405060708ull);
  ok &= w.WriteLonglong(-2);
  ok &= w.WriteString(T("abc"));
  ok &= w.WriteChar('Z');
  ok &= w.WriteDouble(1.0);
  ok &= w.WriteFloat(0.5f);
  ok &= w.WriteBool(true);
  ok &= w.WriteByte(0xFE);
  ok &= w.WriteUShort(0xBEEF);
  ok &= w.WriteShort(-3);
  ok &= w.WriteULong(0xDEADBEEFu);
  ok &= w.WriteLong(-4);
  ok &= w.WriteString(MString());
  ok &= w.WriteString(T("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));  // é € and a non-BMP emoji
  return ok;
}

// The expected bytes are written out by hand, 73 in all, so that a mistake shared by a writer and
// its reader cannot hide.
const Bytes& SampleBytes() {
  // Numbers are little-endian. A string is a four-byte count of UTF-16 units, the units, and a 0
  // unit that is not counted: "abc" takes 4 + 6 + 2 = 12 bytes. An empty string is the count
  // alone. In the last string the emoji is a surrogate pair, so three characters count as 4 units.
  static const Bytes bytes = {
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // ULonglong
      0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // Longlong -2
      0x03, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00,  // "abc"
      0x5A,                                            // Char
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // Double 1.0
      0x00, 0x00, 0x00, 0x3F,                          // Float 0.5
      0x01, 0xFE,                                      // Bool, Byte
      0xEF, 0xBE, 0xFD, 0xFF,                          // UShort, Short -3
      0xEF, 0xBE, 0xAD, 0xDE, 0xFC, 0xFF, 0xFF, 0xFF,  // ULong, Long -4
      0x00, 0x00, 0x00, 0x00,                          // empty string
      0x04, 0x00, 0x00, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00,
  };
  return bytes;
}

// An ASSERT that fails here leaves only this helper, not the calling test, which goes on to its
// next reader.
void ExpectSample(IInFiler& r) {
  ULONGLONG ull = 0;
  LONGLONG ll = 0;
  MString s;
  char c = 0;
  double d = 0;
  float f = 0;
  bool b = false;
  BYTE by = 0;
  USHORT us = 0;
  SHORT sh = 0;
  ULONG ul = 0;
  LONG l = 0;
  ASSERT_TRUE(r.ReadULonglong(&ull));
  EXPECT_EQ(ull, 0x0102030405060708ull);
  ASSERT_TRUE(r.ReadLonglong(&ll));
  EXPECT_EQ(ll, -2);
  ASSERT_TRUE(r.ReadString(&s));
  EXPECT_TRUE(s == T("abc"));
  ASSERT_TRUE(r.ReadChar(&c));
  EXPECT_EQ(c, 'Z');
  ASSERT_TRUE(r.ReadDouble(&d));
  EXPECT_EQ(d, 1.0);
  ASSERT_TRUE(r.ReadFloat(&f));
  EXPECT_EQ(f, 0.5f);
  ASSERT_TRUE(r.ReadBool(&b));
  EXPECT_TRUE(b);
  ASSERT_TRUE(r.ReadByte(&by));
  EXPECT_EQ(by, 0xFE);
  ASSERT_TRUE(r.ReadUShort(&us));
  EXPECT_EQ(us, 0xBEEF);
  ASSERT_TRUE(r.ReadShort(&sh));
  EXPECT_EQ(sh, -3);
  ASSERT_TRUE(r.ReadULong(&ul));
  EXPECT_EQ(ul, 0xDEADBEEFu);
  ASSERT_TRUE(r.ReadLong(&l));
  EXPECT_EQ(l, -4);
  // The string is filled first, so that reading an empty one must really clear it.
  s = T("x");
  ASSERT_TRUE(r.ReadString(&s));
  EXPECT_EQ(s.GetLength(), 0);
  ASSERT_TRUE(r.ReadString(&s));
  EXPECT_TRUE(s == T("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  EXPECT_FALSE(r.ReadByte(&by)) << "everything was consumed";
}

// A file that cannot be opened gives an empty result, the same as an empty file; the comparison
// with the expected bytes then fails.
Bytes ReadFile(const std::string& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  // An int is needed to tell EOF from the byte 0xFF, which the sample contains.
  int ch;
  while ((ch = std::fgetc(f)) != EOF) out.push_back(static_cast<unsigned char>(ch));
  std::fclose(f);
  return out;
}

// Binary mode keeps the bytes free of line-end translation. It returns void because ASSERT_NE
// needs a void function.
void WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Counting comes first because its result sizes the fixed buffer below.
TEST(BinaryFiler, EveryWriterGivesTheSameBytes) {
  IOutFilerCounterBinary counter(0);
  ASSERT_TRUE(WriteSample(counter));
  EXPECT_EQ(counter.GetCount(), SampleBytes().size());

  // The buffer has exactly the counted size, so a writer that needed even one byte more would
  // fail.
  Bytes buffer(counter.GetCount());
  IOutFilerStreamBinary fixed(buffer.data(), buffer.size());
  ASSERT_TRUE(WriteSample(fixed));
  EXPECT_EQ(buffer, SampleBytes());

  MArray<unsigned char> array;
  IOutFilerStream stream(&array);
  ASSERT_TRUE(WriteSample(stream));
  Bytes fromArray;
  // MArray is copied element by element because its storage is split into blocks; MLightArray
  // below offers one continuous run through GetData.
  for (int k = 0; k < array.GetSize(); ++k) fromArray.push_back(array[k]);
  EXPECT_EQ(fromArray, SampleBytes());

  MLightArray<unsigned char> light;
  IOutFilerLightStream lightStream(&light);
  ASSERT_TRUE(WriteSample(lightStream));
  EXPECT_EQ(Bytes(light.GetData(), light.GetData() + light.GetSize()), SampleBytes());

  const std::string path = TempPath("sample.bin");
  {
    // The filer is destroyed at the end of this block, so the file is complete when ReadFile opens
    // it.
    IOutFilerBinary file(T(path.c_str()), false);
    ASSERT_TRUE(WriteSample(file));
  }
  EXPECT_EQ(ReadFile(path), SampleBytes());
}

// The readers get the hand-written bytes and not a writer's output, so each is checked on its own
// against the format.
TEST(BinaryFiler, EveryReaderReadsTheSample) {
  IInFilerStreamBinary memory(SampleBytes().data(), SampleBytes().size());
  ExpectSample(memory);

  MArrayEq<unsigned char> array;
  for (unsigned char b : SampleBytes()) array.Add(b);
  IInFilerStream stream(&array);
  ExpectSample(stream);

  const std::string path = TempPath("sample-in.bin");
  WriteFile(path, SampleBytes());
  IInFilerBinary file(T(path.c_str()));
  ExpectSample(file);
}

TEST(BinaryFiler, StreamReaderCrossesArrayBlocks) {
  MArrayEq<unsigned char> array;
  // The writer is given the array as its base type MArray and the reader as MArrayEq; both work on
  // the same elements.
  MArray<unsigned char>& base = array;
  IOutFilerStream writer(&base);
  // 40,000 bytes fill four blocks of 8192 and part of a fifth.
  const int kCount = 5000;  // 40,000 bytes: doubles straddle the 8192-byte blocks
  for (int k = 0; k < kCount; ++k) ASSERT_TRUE(writer.WriteDouble(k * 0.25 + 1e-3));
  ASSERT_TRUE(writer.WriteString(T("tail")));
  IInFilerStream reader(&array);
  for (int k = 0; k < kCount; ++k) {
    double d = 0;
    ASSERT_TRUE(reader.ReadDouble(&d));
    // Each value is different, so a read from the wrong place shows. The comparison is exact
    // because the bits are stored unchanged, and ASSERT stops at the first mismatch instead of
    // reporting thousands.
    ASSERT_EQ(d, k * 0.25 + 1e-3) << k;
  }
  MString s;
  ASSERT_TRUE(reader.ReadString(&s));
  EXPECT_TRUE(s == T("tail"));
}

// A read that needs more bytes than remain must not use up any. Four bytes are asked of three, and
// the two-byte read that follows still starts at the first byte: 0x34, 0x12 gives 0x1234.
TEST(BinaryFiler, ShortBlockFailsWithoutMoving) {
  const unsigned char three[] = {0x34, 0x12, 0x56};
  IInFilerStreamBinary reader(three, sizeof three);
  LONG l = 7;
  EXPECT_FALSE(reader.ReadLong(&l));
  SHORT s = 0;
  ASSERT_TRUE(reader.ReadShort(&s));
  EXPECT_EQ(s, 0x1234);

  MArrayEq<unsigned char> array;
  for (unsigned char b : three) array.Add(b);
  IInFilerStream stream(&array);
  EXPECT_FALSE(stream.ReadLong(&l));
  ASSERT_TRUE(stream.ReadShort(&s));
  EXPECT_EQ(s, 0x1234);
}

// Six bytes hold one LONG and half of another. The second write stores its two low bytes, 0x05 and
// 0x06, and fails.
TEST(BinaryFiler, FixedBufferFailsForGoodOnceFull) {
  unsigned char buffer[6] = {0};
  IOutFilerStreamBinary writer(buffer, sizeof buffer);
  EXPECT_TRUE(writer.WriteLong(0x04030201));
  EXPECT_FALSE(writer.WriteLong(0x08070605));
  EXPECT_EQ(buffer[4], 0x05) << "the value is cut at the buffer's end";
  EXPECT_EQ(buffer[5], 0x06);
  EXPECT_FALSE(writer.WriteByte(1));
  // Even an empty string needs its four-byte count, so it fails too.
  EXPECT_FALSE(writer.WriteString(MString()));
}

// Opening errors are not reported by the constructors; each later read or write returns false
// instead.
TEST(BinaryFiler, UnopenableFileFailsEveryOperation) {
  IOutFilerBinary writer(T(TempPath("no/such/folder/x.bin").c_str()), false);
  EXPECT_FALSE(writer.WriteLong(1));
  EXPECT_FALSE(writer.WriteString(MString()));
  EXPECT_FALSE(writer.WriteString(T("a")));
  // An empty file name behaves like a path that cannot be opened.
  IOutFilerBinary unnamed(MString(), false);
  EXPECT_FALSE(unnamed.WriteByte(1));
  IInFilerBinary reader(T(TempPath("missing.bin").c_str()));
  LONG l = 0;
  EXPECT_FALSE(reader.ReadLong(&l));
  MString s;
  EXPECT_FALSE(reader.ReadString(&s));
}

// The constructor's second argument selects appending. With true the byte 2 lands after the 1;
// with false the old content is dropped and the 3 stands alone.
TEST(BinaryFiler, AppendModeKeepsEarlierContent) {
  const MString path = T(TempPath("append.bin").c_str());
  {
    IOutFilerBinary w(path, false);
    ASSERT_TRUE(w.WriteByte(1));
  }
  {
    IOutFilerBinary w(path, true);
    ASSERT_TRUE(w.WriteByte(2));
  }
  EXPECT_EQ(ReadFile(TempPath("append.bin")), (Bytes{1, 2}));
  {
    IOutFilerBinary w(path, false);
    ASSERT_TRUE(w.WriteByte(3));
  }
  EXPECT_EQ(ReadFile(TempPath("append.bin")), (Bytes{3}));
}

TEST(BinaryFiler, OpenFileIsNotClosedByTheFiler) {
  const std::string path = TempPath("open.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  {
    // A filer built on an open FILE* borrows it: the caller still owns the handle and must close
    // it.
    IOutFilerBinary w(f);
    ASSERT_TRUE(w.WriteLong(5));
  }
  // fputc returns the byte it wrote. The 6 comes after the four bytes of the LONG, so the filer's
  // output and the caller's share one position.
  EXPECT_EQ(std::fputc(6, f), 6) << "still open";
  std::fclose(f);
  EXPECT_EQ(ReadFile(path), (Bytes{5, 0, 0, 0, 6}));
}

// A string count taken from corrupt or hostile input never sizes a buffer beyond the input, and
// a count that does not end on the terminating 0 unit is refused.
TEST(BinaryFiler, CorruptStringCountsFail) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The counts are, in order: -1; 0x7FFFFFFF, where adding the terminator would overflow a signed
  // 32-bit value; 2, which needs 6 bytes when 4 follow; 1, where the unit in the terminator's
  // place is 0x62; and 2, where that unit is 0x63.
  const Case cases[] = {
      {"negative", {0xFF, 0xFF, 0xFF, 0xFF, 0x61, 0x00, 0x00, 0x00}},
      {"huge", {0xFF, 0xFF, 0xFF, 0x7F, 0x61, 0x00, 0x00, 0x00}},
      {"one unit short of the terminator", {0x02, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00}},
      {"count one too small", {0x01, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00}},
      {"last unit not 0", {0x02, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target starts with known text because a failed read must leave it unchanged. It is not
    // reset between the three readers, so the last check covers them all.
    MString s = T("keep");
    IInFilerStreamBinary memory(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(memory.ReadString(&s));
    EXPECT_TRUE(s == T("keep"));

    MArrayEq<unsigned char> array;
    for (unsigned char b : c.bytes) array.Add(b);
    IInFilerStream stream(&array);
    EXPECT_FALSE(stream.ReadString(&s));

    const std::string path = TempPath("corrupt.bin");
    WriteFile(path, c.bytes);
    IInFilerBinary file(T(path.c_str()));
    EXPECT_FALSE(file.ReadString(&s));
    EXPECT_TRUE(s == T("keep"));
  }
}

// The count 3 is accepted because the unit after three units is 0. The text still ends at the
// earlier 0 in second place, so "b" is dropped while its bytes belong to the string.
TEST(BinaryFiler, WideTextStopsAtTheFirstZeroUnit) {
  const Bytes bytes = {0x03, 0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x62, 0x00, 0x00, 0x00};
  IInFilerStreamBinary reader(bytes.data(), bytes.size());
  MString s;
  ASSERT_TRUE(reader.ReadString(&s));
  EXPECT_TRUE(s == T("a"));
}

// The single unit is 0xD800, a high surrogate without its partner. Count and terminator are
// correct, so the outcome depends on the character build alone.
TEST(BinaryFiler, UnpairedSurrogate) {
  const Bytes bytes = {0x01, 0x00, 0x00, 0x00, 0x00, 0xD8, 0x00, 0x00};
  IInFilerStreamBinary reader(bytes.data(), bytes.size());
  MString s;
#if defined(QUORIN_WIDE) && QUORIN_WIDE
  ASSERT_TRUE(reader.ReadString(&s)) << "UTF-16 text is taken as it is";
  EXPECT_EQ(s.GetLength(), 1);
#else
  EXPECT_FALSE(reader.ReadString(&s)) << "no UTF-8 form";
#endif
}

#if !(defined(QUORIN_WIDE) && QUORIN_WIDE)
// The byte 0xFF cannot occur in UTF-8. The count of 0 shows that the text is converted before
// anything is written, so a failure leaves no stray length behind. Only the narrow build stores
// text as UTF-8, hence the condition.
TEST(BinaryFiler, InvalidNarrowTextWritesNothing) {
  IOutFilerCounterBinary counter(0);
  EXPECT_FALSE(counter.WriteString(MString("bad \xFF byte")));
  EXPECT_EQ(counter.GetCount(), 0u);
}
#endif

TEST(BinaryFiler, CounterStartsAndResets) {
  IOutFilerCounterBinary counter(10);
  ASSERT_TRUE(counter.WriteString(T("abc")));
  // The starting value is included: 10 + 4 for the count + 6 for three units + 2 for the
  // terminator = 22.
  EXPECT_EQ(counter.GetCount(), 22u);
  counter.SetCount(0);
  ASSERT_TRUE(counter.WriteString(MString()));
  EXPECT_EQ(counter.GetCount(), 4u);
}

// The sizing pattern: count, allocate, write, read back through the handle.
TEST(BinaryFiler, VersionedObjectThroughHandle) {
  const MString text = T("persisted");
  IOutFilerCounterBinary counter(0);
  // A null reader makes this a write-only handle. MString writes through the handle and does not
  // know whether its bytes are counted or stored.
  MFiler counting(nullptr, &counter);
  ASSERT_TRUE(text.WriteBinary(counting));
  Bytes buffer(counter.GetCount());
  IOutFilerStreamBinary out(buffer.data(), buffer.size());
  MFiler writing(nullptr, &out);
  ASSERT_TRUE(text.WriteBinary(writing));
  // The real write must take exactly the counted bytes; otherwise the sizing pass could not be
  // relied on to allocate the buffer.
  EXPECT_EQ(out.GetPosition(), buffer.size());

  IInFilerStreamBinary in(buffer.data(), buffer.size());
  MFiler reading(&in, nullptr);
  MString back;
  ASSERT_TRUE(back.ReadBinary(reading));
  EXPECT_TRUE(back == text);
}

}  // namespace
