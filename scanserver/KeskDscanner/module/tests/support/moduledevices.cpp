/*
 * Builds COM fakes of the scanner hardware that all read and write one shared DeviceState, so a
 * test sets results there and reads back the calls made. The Devices constructor registers a maker
 * per class; when a client creates a class, a fake's maker builds the object, remembers it in
 * g_made and returns the interface asked for. Fire and SinkCount go the other way: they look up
 * the remembered object and reach the sinks on its connection point. EventRecorder is independent
 * of the fakes and connects its own sinks to the module's event interfaces. The registrations must
 * go before g_made is emptied, which the Devices destructor sees to.
 */
#include "scanserver/KeskDscanner/module/tests/support/moduledevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

#include "framework/core/exceptionchain.h"
#include "framework/core/merror.h"
#include "framework/scandata/mplaneprojection.h"
#include "framework/scandata/mquorinscanner.h"
#include "platform/com/classfactory.h"
#include "platform/com/comobject.h"
#include "platform/com/errorinfo.h"
#include "platform/com/module.h"
#include "platform/oleaut/bstr.h"
#include "platform/testing/stubs.h"
#include "scanserver/KeskDscanner/images/ccomscannerimagem.h"
#include "scanserver/KeskDscanner/images/ccomscannerlinekeskd.h"
#include "scanserver/KeskDscanner/switches/ccomsettingsprofilekeskd.h"
#include "scanserver/interfaces/testing/refusingcalibration.h"
#include "scanserver/interfaces/testing/refusingsensor.h"

