// The frame grabber of the emulator as the frame-grabber module drives it: created by ProgID,
// its frames, limits and 500 ms wait on the platform clock, acquisition announced through the
// DT frame grabber's events only, every position of the DT interface, and the levels in the
// device's encoding (black: -1066800 + 8400 per level, white: 5000 per level) in the
// registry, announced with both levels.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/filers/mregistryfiler.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/ccomvariant.h"
#include "platform/oleaut/safearray.h"
#include "platform/time/clock.h"
#include "scanserver/FrameEmulator/tests/support/framegrabbermodule.h"
#include "scanserver/interfaces/testing/eventsink.h"

namespace {

// Gives an empty pointer for a null object or an interface that is not supported, so tests assert
// on the pointer instead of an HRESULT.
template <class I>
CComPtr<I> Query(IUnknown* object, const IID& iid) {
  CComPtr<I> result;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&result));
  return result;
}

LONG StoredLevel(const TCHAR* name) {
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service"));
  registry.SetRootKey(0);
  // Reads the registry directly, not through the emulator. -999 marks a missing value and cannot
  // be mistaken for a level, as it is a multiple of neither 8400 nor 5000, which all encoded
  // levels are.
  LONG value = -999;
  registry.ReadLong(name, &value, -999);
  return value;
}

// Holds one emulator seen through three of its interfaces, with a sink on each of its two event
// sources, so a test can also prove that a source stayed silent.
class FrameGrabber : public testing::Test {
 protected:
  FrameGrabber()
      : emulator(emulatortest::CreateByProgId(kFrameEmulatorProgId)),
        grabber(Query<DIFrameGrabber>(emulator, IID_DIFrameGrabber)),
        dt(Query<DICoMFrameGrabberDT>(emulator, IID_DICoMFrameGrabberDT)),
        info(Query<DIFrameGrabberDeviceInfo>(emulator, IID_DIFrameGrabberDeviceInfo3)) {
    dtEvents.Advise(emulator, DIID__DCoMFrameGrabberDTEvents);
    grabberEvents.Advise(emulator, DIID__DFrameGrabberEvents);
  }
  ~FrameGrabber() override {
    // The sinks are disconnected in the destructor's body, while the emulator member is still
    // alive.
    dtEvents.Unadvise();
    grabberEvents.Unadvise();
  }

  // Must stay the first member: members are built in this order, and the emulator is created by
  // ProgID in the next initialiser. It is likewise destroyed last, after the interface pointers
  // are released.
  emulatortest::Registration registration;
  CComPtr<IUnknown> emulator;
  CComPtr<DIFrameGrabber> grabber;
  CComPtr<DICoMFrameGrabberDT> dt;
  CComPtr<DIFrameGrabberDeviceInfo> info;
  objtest::EventSink dtEvents;
  objtest::EventSink grabberEvents;
};

