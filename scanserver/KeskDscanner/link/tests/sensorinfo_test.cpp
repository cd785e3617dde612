// The key=value text, the sensor information record, the scanner type rule and the text and
// file helpers.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/tests/support/coretest.h"
#include "scanserver/KeskDscanner/link/filehelpers.h"
#include "scanserver/KeskDscanner/link/keyvaluetext.h"
#include "scanserver/KeskDscanner/link/localfile.h"
#include "scanserver/KeskDscanner/link/sensorinforecord.h"

namespace {

using coretest::ReadBytes;
using coretest::Root;

// Exercises the key=value text, the sensor record and the file helpers through their results, on
// memory buffers and on real files under the test root. A Text owns the memory its kv edits in
// place, so buffer must outlive kv and stay where it is, and the starting text must fit the
// capacity because the constructor copies it unchecked. The record tests go through the same
// key=value format in both directions, parsing it into fields and formatting fields back into it.
// The file tests check the bytes on disk as well as the return codes.
struct Text {
  explicit Text(std::string text, std::uint32_t capacity = 256) : buffer(capacity, '\0') {
    std::memcpy(buffer.data(), text.data(), text.size());
    kv = std::make_unique<KeyValueText>(buffer.data(), capacity,
                                        static_cast<std::uint32_t>(text.size()));
  }
  std::string Now() const { return std::string(kv->GetText(), kv->GetLength()); }
  std::string buffer;
  std::unique_ptr<KeyValueText> kv;
};

TEST(KeyValueText, FindsKeysWithoutRegardToCase) {
  // One text covers several lookup rules. Blanks before a key and in front of a value are skipped
  // but those after a value stay, which gives "abc  ", and of two lines with the same key the
  // first one wins.
  Text t("  other = 1\r\n SERIALNO =  abc  \r\nserialNo=second\r\nnumber=12ab\nempty=   \n");
  char value[32];
  ASSERT_EQ(t.kv->GetString("serialno", value, sizeof(value)), 0);
  EXPECT_STREQ(value, "abc  ");
  std::uint32_t u = 0;
  // A number ends at the first character that is not a digit, so 12ab gives 12. A value of blanks
  // alone holds no digit and is a format error as a number, yet reads as an empty string.
  EXPECT_EQ(t.kv->GetUInt("number", &u), 0);
  EXPECT_EQ(u, 12u);
  EXPECT_EQ(t.kv->GetUInt("empty", &u), KeyValueText::kErrValueFormat);
  ASSERT_EQ(t.kv->GetString("empty", value, sizeof(value)), 0);
  EXPECT_STREQ(value, "");
  // The whole key must match: serial does not find serialNo.
  EXPECT_EQ(t.kv->GetUInt("serial", &u), KeyValueText::kErrNotFound);
  float f = 0;
  EXPECT_EQ(Text("x=1.5e2\r\n").kv->GetFloat("x", &f), 0);
  EXPECT_EQ(f, 150.0f);
  // The length 11 is given explicitly because the literal holds a NUL after its first five
  // characters. The search ends at that NUL, so b is not found although it lies within the length.
  EXPECT_EQ(Text(std::string("a=1\r\n\0b=2\r\n", 11)).kv->GetUInt("b", &u), KeyValueText::kErrNotFound);
}

TEST(KeyValueText, ValuesMustFitTheirBuffers) {
  // The terminator counts: 32 characters need 33 bytes and are refused, while 31 fill the field
  // exactly. A number of 64 digits is likewise refused for lack of room, not as a format error.
  Text t("k=" + std::string(32, 'v') + "\r\nn=" + std::string(64, '1') + "\r\n");
  char field[32];
  EXPECT_EQ(t.kv->GetString("k", field, sizeof(field)), KeyValueText::kErrBuffer);
  Text fits("k=" + std::string(31, 'v') + "\r\n");
  EXPECT_EQ(fits.kv->GetString("k", field, sizeof(field)), 0);
  std::uint32_t u = 0;
  EXPECT_EQ(t.kv->GetUInt("n", &u), KeyValueText::kErrBuffer);
}

TEST(KeyValueText, SettersMoveTheKeyToTheEnd) {
  Text t("a=1\r\nb=2\r\n");
  // Setting a key takes its old line out and appends the new one, so a=7 ends up behind b=2 and no
  // duplicate is left.
  ASSERT_EQ(t.kv->SetUInt("a", 7), 0);
  EXPECT_EQ(t.Now(), "b=2\r\na=7\r\n");
  // A text whose last line has no line end gets one in front of the new line, and the new last
  // line then stays open in the same way.
  Text open("a=1\r\nb=2");
  ASSERT_EQ(open.kv->SetInt("c", -3), 0);
  EXPECT_EQ(open.Now(), "a=1\r\nb=2\r\nc=-3");
  Text tight("", 8);
  EXPECT_EQ(tight.kv->SetString("k", "1234"), KeyValueText::kErrBuffer);  // k=1234 CR LF + 1
  // With k=123 the line takes 5 characters, CR LF and the terminator, exactly the 8 bytes there
  // are.
  EXPECT_EQ(tight.kv->SetString("k", "123"), 0);
  ASSERT_EQ(Text("").kv->SetFloat("f", 0.1f), 0);
}

TEST(KeyValueText, FilesRoundTripThroughTextMode) {
  std::string path = Root() + "/info.txt";
  Text t("a=1\r\n  \r\nb=2\r\n");
  ASSERT_EQ(t.kv->SaveFile(path.c_str()), 0);
  // Text mode turns each LF into CR LF, so a CR LF in memory becomes CR CR LF on disk. Loading
  // must undo this, or each round trip would add another CR.
  EXPECT_EQ(ReadBytes(path), "a=1\r\r\n  \r\r\nb=2\r\r\n");
  Text loaded("", 64);
  ASSERT_EQ(loaded.kv->LoadFile(path.c_str()), 0);
  EXPECT_EQ(loaded.Now(), "a=1\r\nb=2\r\n");  // the blank line is dropped
  Text small("", 8);
  // The loaded text needs 10 characters and cannot fit in 8. The caller gets the same code as for
  // a missing file and cannot tell the two apart.
  EXPECT_EQ(small.kv->LoadFile(path.c_str()), KeyValueText::kErrFile);
  EXPECT_EQ(small.kv->LoadFile((Root() + "/missing").c_str()), KeyValueText::kErrFile);
}

// img_maxsize must stay the last key: the test below erases from there to the end of the text and
// means to lose that key alone.
const char* kVersions =
    "fpga_id=1\r\nfpga_buildver=2\r\nfpga_bilddate=3\r\ndriver_buildver=4\r\n"
    "driver_builddate=5\r\nserver_buildver=6\r\nserver_builddate=7\r\nimg_maxsize=8\r\n";

TEST(SensorInfoRecord, NeedsEveryVersionKeyAndNoFactoryKey) {
  SensorInfoRecord record;
  EXPECT_TRUE(record.Parse(kVersions, static_cast<std::uint32_t>(std::strlen(kVersions))));
  // Factory keys are optional. The flags tell which of them were present, so a text with version
  // keys alone parses and leaves the flags at zero.
  EXPECT_EQ(record.factory.flags, 0u);
  EXPECT_EQ(record.version.img_maxsize, 8u);
  std::string missing(kVersions);
  missing.erase(missing.find("img_maxsize"));
  EXPECT_FALSE(record.Parse(missing.c_str(), static_cast<std::uint32_t>(missing.size())));
  std::string full = std::string(kVersions) + "sensorType=Brio D\r\nserialNo=44\r\ntc_u1=0.5\r\n";
  ASSERT_TRUE(record.Parse(full.c_str(), static_cast<std::uint32_t>(full.size())));
  EXPECT_EQ(record.factory.flags, SensorFactoryInfo::kSensorType | SensorFactoryInfo::kSerialNo |
                                      SensorFactoryInfo::kTcU1);
  EXPECT_EQ(record.GetScannerType(), 2);
}

TEST(SensorInfoRecord, FactoryFieldsFormatInTheirOrder) {
  SensorFactoryInfo factory;
  // The setters run in another order than the expected text, which shows that Format follows its
  // own fixed order and writes only fields that were set.
  factory.SetTcType("K");
  factory.SetTcU1(1.5f);
  factory.SetSerialNo(9);
  char buffer[128];
  KeyValueText text(buffer, sizeof(buffer));
  std::uint32_t length = factory.Format(text);
  EXPECT_EQ(std::string(buffer, length), "serialNo=9\r\ntc_u1=1.5\r\ntc_type=K\r\n");
  SensorFactoryInfo copy;
  copy.Assign(factory);
  EXPECT_EQ(copy.flags, factory.flags);
  // An overlong text is cut without an error, to 63 characters and the terminator.
  factory.SetSensorType(std::string(100, 's').c_str());
  EXPECT_EQ(std::strlen(factory.sensorType), 63u);
  char tiny[10];
  KeyValueText full(tiny, sizeof(tiny));
  // Even serialNo=9 with its line end takes 12 characters, more than the 10 bytes here. A text
  // that does not fit gives length 0.
  EXPECT_EQ(factory.Format(full), 0u);
}

TEST(SensorInfoRecord, ScannerTypesByPrefix) {
  // The match is on case and on more than the first word: "kesk D" and "Brio C" fall to the
  // default 5, although "Kesk C" and "Brio D" are known. "KeskG2 D" must give 4 and not be taken
  // for a Kesk type.
  const std::pair<const char*, int> rows[] = {
      {"Kesk D 1", 0}, {"Kesk C", 0},    {"Vinta D", 1}, {"Vinta C x", 1}, {"Brio D", 2},
      {"Quel D", 3},   {"KeskG2 D", 4},  {"KeskG2 C", 4}, {"kesk D", 5},   {"Brio C", 5},
      {"", 5},
  };
  for (const auto& [text, type] : rows) {
    SensorInfoRecord record;
    record.factory.SetSensorType(text);
    EXPECT_EQ(record.GetScannerType(), type) << text;
  }
}

TEST(FileHelpers, CopyTextCutsAndSays) {
  char b[4];
  // Four bytes hold three characters and the terminator. The false result is the only sign of the
  // cut, as the buffer still holds a valid string.
  EXPECT_FALSE(CopyText(b, "abcdef", sizeof(b)));
  EXPECT_STREQ(b, "abc");
  EXPECT_TRUE(CopyText(b, "ab", sizeof(b)));
  // A null source counts as an empty text and is no cut. With size 0 not even the terminator has
  // room, hence false.
  EXPECT_TRUE(CopyText(b, nullptr, sizeof(b)));
  EXPECT_STREQ(b, "");
  EXPECT_FALSE(CopyText(b, "a", 0));
}

TEST(FileHelpers, ReplaceFileReplacesAReadOnlyTarget) {
  std::string source = Root() + "/source", target = Root() + "/target";
  std::ofstream(source) << "new";
  std::ofstream(target) << "old";
  // The mode forbids an ordinary user to write into the target, so the replacement has to work
  // without opening it for writing.
  ASSERT_EQ(::chmod(target.c_str(), S_IRUSR), 0);
  EXPECT_EQ(ReplaceFile(source.c_str(), target.c_str()), 0);
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_NE(ReplaceFile(source.c_str(), target.c_str()), 0);  // the source is gone
}

TEST(FileHelpers, AFailedReplaceLeavesTheTarget) {
  std::string source = Root() + "/folder", target = Root() + "/kept";
  ASSERT_EQ(::mkdir(source.c_str(), S_IRWXU), 0);  // a folder cannot take a file's place
  std::ofstream(target) << "old";
  EXPECT_EQ(ReplaceFile(source.c_str(), target.c_str()), ENOTDIR);
  EXPECT_EQ(ReadBytes(target), "old");
}

TEST(LocalFileTest, WriteModeAppendsAndRewindTruncates) {
  std::string path = Root() + "/local";
  std::ofstream(path) << std::string(100, 'x');
  LocalFile file;
  file.Open(path.c_str(), LocalFile::kWrite);
  ASSERT_TRUE(file.IsOpen());
  // Opening for writing keeps the 100 bytes already there. Only Rewind empties the file, so a
  // caller that wants a fresh file must call it before the first Write.
  EXPECT_EQ(file.GetSize(), 100u);
  ASSERT_TRUE(file.Rewind());
  EXPECT_EQ(file.GetSize(), 0u);
  ASSERT_TRUE(file.Write("hello", 5));
  EXPECT_EQ(file.GetSize(), 5u);
  std::uint32_t count = 0;
  char buffer[8];
  // The mode chosen in Open is strict: reading fails on a file opened for writing, and further
  // down writing fails on one opened for reading.
  EXPECT_FALSE(file.Read(buffer, sizeof(buffer), &count));
  file.Close();
  EXPECT_EQ(ReadBytes(path), "hello");
  file.Open(path.c_str(), LocalFile::kRead);
  ASSERT_TRUE(file.Read(buffer, 3, &count));
  EXPECT_EQ(std::string(buffer, count), "hel");
  EXPECT_FALSE(file.Write("x", 1));
  LocalFile missing;
  missing.Open((Root() + "/nothing").c_str(), LocalFile::kRead);
  EXPECT_FALSE(missing.IsOpen());
  LocalFile tooLong;
  tooLong.Open((Root() + "/" + std::string(300, 'p')).c_str(), LocalFile::kWrite);
  EXPECT_FALSE(tooLong.IsOpen());  // refused, not cut
}

}  // namespace
