// An in-process stand-in for the scanner service and the line-scanner driver objects it hosts,
// written from their interfaces (scanserver/interfaces): the scanner control object and the
// capture run by their ProgIDs, the lifetick responder, the scanner module with its
// spontaneous-error connection point, the sensor device object, laser profiles, the trigger
// switch and the field-of-view calibration. It records every call ("LaserOn 1", "Switch 0",
// "SetTriggerSkipPulseCount 2", ...), answers any call a test names with a failure, and keeps
// the state a scanner would (connected, laser, trigger, ready clients). Thread-safe: the
// device calls it from the test's and the scheduler's threads.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/QuorinApi/device/tests/support/comtest.h"
#include "framework/core/mstring.h"
#include "platform/oleaut/ccomvariant.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/interfaces/scannerservice.h"

namespace devicetest {

class FakeScannerModule;
class FakeSensor;

class FakeScanner {
 public:
  // Serves the three classes by their ProgIDs while it lives (the thread needs an apartment).
  FakeScanner();
  ~FakeScanner();
  FakeScanner(const FakeScanner&) = delete;
  FakeScanner& operator=(const FakeScanner&) = delete;

  // From now on the call named call answers hr (S_OK: it works again).
  void Fail(const std::u16string& call, HRESULT hr);
  // The result of call (recording it).
  HRESULT Call(const std::u16string& call, const std::u16string& argument = u"");
  std::vector<std::u16string> Calls();
  void ClearCalls();
  // How often a call whose record begins with prefix was made.
  size_t CountCalls(const std::u16string& prefix);

  // Fires OnSpontaneousError at the scanner module's subscribers (on the calling thread).
  HRESULT FireSpontaneousError(BSTR document);
  size_t Subscribers();

  // What the scanner reports and holds; guarded by the lock.
  std::recursive_mutex mutex;
  CComVariant sensorType{u"Kesk D100"};
  std::map<std::u16string, CComVariant> info;
  bool scannerModule = true;            // the service hosts a scanner module
  bool answersStartupConfig = true;     // the calibration object has IStartupConfigKeskD
  std::u16string startupConfig;         // its document (a default device info)
  std::vector<std::u16string> profiles{u"$DEFAULT", u"$LASEROFF", u"Shiny"};
  double frameRate = 200.0;
  LONG scannerType = 0;
  bool sensorConnected = false;
  bool laserOn = false;
  bool triggerOn = false;
  int readyClients = 0;
  int liveProfiles = 0;
  std::u16string appliedProfile;

  FakeScannerModule* Module() { return m_module; }
  FakeSensor* Sensor() { return m_sensor; }

 private:
  std::map<std::u16string, HRESULT> m_failures;
  std::vector<std::u16string> m_calls;
  FakeScannerModule* m_module;
  FakeSensor* m_sensor;
  CComPtr<IUnknown> m_held[2];
  std::unique_ptr<ClassRegistration> m_classes[3];
};

// A scanner measurement settings document that the settings conversions read (default
// settings).
MString MeasurementSettingsDocument();

}  // namespace devicetest
