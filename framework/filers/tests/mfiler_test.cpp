// MFiler: every type forwarded and read back, missing sides, and the class version record.
#include "framework/filers/mfiler.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/core/tests/support/testfiler.h"
#include "framework/filers/classversion.h"

namespace {

// Writes one value of each type, then reads them back in the same order. The order matters because
// the bytes carry no type marks: a read of the wrong width would shift every value after it.
TEST(MFilerTest, ForwardsEveryTypeAndReadsItBack) {
  TestOutFiler out;
  MFiler writer(nullptr, &out);
  EXPECT_TRUE(writer.WriteVersion(_T("MAnything"), 3));
  EXPECT_TRUE(writer.WriteLong(-5));
  EXPECT_TRUE(writer.WriteULong(7u));
  EXPECT_TRUE(writer.WriteShort(-2));
  EXPECT_TRUE(writer.WriteUShort(65535));
  EXPECT_TRUE(writer.WriteByte(200));
  EXPECT_TRUE(writer.WriteBool(true));
  EXPECT_TRUE(writer.WriteFloat(0.25f));
  EXPECT_TRUE(writer.WriteDouble(1.0));
  // This value and the next do not fit in 32 bits, so a filer that cut them short would be caught.
  EXPECT_TRUE(writer.WriteLonglong(-(1LL << 40)));
  EXPECT_TRUE(writer.WriteULonglong(1ULL << 63));
  EXPECT_TRUE(writer.WriteChar('q'));
  EXPECT_TRUE(writer.WriteString(MString(_T("abc"))));
  // The class name is not written: one version byte.
  EXPECT_EQ(3, out.Bytes()[0]);
  // The terms follow the order of the writes, 56 bytes in all; the closing 12 belong to the
  // string.
  EXPECT_EQ(1u + 4 + 4 + 2 + 2 + 1 + 1 + 4 + 8 + 8 + 8 + 1 + 12, out.Bytes().size());

  TestInFiler in(out.Bytes());
  MFiler reader(&in, nullptr);
  LONG l = 0;
  ULONG ul = 0;
  SHORT s = 0;
  USHORT us = 0;
  BYTE b = 0;
  bool flag = false;
  float f = 0;
  double d = 0;
  LONGLONG ll = 0;
  ULONGLONG ull = 0;
  char c = 0;
  MString text;
  EXPECT_EQ(3, reader.ReadVersion(_T("MAnything")));
  // The && chain runs from left to right and stops at the first failure, so the reads happen in
  // the order of the writes and a failed one leaves the later variables at 0.
  EXPECT_TRUE(reader.ReadLong(&l) && reader.ReadULong(&ul) && reader.ReadShort(&s) &&
              reader.ReadUShort(&us) && reader.ReadByte(&b) && reader.ReadBool(&flag) &&
              reader.ReadFloat(&f) && reader.ReadDouble(&d) && reader.ReadLonglong(&ll) &&
              reader.ReadULonglong(&ull) && reader.ReadChar(&c) && reader.ReadString(&text));
  EXPECT_EQ(-5, l);
  EXPECT_EQ(7u, ul);
  EXPECT_EQ(-2, s);
  EXPECT_EQ(65535, us);
  EXPECT_EQ(200, b);
  EXPECT_TRUE(flag);
  EXPECT_EQ(0.25f, f);
  EXPECT_EQ(1.0, d);
  EXPECT_EQ(-(1LL << 40), ll);
  EXPECT_EQ(1ULL << 63, ull);
  EXPECT_EQ('q', c);
  EXPECT_TRUE(text == _T("abc"));
  // Equal positions mean that the reads took exactly what the writes produced, with no byte left
  // over.
  EXPECT_EQ(out.Bytes().size(), in.Position());
  // At the end every read fails and ReadVersion gives 0.
  EXPECT_FALSE(reader.ReadByte(&b));
  // A failed read and a stored version of 0 look the same to the caller, so 0 is of no use as a
  // real class version.
  EXPECT_EQ(0, reader.ReadVersion(_T("MAnything")));
}

TEST(MFilerTest, MissingSidesFail) {
  MFiler none(nullptr, nullptr);
  LONG l = 42;
  MString text(_T("keep"));
  EXPECT_FALSE(none.WriteLong(1));
  EXPECT_FALSE(none.WriteString(MString(_T("x"))));
  EXPECT_FALSE(none.WriteVersion(_T("X"), 1));
  EXPECT_FALSE(none.ReadLong(&l));
  EXPECT_FALSE(none.ReadString(&text));
  EXPECT_EQ(0, none.ReadVersion(_T("X")));
  // The failed reads left the variable alone, so a caller's earlier value survives a missing
  // reader.
  EXPECT_EQ(42, l);

  TestOutFiler out;
  MFiler writeOnly(nullptr, &out);
  EXPECT_FALSE(writeOnly.ReadLong(&l));
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
  TestInFiler in(bytes);
  MFiler readOnly(&in, nullptr);
  EXPECT_FALSE(readOnly.WriteLong(1));
  EXPECT_TRUE(readOnly.ReadLong(&l));
  // The bytes 1, 2, 3, 4 are taken low byte first. The refused write before this read did not move
  // the reader.
  EXPECT_EQ(0x04030201, l);
}

TEST(MFilerTest, ClassVersionRecord) {
  // Being constexpr, the record has to be buildable at compile time; a constructor that needed
  // run-time work would stop this test from compiling.
  static constexpr MClassVersion kVersion{_T("MTime"), 2};
  EXPECT_TRUE(kVersion.GetClassName() == _T("MTime"));
  EXPECT_EQ(2, kVersion.GetVersion());
  TestOutFiler out;
  MFiler writer(nullptr, &out);
  EXPECT_TRUE(kVersion.Write(writer));
  // The record writes its version number and not its class name, so the bytes do not say which
  // class they belong to.
  EXPECT_EQ(std::vector<std::uint8_t>{2}, out.Bytes());
  TestInFiler in(out.Bytes());
  MFiler reader(&in, nullptr);
  EXPECT_EQ(2, kVersion.Read(reader));
  // The one byte was consumed by the read before, so this one meets the end of the input and
  // reports 0.
  EXPECT_EQ(0, kVersion.Read(reader));
}

}  // namespace
