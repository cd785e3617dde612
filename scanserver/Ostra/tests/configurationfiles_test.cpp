// The file transfer's configuration files by type: each record comes as the binary form of
// what its file holds and goes back into the file in the file's own form; the calibration
// comes from its compressed or plain file alike and is stored plain; streams that hold no
// valid object leave every file as it was; and callers the access rule refuses change
// nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/scandata/mdeviceinforoze.h"
#include "framework/scandata/mquorinscanner.h"
#include "platform/com/comobject.h"
#include "platform/oleaut/ccomvariant.h"
#include "platform/chars/utf.h"
#include "platform/process/caller.h"
#include "platform/service/eventlog.h"
#include "scanserver/Ostra/ccomfiletransfer.h"
#include "scanserver/Ostra/tests/support/compressedblocks.h"
#include "scanserver/Ostra/tests/support/ostrainstallation.h"

namespace {

using ostratest::ByteArray;
using ostratest::Bytes;
using ostratest::FileBytes;
using ostratest::WriteFileBytes;

// Gives each test its own installation and file transfer object, with helpers that turn the stream
// VARIANTs into strings and back.
class ConfigurationFiles : public testing::Test {
 protected:
  ConfigurationFiles() {
    CComObject<CCoMFileTransfer>* made = nullptr;
    EXPECT_EQ(CComObject<CCoMFileTransfer>::CreateInstance(&made), S_OK);
    // The smart pointer holds the reference that keeps the object alive; transfer is a plain
    // pointer to the same object, used to call the class directly, and must not be released.
    holder = static_cast<DIFileTransfer*>(made);
    transfer = made;
  }
  // Checks the result itself and returns the stream's bytes, or the text "<not bytes>" when the
  // call left no byte array.
  std::string Get(LONG type, HRESULT expected = S_OK) {
    CComVariant stream;
    EXPECT_EQ(transfer->GetConfigurationFile(type, &stream), expected) << type;
    return Bytes(stream);
  }
  // The array made here stays the caller's, so it is cleared after the call whatever the result
  // was.
  HRESULT Set(LONG type, const std::string& bytes) {
    VARIANT stream = ByteArray(bytes);
    const HRESULT hr = transfer->SetConfigurationFile(type, stream);
    VariantClear(&stream);
    return hr;
  }