TEST_F(FrameGrabber, FramesAreBlack800By600AndComeEvery500Milliseconds) {
  ASSERT_TRUE(grabber && dt && info);
  LONG minX = -1, maxX = -1, minZ = -1, maxZ = -1;
  ASSERT_EQ(grabber->GetFrameLimits(&minX, &maxX, &minZ, &maxZ), S_OK);
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(maxX, 799);
  EXPECT_EQ(minZ, 0);
  EXPECT_EQ(maxZ, 599);
  EXPECT_EQ(grabber->GetFrameLimits(&minX, nullptr, &minZ, &maxZ), E_POINTER);

  // The VARIANT starts out holding a LONG, so GetFrame has to replace earlier content. Index 17 is
  // accepted although the buffer size is reported as 1, because the index is ignored.
  CComVariant frame(LONG{5});
  ASSERT_EQ(grabber->GetFrame(17, &frame), S_OK);
  ASSERT_EQ(frame.vt, VT_ARRAY | VT_UI1);
  LONG lower = -1, upper = -1;
  SafeArrayGetLBound(frame.parray, 1, &lower);
  SafeArrayGetUBound(frame.parray, 1, &upper);
  EXPECT_EQ(lower, 0);
  // One byte per pixel: 480000 elements, the last at index 479999.
  EXPECT_EQ(upper, 800 * 600 - 1);
  void* data = nullptr;
  SafeArrayAccessData(frame.parray, &data);
  const auto* bytes = static_cast<const unsigned char*>(data);
  EXPECT_EQ(std::count(bytes, bytes + 480000, 0), 480000);
  SafeArrayUnaccessData(frame.parray);
  EXPECT_EQ(grabber->GetFrame(0, nullptr), E_POINTER);

  LONG size = 0;
  ASSERT_EQ(grabber->GetFrameBufferSize(&size), S_OK);
  EXPECT_EQ(size, 1);
  // On the manual clock the wait can be compared exactly, with no tolerance for scheduling.
  platform::SetManualClock(true);
  const DWORD before = GetTickCount();
  ASSERT_EQ(grabber->WaitForNewFrame(), S_OK);
  EXPECT_EQ(GetTickCount() - before, 500u);
  platform::SetManualClock(false);
  EXPECT_EQ(grabber->RegisterAcquisitionObject(nullptr), S_OK);
}

TEST_F(FrameGrabber, AcquisitionIsAFlagAnnouncedByTheDTEvents) {
  // Starts as the opposite of the expected answer, so the getter must really write it.
  VARIANT_BOOL running = VARIANT_TRUE;
  ASSERT_EQ(grabber->IsContinuousAcquisitionRunning(&running), S_OK);
  EXPECT_EQ(running, VARIANT_FALSE);
  ASSERT_EQ(grabber->StartAcquisition(), S_OK);
  ASSERT_EQ(grabber->IsContinuousAcquisitionRunning(&running), S_OK);
  EXPECT_EQ(running, VARIANT_TRUE);
  ASSERT_EQ(grabber->StopAcquisition(), S_OK);
  // The same flag is now driven through the DT interface; its five arguments have no effect.
  ASSERT_EQ(dt->StartContinuousAcquisition(1, 2, 3, 4, 5), S_OK);
  ASSERT_EQ(grabber->IsContinuousAcquisitionRunning(&running), S_OK);
  EXPECT_EQ(running, VARIANT_TRUE);
  ASSERT_EQ(dt->StopContinuousAcquisition(), S_OK);
  ASSERT_EQ(grabber->IsContinuousAcquisitionRunning(&running), S_OK);
  EXPECT_EQ(running, VARIANT_FALSE);
  const auto events = dtEvents.Events();
  ASSERT_EQ(events.size(), 4u);
  // 2 announces a start and 1 a stop: one pair from DIFrameGrabber, one from the DT interface.
  const DISPID expected[] = {2, 1, 2, 1};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i].dispid, expected[i]) << i;
    EXPECT_TRUE(events[i].args.empty());
  }
  // This sink is connected too, so its silence shows that acquisition is announced by the DT
  // source alone.
  EXPECT_TRUE(grabberEvents.Events().empty());
  EXPECT_EQ(grabber->IsContinuousAcquisitionRunning(nullptr), E_POINTER);
}

