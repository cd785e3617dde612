// The scanner module's tests: fakes of the objects the module creates by ProgID (sensor device,
// switches, frame counter, calibration, settings profile, lasers) and of the scanner service's
// capture store, served through the COM layer while a Devices fixture lives, with a record of
// the calls they receive and switches that make them fail.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/tests/support/comclass.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/objbase.h"
#include "platform/com/objectroot.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/KeskDscanner/support/keskdinprocess.h"
#include "scanserver/interfaces/scannerservice.h"

namespace moduletest {

// What the fakes share: settings the test makes and the calls they record ("Name" or
// "Name(argument)").
struct DeviceState {
  std::mutex mutex;
  std::vector<std::string> calls;
  LONG width = 640, height = 480;
  double frameRate = 100;
  HRESULT frameRateResult = S_OK;
  LONG validity = M_GFIV_IMAGE_CNT, imageCounter = 17;
  USHORT powered = 1;
  bool connected = false, laserOn = false, triggering = false;
  HRESULT disconnectResult = S_OK;
  int sensorType = 0;
  LONG scannerType = 21;
  std::string serial = "123";
  HRESULT errorEventsAdvise = S_OK;  // the sensor's error events connection point
  LONG captureRuns = 1;
  VARIANT_BOOL wantsPixelStripes = VARIANT_TRUE, wantsScanStripes = VARIANT_TRUE;
  std::vector<CComPtr<IUnknown>> elements;  // what the stores received
  int lasersMade = 0;

  void Record(const std::string& call);
  bool Called(const std::string& call);
  int Count(const std::string& call);
};

// Registers the fakes and the driver's image and line classes under the ProgIDs the module
// creates by, for the fixture's lifetime; leaving out a class makes its creation fail.
class Devices {
 public:
  enum Class { Sensor, TriggerSwitch, PowerSwitch, Calibration, FrameCounter, SettingsProfile, Laser, Laser2 };

  explicit Devices(std::vector<Class> leftOut = {});
  ~Devices();
  Devices(const Devices&) = delete;
  Devices& operator=(const Devices&) = delete;

  std::shared_ptr<DeviceState> state = std::make_shared<DeviceState>();
  // Makes a capture store recording into state.
  CComPtr<IUnknown> MakeStore();
  // The sinks connected to the last made object of a class on an event interface.
  size_t SinkCount(Class made, const IID& events);
  // Fires an event of the last made object of a class to its sinks.
  void Fire(Class made, const IID& events, DISPID dispid, std::initializer_list<VARIANT> args);

 private:
  std::vector<std::unique_ptr<comtestsupport::ClassRegistration>> m_classes;
};

// The newest entry names of a thread's error information (its chain document), newest last.
std::vector<std::string> ErrorInfoNames();

// Sinks for the module's three event interfaces, recording each event as "Name(argument)".
class EventRecorder {
 public:
  explicit EventRecorder(IUnknown* module);
  ~EventRecorder();
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;
  std::vector<std::string> Events();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace moduletest
