// The scanner module: one module per process, Initialize creating and wiring the contained
// objects (and undoing itself on failure), the accessors, the laser choice, the capture-store
// output, the processing settings, the scanner state on the devices and the error events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/core/exceptionchain.h"
#include "framework/core/merror.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/oleaut/bstr.h"
#include "platform/registry/registry.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/images/ccomscannerlinekeskd.h"
#include "scanserver/KeskDscanner/module/tests/support/modulefixture.h"

namespace moduletest {
namespace {

using testing::ElementsAre;

// Builds a writer on the service key from which the module takes its own values, so a test can
// plant "UseReflectionFilter" or the virtual temperature before the module reads them.
IOutFilerTaggedRegistry ServiceRegistry() {
  IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service"));
  registry.SetRootKey(1);
  return registry;
}

// Hands each test a module that is created but not yet initialised; the tests here call Initialize
// themselves, or leave it out on purpose.
class Module : public ModuleTest {};

// The sink counts must be exactly 1: a missing subscription would lose events and a doubled one
// would deliver them twice. The calibration object is subscribed through two event interfaces,
// which are counted separately.
TEST_F(Module, InitializeCreatesAndWiresTheContainedObjects) {
  ASSERT_EQ(module->Initialize(0), S_OK);
  EXPECT_TRUE(object->IsInitialised());
  EXPECT_TRUE(State().Called("TriggerSwitch.put_KeskDServer"));
  EXPECT_TRUE(State().Called("PowerSwitch.put_KeskDServer"));
  EXPECT_EQ(devices->SinkCount(Devices::Calibration, DIID__DICoMFOVCalibrationEvents), 1u);
  EXPECT_EQ(devices->SinkCount(Devices::Calibration, DIID__DSelectFOVEvents), 1u);
  EXPECT_EQ(devices->SinkCount(Devices::PowerSwitch, DIID__DSwitchEvents), 1u);
  EXPECT_EQ(devices->SinkCount(Devices::Sensor, DIID__DCoKeskDErrorEvents), 1u);
  CComPtr<IUnknown> scanner, calibration, triggerSwitch, powerSwitch, counter;
  CComPtr<DICoMSettingsProfile> profiles;
  CComQIPtr<DICoMScannerModuleKeskD> keskd(module.p);
  EXPECT_EQ(keskd->GetScanner(&scanner), S_OK);
  EXPECT_EQ(keskd->GetFOVCalibration(&calibration), S_OK);
  EXPECT_EQ(keskd->GetPowerSwitch(&powerSwitch), S_OK);
  EXPECT_EQ(keskd->GetFrameCounter(&counter), S_OK);
  EXPECT_EQ(keskd->GetProfiles(&profiles), S_OK);
  EXPECT_EQ(module->GetTriggerSwitch(&triggerSwitch), S_OK);
  // Every accessor hands out a plain IUnknown, so the query for the specific interface is what
  // shows that the right contained object came back.
  EXPECT_TRUE(CComQIPtr<DICoKeskD>(scanner.p));
  EXPECT_TRUE(CComQIPtr<DICoMPowerSwitchKeskD>(powerSwitch.p));

  // A second Initialize has to be refused before it subscribes again, which is why the sensor's
  // sink count is still 1 afterwards. ErrorInfoNames lists the oldest entry first, so front() is
  // the cause and back() the outermost operation.
  EXPECT_EQ(module->Initialize(0), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMScannerModuleKeskD.Initialize:AlreadyInitialised");
  EXPECT_EQ(devices->SinkCount(Devices::Sensor, DIID__DCoKeskDErrorEvents), 1u);
}

// Uninitialize can be repeated: the second call also succeeds. Each of the two calls raises
// OnCaptureStopped, even though no acquisition was ever started, hence two events in the list.
TEST_F(Module, UninitializeReleasesAndUnsubscribes) {
  ASSERT_EQ(module->Initialize(0), S_OK);
  Record();
  EXPECT_EQ(module->Uninitialize(), S_OK);
  EXPECT_FALSE(object->IsInitialised());
  EXPECT_EQ(devices->SinkCount(Devices::Sensor, DIID__DCoKeskDErrorEvents), 0u);
  EXPECT_EQ(devices->SinkCount(Devices::Calibration, DIID__DICoMFOVCalibrationEvents), 0u);
  CComPtr<IUnknown> scanner, calibration;
  CComQIPtr<DICoMScannerModuleKeskD> keskd(module.p);
  EXPECT_EQ(keskd->GetScanner(&scanner), E_FAIL);
  EXPECT_EQ(keskd->GetFOVCalibration(&calibration), S_OK);  // held until the module goes
  EXPECT_EQ(module->Uninitialize(), S_OK);
  EXPECT_THAT(Events(), ElementsAre("OnCaptureStopped()", "OnCaptureStopped()"));
}

// Leaves the power switch out of the device classes, so that Initialize breaks off in the middle
// of creating the contained objects.
class WithoutPowerSwitch : public ModuleTest {
  std::vector<Devices::Class> LeftOut() override { return {Devices::PowerSwitch}; }
};

// Checks the chain from the failing step outwards: the creation of the power switch, then
// CreateContainedObjects as seen by Initialize, then Initialize itself. The entries are counted
// from the end because deeper causes may stand before them.
TEST_F(WithoutPowerSwitch, InitializeFailsAndUndoesItself) {
  EXPECT_EQ(module->Initialize(0), E_FAIL);
  const auto names = ErrorInfoNames();
  // Keeps the subtraction below from wrapping around: size() is unsigned, so a chain of two
  // entries would turn size() - 3 into a huge index.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[names.size() - 3], "CCoMScannerModuleKeskD.CreateContainedObjects:CreatePowerSwitchKeskD");
  EXPECT_EQ(names[names.size() - 2], "CCoMScannerModuleKeskD.Initialize:CreateContainedObjects");
  EXPECT_EQ(names.back(), "CCoMScannerModuleKeskD.Initialize");
  EXPECT_FALSE(object->IsInitialised());
  EXPECT_EQ(devices->SinkCount(Devices::Sensor, DIID__DCoKeskDErrorEvents), 0u);
}

// Only the subscription to the sensor's error events is refused here. The three other sinks must
// be back at zero, since a sink left advised would let a device call into a module whose
// Initialize has failed.
TEST_F(Module, RefusedErrorEventsUnadviseTheSinksBefore) {
  State().errorEventsAdvise = E_NOINTERFACE;
  EXPECT_EQ(module->Initialize(0), E_FAIL);
  const auto names = ErrorInfoNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "CCoMScannerModuleKeskD.CreateContainedObjects:AdviseErrorEvents"),
            names.end());
  EXPECT_EQ(devices->SinkCount(Devices::Calibration, DIID__DICoMFOVCalibrationEvents), 0u);
  EXPECT_EQ(devices->SinkCount(Devices::Calibration, DIID__DSelectFOVEvents), 0u);
  EXPECT_EQ(devices->SinkCount(Devices::PowerSwitch, DIID__DSwitchEvents), 0u);
}

// The result code for a null pointer differs by accessor: GetScanner and GetLaser return
// E_POINTER, GetPowerSwitch and GetCalibration return E_FAIL. A change that unifies them alters
// what callers see.
TEST_F(Module, AccessorsRefuseANullResult) {
  ASSERT_EQ(module->Initialize(0), S_OK);
  CComQIPtr<DICoMScannerModuleKeskD> keskd(module.p);
  EXPECT_EQ(keskd->GetScanner(nullptr), E_POINTER);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMScannerModuleKeskD.GetScanner:ArgumentNull");
  EXPECT_EQ(keskd->GetLaser(nullptr), E_POINTER);
  EXPECT_EQ(keskd->GetPowerSwitch(nullptr), E_FAIL);
  EXPECT_EQ(module->GetCalibration(nullptr), E_FAIL);
  // Initialize alone makes no laser. Until ActivateLaser has chosen one, GetLaser reports
  // NotInitialised even on an initialised module.
  CComPtr<IUnknown> laser;
  EXPECT_EQ(keskd->GetLaser(&laser), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMScannerModuleKeskD.GetLaser:NotInitialised");
}

// Creating a module makes it the current one as long as the module before it is not initialised;
// once the current module is initialised, creating another fails and the current one stays.
TEST_F(Module, OneInitialisedModulePerProcess) {
  EXPECT_EQ(CCoMScannerModuleKeskD::GetInstance(CurrentScannerModule()), object);
  {
    // The first is not initialised: the second takes over.
    CComPtr<DIScannerModule> second;
    ASSERT_EQ(CCoMScannerModuleKeskD::CreateInstance(&second), S_OK);
    EXPECT_EQ(CCoMScannerModuleKeskD::GetInstance(CurrentScannerModule()), static_cast<CCoMScannerModuleKeskD*>(second.p));
  }
  // When the second module goes, the first does not become current again although it is still
  // alive, so there is no current module at all.
  EXPECT_EQ(CCoMScannerModuleKeskD::GetInstance(CurrentScannerModule()), nullptr);
  // The old module is released before its pointer is reused for a new one, and object is set again
  // because it is a raw pointer that would otherwise still refer to the released module.
  module.Release();
  ASSERT_EQ(CCoMScannerModuleKeskD::CreateInstance(&module), S_OK);
  object = static_cast<CCoMScannerModuleKeskD*>(module.p);
  ASSERT_EQ(module->put_CaptureStore(store), S_OK);
  ASSERT_EQ(module->Initialize(0), S_OK);
  CComPtr<DIScannerModule> refused;
  EXPECT_EQ(CCoMScannerModuleKeskD::CreateInstance(&refused), E_FAIL);
  EXPECT_EQ(CCoMScannerModuleKeskD::GetInstance(CurrentScannerModule()), object);
}

// A setter asks the object it is given for the interface it needs. The module itself serves as an
// object that is no image store: the query fails, the setter returns E_FAIL and the stored pointer
// stays null.
TEST_F(Module, StoresAreQueriedAndHandedBack) {
  CComPtr<IUnknown> held;
  EXPECT_EQ(module->get_CaptureStore(&held), S_OK);
  // Compares COM identity instead of raw pointers, since two interface pointers to one object may
  // differ in value.
  EXPECT_TRUE(held.IsEqualObject(store));
  EXPECT_EQ(module->put_CaptureStore(nullptr), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMScannerModuleKeskD.put_CaptureStore:ArgumentNull");
  CComPtr<IUnknown> notAStore;
  EXPECT_EQ(module->put_CaptureImageStore(module), E_FAIL);
  const auto names = ErrorInfoNames();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "CCoMScannerModuleKeskD.put_CaptureImageStore:QueryCaptureImageStore");
  EXPECT_EQ(module->get_CaptureImageStore(&notAStore), S_OK);
  EXPECT_EQ(notAStore, nullptr);
}

// ---- Laser ----

class Laser : public ModuleTest {
 protected:
  // The base SetUp has to come first because it provides the module. A failed assertion here makes
  // the test framework skip the test body, so the tests can rely on an initialised module.
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_EQ(module->Initialize(0), S_OK);
  }
  static MScannerProperties Hardware(LONG type) {
    MScannerProperties settings;
    settings.SetScannerType(type);
    return settings;
  }
};

// Type 22 leads to Laser2 and type 25 to Laser. Activating 22 a second time keeps the existing
// laser, so lasersMade stays at 1; going to 25 switches the old laser off and makes the second
// one.
TEST_F(Laser, TheScannerTypeChoosesTheLaserClass) {
  object->ActivateLaser(Hardware(22));
  EXPECT_TRUE(State().Called("Laser2.SetActivated(1)"));
  EXPECT_EQ(object->GetActiveLaserScannerType(), 22);
  object->ActivateLaser(Hardware(22));
  EXPECT_EQ(State().lasersMade, 1);
  object->ActivateLaser(Hardware(25));  // pre-release map: logged, used
  EXPECT_TRUE(State().Called("Laser2.SetActivated(0)"));
  EXPECT_TRUE(State().Called("Laser.SetActivated(1)"));
  EXPECT_EQ(State().lasersMade, 2);
  // A refused type must not disturb the laser in use: after 24 and 34 have both raised, the active
  // type is still 25.
  for (LONG refused : {24, 34}) {
    EXPECT_EQ(Raised([&] { object->ActivateLaser(Hardware(refused)); }),
              "CCoMScannerModuleKeskD.ActivateLaser:BadCalibrationMapType");
  }
  EXPECT_EQ(object->GetActiveLaserScannerType(), 25);
  CComPtr<IUnknown> laser;
  EXPECT_EQ(CComQIPtr<DICoMScannerModuleKeskD>(module.p)->GetLaser(&laser), S_OK);
  EXPECT_TRUE(CComQIPtr<DILaser>(laser.p));
}

// The scanner type comes from the devices, not from the argument: 23 is set on the simulated
// hardware, 124 is passed in, and 23 ends up as the active type.
TEST_F(Laser, PostConnectLoadsTheCalibrationAndStartsConversion) {
  State().scannerType = 23;
  object->PostConnectInitialize(124);
  EXPECT_TRUE(State().Called("LoadConfiguration"));
  EXPECT_TRUE(State().Called("Laser2.put_KeskDServer"));
  EXPECT_EQ(object->GetActiveLaserScannerType(), 23);
}

// ---- Output to the capture stores ----

class Output : public Laser {};

// Without a capture run no image object reaches the store. With one run the image arrives as a
// scanner image whose frame number is the ImageNumber of the source, here 41.
TEST_F(Output, ImagesAreBuiltOnlyForACaptureRun) {
  MScanImage image;
  image.ImageNumber = 41;
  State().captureRuns = 0;
  object->AddNewImageToCaptureStore(image);
  EXPECT_TRUE(State().elements.empty());
  State().captureRuns = 1;
  object->AddNewImageToCaptureStore(image);
  ASSERT_EQ(State().elements.size(), 1u);
  CComQIPtr<DICoMScannerImage> added(State().elements[0].p);
  ASSERT_TRUE(added);
  LONG frame = 0;
  added->GetFrameNumber(&frame);
  EXPECT_EQ(frame, 41);
}

// The module takes ownership of the stripe passed in, whether or not it is wanted, so the test
// never deletes one. The second argument becomes the line's real-time flag, and point type 1 marks
// a line made from a scan stripe.
TEST_F(Output, ScanStripesAreHandedOverWhenWanted) {
  EXPECT_EQ(Raised([&] { object->AddNewScanStripeToCaptureStore(nullptr, false); }),
            "CCoMScannerModuleKeskD.AddNewScanStripeToCaptureStore:ArgumentNull");
  State().wantsScanStripes = VARIANT_FALSE;
  object->AddNewScanStripeToCaptureStore(new MScanStripe2D, false);  // deleted: nobody wants it
  EXPECT_TRUE(State().elements.empty());
  State().wantsScanStripes = VARIANT_TRUE;
  auto* stripe = new MScanStripe2D;
  stripe->SetImageNumber(9);
  object->AddNewScanStripeToCaptureStore(stripe, true);
  ASSERT_EQ(State().elements.size(), 1u);
  CComQIPtr<DICoMScannerLine> line(State().elements[0].p);
  LONG type = -1;
  line->get_PointType(&type);
  EXPECT_EQ(type, 1);
  VARIANT_BOOL realTime = VARIANT_FALSE;
  CComQIPtr<DIScannerLineRealTime>(line.p)->get_RealTimeData(&realTime);
  EXPECT_EQ(realTime, VARIANT_TRUE);
  // The same pointer comes back out of the line, which shows that the stripe was handed on and not
  // copied.
  EXPECT_EQ(dynamic_cast<CCoMScannerLineKeskD*>(line.p)->GetScanStripe(), stripe);
}

// The line class's factory is asked for once: later lines are made without resolving its
// ProgID again, so they still come when the ProgID has gone from the registry.
TEST_F(Output, LinesComeFromTheFactoryAskedForOnce) {
  State().wantsScanStripes = VARIANT_TRUE;
  object->AddNewScanStripeToCaptureStore(new MScanStripe2D, false);
  ASSERT_EQ(State().elements.size(), 1u);
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, kScannerLineKeskDProgId), ERROR_SUCCESS);
  CLSID clsid{};
  // Guards the test itself: if the ProgID could still be resolved, the second line would prove
  // nothing about the retained factory.
  ASSERT_TRUE(FAILED(CLSIDFromProgID(kScannerLineKeskDProgId, &clsid)));
  object->AddNewScanStripeToCaptureStore(new MScanStripe2D, false);
  EXPECT_EQ(State().elements.size(), 2u);
}

