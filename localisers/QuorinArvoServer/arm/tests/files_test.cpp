// The link configuration file and the arm's files, as the simulator writes them for its arm:
// defaults added and written back, refusals, address forms, encoder configurations, fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "localisers/QuorinArvoServer/arm/arvo_armfiles.h"
#include "localisers/QuorinArvoServer/arm/arvo_linkconfig.h"
#include "platform/chars/utf.h"
#include "simulators/arvo/arm_description.h"

namespace arvo {
namespace {

// Checks the readers of the link configuration and of the arm's files against real files on disk.
// The files lie in the folder named by the environment variable QUORIN_ROOT, which must be set
// before the tests run. Small helpers build paths there and write or read text byte for byte. Some
// tests write their own short texts; one lets the simulator write a full set for a described arm
// and checks that the readers return the same values. Tests reuse file names, so each writes its
// file before reading it.
std::string Root() { return std::getenv("QUORIN_ROOT"); }
// The slash at the end is needed because ArmFileName puts the serial number straight after the
// folder.
MString Folder() { return MString(platform::Utf8ToUtf16(Root() + "/").c_str()); }
MString PathOf(const std::string& name) {
  return MString(platform::Utf8ToUtf16(Root() + "/" + name).c_str());
}
void WriteText(const std::string& name, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // reader opens it. Binary mode keeps the line ends as given.
  std::ofstream(Root() + "/" + name, std::ios::binary) << text;
}
std::string ReadText(const std::string& name) {
  std::ifstream in(Root() + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LinkConfiguration, MissingKeysGetDefaultsAndTheFileIsWrittenBack) {
  WriteText("Arvo_Configuration.ini", "[COM]\r\n3\r\n");
  cArvo_TagFile file;
  cArvo_LinkConfig config;
  ASSERT_TRUE(ReadLinkConfiguration(PathOf("Arvo_Configuration.ini"), &file, &config));
  EXPECT_EQ(config.port, 3);
  EXPECT_EQ(config.baudRate, 115200);
  EXPECT_EQ(config.defaultTimeout, 2000);
  // Filling in defaults marks the file as changed, which tells the caller that it is worth writing
  // back.
  ASSERT_TRUE(file.Changed());
  ASSERT_TRUE(file.Write(PathOf("Arvo_Configuration.ini")));
  // The existing section stays first and the added ones follow, each closed by a blank line.
  EXPECT_EQ(ReadText("Arvo_Configuration.ini"),
            "[COM]\r\n3\r\n\r\n[BaudRate]\r\n115200\r\n\r\n[CoeffDil]\r\n0.0000000000\r\n\r\n"
            "[COMBufferSize]\r\n65536\r\n\r\n[LogLevel]\r\n1\r\n\r\n[Default Timeout]\r\n2000"
            "\r\n\r\n");
}

TEST(LinkConfiguration, ChecksAndRefusals) {
  struct Row {
    const char* text;
    int port, baud, buffer, timeout;
  };
  // A port of 300 falls back to 1 and a baud rate of 0 to 115200, while -1 is kept for both. A
  // buffer or time-out of 0 takes its default. Tags match in either case, spaces and blank lines
  // are skipped, and of two [COM] sections the first wins: 7, not 9.
  const Row rows[] = {
      {"[COM]\n300\n[BaudRate]\n0\n", 1, 115200, 65536, 2000},
      {"[com]\n-1\n[BaudRate]\n-1\n[COMBufferSize]\n0\n[Default Timeout]\n0\n", -1, -1, 65536, 2000},
      {"  [COM]  \n\n  7 \n[COM]\n9\n", 7, 115200, 65536, 2000},
  };
  for (const Row& row : rows) {
    WriteText("link.ini", row.text);
    cArvo_TagFile file;
    cArvo_LinkConfig config;
    ASSERT_TRUE(ReadLinkConfiguration(PathOf("link.ini"), &file, &config)) << row.text;
    EXPECT_EQ(config.port, row.port) << row.text;
    EXPECT_EQ(config.baudRate, row.baud) << row.text;
    EXPECT_EQ(config.bufferSize, row.buffer) << row.text;
    EXPECT_EQ(config.defaultTimeout, row.timeout) << row.text;
  }
  WriteText("link.ini", "COM\n3\n");
  cArvo_TagFile file;
  // A line without brackets where a tag is due makes the read fail and is reported by number,
  // counted from 1.
  int badLine = 0;
  EXPECT_FALSE(file.Read(PathOf("link.ini"), &badLine));
  EXPECT_EQ(badLine, 1);
  cArvo_LinkConfig config;
  // A missing file is refused, unlike a missing key, which gets its default.
  EXPECT_FALSE(ReadLinkConfiguration(PathOf("absent.ini"), &file, &config));
}

TEST(ArmFiles, AddressForms) {
  struct Row {
    const char* text;
    bool numericOnly;
    DWORD mask;
    int polarity;
  };
  // The flag changes the meaning of the same text: "1D" gives 16 without it and 4 with it. A "U"
  // in the text sets polarity 1, also when other letters stand around it.
  const Row rows[] = {{"1D", false, 16, 0}, {"4D", false, 128, 0}, {"1U", false, 1, 1},
                      {"2U", false, 2, 1},  {"3BU", false, 128, 1}, {"3", true, 64, 0},
                      {"1D", true, 4, 0},   {"2BUX", true, 32, 1}, {"16", true, 1, 0}};
  for (const Row& row : rows) {
    cArvo_Address a = ParseAddress(row.text, row.numericOnly);
    EXPECT_EQ(a.mask, row.mask) << row.text;
    EXPECT_EQ(a.polarity, row.polarity) << row.text;
  }
  EXPECT_EQ(ParseEncoderConfiguration("9PZ"), kConfig9PZ);
  // Text after the name is ignored, yet "9BZ" must not be taken for "9B", nor "10EZ" for a shorter
  // name. An unknown name falls back to "8Z".
  EXPECT_EQ(ParseEncoderConfiguration("10EZ junk"), kConfig10EZ);
  EXPECT_EQ(ParseEncoderConfiguration("9BZ"), kConfig9BZ);
  EXPECT_EQ(ParseEncoderConfiguration("9B"), kConfig9B);
  EXPECT_EQ(ParseEncoderConfiguration("7X"), kConfig8Z);
  // The serial number is padded with zeros to six digits.
  EXPECT_EQ(ArmFileName(MString(_T("/p/")), 1234, _T("Local.par")), MString(_T("/p/001234Local.par")));
}

TEST(ArmFiles, ReadsWhatTheSimulatorWrites) {
  arvosim::ArmDescription arm;
  arm.serial = 1234;
  arm.machine = 10;
  arm.encoderConfiguration = "9PZ";
  arm.doubleEncoder = true;
  arm.axes = 7;
  arm.button4 = "5";
  arm.probes[1] = {1.5, -2.25, 3, 0.5};
  arm.touchProbeMask = 2;
  arm.temperatureOffset1 = 0.25;
  arm.blocks[6][39] = 0.0125;
  arm.zones = {{0, 10, 20}, {6, 350, 10}};
  // Ten zones on one axis are one more than the reader keeps. The entry for axis 9 added below
  // lies beyond the seven axes, and the read must still succeed.
  for (int i = 0; i < 10; ++i) arm.zones.push_back({2, 1.0 * i, 2.0 * i});
  arm.zones.push_back({9, 0, 1});
  ASSERT_TRUE(arvosim::WriteArmFiles(arm, Root()));

  cArvo_ArmConfig config;
  ASSERT_TRUE(ReadArmConfiguration(ArmFileName(Folder(), 1234, _T(".ini")), 1234, &config));
  EXPECT_EQ(config.axes, 7);
  EXPECT_EQ(config.words, 9);
  EXPECT_EQ(config.extension, 0);
  EXPECT_FALSE(config.separateButton1);
  EXPECT_EQ(config.encoders.configuration, kConfig9PZ);
  EXPECT_DOUBLE_EQ(config.encoders.resolution[0], 0.01);
  EXPECT_EQ(config.renishaw.mask, 16u);
  EXPECT_EQ(config.button2.mask, 1u << 8);
  EXPECT_EQ(config.button4.mask, 1u << 10);
  EXPECT_FALSE(config.button5.Configured());
  // The same file is refused when another serial number is asked for.
  EXPECT_FALSE(ReadArmConfiguration(ArmFileName(Folder(), 1234, _T(".ini")), 4321, &config))
      << "the serial must match";

  cArvo_Parameters parameters;
  ASSERT_TRUE(ReadParameters(ArmFileName(Folder(), 1234, _T(".par")), 7, &parameters));
  // A seventh axis adds 40 fields to the 266 of a 6-axis file, giving 306; index 39 in block 6,
  // checked below, is the last of those 40.
  EXPECT_EQ(parameters.fields.size(), 306u);
  EXPECT_DOUBLE_EQ(parameters.probes[1].y, -2.25);
  // The mask 2 has only bit 1 set, so probe 1 is a touch trigger and probe 0 is not.
  EXPECT_TRUE(parameters.probes[1].touchTrigger);
  EXPECT_FALSE(parameters.probes[0].touchTrigger);
  EXPECT_DOUBLE_EQ(parameters.temperatureOffset1, 0.25);
  EXPECT_DOUBLE_EQ(parameters.blocks[6][39], 0.0125);
  ASSERT_TRUE(ReadZones(ArmFileName(Folder(), 1234, _T(".oor")), &parameters));
  EXPECT_EQ(parameters.zones[0].size(), 1u);
  EXPECT_EQ(parameters.zones[6].size(), 1u);
  EXPECT_EQ(parameters.zones[2].size(), 9u) << "at most nine zones an axis";
  EXPECT_DOUBLE_EQ(parameters.zones[0][0].upper, 20);
}

TEST(ArmFiles, ShortOrBrokenParameterFiles) {
  // The file is a 16-byte header and fields of 16 characters. With 265 fields it has 4256 bytes,
  // 16 fewer than six axes need, and is refused as a whole.
  WriteText("000001.par", std::string(16 + 16 * 265, '1'));
  cArvo_Parameters parameters;
  EXPECT_FALSE(ReadParameters(PathOf("000001.par"), 6, &parameters)) << "one field short";
  std::string fields(16, ' ');
  std::string text(16, 'H');
  // Blank fields and one that is not a number do not fail the read as long as the count is right.
  for (int i = 0; i < 266; ++i) text += i == 5 ? std::string("not a number    ") : fields;
  WriteText("000001.par", text);
  ASSERT_TRUE(ReadParameters(PathOf("000001.par"), 6, &parameters));
  EXPECT_EQ(parameters.probes[0].radius, 0.0);
}

}  // namespace
}  // namespace arvo
