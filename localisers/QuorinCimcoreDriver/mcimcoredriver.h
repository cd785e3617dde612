// MCimcoreDriver: the device driver of a Romer-Cimcore arm, on the framework's MDeviceDriver. It
// connects to and disconnects from the arm through the WinRDS binding, parses the connection
// and measurement settings, gathers the property sets, keeps the arm's newest sample, routes
// button gestures (a short press of button 0 takes a tactile point), keeps the static and probe
// settings files, and holds the cross-process arm lock "MCimcoreDriver" while connected. Its
// states (mcimcoredriverstates.h) run the acquisition threads.
//
// Threads: the hooks run on the command-processor thread; SetCurrentSample on the acquisition
// thread (or WinRDS's scan thread); gestures on the recogniser's dispatcher thread, which never
// overlaps a replacement of the measurement settings; the probe operations on the caller's.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "framework/driverfw/cgloballock.h"
#include "framework/driverfw/mbuttonsstatehelper.h"
#include "framework/driverfw/mdevicedriver.h"
#include "localisers/CimcoreSettings/cimcoreproperties.h"
#include "localisers/CimcoreSettings/cimcoresettings.h"
#include "localisers/interfaces/quorincimcoredriver.h"

inline constexpr TCHAR kCimcoreDriverClass[] = _T("MCimcoreDriver");
inline constexpr TCHAR kCimcoreArmLockName[] = _T("MCimcoreDriver");

using MCimcoreButtons = MButtonsStateHelper<MCycleSamplingTool>;

// The arm model of a serial number: its code ("" when unsupported), the string id of its
// display name and the lowest run-code version the driver accepts.
struct MCimcoreArmModel {
  const TCHAR* code;
  UINT displayNameId;
  ULONG minimumRunCode;
};
MCimcoreArmModel CimcoreArmModel(const MString& serialNumber);

class MCimcoreDriver : public MDeviceDriver,
                       public IPropertyStoreRead,
                       public ICycleSinkSamplingTool,
                       public MCimcoreButtons::MButtonEventConsumer {
 public:
  MCimcoreDriver(IDeviceDriverEventSender* eventSender, IUnknown* comIdentity,
                 IThreadErrorHandler* finalErrorHandler);
  ~MCimcoreDriver() override;

  // WinRDS's language first (a failure is logged), then the framework's command.
  int SetLocale(const TCHAR* locale) override;
  void CreateCycleConsumer(std::unique_ptr<ICycleConsumerSamplingTool>& consumer,
                           IUnknown* clientConsumer) override;
  std::unique_ptr<MCommonDriverProperties> GetDriverProperties() override;
  std::unique_ptr<MCommonDeviceProperties> GetDeviceProperties() override;

  // SetCurrentSample, and the copy GetCurrentPosition reads.
  void OnCycleSamplingTool(const MCycleSamplingTool& sample) override;
  MCycleSamplingTool GetCurrentSample();
  // ConsumeButtonEvent.
  void OnButtonEvent(const MCimcoreButtons::MButtonEvent& event) override;

  // The probe operations (on the caller's thread). Those that need it raise
  // NotAvailableInCurrentState outside Idle and Busy.
  void SetToolSelectionEnabled(bool enabled);
  void GetProbeInfo(ProbeInfo& info);
  void SetProbeAutodetection(bool enable);
  void SetManualProbeNumber(LONG number);
  void CalibrateActiveProbe(HWND parent);
  void EditProfileSettings(HWND parent);
  bool GetProbeAutodetection();
  LONG GetActiveProbeNumber();
  void SpecialFunctions(HWND parent);

  // For the states.
  MCimcoreButtons& Buttons() { return m_buttons; }
  const MCimcoreConnectionSettings* ConnectionSettings() const {
    return m_connection ? &*m_connection : nullptr;
  }
  const MCimcoreMeasurementSettings* MeasurementSettings() const {
    return m_measurement ? &*m_measurement : nullptr;
  }
  ICycleConsumerSamplingTool* CycleConsumer() const { return m_consumer.get(); }
  const MCimcoreStaticSettings& StaticSettings() const { return m_static; }

 protected:
  void ConnectToDevice(IStateChangeParameters* parameters) override;
  void DisconnectFromDevice() override;
  // ParseMeasurementSettings and ReleaseMeasurement.
  void InitialiseDevice(IStateChangeParameters* parameters) override;
  void DisableDevice() override;

 private:
  void ParseConnectionSettings(IStateChangeParameters* parameters);
  void GatherDriverProperties();
  void GatherDeviceProperties();
  void ReadProbeSettings();
  void WriteProbeSettings();
  void RequireIdleOrBusy(const TCHAR* method) const;

  MCimcoreDriverProperties m_driverProperties;
  std::optional<MCimcoreDeviceProperties> m_deviceProperties;
  MCimcoreArmModel m_armModel{_T(""), 1007, 0};  // of the connected arm
  MCimcoreStaticSettings m_static;
  std::optional<MCimcoreConnectionSettings> m_connection;
  std::mutex m_sampleLock;
  MCycleSamplingTool m_sample;
  // The measurement settings and the consumer, replaced only while no gesture is delivered.
  std::mutex m_measurementLock;
  std::optional<MCimcoreMeasurementSettings> m_measurement;
  std::unique_ptr<ICycleConsumerSamplingTool> m_consumer;
  MCimcoreButtons m_buttons;
  bool m_toolSelection = false;
  std::mutex m_probeLock;  // the probe settings, between the caller's and the command threads
  MCimcoreProbeSettings m_probe;
  cGlobalLock m_armLock;
};