TEST_F(FrameGrabber, EveryPositionOfTheDTInterfaceAnswersAsItsTableSays) {
  // Shared by the getters in the table below. It must still be 41 after all of them, even after
  // ReadRegister, which returns S_OK without writing a value.
  LONG value = 41;
  const struct {
    int position;
    // Each call is wrapped so that it runs in the loop, where a failure is reported with its
    // position, which serves only for that message.
    std::function<HRESULT()> call;
    HRESULT result;
  } cases[] = {
      {1, [&] { return dt->SetInputFilter(1); }, E_NOTIMPL},
      {2, [&] { return dt->GetInputFilter(&value); }, E_NOTIMPL},
      {2, [&] { return dt->GetInputFilter(nullptr); }, E_POINTER},
      {3, [&] { return dt->SetSyncSource(1); }, E_NOTIMPL},
      {4, [&] { return dt->GetSyncSource(&value); }, E_NOTIMPL},
      {4, [&] { return dt->GetSyncSource(nullptr); }, E_POINTER},
      {7, [&] { return dt->ReadRegister(3, &value); }, S_OK},
      {7, [&] { return dt->ReadRegister(3, nullptr); }, E_POINTER},
      {10, [&] { return dt->SetFrameType(2); }, S_OK},
      {11, [&] { return dt->GetFrameType(&value); }, E_NOTIMPL},
      {11, [&] { return dt->GetFrameType(nullptr); }, E_POINTER},
      {12, [&] { return dt->SetVideoType(2); }, S_OK},
      {13, [&] { return dt->SetActiveVideo(1, 2); }, S_OK},
      {14, [&] { return dt->SetPixelClock(2); }, E_NOTIMPL},
      {15, [&] { return dt->SetTriggerMode(2); }, S_OK},
      {16, [&] { return dt->ResetDevice(); }, S_OK},
      {6, [&] { return dt->GetOutputBit(0, nullptr); }, E_POINTER},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.result) << "position " << c.position;
  EXPECT_EQ(value, 41) << "nothing is written";

  // Bits: index mod 32 of a 16-bit mask.
  ASSERT_EQ(dt->SetOutputBit(3, VARIANT_TRUE), S_OK);
  // Bit 20 lies above the 16-bit mask, so it is accepted and dropped. The reads below expect both
  // 20 and 4 to be off: 4 would be on if the index wrapped at 16 instead of 32.
  ASSERT_EQ(dt->SetOutputBit(20, 1), S_OK);
  const struct {
    LONG bit;
    VARIANT_BOOL on;
  } bits[] = {{3, VARIANT_TRUE}, {35, VARIANT_TRUE}, {4, VARIANT_FALSE}, {20, VARIANT_FALSE}};
  for (const auto& b : bits) {
    // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so an answer that was never written would fail
    // the comparison.
    VARIANT_BOOL on = 7;
    ASSERT_EQ(dt->GetOutputBit(b.bit, &on), S_OK);
    EXPECT_EQ(on, b.on) << b.bit;
  }
  // 35 mod 32 is 3, so this clears the bit that was set as 3.
  ASSERT_EQ(dt->SetOutputBit(35, VARIANT_FALSE), S_OK);
  VARIANT_BOOL on = 7;
  ASSERT_EQ(dt->GetOutputBit(3, &on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
  EXPECT_TRUE(dtEvents.Events().empty());
}

TEST_F(FrameGrabber, LevelsAreStoredInTheDevicesEncodingAndAnnounced) {
  // The starting black level depends on what the registry holds, so it is read first and compared
  // later with the first event instead of a fixed number.
  SHORT black = -1;
  ASSERT_EQ(info->GetBlackLevel(&black), S_OK);
  ASSERT_EQ(info->SetWhiteLevel(100), S_OK);
  // White has no offset: 100 * 5000 = 500000.
  EXPECT_EQ(StoredLevel(_T("WhiteLevel")), 500000);
  SHORT white = -1;
  ASSERT_EQ(info->GetWhiteLevel(&white), S_OK);
  EXPECT_EQ(white, 100);
  // Each row gives the level set, the encoded value and the level read back. 300 is stored as
  // -1066800 + 300 * 8400 = 1453200 but reads as 255; -3 is stored as -1092000 and reads as 0. The
  // last row leaves black at 128 for the checks further down.
  const struct {
    SHORT set;
    LONG stored;
    SHORT read;
  } blacks[] = {{300, 1453200, 255}, {0, -1066800, 0}, {-3, -1092000, 0}, {128, 8400, 128}};
  for (const auto& c : blacks) {
    ASSERT_EQ(info->SetBlackLevel(c.set), S_OK);
    EXPECT_EQ(StoredLevel(_T("BlackLevel")), c.stored) << c.set;
    SHORT read = -1;
    ASSERT_EQ(info->GetBlackLevel(&read), S_OK);
    EXPECT_EQ(read, c.read) << c.set;
  }
  const auto events = dtEvents.Events();
  // One event for the white level and one for each of the four black levels.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].dispid, 5);
  ASSERT_EQ(events[0].args.size(), 2u);
  EXPECT_EQ(events[0].args[0].vt, VT_I2);
  // Black comes first in the arguments even though white was the level that was set.
  EXPECT_EQ(events[0].args[0].iVal, black);
  EXPECT_EQ(events[0].args[1].iVal, 100);
  // The event carries the level as read back, so setting 300 is announced as 255.
  EXPECT_EQ(events[1].args[0].iVal, 255);
  EXPECT_EQ(events[4].args[0].iVal, 128);
  EXPECT_EQ(events[4].args[1].iVal, 100);

  // Positions 5 and 12, every version of the interface, and a new emulator reading the levels.
  SHORT both[2] = {-1, -1};
  ASSERT_EQ(info->GetLevels(&both[0], &both[1], 9), S_OK);
  EXPECT_EQ(both[0], 128);
  EXPECT_EQ(both[1], 100);
  EXPECT_EQ(info->GetLevels(&both[0], nullptr, 9), E_POINTER);
  EXPECT_EQ(info->GetChannelWhiteLevel(&white, 2), S_OK);
  EXPECT_EQ(white, 100);
  for (HRESULT hr : {info->SetVideoSource(1), info->SetSyncThreshold(1), info->SetClampStart(1),
                     info->SetClampEnd(1), info->SetBackPorchStart(1), info->SetSyncSentinel(1)}) {
    EXPECT_EQ(hr, S_OK);
  }
  EXPECT_EQ(info->GetWhiteLevel(nullptr), E_POINTER);
  EXPECT_EQ(info->GetBlackLevel(nullptr), E_POINTER);
  // The fixture's pointer was obtained with the third version's IID; the two older IIDs must lead
  // to the same interface and state.
  for (const IID* iid : {&IID_DIFrameGrabberDeviceInfo, &IID_DIFrameGrabberDeviceInfo2}) {
    CComPtr<DIFrameGrabberDeviceInfo> version = Query<DIFrameGrabberDeviceInfo>(emulator, *iid);
    ASSERT_TRUE(version);
    ASSERT_EQ(version->GetWhiteLevel(&white), S_OK);
    EXPECT_EQ(white, 100);
  }
  // The first emulator is still alive, but the levels are kept per object, so the second can have
  // 128 and 100 only from the registry, read while it was constructed.
  CComPtr<IUnknown> again = emulatortest::CreateByProgId(kFrameEmulatorProgId);
  CComPtr<DIFrameGrabberDeviceInfo> fresh =
      Query<DIFrameGrabberDeviceInfo>(again, IID_DIFrameGrabberDeviceInfo);
  ASSERT_EQ(fresh->GetLevels(&both[0], &both[1], 0), S_OK);
  EXPECT_EQ(both[0], 128);
  EXPECT_EQ(both[1], 100);
}

TEST_F(FrameGrabber, OnlyTheDefaultInterfaceSupportsErrorInfo) {
  CComPtr<ISupportErrorInfo> errorInfo = Query<ISupportErrorInfo>(emulator, IID_ISupportErrorInfo);
  ASSERT_TRUE(errorInfo);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_ICoMFrameEmulator), S_OK);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_DIFrameGrabber), S_FALSE);
  // The result can be held as an IDispatch because ICoMFrameEmulator derives from it.
  EXPECT_TRUE(Query<IDispatch>(emulator, IID_ICoMFrameEmulator));
}

}  // namespace
