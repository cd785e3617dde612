// The hardware configuration records: their binary forms byte for byte as worked out from
// their fields, refusals of other versions and of streams that end early, and their tagged
// forms in the configuration files' text.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "framework/core/tests/support/coretest.h"
#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "scanserver/Ostra/mconfigurationrtpapci1710.h"
#include "scanserver/Ostra/mpositionserviceconfiguration.h"
#include "scanserver/Ostra/mscanhardwareconfig.h"

namespace {

// Binary records are checked against hand-built bytes, tagged ones against text and files.
// BinaryForm writes a record twice, first through a counter that only sizes the buffer and then
// into that buffer, so both passes must produce the same number of bytes. ReadBinaryForm feeds
// such bytes, whole or altered, back into a record, and TextFile puts tagged text into a file for
// the tagged reader. The tests join these helpers into round trips and into reads that must fail.
template <class Record>
std::string BinaryForm(const Record& record) {
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  EXPECT_TRUE(record.WriteBinary(counting));
  std::string bytes(counter.GetCount(), '\0');
  IOutFilerStreamBinary stream(bytes.data(), bytes.size());
  MFiler filer(nullptr, &stream);
  EXPECT_TRUE(record.WriteBinary(filer));
  return bytes;
}

template <class Record>
bool ReadBinaryForm(const std::string& bytes, Record& record) {
  // The stream gets the exact length, so a form cut by one byte really ends there.
  IInFilerStreamBinary stream(bytes.data(), bytes.size());
  MFiler filer(&stream, nullptr);
  return record.ReadBinary(filer);
}

// Gives the eight bytes as this machine holds them in memory, so the expected strings follow the
// host's byte order.
std::string Double(double value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string TextFile(const std::string& text) {
  // The counter gives each call a file of its own, so a later text cannot replace one that a
  // reader still has open.
  static int count = 0;
  const std::string name = coretest::Root() + "/record" + std::to_string(++count) + ".cfg";
  // The unnamed stream closes at the end of this statement, so the text is on file before the name
  // is returned.
  std::ofstream(name, std::ios::binary) << text;
  return name;
}

TEST(Records, DefaultBinaryFormsHoldTheDefaultsByteForByte) {
  // The explicit length 9 is needed because the literal holds zero bytes, at which a plain C
  // string would end. The whole form is 9 + 3 * 8 + 4 = 37 bytes, and its last four are 25 in
  // little-endian order.
  EXPECT_EQ(BinaryForm(MConfigurationRTPApci1710()),
            std::string("\x01\x00\x00\x00\x00\x01\x02\x00\x03", 9) + Double(-0.001) +
                Double(-0.001) + Double(0.001) + std::string("\x19\x00\x00\x00", 4));
  EXPECT_EQ(BinaryForm(MScanHardwareConfig()), std::string("\x01\x00\x00\x00\x00", 5));
  EXPECT_EQ(BinaryForm(MPositionServiceConfiguration()),
            std::string("\x01\x02\x00\x00\x00\x00", 6));
  MPositionServiceConfiguration position;
  position.SetRTPType(_T("Apci"));
  // Six bytes, then four two-byte characters and a two-byte terminator make 16. The count of 4
  // leaves the terminator out, and the empty text above has none. The literal is split before the
  // A because A is a hex digit and would otherwise join the \x00 escape.
  EXPECT_EQ(BinaryForm(position),
            std::string("\x01\x02\x04\x00\x00\x00" "A\0p\0c\0i\0\0\0", 16));
}

TEST(Records, BinaryFormsReadBackAndRefuseOtherVersionsAndShortStreams) {
  MConfigurationRTPApci1710 apci;
  const BYTE boards[3] = {1, 2, 3};
  apci.SetAxesBoardIndices(boards);
  apci.SetAxisModuleIndex(2, 9);
  apci.SetFrameCounterModuleIndex(7);
  // These fractions are exact in binary, so the resolution can be compared with EXPECT_EQ after
  // the round trip.
  apci.SetAxesResolutions(MPoint3D(0.5, -0.25, 0.125));
  apci.SetFrameRate(50);
  MScanHardwareConfig hardware;
  hardware.SetFrameCounterType(3);
  MPositionServiceConfiguration position;
  position.SetRTPType(_T("Faro"));

  MConfigurationRTPApci1710 apciRead;
  MScanHardwareConfig hardwareRead;
  MPositionServiceConfiguration positionRead;
  ASSERT_TRUE(ReadBinaryForm(BinaryForm(apci), apciRead));
  EXPECT_TRUE(apciRead == apci);
  EXPECT_EQ(apciRead.GetAxisResolution(1), -0.25);
  ASSERT_TRUE(ReadBinaryForm(BinaryForm(hardware), hardwareRead));
  EXPECT_EQ(hardwareRead.GetFrameCounterType(), 3);
  ASSERT_TRUE(ReadBinaryForm(BinaryForm(position), positionRead));
  EXPECT_EQ(positionRead.GetRTPType(), MString(_T("Faro")));

  const std::string forms[] = {BinaryForm(apci), BinaryForm(hardware), BinaryForm(position)};
  for (size_t i = 0; i < 3; ++i) {
    std::string otherVersion = forms[i];
    // Only the leading version byte changes, from 1 to 2, so nothing else can cause the refusal.
    otherVersion[0] = 2;
    // For the position record this takes half of the terminator: the four characters of Faro are
    // all there, yet the read must fail.
    const std::string cut = forms[i].substr(0, forms[i].size() - 1);
    for (const std::string& bytes : {otherVersion, cut, std::string()}) {
      MConfigurationRTPApci1710 a;
      MScanHardwareConfig h;
      MPositionServiceConfiguration p;
      // The index picks the record type, so this order must match that of forms.
      const bool read = i == 0 ? ReadBinaryForm(bytes, a)
                               : i == 1 ? ReadBinaryForm(bytes, h) : ReadBinaryForm(bytes, p);
      EXPECT_FALSE(read) << i << " of " << bytes.size() << " bytes";
    }
  }
}

TEST(Records, TaggedFormsAreTheConfigurationFilesText) {
  MConfigurationRTPApci1710 apci;
  apci.SetAxisBoardIndex(1, 4);
  apci.SetFrameRate(30);
  const std::string name = coretest::Root() + "/RTPApci1710.cfg";
  {
    // The inner block destroys the writer before the file is read back below.
    IOutFilerTaggedAscii writer(MString(name.c_str()));
    MFilerTagged filer(nullptr, &writer);
    ASSERT_TRUE(apci.Write(filer, _T("RTPApci1710Configuration")));
  }
  const std::string text = coretest::ReadBytes(name);
  EXPECT_EQ(text.find("BEGIN GROUP: RTPApci1710Configuration\r\n"), 0u) << text;
  EXPECT_NE(text.find("\tYAxesBoardIndex: 4\r\n"), std::string::npos) << text;
  EXPECT_LT(text.find("FrameCounterModuleIndex"), text.find("XAxesResolution"));
  // One search string across both lines shows that FrameRate is the group's last entry.
  EXPECT_NE(text.find("\tFrameRate: 30\r\nEND GROUP"), std::string::npos) << text;
  IInFilerTaggedAsciiSeq reader(MString(name.c_str()));
  MFilerTagged filer(&reader, nullptr);
  MConfigurationRTPApci1710 read;
  ASSERT_TRUE(read.Read(filer, _T("RTPApci1710Configuration")));
  EXPECT_TRUE(read == apci);
}

TEST(Records, TaggedReadsKeepWhatTheyDoNotFind) {
  {
    // Any version is read and dropped.
    IInFilerTaggedAsciiSeq reader(MString(
        TextFile("BEGIN GROUP: ScanHWConfig\n\tVersion: 7\n\tFrameCounterType: 2\nEND GROUP\n")
            .c_str()));
    MFilerTagged filer(&reader, nullptr);
    MScanHardwareConfig hardware;
    // Version 7 passes here, while the binary form refuses a version of 2. The lines end in a bare
    // \n, so the reader takes these as well as the writer's \r\n.
    EXPECT_TRUE(hardware.Read(filer, _T("ScanHWConfig")));
    EXPECT_EQ(hardware.GetFrameCounterType(), 2);
  }
  {
    IInFilerTaggedAsciiSeq reader(
        MString(TextFile("BEGIN GROUP: Other\n\tRTPType: Apci\nEND GROUP\n").c_str()));
    MFilerTagged filer(&reader, nullptr);
    MPositionServiceConfiguration position;
    // A value set beforehand shows that the failed read leaves the record alone, although the
    // other group holds an RTPType.
    position.SetRTPType(_T("kept"));
    EXPECT_FALSE(position.Read(filer, _T("RTPServiceConfiguration")));
    EXPECT_EQ(position.GetRTPType(), MString(_T("kept")));
  }
  {
    IInFilerTaggedAsciiSeq reader(MString(
        TextFile("BEGIN GROUP: RTPServiceConfiguration\n\tRTPType: Apci\nEND GROUP\n").c_str()));
    MFilerTagged filer(&reader, nullptr);
    MPositionServiceConfiguration position;
    // The group has no Version line, and the read still succeeds.
    EXPECT_TRUE(position.Read(filer, _T("RTPServiceConfiguration")));
    EXPECT_EQ(position.GetRTPType(), MString(_T("Apci")));
  }
}

}  // namespace