// Unlike a scan stripe, a pixel stripe stays with the caller and the store receives a copy, with
// point type 0 and one point per pixel, so two pixels give size 2.
TEST_F(Output, PixelStripesAreCopiedPointByPoint) {
  MScanStripePixel pixels;
  pixels.GetPixels().Add(MScanPixel());
  pixels.GetPixels().Add(MScanPixel());
  pixels.SetImageNumber(12);
  pixels.SetFrequency(77);
  State().wantsPixelStripes = VARIANT_FALSE;
  object->AddNewPixelStripeCopyToCaptureStore(pixels);
  EXPECT_TRUE(State().elements.empty());
  State().wantsPixelStripes = VARIANT_TRUE;
  object->AddNewPixelStripeCopyToCaptureStore(pixels);
  ASSERT_EQ(State().elements.size(), 1u);
  CComQIPtr<DICoMScannerLine> line(State().elements[0].p);
  LONG type = -1, size = 0;
  line->get_PointType(&type);
  line->GetSize(&size);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(size, 2);
  const MScanStripe2D* copy = dynamic_cast<CCoMScannerLineKeskD*>(line.p)->GetScanStripe();
  EXPECT_EQ(copy->GetImageNumber(), 12);
  // The image number is carried over to the copy but the frequency is not; 77 is set on the source
  // only to make that visible.
  EXPECT_NE(copy->GetFrequency(), 77);
}

