// The driver's localiser data from arm positions: status words of the flag bytes, poses and
// radius, the raw items with their enciphered block, the probe-change detector, and the
// driver's error messages and arm-library error names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/core/itemstatus.h"
#include "framework/core/merror.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/mexception.h"
#include "framework/core/mresourcelocale.h"
#include "localisers/QuorinArvoServer/arvoerrors.h"
#include "localisers/QuorinArvoServer/arvoposes.h"
#include "localisers/ArvoSettings/arvosettings.h"
#include "localisers/QuorinArvoServer/cblowfish.h"
#include "localisers/QuorinArvoServer/cprobechangedetector.h"

namespace {

constexpr DWORD kNoData = 0xF0000000u;
constexpr DWORD kArm = 0x200000u;

// A position without faults, except for joint 2, whose status byte is set for the raw-item test.
// Origin, tip and axes hold different numbers for each index, so a swapped coordinate or a
// mixed-up pose changes an expected value.
stArvoPos Position() {
  stArvoPos p{};
  for (int k = 0; k < 3; ++k) {
    p.origin[k] = 10 + k;
    p.tip[k] = 20 + k;
    p.u1[k] = k == 0;
    p.u2[k] = k == 1;
    p.u3[k] = k == 2;
  }
  p.tipRadius = 1.5;
  p.captureTime = 12.25;
  p.temperatures[0] = 20.5;
  p.temperatures[1] = 21.5;
  for (int i = 0; i < 15; ++i) p.rawWords[i] = 0x01020304u * (i + 1);
  for (int j = 0; j < 6; ++j) p.jointAngles[j] = 0.1 * j;
  p.jointStatus[2] = 0x01;
  return p;
}

// Rows with several bits show which one decides: 0x42 follows 0x02, 0x60 follows 0x40, and 0x05
// follows 0x01. Bit 0x10 has its own status only when mount is false. With mount true, 0x11 is
// decided by 0x01, and 0x10 alone ends in the same general no-data status as the unlisted 0x80.
TEST(ConvertStatus, FirstMatchingRowWins) {
  struct Case {
    BYTE flags;
    bool mount;
    DWORD status;
  } cases[] = {
      {0x00, false, MakeStatus(0, 0, 0)},
      {0x02, true, MakeStatus(kNoData, kArm, 0x12300)},
      {0x42, false, MakeStatus(kNoData, kArm, 0x12300)},
      {0x40, false, MakeStatus(kNoData, kArm, 0x8800)},
      {0x60, false, MakeStatus(kNoData, kArm, 0x8800)},
      {0x20, false, MakeStatus(kNoData, kArm, 0x8400)},
      {0x10, false, MakeStatus(kNoData, kArm, 0x8000)},
      {0x10, true, MakeStatus(kNoData, 0, 0xFFFFF)},
      {0x11, true, MakeStatus(0x80000000u, kArm, 0x12500)},
      {0x05, false, MakeStatus(0x80000000u, kArm, 0x12500)},
      {0x04, true, MakeStatus(0x10000000u, kArm, 0x123)},
      {0x80, false, MakeStatus(kNoData, 0, 0xFFFFF)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertStatus(c.flags, c.mount), c.status) << int(c.flags) << " " << c.mount;
  }
}

TEST(Poses, FlagsDecideWhichPosesHaveData) {
  stArvoPos p = Position();
  // The same items are used for every call below, so each call must overwrite both values and
  // status left by the one before.
  Item6D mount, tool;
  Item1D radius;
  PosesFromPosition(p, 0, &mount, &tool, &radius);
  EXPECT_EQ(mount.status, 0u);
  EXPECT_EQ(mount.position[1], 11);
  EXPECT_EQ(tool.position[2], 22);
  EXPECT_EQ(tool.axisY[1], 1);
  EXPECT_EQ(radius.value, 1.5);
  EXPECT_EQ(radius.status, 0u);

  p.aggregateStatus = 0x02;
  PosesFromPosition(p, 0, &mount, &tool, &radius);
  EXPECT_TRUE(std::isnan(mount.position[0]));
  EXPECT_TRUE(std::isnan(tool.axisZ[2]));
  EXPECT_EQ(mount.status, MakeStatus(kNoData, kArm, 0x12300));
  EXPECT_EQ(tool.status, MakeStatus(kNoData, kArm, 0x12300));

  // Here the two poses part: the tool gets the status that belongs to 0x10, while the mount falls
  // through to the general no-data status and loses its values too.
  p.aggregateStatus = 0x10;
  PosesFromPosition(p, 0, &mount, &tool, &radius);
  EXPECT_EQ(tool.status, MakeStatus(kNoData, kArm, 0x8000));
  EXPECT_EQ(mount.status, MakeStatus(kNoData, 0, 0xFFFFF));
  EXPECT_TRUE(std::isnan(mount.position[0]));

  p.aggregateStatus = 0x04;
  PosesFromPosition(p, 0, &mount, &tool, &radius);
  EXPECT_EQ(mount.status, MakeStatus(0x10000000u, kArm, 0x123));
  EXPECT_EQ(tool.status, MakeStatus(0x10000000u, kArm, 0x123));
  // The values must be written anew, because the call before left the mount as NaN.
  EXPECT_EQ(tool.position[0], 20) << "a warning keeps the values";
}

TEST(Poses, TheProbeFlagsOfTheLibraryReachToolAndRadius) {
  const stArvoPos p = Position();
  Item6D mount, tool;
  Item1D radius;
  // The position itself carries no flag, so the second argument alone causes these results.
  // kProbeNone gives the tool the status of flag 0x20, kProbeNotCalibrated that of 0x10 and
  // kProbeUnset that of 0x02. With kProbeNone the mount stays valid, as it does not depend on a
  // probe.
  PosesFromPosition(p, kProbeNone, &mount, &tool, &radius);
  EXPECT_EQ(mount.status, 0u);
  EXPECT_EQ(tool.status, MakeStatus(kNoData, kArm, 0x8400));
  EXPECT_TRUE(std::isnan(radius.value));
  EXPECT_EQ(radius.status, MakeStatus(kNoData, kArm, 0x8400));
  PosesFromPosition(p, kProbeNotCalibrated, &mount, &tool, &radius);
  EXPECT_EQ(tool.status, MakeStatus(kNoData, kArm, 0x8000));
  EXPECT_EQ(radius.value, 1.5) << "no calibration still has a radius";
  PosesFromPosition(p, kProbeUnset, &mount, &tool, &radius);
  EXPECT_EQ(tool.status, MakeStatus(kNoData, kArm, 0x12300)) << "a fresh record is no data";
}

TEST(RawItems, JointsThenTheEncipheredBlockThenNoData) {
  const stArvoPos p = Position();
  // Six joint angles plus 22 words of the enciphered block. The block is 88 bytes, or 11 cipher
  // blocks of 8, so it needs no padding.
  EXPECT_EQ(RawItemCount(6), 28u);
  Item1D items[30];
  // The -7 marks what FillRawItems leaves alone: in the two surplus items the value stays and the
  // status alone is set.
  for (Item1D& item : items) item = Item1D{-7, 0};
  FillRawItems(p, 6, _T("tqw"), items, 30);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(items[j].value, 0.1 * j);
  EXPECT_EQ(items[2].status, MakeStatus(0x80000000u, kArm, 0x12500));
  EXPECT_EQ(items[0].status, 0u);
  BYTE block[88];
  for (int w = 0; w < 22; ++w) {
    EXPECT_EQ(items[6 + w].status, 0u);
    // Each item carries four bytes of the block as a signed 32-bit integer. A double holds such an
    // integer exactly, so the conversion back loses no bit, and the next check makes sure that the
    // item had no fraction.
    const INT word = static_cast<INT>(items[6 + w].value);
    EXPECT_EQ(items[6 + w].value, static_cast<double>(word));
    std::memcpy(block + 4 * w, &word, 4);
  }
  // Deciphers with a fresh object in ECB mode, as a reader of the items would, and must arrive at
  // the bytes that RawBlock builds from the same position.
  ASSERT_TRUE(cBlowfish(MString(_T("tqw")), SBlock{}).Decrypt(block, 88, cBlowfish::ECB));
  BYTE expected[88];
  RawBlock(p, expected);
  EXPECT_EQ(std::memcmp(block, expected, 88), 0);
  double time;
  // The block begins with the capture time as a double.
  std::memcpy(&time, block, 8);
  EXPECT_EQ(time, 12.25);
  for (int i = 28; i < 30; ++i) {
    EXPECT_EQ(items[i].value, -7) << "kept";
    EXPECT_EQ(items[i].status, MakeStatus(kNoData, 0, 0xB0000));
  }
}

TEST(RawItems, TheOutputKeyIsASettingWithItsDefault) {
  EXPECT_EQ(cArvoStaticSettings().OutputKey, MString(_T("tqw")));
}

stArvoPos Probe(BYTE type, DWORD serial) {
  stArvoPos p{};
  p.reportedProbeType = type;
  p.reportedProbeSerial = serial;
  return p;
}

TEST(ProbeChangeDetector, AcceptsAnIdentityAfterEightEqualPositions) {
  cProbeChangeDetector detector;
  // Starts with all bits set, so that the 0 expected below must have been written by Look.
  BYTE flag = 0xFF;
  EXPECT_FALSE(detector.Look(Probe(0x80, 5), flag));
  EXPECT_EQ(flag, 0) << "detection off";
  detector.Configure(true, true);
  USHORT type, serial;
  // The look made before Configure does not count. Seven equal positions keep the flag at 0x40 and
  // the eighth, in the next call after the loop, accepts the identity and clears it.
  for (int i = 1; i < 8; ++i) {
    EXPECT_FALSE(detector.Look(Probe(0x80, 5), flag));
    EXPECT_EQ(flag, 0x40) << i;
  }
  EXPECT_FALSE(detector.Identity(type, serial));
  EXPECT_FALSE(detector.Look(Probe(0x80, 5), flag)) << "the first identity is no change";
  EXPECT_EQ(flag, 0);
  ASSERT_TRUE(detector.Identity(type, serial));
  EXPECT_EQ(type, 0x80);
  EXPECT_EQ(serial, 5);
  EXPECT_FALSE(detector.Look(Probe(0x80, 5), flag));
  EXPECT_EQ(flag, 0);
  // The count starts over for a different identity: seven looks are not enough, and the eighth
  // returns true because an earlier identity is being replaced.
  for (int i = 1; i < 8; ++i) detector.Look(Probe(0x40, 9), flag);
  EXPECT_TRUE(detector.Look(Probe(0x40, 9), flag)) << "a new identity is a change";
  // With reports off the eighth equal look returns false, although it brings a new identity just
  // as the one above did.
  detector.SetReports(false);
  for (int i = 1; i < 8; ++i) detector.Look(Probe(0x80, 5), flag);
  EXPECT_FALSE(detector.Look(Probe(0x80, 5), flag)) << "reports off";
}

TEST(ProbeChangeDetector, AFlickeringProbeIsNeverAccepted) {
  cProbeChangeDetector detector;
  detector.Configure(true, true);
  BYTE flag;
  USHORT type, serial;
  // The serial alternates between 6 and 5, so no two neighbouring positions agree and the run of
  // eight never builds up, however many positions arrive.
  for (int i = 0; i < 40; ++i) {
    EXPECT_FALSE(detector.Look(Probe(0x80, i % 2 ? 5 : 6), flag));
    EXPECT_EQ(flag, 0x40);
  }
  EXPECT_FALSE(detector.Identity(type, serial));
}

TEST(ProbeChangeDetector, NoProbeAndASerialWithoutKind) {
  cProbeChangeDetector detector;
  detector.Configure(true, false);
  BYTE flag;
  // Type 0 with a serial number is not taken as an empty mount. It is flagged 0x40, and the look
  // does not shorten the run of eight that the empty identity needs afterwards.
  EXPECT_FALSE(detector.Look(Probe(0, 3), flag));
  EXPECT_EQ(flag, 0x40);
  for (int i = 0; i < 7; ++i) detector.Look(Probe(0, 0), flag);
  EXPECT_EQ(flag, 0x40);
  detector.Look(Probe(0, 0), flag);
  // Acceptance changes the flag from 0x40 to 0x20 instead of 0. ConvertStatus turns these two
  // flags into different no-data statuses.
  EXPECT_EQ(flag, 0x20) << "no probe mounted: accepted, still no tool";
  USHORT type, serial;
  ASSERT_TRUE(detector.Identity(type, serial));
  EXPECT_EQ(type, 0);
  detector.Reset();
  EXPECT_FALSE(detector.Identity(type, serial));
}

MString Message(const MException& chain) {
  MString message;
  int level = 0;
  MErrorFormatterResource::GetInstance()->Format(chain, message, level);
  return message;
}

TEST(ArvoErrors, ArmLibraryCodesBecomeTheirMessages) {
  // Registers the driver's messages before any is formatted. Another test calls it as well, so it
  // must tolerate being repeated in one process.
  RegisterArvoErrors();
  struct Case {
    int code;
    const TCHAR* name;
    int id;
  } cases[] = {{2, _T("Timeout"), 20024},          {3, _T("Checksum"), 20025},
               {5, _T("NoData"), 20026},           {10, _T("SerialPortError"), 20033},
               {11, _T("ParameterFileIncorrect"), 20034}, {0, _T("Error"), 20023},
               {9, _T("Error"), 20023}};
  for (const Case& c : cases) {
    try {
      // Arvo_LowLevel must throw for every code, 0 included, so coming back from it is a failure.
      // Codes without a name of their own, here 0 and 9, share the name Error and its message
      // 20023.
      Arvo_LowLevel(c.code);
      ADD_FAILURE() << "returned";
    } catch (const MException& e) {
      EXPECT_EQ(e.GetError(0)->GetName(),
                MakeErrorName(kArvoDriverClass, _T("Arvo_LowLevel"), c.name));
      EXPECT_EQ(Message(e), MResourceLocale::LoadStringResource(c.id)) << c.code;
    }
  }
  // The cases above compare with the loaded resource, whatever it says; this check pins the actual
  // wording of the general message.
  EXPECT_EQ(Message(MException(MError(kArvoDriverClass, _T("Arvo_LowLevel"), _T("Error")))),
            MString(_T("The arm reported a data problem. Make sure there is no loose cable connection.")));
}

TEST(ArvoErrors, RegisteredAndUnregisteredErrors) {
  RegisterArvoErrors();
  EXPECT_EQ(Message(MException(MError(kArvoDriverClass, _T("LockConnectionOwnership"), _T("ResourceBusy")))),
            MString(_T("Driver is busy. It may be in use by another application.")));
  // An error that has no message of its own falls back to the general text, in contrast to the
  // registered one above.
  EXPECT_EQ(Message(MException(MError(kArvoDriverClass, _T("InternalConnect"), _T("InitializeHandler")))),
            MString(_T("An unspecified internal error occurred.")));
  MError frequency(kArvoDriverClass, _T("Initialise"), _T("TriggerFrequencyNotSupported"));
  // The parameters reach the message by name, so these names must match those the message uses.
  // The requested 56 lies just above the maximum of 55.
  frequency.AddParameter(_T("expectedTriggerFrequency"), LONG{56});
  frequency.AddParameter(_T("minimumTriggerFrequency"), LONG{20});
  frequency.AddParameter(_T("maximumTriggerFrequency"), LONG{55});
  EXPECT_EQ(Message(MException(frequency)),
            MString(_T("Trigger frequency of 56Hz is not supported. The frequency should be  between 20 and 55Hz.")));
}

}  // namespace
