// Raw byte runs through MFiler: one block for the binary filers, byte by byte for any other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/core/tests/support/testfiler.h"
#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mstreamfiler.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes run 3, 10, 17 and so on, cut to eight bits. The step of 7 is odd, so a value repeats
// after 256 bytes and not sooner; neighbours differ, and a lost, doubled or shifted byte shows up
// in a comparison.
Bytes Pattern(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t k = 0; k < n; ++k) bytes[k] = static_cast<std::uint8_t>(k * 7 + 3);
  return bytes;
}

// Records the size of every Put, to see a run arrive as one block.
class PutSpy : public MBinaryWriter {
 public:
  std::vector<std::size_t> puts;
  Bytes bytes;

 protected:
  // Answers true for every block, so a failing filer call in a test that uses this spy cannot come
  // from here.
  bool Put(const void* data, std::size_t n) override {
    puts.push_back(n);
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return true;
  }
};

class GetSpy : public MBinaryReader {
 public:
  // Keeps a reference, not a copy: the vector passed in must outlive the spy, so a temporary must
  // not be given.
  explicit GetSpy(const Bytes& bytes) : m_bytes(bytes) {}
  std::vector<std::size_t> gets;

 protected:
  bool Get(void* out, std::size_t n) override {
    gets.push_back(n);
    // m_at grows just after this check has passed, so it stays within the size and the subtraction
    // cannot wrap; comparing m_at + n with the size could overflow for a huge n. A refused request
    // is already in gets but leaves m_at where it was.
    if (out == nullptr || m_bytes.size() - m_at < n) return false;
    std::memcpy(out, m_bytes.data() + m_at, n);
    m_at += n;
    return true;
  }
  std::uint64_t Remaining() const override { return m_bytes.size() - m_at; }

 private:
  const Bytes& m_bytes;
  std::size_t m_at = 0;
};

TEST(FilerBytes, ABinaryWriterTakesTheRunInOnePut) {
  const Bytes run = Pattern(1000);
  PutSpy spy;
  MFiler filer(nullptr, &spy);
  ASSERT_TRUE(filer.WriteLong(5));
  ASSERT_TRUE(filer.WriteBytes(run.data(), run.size()));
  // The long arrives as one Put of 4 bytes and the run as one of 1000. A run sent byte by byte
  // would leave 1001 entries here.
  EXPECT_EQ(spy.puts, (std::vector<std::size_t>{4, 1000}));
  EXPECT_EQ(Bytes(spy.bytes.begin() + 4, spy.bytes.end()), run);
}

TEST(FilerBytes, ABinaryReaderGivesTheRunInOneGet) {
  const Bytes run = Pattern(1000);
  GetSpy spy(run);
  MFiler filer(&spy, nullptr);
  Bytes back(run.size());
  ASSERT_TRUE(filer.ReadBytes(back.data(), back.size()));
  EXPECT_EQ(spy.gets, std::vector<std::size_t>{1000});
  EXPECT_EQ(back, run);
}

TEST(FilerBytes, OtherFilersGoByteByByteWithTheSameBytes) {
  const Bytes run = Pattern(300);
  TestOutFiler out;
  MFiler writer(nullptr, &out);
  ASSERT_TRUE(writer.WriteBytes(run.data(), run.size()));
  // A typed value right after the run shows that the filer stands exactly at the run's end. It
  // goes out low byte first, so 0x0102 becomes 02 01.
  ASSERT_TRUE(writer.WriteShort(0x0102));
  Bytes expected = run;
  expected.push_back(0x02);
  expected.push_back(0x01);
  EXPECT_EQ(out.Bytes(), expected);

  TestInFiler in(out.Bytes());
  MFiler reader(&in, nullptr);
  Bytes back(run.size());
  ASSERT_TRUE(reader.ReadBytes(back.data(), back.size()));
  EXPECT_EQ(back, run);
  SHORT tail = 0;
  ASSERT_TRUE(reader.ReadShort(&tail));
  EXPECT_EQ(tail, 0x0102);
  // The 300 bytes of the run and the 2 of the short have used up the input, so even one more byte
  // must fail.
  EXPECT_FALSE(reader.ReadBytes(back.data(), 1));
}