// A frame number needs both a counter that is not negative and a validity flag for it. The counter
// -1 fails the first condition; 5 fails the second, because only the time is flagged as valid.
// Each case has its own error name.
TEST_F(Output, TheLastFrameNumberNeedsAValidCounter) {
  EXPECT_EQ(object->GetLastReceivedFrameNumber(), 17);
  State().imageCounter = -1;
  EXPECT_EQ(Raised([&] { object->GetLastReceivedFrameNumber(); }),
            "CCoMScannerModuleKeskD.GetLastReceivedFrameNumber:ImageCounterInvalid");
  State().validity = M_GFIV_TIME;
  State().imageCounter = 5;
  EXPECT_EQ(Raised([&] { object->GetLastReceivedFrameNumber(); }),
            "CCoMScannerModuleKeskD.GetLastReceivedFrameNumber:ImageCounterMarkedInvalid");
}

// ---- Settings and the scanner state ----

class Settings : public Laser {};

// The percentage is checked first, so 101 is refused. The event then follows a change of the
// stored filter value: false to false raises none, false to true raises one, and true to true adds
// no other.
TEST_F(Settings, WeakSignalThresholdsOnVintaHeadsOnly) {
  Record();
  EXPECT_EQ(module->SetProcessingSettingsHack(VARIANT_FALSE, 101), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMScannerModuleKeskD.SetProcessingSettings:InvalidArgument");
  // Plants a known starting value, so that the next call with VARIANT_FALSE changes nothing and
  // must stay silent.
  ASSERT_TRUE(ServiceRegistry().WriteBool(_T("UseReflectionFilter"), false));
  EXPECT_EQ(module->SetProcessingSettingsHack(VARIANT_FALSE, 37), S_OK);  // no change anywhere
  EXPECT_TRUE(Events().empty());

  State().sensorType = 1;
  EXPECT_EQ(module->SetProcessingSettingsHack(VARIANT_TRUE, 37), S_OK);
  // The event carries the VARIANT_BOOL as a number, and VARIANT_TRUE is -1.
  EXPECT_THAT(Events(), ElementsAre("OnReflectionFilterEnabled(-1)"));
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(module->IsReflectionFilterEnabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(module->SetProcessingSettingsHack(VARIANT_TRUE, 37), S_OK);
  EXPECT_EQ(Events().size(), 1u);
}

// VARIANT_TRUE is -1, so a caller passing 1 switches the filter off. The local starts as
// VARIANT_TRUE so that the read has to overwrite it for the check to pass.
TEST_F(Settings, TheReflectionFilterIsOnOnlyForVariantTrue) {
  Record();
  EXPECT_EQ(module->SetReflectionFilterEnabled(1), S_OK);
  VARIANT_BOOL enabled = VARIANT_TRUE;
  module->IsReflectionFilterEnabled(&enabled);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  EXPECT_THAT(Events(), ElementsAre("OnReflectionFilterEnabled(0)"));
  // The valid clippings are 0 to 2, so 3 is the first value past the end; the cast is needed to
  // get it through the enum parameter.
  EXPECT_EQ(module->SetImageClipping(static_cast<enumImageClipping>(3)), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMScannerModuleKeskD.SetImageClipping:Unexpected");
  // A well-formed document that lacks the ProcessingSettings group is refused like an unreadable
  // one. The caller keeps ownership of the string and frees it after the call.
  BSTR noGroup = SysAllocString(u"<MFilerTaggedXml/>");
  EXPECT_EQ(module->SetProcessingSettings(noGroup), E_FAIL);
  SysFreeString(noGroup);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMScannerModuleKeskD.SetProcessingSettings:ReadProcessingSettings");
  EXPECT_EQ(CComQIPtr<DI3DANRMode>(module.p)->Set3DANRMode(VARIANT_TRUE), S_OK);
}

// The second argument is a channel mask. 6 is binary 110, channels 1 and 2, and the value lands on
// channel 1. 8 is a bit beyond channels 0 to 2, so the exposure time keeps its default of 1. The
// channel mode accepts 2 but refuses 3, which has two bits set, and then stays at 2.
TEST_F(Settings, StateRecordersPickOneChannel) {
  object->SetLaserIntensityState(33, 6);
  EXPECT_EQ(object->GetScannerState().GetLaserIntensity(1), 33);
  object->SetExposureTimeState(9, 8);  // no channel bit: nothing
  EXPECT_EQ(object->GetScannerState().GetExposureTime(0), 1);
  EXPECT_TRUE(object->SetChannelModeState(2));
  EXPECT_FALSE(object->SetChannelModeState(3));
  EXPECT_EQ(object->GetScannerState().GetChannelModeMask(), 2);
}

// The unpowered pass runs first, while no ConfigKeskD call has been logged yet. A laser has to be
// active beforehand, as the intensity is sent to it.
TEST_F(Settings, ConfigureScannerPushesTheStateOnlyWhenPowered) {
  object->ActivateLaser(Hardware(22));
  State().powered = 0;
  object->ConfigureScanner();
  EXPECT_FALSE(State().Called("ConfigKeskD"));
  EXPECT_FALSE(State().Called("put_Intensity(30)"));
  State().powered = 1;
  // Masks 1, 2 and 4 give channels 0, 1 and 2 the intensities 10, 30 and 20. The laser takes a
  // single value, the highest, so put_Intensity(30) is expected. The peak sits in the middle so
  // that taking the first or last channel would show.
  object->SetLaserIntensityState(10, 1);
  object->SetLaserIntensityState(30, 2);
  object->SetLaserIntensityState(20, 4);
  object->SetExposureTimeState(5, 1);
  object->SetChannelModeState(2);
  object->SetDLPCEnabledState(true);
  object->ConfigureScanner();
  EXPECT_TRUE(State().Called("ConfigKeskD"));
  EXPECT_TRUE(State().Called("SetIntegrationLines(5)"));
  EXPECT_TRUE(State().Called("DisableDLPC"));
  EXPECT_TRUE(State().Called("put_Intensity(30)"));
  EXPECT_TRUE(State().Called("EnableDLPC"));
  EXPECT_TRUE(State().Called("EnableSingleChannelMode(2)"));
}

TEST_F(Settings, TemperatureAndHardwareSettingsComeFromTheSensor) {
  EXPECT_EQ(object->GetTemperature(), 30.5);
  // Both outputs start with values the devices do not report, so the checks pass only if the call
  // really fills them.
  bool dlpc = false;
  int lines = 0;
  object->GetDLPCEnabledAndIntegrationLines(dlpc, lines);
  EXPECT_TRUE(dlpc);
  EXPECT_EQ(lines, 7);
}

// Does without the fixture so that both registry values are in place before the module is created.
// COM therefore has to be started and ended by hand.
TEST(VirtualTemperature, ReplacesTheSensors) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ASSERT_TRUE(ServiceRegistry().WriteBool(_T("UseVirtualTemperature"), true));
  ASSERT_TRUE(ServiceRegistry().WriteDouble(_T("VirtualTemperature"), 21.5));
  {
    // The inner block ends the lifetime of the module and then of the devices before
    // CoUninitialize; no COM object may be released after that.
    Devices devices;
    CComPtr<DIScannerModule> module;
    ASSERT_EQ(CCoMScannerModuleKeskD::CreateInstance(&module), S_OK);
    ASSERT_EQ(module->Initialize(0), S_OK);
    EXPECT_EQ(static_cast<CCoMScannerModuleKeskD*>(module.p)->GetTemperature(), 21.5);
    module->Uninitialize();
  }
  // The registry value outlives the module, so it is switched off again to keep it from replacing
  // the sensor's temperature in later tests.
  ASSERT_TRUE(ServiceRegistry().WriteBool(_T("UseVirtualTemperature"), false));
  CoUninitialize();
}

// ---- Events ----

TEST_F(Laser, EventsOfTheContainedObjectsReachTheModule) {
  Record();
  // Serialises an exception chain into a document, the form in which the sensor's error event
  // delivers its error to the module.
  const std::string chainDocument = [] {
    MString document;
    WriteExceptionChain(MException(MError(_T("CCoKeskD"), _T("Transfer"), _T("ConnectionLost"))), document);
    return std::string(static_cast<const TCHAR*>(document));
  }();
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = MString(chainDocument.c_str()).AllocSysString();
  devices->Fire(Devices::Sensor, DIID__DCoKeskDErrorEvents, 1, {text});
  // The variant owns the string, and it is released only after Fire has returned.
  VariantClear(&text);
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("CCoKeskD.Transfer:ConnectionLost"), std::string::npos);

  // The switch event prompts the module to ask for the scanner's power state only when its
  // argument is VARIANT_TRUE. The false case is fired first, while no such query is in the call
  // log.
  VARIANT up;
  VariantInit(&up);
  up.vt = VT_BOOL;
  up.boolVal = VARIANT_FALSE;
  devices->Fire(Devices::PowerSwitch, DIID__DSwitchEvents, 1, {up});
  EXPECT_FALSE(State().Called("GetScannerPowerEnabled"));
  up.boolVal = VARIANT_TRUE;
  devices->Fire(Devices::PowerSwitch, DIID__DSwitchEvents, 1, {up});
  EXPECT_TRUE(State().Called("GetScannerPowerEnabled"));
  // The calibration event takes no arguments and makes the module stop the sensor's capture.
  devices->Fire(Devices::Calibration, DIID__DICoMFOVCalibrationEvents, 1, {});
  EXPECT_TRUE(State().Called("StopCapture"));
}

}  // namespace
}  // namespace moduletest