  // Declared first, so it is set up before the object is created and is torn down only after the
  // object's reference is gone.
  ostratest::Installation installation;
  CComPtr<DIFileTransfer> holder;
  CCoMFileTransfer* transfer = nullptr;
};

TEST_F(ConfigurationFiles, RecordsComeAsTheBinaryFormOfTheirTaggedFiles) {
  // The 12 position bytes are the version 1, then the string record: a byte 2, the count 2 in four
  // bytes, and the units A, b and 0. The 5 hardware bytes are the version 1 and a four-byte long.
  // Lengths are passed explicitly because the literals contain zero bytes, and the position
  // literals are split because A and C are hexadecimal digits that would otherwise join the escape
  // \x00.
  const struct {
    LONG type;
    const TCHAR* value;
    const char* file;
    std::string text;
    std::string binary;  // worked out from the record's fields
    std::string changed;
    const char* storedLine;
  } cases[] = {
      {1, _T("Position Service Configuration File Name"), "PositionService.cfg",
       "BEGIN GROUP: RTPServiceConfiguration\r\n\tRTPType: Ab\r\nEND GROUP\r\n",
       std::string("\x01\x02\x02\x00\x00\x00" "A\0b\0\0\0", 12),
       std::string("\x01\x02\x02\x00\x00\x00" "C\0d\0\0\0", 12), "\tRTPType: Cd\r\n"},
      {6, _T("Scan Hardware Configuration File Name"), "ScanHardware.cfg",
       "BEGIN GROUP: ScanHWConfig\r\n\tVersion: 1\r\n\tFrameCounterType: 2\r\nEND GROUP\r\n",
       std::string("\x01\x02\x00\x00\x00", 5), std::string("\x01\x03\x00\x00\x00", 5),
       "\tFrameCounterType: 3\r\n"},
  };
  for (const auto& c : cases) {
    const std::string file = installation.File(c.file);
    WriteFileBytes(file, c.text);
    // Must come before SetValue: the file already exists, so the failure can only come from the
    // missing registry value.
    EXPECT_EQ(Get(c.type, E_FAIL), "<not bytes>") << "no registry value, file present";
    installation.SetValue(c.value, file);
    EXPECT_EQ(Get(c.type), c.binary) << c.type;

    ASSERT_EQ(Set(c.type, c.changed), S_OK) << c.type;
    // Reading back shows the new value through the object; the search in the file then shows that
    // it was stored as a tagged line and not as the binary bytes that were sent.
    EXPECT_EQ(Get(c.type), c.changed) << c.type;
    const std::string stored = FileBytes(file);
    EXPECT_NE(stored.find(c.storedLine), std::string::npos) << stored;
  }
}

TEST_F(ConfigurationFiles, TheCounterBoardAndDeviceInfoGoBothWays) {
  installation.SetValue(_T("RTP Apci710 Configuration File Name"),
                        installation.File("RTPApci1710.cfg"));
  // The form has 9 + 24 + 4 = 37 bytes; the 24 zero bytes hold three doubles.
  const std::string defaults =
      std::string("\x01\x00\x00\x00\x00\x01\x02\x00\x03", 9) + std::string(24, '\0') +
      std::string("\x19\x00\x00\x00", 4);
  std::string form = defaults;
  const double resolutions[3] = {-0.001, -0.001, 0.001};
  // Overwrites the doubles at offsets 9 to 32 and leaves the fields around them at their defaults.
  std::memcpy(form.data() + 9, resolutions, sizeof resolutions);
  form[1] = 4;  // X axes board 4
  ASSERT_EQ(Set(4, form), S_OK);
  EXPECT_NE(FileBytes(installation.File("RTPApci1710.cfg")).find("\tXAxesBoardIndex: 4\r\n"),
            std::string::npos);
  EXPECT_EQ(Get(4), form);

  // The device info and the calibration are found through the scanner profile, so the profile has
  // to name both files before type 2 is used.
  installation.WriteProfile(installation.File("calibration.cal"), installation.File("roze.cfg"));
  MDeviceInfoROZE info;
  info.BlackLevel = 1453200;
  // Counts first, because the stream writer needs a buffer of the final size.
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  info.WriteBinary(counting);
  std::string bytes(counter.GetCount(), '\0');
  IOutFilerStreamBinary writer(bytes.data(), bytes.size());
  MFiler filer(nullptr, &writer);
  ASSERT_TRUE(info.WriteBinary(filer));
  ASSERT_EQ(Set(2, bytes), S_OK);
  EXPECT_NE(FileBytes(installation.File("roze.cfg")).find("BEGIN GROUP: ROZE Device Info"),
            std::string::npos);
  EXPECT_EQ(Get(2), bytes);
}

// The plain bytes serve as the reference throughout: both file forms must give exactly them, and
// storing them must give a file equal to them.
TEST_F(ConfigurationFiles, TheCalibrationReadsFromEitherFormAndIsStoredPlain) {
  MQuorinScanner calibration(1);
  calibration.SetInfo(_T("Compressed rig"));
  calibration.SetSigma(0.02);
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  calibration.WriteBinary(counting);
  std::string plain(counter.GetCount(), '\0');
  IOutFilerStreamBinary writer(plain.data(), plain.size());
  MFiler filer(nullptr, &writer);
  ASSERT_TRUE(calibration.WriteBinary(filer));

  const std::string file = installation.File("calibration.cal");
  installation.WriteProfile(file, installation.File("roze.cfg"));
  WriteFileBytes(file, plain);
  EXPECT_EQ(Get(3), plain);
  // The same file now holds the compressed form, with the profile unchanged, so the form has to be
  // recognised from the content.
  WriteFileBytes(file, ostratest::CompressedBlock(plain));
  const std::string fromCompressed = Get(3);
  EXPECT_EQ(fromCompressed, plain);
  // Replaces the compressed file, so the comparison below also shows that the old form is not
  // kept.
  ASSERT_EQ(Set(3, fromCompressed), S_OK);
  EXPECT_EQ(FileBytes(file), plain);
}

TEST_F(ConfigurationFiles, StreamsWithoutAValidObjectLeaveTheFilesAsTheyWere) {
  // One file stands in for the configuration of every type tried here, so a single comparison of
  // its bytes catches a write by any of them.
  const std::string file = installation.File("ScanHardware.cfg");
  installation.SetValue(_T("Scan Hardware Configuration File Name"), file);
  installation.SetValue(_T("Position Service Configuration File Name"), file);
  installation.SetValue(_T("RTP Apci710 Configuration File Name"), file);
  installation.WriteProfile(file, file);
  const std::string before = "BEGIN GROUP: ScanHWConfig\r\n\tVersion: 1\r\nEND GROUP\r\n";
  WriteFileBytes(file, before);
  for (LONG type : {1, 2, 3, 4, 6}) {
    // The first byte is the version that the records accept, but the data stops after two more
    // bytes; for type 6 the long would need four. The next call has a version byte of 7.
    EXPECT_EQ(Set(type, std::string("\x01\x02\x00", 3)), E_FAIL) << "cut short, type " << type;
    EXPECT_EQ(Set(type, std::string("\x07\x02\x00\x00\x00", 5)), E_FAIL) << type;
    CComVariant notBytes(LONG{5});
    EXPECT_EQ(transfer->SetConfigurationFile(type, notBytes), E_FAIL) << type;
  }
  EXPECT_EQ(FileBytes(file), before);
  CComVariant stream(LONG{3});
  // Type 0 is an error, while -1, 5 and 7 succeed without doing anything, even though the stream
  // passed is not a byte array.
  EXPECT_EQ(transfer->SetConfigurationFile(0, stream), E_FAIL);
  for (LONG type : {-1, 5, 7}) EXPECT_EQ(transfer->SetConfigurationFile(type, stream), S_OK);
  EXPECT_EQ(FileBytes(file), before);
}

TEST_F(ConfigurationFiles, ARefusedCallerChangesNothingAndIsLogged) {
  const std::string file = installation.File("ScanHardware.cfg");
  installation.SetValue(_T("Scan Hardware Configuration File Name"), file);
  const std::string before = "BEGIN GROUP: ScanHWConfig\r\n\tFrameCounterType: 1\r\nEND GROUP\r\n";
  WriteFileBytes(file, before);
  // An admitted call comes first: it gives the file a known new content and leaves exactly one
  // event, whose text names the type, the uid and the user.
  ASSERT_EQ(Set(6, std::string("\x01\x02\x00\x00\x00", 5)), S_OK);
  const auto admitted = platform::ReadEventLog(kOstraEventSource);
  ASSERT_EQ(admitted.size(), 1u);
  EXPECT_EQ(admitted[0].text, u"SetConfigurationFile(6) by uid " +
                                  platform::Utf8ToUtf16(std::to_string(geteuid())) + u" (" +
                                  platform::Utf8ToUtf16(platform::CurrentCaller("").user) + u")");
  const std::string stored = FileBytes(file);

  // No such group exists, so membership cannot admit the caller.
  installation.SetValue(kAdministratorGroupValue, "no-such-group-here");
  // The system account is always admitted: act as another user for the call.
  const bool root = geteuid() == 0;
  // Only root can switch to another user here; a run as an ordinary user keeps its own uid.
  if (root) ASSERT_EQ(seteuid(65534), 0);
  // Counter type 7 would visibly change the stored 2. Both results are kept in variables and
  // checked after the uid is restored, because a fatal assertion in between would leave the
  // process running as the other user.
  const HRESULT result = Set(6, std::string("\x01\x07\x00\x00\x00", 5));
  const HRESULT stop = transfer->StopServices();
  if (root) ASSERT_EQ(seteuid(0), 0);
  EXPECT_EQ(result, E_ACCESSDENIED);
  EXPECT_EQ(stop, E_ACCESSDENIED);
  EXPECT_EQ(FileBytes(file), stored);
}

}  // namespace