TEST(FilerBytes, FailuresAreReported) {
  const Bytes run = Pattern(10);
  Bytes target(run.size());
  MFiler none(nullptr, nullptr);
  EXPECT_FALSE(none.WriteBytes(run.data(), run.size()));
  EXPECT_FALSE(none.ReadBytes(target.data(), target.size()));

  TestOutFiler limited;
  // One below the ten bytes of the run, so a failure near the end must make the whole call return
  // false.
  limited.SetLimit(9);
  MFiler limitedWriter(nullptr, &limited);
  EXPECT_FALSE(limitedWriter.WriteBytes(run.data(), run.size()));

  TestInFiler in(run);
  MFiler reader(&in, nullptr);
  // The input still has ten bytes, so the null target is the reason for this failure.
  EXPECT_FALSE(reader.ReadBytes(nullptr, 1));

  // A fixed buffer keeps what fits and then refuses every write, as with typed values.
  unsigned char buffer[6] = {0};
  IOutFilerStreamBinary fixed(buffer, sizeof buffer);
  MFiler fixedWriter(nullptr, &fixed);
  EXPECT_FALSE(fixedWriter.WriteBytes(run.data(), run.size()));
  EXPECT_EQ(Bytes(buffer, buffer + 6), Bytes(run.begin(), run.begin() + 6));
  // Even an empty run is refused once the buffer has overflowed: the earlier failure sticks to the
  // filer.
  EXPECT_FALSE(fixedWriter.WriteBytes(run.data(), 0));
}

TEST(FilerBytes, AShortBinaryReadFailsWithoutMoving) {
  const Bytes run = Pattern(10);
  IInFilerStreamBinary memory(run.data(), run.size());
  MFiler reader(&memory, nullptr);
  Bytes target(11, 0xEE);
  // Asks for one byte more than the ten there are. The read of ten that follows gets the run from
  // its first byte, which it could not if this failed call had consumed some.
  EXPECT_FALSE(reader.ReadBytes(target.data(), 11));
  ASSERT_TRUE(reader.ReadBytes(target.data(), 10));
  EXPECT_EQ(Bytes(target.begin(), target.begin() + 10), run);
}

TEST(FilerBytes, CountingFilerCountsTheRun) {
  // The count starts at 3 instead of 0, so the result 3 + 47 = 50 shows that a run adds to the
  // count and does not replace it.
  IOutFilerCounterBinary counter(3);
  MFiler filer(nullptr, &counter);
  const Bytes run = Pattern(47);
  ASSERT_TRUE(filer.WriteBytes(run.data(), run.size()));
  EXPECT_EQ(counter.GetCount(), 50u);
}

// Runs that start inside one 8192-byte block of the array and end several blocks later.
TEST(FilerBytes, ArrayStreamsCarryRunsAcrossBlocks) {
  MArrayEq<unsigned char> array;
  IOutFilerStream out(&array);
  MFiler writer(nullptr, &out);
  const Bytes head = Pattern(100);
  // Written after the 100 bytes of head, this run covers offsets 100 to 20099: it starts in the
  // first block and ends in the third, which begins at 16384. The single byte after it lands at
  // 20100, for 20101 in all.
  const Bytes run = Pattern(20000);
  ASSERT_TRUE(writer.WriteBytes(head.data(), head.size()));
  ASSERT_TRUE(writer.WriteBytes(run.data(), run.size()));
  ASSERT_TRUE(writer.WriteByte(0x5A));
  ASSERT_EQ(array.GetSize(), 20101);
  Bytes stored;
  for (int k = 0; k < array.GetSize(); ++k) stored.push_back(array[k]);
  Bytes expected = head;
  expected.insert(expected.end(), run.begin(), run.end());
  expected.push_back(0x5A);
  EXPECT_EQ(stored, expected);

  IInFilerStream in(&array);
  MFiler reader(&in, nullptr);
  Bytes back(expected.size());
  // The split at 50 matches neither the end of head at 100 nor a block edge, so the second read
  // starts inside a block and crosses from one written run into the next.
  ASSERT_TRUE(reader.ReadBytes(back.data(), 50));
  ASSERT_TRUE(reader.ReadBytes(back.data() + 50, back.size() - 50));
  EXPECT_EQ(back, expected);
  EXPECT_FALSE(reader.ReadBytes(back.data(), 1));
}

}  // namespace