namespace moduletest {

// Takes the state's mutex itself, and std::mutex is not recursive, so a caller that already holds
// it would deadlock. That is why the fakes record first and lock afterwards to change a flag.
void DeviceState::Record(const std::string& call) {
  std::lock_guard lock(mutex);
  calls.push_back(call);
}

bool DeviceState::Called(const std::string& call) { return Count(call) > 0; }

// Compares whole texts, arguments included: after a recorded "LaserOn(1)", Count("LaserOn(1)") is
// 1 but Count("LaserOn") is 0. Like Record, it must not be called with the mutex held.
int DeviceState::Count(const std::string& call) {
  std::lock_guard lock(mutex);
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

namespace {

// Late-bound calls are not simulated: a client has to use the fakes through their typed
// interfaces, and a call by name or DISPID ends in stubs::Unexpected. __func__ expands inside each
// method, so the report names the method that was hit.
#define DISPATCH_STUBS                                                                 \
  HRESULT GetTypeInfoCount(UINT*) override { return stubs::Unexpected(__func__); }       \
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override {                                \
    return stubs::Unexpected(__func__);                                                  \
  }                                                                                      \
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {               \
    return stubs::Unexpected(__func__);                                                  \
  }                                                                                      \
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)   \
      override {                                                                         \
    return stubs::Unexpected(__func__);                                                  \
  }

// The objects made last, by class, for Fire and SinkCount.
std::mutex g_madeMutex;
// One slot per Devices::Class, guarded by g_madeMutex. A second creation of a class replaces the
// first entry, and the reference held here keeps a fake alive after its client has released it.
std::map<int, CComPtr<IUnknown>> g_made;

class Fake : public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // Filled in by Make after construction, so a fake's constructor must not touch it. Shared
  // ownership lets a fake that outlives its Devices go on recording.
  std::shared_ptr<DeviceState> state;
};

class FakeSensor : public Fake,
                   public DICoKeskD,
                   public DICoKeskDImageGrabber,
                   public RefusingCapture,
                   public RefusingDLPControl,
                   public RefusingSensorFamily,
                   public DICoInfoProvider,
                   public RefusingLaserPower,
                   public RefusingTriggering,
                   public IConnectionPointContainerImpl<FakeSensor>,
                   public IConnectionPointImpl<FakeSensor, &DIID__DCoKeskDErrorEvents> {
 public:
  // Several bases lead to IDispatch, so its entry names the one to cast through.
  // DICoKeskDstsCapture is answered with the DICoKeskDstsCapture2 pointer in the same way.
  BEGIN_COM_MAP(FakeSensor)
    COM_INTERFACE_ENTRY(DICoKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DICoKeskD)
    COM_INTERFACE_ENTRY(DICoKeskDImageGrabber)
    COM_INTERFACE_ENTRY(DICoKeskDstsCapture2)
    COM_INTERFACE_ENTRY2(DICoKeskDstsCapture, DICoKeskDstsCapture2)
    COM_INTERFACE_ENTRY(DICoKeskDstsDLPControl)
    COM_INTERFACE_ENTRY(DICoKeskDstsSensor)
    COM_INTERFACE_ENTRY(DICoInfoProvider)
    COM_INTERFACE_ENTRY(DICoKeskDstsLaserPower)
    COM_INTERFACE_ENTRY(DICoKeskDstsTriggering)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(FakeSensor)
    CONNECTION_POINT_ENTRY(DIID__DCoKeskDErrorEvents)
  END_CONNECTION_POINT_MAP()
  DISPATCH_STUBS

  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    // A failure code here refuses the connection point itself, so a client fails before it can
    // call Advise. PointOf comes through this method too: while the code is set, SinkCount gives 0
    // for the sensor and Fire fails its assertion.
    if (FAILED(state->errorEventsAdvise)) return state->errorEventsAdvise;
    return IConnectionPointContainerImpl<FakeSensor>::FindConnectionPoint(riid, point);
  }
  HRESULT Connect() override {
    state->Record("Connect");
    std::lock_guard lock(state->mutex);
    state->connected = true;
    return S_OK;
  }
  HRESULT SetServerIP(BSTR) override { return stubs::Unexpected(__func__); }
  HRESULT EnableKeepAlive(VARIANT_BOOL) override { return stubs::Unexpected(__func__); }
  HRESULT Disconnect() override {
    // The connection counts as closed even when disconnectResult is a failure, so a later
    // IsConnected reports false although the caller saw an error.
    state->Record("Disconnect");
    std::lock_guard lock(state->mutex);
    state->connected = false;
    return state->disconnectResult;
  }
  HRESULT IsConnected(VARIANT_BOOL* connected) override {
    std::lock_guard lock(state->mutex);
    *connected = state->connected ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT SetScannerPowerEnabled(USHORT power) override {
    state->Record("SetScannerPowerEnabled(" + std::to_string(power) + ")");
    std::lock_guard lock(state->mutex);
    state->powered = power;
    return S_OK;
  }
  HRESULT GetScannerPowerEnabled(USHORT* powered) override {
    // This read is recorded, unlike IsConnected, GetLaserEnabled and GetTriggering, so it appears
    // in the call sequences that tests compare.
    state->Record("GetScannerPowerEnabled");
    *powered = state->powered;
    return S_OK;
  }
  HRESULT StartCapture() override {
    state->Record("StartCapture");
    return S_OK;
  }
  HRESULT StopCapture() override {
    state->Record("StopCapture");
    return S_OK;
  }
  // No frame comes: the capture thread waits on until it is stopped.
  HRESULT WaitForNewImage(DICoMScannerImage*, LONG) override {
    // The pause keeps a thread that polls in a loop from spinning, since the call otherwise
    // returns at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return M_IMGG_NOIMAGE;
  }
  HRESULT GetCaptureTimeParameters(double* period, double* offset) override {
    *period = 0.5;
    *offset = 3;
    return S_OK;
  }
  HRESULT GetExpectedImageSize(LONG* width, LONG* height) override {
    *width = state->width;
    *height = state->height;
    return S_OK;
  }
  // Writes only the validity and the counter; the other three outputs stay as the caller left
  // them. A test makes a new frame appear by changing imageCounter in the state.
  HRESULT GetFrameInfo(LONG* validity, LONG* counter, LONG*, LONG*, LONG*, VARIANT_BOOL) override {
    *validity = state->validity;
    *counter = state->imageCounter;
    return S_OK;
  }
  HRESULT QueryImageMarker(LONG*, VARIANT_BOOL) override { return stubs::Unexpected(__func__); }
  // The rate is written even when frameRateResult is a failure, so a test can tell whether the
  // caller goes by the result or by the value.
  HRESULT GetFrameRate(DOUBLE* rate) override {
    *rate = state->frameRate;
    return state->frameRateResult;
  }
  HRESULT SetIntegrationLines(USHORT lines) override {
    state->Record("SetIntegrationLines(" + std::to_string(lines) + ")");
    return S_OK;
  }
  HRESULT GetIntegrationLines(USHORT* lines) override {
    *lines = 7;
    return S_OK;
  }
  HRESULT SetDLPC(USHORT, BYTE, USHORT, BYTE, BYTE, BYTE, BYTE, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL, BYTE,
                  USHORT) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetDLPC(USHORT*, BYTE*, USHORT*, BYTE*, BYTE*, BYTE*, BYTE*, VARIANT_BOOL*, VARIANT_BOOL*, VARIANT_BOOL*,
                  BYTE*, USHORT*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT SetDLPCEnabled(VARIANT_BOOL) override { return S_OK; }
  HRESULT GetDLPCEnabled(VARIANT_BOOL* enabled) override {
    *enabled = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT GetTemperature(USHORT, double* celsius) override {
    *celsius = 30.5;
    return S_OK;
  }
  HRESULT EnumInfoKeys(BSTR*) override { return stubs::Unexpected(__func__); }
  // "sensorType": a Vinta head for sensorType 1, else a Kesk head.
  HRESULT GetInfo(BSTR key, VARIANT* value) override {
    // A null key or any key but "sensorType" fails and leaves the variant untouched.
    if (key == nullptr || std::u16string(key) != u"sensorType") return E_FAIL;
    value->vt = VT_BSTR;
    // The string is a fresh allocation that passes to the caller, who frees it by clearing the
    // variant.
    value->bstrVal = SysAllocString(state->sensorType == 1 ? u"Vinta-D" : u"KeskD");
    return S_OK;
  }
  HRESULT GetLaserPower(USHORT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetLaserPower(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT LaserOn(VARIANT_BOOL on) override {
    // Only VARIANT_TRUE, which is -1, counts as on. A caller passing 1 is recorded as "LaserOn(0)"
    // and leaves laserOn false.
    state->Record(on == VARIANT_TRUE ? "LaserOn(1)" : "LaserOn(0)");
    std::lock_guard lock(state->mutex);
    state->laserOn = on == VARIANT_TRUE;
    return S_OK;
  }
  HRESULT GetLaserEnabled(VARIANT_BOOL* on) override {
    std::lock_guard lock(state->mutex);
    *on = state->laserOn ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT SetTriggerSkipPulseCount(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT SetTriggering(VARIANT_BOOL on) override {
    // Follows the same rule as LaserOn: any value but VARIANT_TRUE is recorded as 0 and switches
    // triggering off.
    state->Record(on == VARIANT_TRUE ? "SetTriggering(1)" : "SetTriggering(0)");
    std::lock_guard lock(state->mutex);
    state->triggering = on == VARIANT_TRUE;
    return S_OK;
  }
  HRESULT GetTriggering(VARIANT_BOOL* on) override {
    std::lock_guard lock(state->mutex);
    *on = state->triggering ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

// The switches, the frame counter and the settings profile.
template <class I>
class FakeServed : public Fake, public I {
 public:
  BEGIN_COM_MAP(FakeServed)
    COM_INTERFACE_ENTRY(I)
    COM_INTERFACE_ENTRY2(IDispatch, I)
  END_COM_MAP()
  DISPATCH_STUBS
};

class FakeTriggerSwitch : public FakeServed<DICoMTriggerSwitchKeskD> {
 public:
  HRESULT put_KeskDServer(IUnknown* sensor) override {
    // A null sensor gets a text of its own, so a test can count attaching and detaching
    // separately.
    state->Record(sensor != nullptr ? "TriggerSwitch.put_KeskDServer" : "TriggerSwitch.put_KeskDServer(null)");
    return S_OK;
  }
  HRESULT get_KeskDServer(IUnknown**) override { return stubs::Unexpected(__func__); }
};

class FakeFrameCounter : public FakeServed<DICoMFrameCounterKeskD> {
 public:
  HRESULT put_KeskDServer(IUnknown*) override { return S_OK; }
  HRESULT get_KeskDServer(IUnknown**) override { return stubs::Unexpected(__func__); }
};

// Has a connection point for DIID__DSwitchEvents besides the switch interface, so Fire can play a
// switch event to whoever has connected to it.
class FakePowerSwitch : public Fake,
                        public DICoMPowerSwitchKeskD,
                        public IConnectionPointContainerImpl<FakePowerSwitch>,
                        public IConnectionPointImpl<FakePowerSwitch, &DIID__DSwitchEvents> {
 public:
  BEGIN_COM_MAP(FakePowerSwitch)
    COM_INTERFACE_ENTRY(DICoMPowerSwitchKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMPowerSwitchKeskD)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(FakePowerSwitch)
    CONNECTION_POINT_ENTRY(DIID__DSwitchEvents)
  END_CONNECTION_POINT_MAP()
  DISPATCH_STUBS
  HRESULT put_KeskDServer(DICoKeskD* sensor) override {
    state->Record(sensor != nullptr ? "PowerSwitch.put_KeskDServer" : "PowerSwitch.put_KeskDServer(null)");
    return S_OK;
  }
  HRESULT get_KeskDServer(DICoKeskD**) override { return stubs::Unexpected(__func__); }
};

// The field of 1280 by 1024 set here agrees with the corner limits that
// FakeCalibration::GetPixelFOVLimitsChannel reports. Change both together, or the calibration
// contradicts itself.
MCalibrationMap PlainMap() {
  MCalibrationMap map;
  MPerspective p;
  p.SetFromParameters(MPoint2D(640, -500), 0.0, 100, -1000);
  map.SetPerspective(p);
  map.SetFieldOfViewUV(0, 0, 1280, 1024);
  return map;
}

class FakeCalibration : public Fake,
                        public RefusingCalibration,
                        public IFOVCalibrationAccess,
                        public IFOVCalibrationConfiguration,
                        public IStartupConfigKeskD,
                        public IConnectionPointContainerImpl<FakeCalibration>,
                        public IConnectionPointImpl<FakeCalibration, &DIID__DICoMFOVCalibrationEvents>,
                        public IConnectionPointImpl<FakeCalibration, &DIID__DSelectFOVEvents> {
 public:
  // IID_DICoMFOVCalibration and IID_DIQuorinScanner are both answered with the one
  // DIQuorinScanner3 base, so a client gets the same methods whichever of the two it asks for.
  BEGIN_COM_MAP(FakeCalibration)
    COM_INTERFACE_ENTRY_IID(IID_DICoMFOVCalibration, DIQuorinScanner3)
    COM_INTERFACE_ENTRY2(IDispatch, DIQuorinScanner3)
    COM_INTERFACE_ENTRY_IID(IID_DIQuorinScanner, DIQuorinScanner3)
    COM_INTERFACE_ENTRY(IFOVCalibrationAccess)
    COM_INTERFACE_ENTRY(IFOVCalibrationConfiguration)
    COM_INTERFACE_ENTRY(IStartupConfigKeskD)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(FakeCalibration)
    CONNECTION_POINT_ENTRY(DIID__DICoMFOVCalibrationEvents)
    CONNECTION_POINT_ENTRY(DIID__DSelectFOVEvents)
  END_CONNECTION_POINT_MAP()
  DISPATCH_STUBS

  FakeCalibration() : m_scanner(1) {
    // Maps are set for channels 0 to 2 although GetNumberOfChannels reports one, so a lookup of
    // channel 1 or 2 finds a map as well. The state is not attached yet at this point.
    for (int c = 0; c < 3; ++c) m_scanner.SetCalibrationMap(c, PlainMap());
  }
  HRESULT GetNumberOfChannels(LONG* channels) override {
    *channels = 1;
    return S_OK;
  }
  // Ignores the channel: each one gets x limits of 0 and 1280 and z limits of 1024 and 0.
  HRESULT GetPixelFOVLimitsChannel(LONG, double* lux, double* rux, double* rbx, double* lbx, double* luz,
                                   double* ruz, double* rbz, double* lbz) override {
    *lux = *lbx = 0;
    *rux = *rbx = 1280;
    *luz = *ruz = 1024;
    *lbz = *rbz = 0;
    return S_OK;
  }
  // Needs no lock, because m_scanner does not change after the constructor.
  void GetScannerDescription(MQuorinScanner& scanner) override { scanner = m_scanner; }
  // Starts from the scanner's own properties and then puts the state's type and serial over them.
  // They are read on each call, so a test can change them at any time before the module asks.
  void GetHardwareSettings(MScannerProperties& settings) override {
    std::lock_guard lock(state->mutex);
    settings = m_scanner.GetProperties();
    settings.SetScannerType(state->scannerType);
    settings.SetSerial(MString(state->serial.c_str()));
  }
  void GetCalibrationVersionedGuid(MGuidVersioned& guid) override { guid = m_scanner.GetGuid(); }
  void GetCalibrationGuid(MGuid& guid) override { guid = m_scanner.GetGuid(); }
  void LoadConfiguration() override { state->Record("LoadConfiguration"); }
  HRESULT GetStartupConfig(BSTR*, BSTR*) override { return stubs::Unexpected(__func__); }
  HRESULT ConfigKeskD(IUnknown* sensor) override {
    state->Record(sensor != nullptr ? "ConfigKeskD" : "ConfigKeskD(null)");
    return S_OK;
  }

 private:
  MQuorinScanner m_scanner;
};

// Channels tells the two laser classes apart: it selects the prefix of some recorded calls and
// decides whether DILaser2 is available.
template <bool Channels>
class FakeLaser : public Fake,
                  public DICoMLaserKeskD,
                  public DILaser2,
                  public DILaser3,
                  public ILaserActivation {
 public:
  // With Channels false the last entry is listed under IID_IUnknown instead of IID_DILaser2, so a
  // query for DILaser2 finds nothing and the client sees a laser without channel control.
  BEGIN_COM_MAP(FakeLaser)
    COM_INTERFACE_ENTRY(DICoMLaserKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMLaserKeskD)
    COM_INTERFACE_ENTRY(DILaser)
    COM_INTERFACE_ENTRY(DILaser3)
    COM_INTERFACE_ENTRY(ILaserActivation)
    COM_INTERFACE_ENTRY_IID(Channels ? IID_DILaser2 : IID_IUnknown, DILaser2)
  END_COM_MAP()
  DISPATCH_STUBS

  std::string Name() const { return Channels ? "Laser2." : "Laser."; }
  HRESULT put_KeskDServer(IUnknown*) override {
    state->Record(Name() + "put_KeskDServer");
    return S_OK;
  }
  HRESULT get_KeskDServer(IUnknown**) override { return stubs::Unexpected(__func__); }
  // Activating the laser with channels gives "Laser2.SetActivated(1)", the plain one
  // "Laser.SetActivated(1)". Calls such as put_Intensity carry no prefix, so their record does not
  // tell which laser received them.
  void SetActivated(bool activated) override { state->Record(Name() + "SetActivated(" + (activated ? "1" : "0") + ")"); }
  HRESULT put_Intensity(LONG intensity) override {
    state->Record("put_Intensity(" + std::to_string(intensity) + ")");
    return S_OK;
  }
  HRESULT get_Intensity(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT put_HighLimit(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_HighLimit(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT put_LowLimit(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_LowLimit(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT IncreaseIntensity(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT DecreaseIntensity(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT SetIntensityChannel(LONG, LONG) override { return stubs::Unexpected(__func__); }
  HRESULT GetIntensityChannel(LONG, LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT IncreaseIntensityChannel(LONG, LONG) override { return stubs::Unexpected(__func__); }
  HRESULT DecreaseIntensityChannel(LONG, LONG) override { return stubs::Unexpected(__func__); }
  HRESULT EnableAllChannelMode() override {
    state->Record("EnableAllChannelMode");
    return S_OK;
  }
  HRESULT EnableSingleChannelMode(LONG mask) override {
    // The mask is recorded in decimal: a mask of binary 101 appears as
    // "EnableSingleChannelMode(5)".
    state->Record("EnableSingleChannelMode(" + std::to_string(mask) + ")");
    return S_OK;
  }
  HRESULT GetChannelMode(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT GetExposureTime(LONG, LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT SetExposureTime(LONG, LONG) override { return stubs::Unexpected(__func__); }
  HRESULT EnableDLPC() override {
    state->Record("EnableDLPC");
    return S_OK;
  }
  HRESULT DisableDLPC() override {
    state->Record("DisableDLPC");
    return S_OK;
  }
  HRESULT SetDLPC(USHORT, BYTE, USHORT, BYTE, BYTE, BYTE, BYTE, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL, BYTE,
                  USHORT) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetDLPC(USHORT*, BYTE*, USHORT*, BYTE*, BYTE*, BYTE*, BYTE*, VARIANT_BOOL*, VARIANT_BOOL*, VARIANT_BOOL*,
                  BYTE*, USHORT*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT IsDLPCEnabled(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
};

class FakeStore : public Fake, public DICaptureStoreD {
 public:
  BEGIN_COM_MAP(FakeStore)
    COM_INTERFACE_ENTRY(DICaptureStoreD)
    COM_INTERFACE_ENTRY2(IDispatch, DICaptureStoreD)
  END_COM_MAP()
  DISPATCH_STUBS
  HRESULT AddCaptureRun(IUnknown*, IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT RemoveCaptureRun(IUnknown*) override { return stubs::Unexpected(__func__); }
  HRESULT AddDataElement(IUnknown* element) override {
    std::lock_guard lock(state->mutex);
    // The list takes a reference, so an element stays alive as long as the state does. Stores made
    // from the same Devices share this list, and their elements stand in it in order of arrival,
    // with no mark of which store got them.
    state->elements.emplace_back(element);
    return S_OK;
  }
  HRESULT GetNumCaptureRun(LONG* count) override {
    *count = state->captureRuns;
    return S_OK;
  }
  HRESULT HasCriticalCaptureRun(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT StopAllClients() override { return stubs::Unexpected(__func__); }
  // Type 0 asks for pixel stripes; any other number is answered with the scan stripes setting.
  HRESULT AddDataElementsOfType(LONG type, VARIANT_BOOL* wanted) override {
    *wanted = type == 0 ? state->wantsPixelStripes : state->wantsScanStripes;
    return S_OK;
  }
};

template <class T>
CComPtr<IUnknown> Make(const std::shared_ptr<DeviceState>& state, const std::function<void(T*)>& setUp = {}) {
  // CreateInstance hands out an object with a reference count of zero, and the CComPtr at the end
  // takes the first reference. A setUp function must therefore not take and release a reference,
  // as the release would destroy the object.
  CComObject<T>* object = nullptr;
  CComObject<T>::CreateInstance(&object);
  object->state = state;
  if (setUp) setUp(object);
  return CComPtr<IUnknown>(object->GetUnknown());
}

template <class T>
comtestsupport::Maker Maker(std::shared_ptr<DeviceState> state, Devices::Class made,
                                            std::function<void(T*)> setUp = {}) {
  // Runs at each creation, not at registration, so each client gets a new fake. The copied shared
  // pointer keeps the state alive as long as the registration holds this function.
  return [state, made, setUp](REFIID riid, void** object) {
    CComPtr<IUnknown> unknown = Make<T>(state, setUp);
    {
      // The fake is remembered before the interface is queried, so it counts as the last made even
      // when the query fails. The lock ends with the block and is not held while QueryInterface
      // runs.
      std::lock_guard lock(g_madeMutex);
      g_made[made] = unknown;
    }
    return unknown->QueryInterface(riid, object);
  };
}

// Creates the driver's real class without an outer object. Nothing is entered in g_made, so for a
// class served this way, such as SettingsProfile, SinkCount gives 0 and Fire fails its assertion.
template <class T>
comtestsupport::Maker DriverClass() {
  return [](REFIID riid, void** object) { return T::_CreatorClass::CreateInstance(nullptr, riid, object); };
}

// Returns a bare pointer into the fake, whose references here are gone on return. It stays valid
// only while g_made holds the object, so use it at once and not across another creation of the
// class or the end of Devices.
platform::ConnectionPoint* PointOf(Devices::Class made, const IID& events) {
  CComPtr<IUnknown> object;
  {
    std::lock_guard lock(g_madeMutex);
    // For a class that was never created this yields a null pointer; the query below then gives no
    // container and the result is null.
    object = g_made[made];
  }
  CComQIPtr<IConnectionPointContainer> container(object.p);
  if (!container) return nullptr;
  CComPtr<IConnectionPoint> point;
  if (FAILED(container->FindConnectionPoint(events, &point))) return nullptr;
  // The downcast holds because the points come from this platform layer's own
  // IConnectionPointImpl; a foreign IConnectionPoint must not be passed through here.
  return static_cast<platform::ConnectionPoint*>(point.p);
}

}  // namespace

Devices::Devices(std::vector<Class> leftOut) {
  // Captures leftOut by reference, which is sound only because the function is not kept beyond the
  // constructor.
  auto served = [&](Class c) { return std::find(leftOut.begin(), leftOut.end(), c) == leftOut.end(); };
  auto serve = [this](const CLSID& clsid, const char16_t* progId, comtestsupport::Maker make) {
    // Each registration lasts as long as its entry in m_classes, so emptying that vector withdraws
    // the classes.
    m_classes.push_back(
        std::make_unique<comtestsupport::ClassRegistration>(clsid, std::move(make), progId, CLSCTX_INPROC_SERVER));
  };
  const auto s = state;
  // Make runs this for each laser created. Both laser classes raise the same counter, so one of
  // each gives lasersMade 2.
  auto countLaser = [s](auto*) {
    std::lock_guard lock(s->mutex);
    ++s->lasersMade;
  };
  if (served(Sensor)) serve(CLSID_CoKeskD, kKeskDProgId, Maker<FakeSensor>(s, Sensor));
  if (served(TriggerSwitch)) {
    serve(CLSID_CoMTriggerSwitchKeskD, kTriggerSwitchKeskDProgId, Maker<FakeTriggerSwitch>(s, TriggerSwitch));
  }
  if (served(PowerSwitch)) {
    serve(CLSID_CoMPowerSwitchKeskD, kPowerSwitchKeskDProgId, Maker<FakePowerSwitch>(s, PowerSwitch));
  }
  if (served(Calibration)) {
    serve(CLSID_CoMFOVCalibrationKeskD, kFOVCalibrationKeskDProgId, Maker<FakeCalibration>(s, Calibration));
  }
  if (served(FrameCounter)) {
    serve(CLSID_CoMFrameCounterKeskD, kFrameCounterKeskDProgId, Maker<FakeFrameCounter>(s, FrameCounter));
  }
  if (served(SettingsProfile)) {
    serve(CLSID_CoMSettingsProfileKeskD, kSettingsProfileKeskDProgId, DriverClass<CCoMSettingsProfileKeskD>());
  }
  if (served(Laser)) {
    serve(CLSID_CoMLaserKeskD, kLaserKeskDProgId, Maker<FakeLaser<false>>(s, Laser, countLaser));
  }
  if (served(Laser2)) {
    serve(CLSID_CoMLaserKeskD2, kLaserKeskD2ProgId, Maker<FakeLaser<true>>(s, Laser2, countLaser));
  }
  // These two classes are registered whatever leftOut says, since Devices::Class has no value for
  // them.
  serve(CLSID_CoMScannerImageM, kScannerImageMProgId, DriverClass<CCoMScannerImageM>());
  serve(CLSID_CoMScannerLineKeskD, kScannerLineKeskDProgId, DriverClass<CCoMScannerLineKeskD>());
}

Devices::~Devices() {
  // Registrations go first so that no maker can put a new object into g_made after it is emptied.
  // A fake that a client still references lives on with its share of the state.
  m_classes.clear();
  std::lock_guard lock(g_madeMutex);
  g_made.clear();
}

// Built directly and not through a registration, so a store is not in g_made and the caller gets
// the only lasting reference.
CComPtr<IUnknown> Devices::MakeStore() { return Make<FakeStore>(state); }

// Zero has several causes: no object of the class was made, it has no such connection point, the
// point was refused, or nobody is connected.
size_t Devices::SinkCount(Class made, const IID& events) {
  platform::ConnectionPoint* point = PointOf(made, events);
  return point != nullptr ? point->Sinks().size() : 0;
}

void Devices::Fire(Class made, const IID& events, DISPID dispid, std::initializer_list<VARIANT> args) {
  platform::ConnectionPoint* point = PointOf(made, events);
  // A fatal assertion leaves only this function; the calling test runs on with the failure noted.
  ASSERT_NE(point, nullptr);
  for (auto& sink : point->Sinks()) {
    // The stored pointer is used as IDispatch without a query, so only events whose sinks connect
    // with their dispatch interface can be fired.
    platform::InvokeEventSink(reinterpret_cast<IDispatch*>(sink.p), dispid, args);
  }
}

std::vector<std::string> ErrorInfoNames() {
  std::vector<std::string> names;
  CComPtr<IErrorInfo> info;
  // GetErrorInfo takes the error object away from the thread, so a second call finds nothing and
  // returns an empty list. Call this right after the failing call, once per failure, and keep the
  // result if more than one name is needed.
  if (GetErrorInfo(0, &info) != S_OK || !info) return names;
  BSTR description = nullptr;
  info->GetDescription(&description);
  MException chain;
  // The description text holds the whole chain, which is read back into an exception here. Entry 0
  // is the oldest, so front() names where the failure began and back() the outermost entry.
  ReadExceptionChain(MString::FromBSTR(description), chain);
  SysFreeString(description);
  for (int i = 0; i < chain.GetCount(); ++i) {
    const MError* error = chain.GetError(i);
    // An entry without an error becomes "null" instead of being skipped, so positions in the list
    // match those in the chain.
    names.emplace_back(error != nullptr ? static_cast<const TCHAR*>(error->GetName()) : "null");
  }
  return names;
}

struct EventRecorder::Impl {
  // Lives as long as the recorder.
  struct Sink : public stubs::NoTypeInfo<IDispatch> {
    // Answers for the sink's own event interface besides the two standard ones, so iid must be set
    // before anyone queries. No reference is counted.
    HRESULT QueryInterface(REFIID riid, void** object) override {
      *object = riid == IID_IUnknown || riid == IID_IDispatch || riid == *iid ? static_cast<IDispatch*>(this) : nullptr;
      return *object != nullptr ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: the sink is a member of Impl, and a release by the module must never delete
    // it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // The DISPID is ignored, so whatever arrives on an interface is recorded under that sink's one
    // name. Only a single boolean or string argument is shown: VARIANT_TRUE gives
    // "OnReflectionFilterEnabled(-1)", while no argument, several, or another type gives empty
    // parentheses.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
      std::string text = name + "(";
      if (params != nullptr && params->cArgs == 1) {
        const VARIANT& arg = params->rgvarg[0];
        if (arg.vt == VT_BOOL) text += std::to_string(arg.boolVal);
        if (arg.vt == VT_BSTR) text += static_cast<const TCHAR*>(MString::FromBSTR(arg.bstrVal));
      }
      std::lock_guard lock(owner->mutex);
      owner->events.push_back(text + ")");
      return S_OK;
    }
    const IID* iid = nullptr;
    std::string name;
    Impl* owner = nullptr;
  };
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<std::pair<CComPtr<IConnectionPoint>, DWORD>> connections;
  Sink sinks[3];
};

EventRecorder::EventRecorder(IUnknown* module) : m_impl(std::make_unique<Impl>()) {
  CComQIPtr<IConnectionPointContainer> container(module);
  if (!container) {
    // ASSERT macros cannot be used in a constructor, so the failure is added by hand. The recorder
    // then has no connections and its event list stays empty.
    ADD_FAILURE() << "no connection points";
    return;
  }
  const std::pair<const IID*, const char*> interfaces[] = {{&DIID__DFilterEvents, "OnReflectionFilterEnabled"},
                                                          {&DIID__DIAsynchronousErrorSource, "OnSpontaneousError"},
                                                          {&DIID__DImageCaptureEvents, "OnCaptureStopped"}};
  for (int i = 0; i < 3; ++i) {
    Impl::Sink& sink = m_impl->sinks[i];
    // The sink is completed before Advise, because a connection point queries the sink for its
    // event interface there and events may follow at once.
    sink.iid = interfaces[i].first;
    sink.name = interfaces[i].second;
    sink.owner = m_impl.get();
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    // Not fatal, so the remaining interfaces are still connected when one is missing. The null
    // point is kept in the list and skipped by the destructor.
    EXPECT_EQ(container->FindConnectionPoint(*sink.iid, &point), S_OK);
    if (point) {
      EXPECT_EQ(point->Advise(static_cast<IDispatch*>(&sink), &cookie), S_OK);
    }
    m_impl->connections.emplace_back(point, cookie);
  }
}

// The module's references do not keep the sinks alive, so they must be disconnected before Impl is
// freed; otherwise the next event would call into released memory.
EventRecorder::~EventRecorder() {
  for (auto& [point, cookie] : m_impl->connections) {
    if (point) point->Unadvise(cookie);
  }
}

std::vector<std::string> EventRecorder::Events() {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->events;
}

}  // namespace moduletest
