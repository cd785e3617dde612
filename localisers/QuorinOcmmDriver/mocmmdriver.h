// MOcmmDriver: the device driver of the optical CMM, on the framework's MDeviceDriver. It hands
// connect, disconnect and the measurements to its communication with the server program
// (IOcmmCommunication), parses the connection and measurement settings and checks the expected
// trigger frequency, keeps the driver and device properties and the newest tracking cycle,
// forwards button events, keeps the static settings file, and holds the machine-wide lock
// "MOcmmDriver" while connected.
//
// Threads: the device operations run on the command-processor thread; OnCycleSamplingTool,
// OnButtonEvent and OnDeviceChangeEvent on the thread that handles the server's events;
// GetCurrentSample and SetLocale's language argument on the COM object's callers.
#pragma once

#include <memory>
#include <mutex>

#include "framework/driverfw/cgloballock.h"
#include "framework/driverfw/mdevicedriver.h"
#include "localisers/QuorinOcmmDriver/iocmmcommunication.h"
#include "localisers/OcmmSettings/ocmmproperties.h"
#include "localisers/OcmmSettings/ocmmsettings.h"

inline constexpr TCHAR kOcmmDriverClass[] = _T("MOcmmDriver");
inline constexpr TCHAR kOcmmGlobalLockName[] = _T("MOcmmDriver");

class MOcmmDriver : public MDeviceDriver,
                    public IPropertyStoreRead,
                    public IDeviceEventConsumer,
                    public ICycleSinkSamplingTool {
 public:
  // The communication comes from the factory set last (SetCommunicationFactory); without one
  // it is the server communication.
  MOcmmDriver(IDeviceDriverEventSender* eventSender, IUnknown* comIdentity,
              IThreadErrorHandler* finalErrorHandler);
  ~MOcmmDriver() override;

  // Replaces the factory of the drivers made from now on (null: the server communication).
  static void SetCommunicationFactory(OcmmCommunicationFactory factory);
  // "<settings folder>OcmmStaticSettings.mxml".
  static MString GetStaticSettingsFilePath();

  // The language argument of the server's command line, then the framework's command.
  int SetLocale(const TCHAR* locale) override;
  void CreateCycleConsumer(std::unique_ptr<ICycleConsumerSamplingTool>& consumer,
                           IUnknown* clientConsumer) override;
  std::unique_ptr<MCommonDriverProperties> GetDriverProperties() override;
  // The reported properties (the defaults before any report) with Type "ORBIS", the active
  // probe as configuration identity and string 1002 as display name.
  std::unique_ptr<MCommonDeviceProperties> GetDeviceProperties() override;

  // IDeviceEventConsumer: the button straight to the event sender; the device properties must
  // be MOcmmDeviceProperties, else (MOcmmDriver, OnDeviceChangeEvent, "Unexpected").
  void OnButtonEvent(BYTE buttonIndex, ButtonEvent event) override;
  void OnDeviceChangeEvent(const MCommonDeviceProperties& properties) override;
  // The tracking cycle becomes the current one.
  void OnCycleSamplingTool(const MCycleSamplingTool& sample) override;
  MCycleSamplingTool GetCurrentSample();

  // For the states.
  IOcmmCommunication& Communication() { return *m_communication; }

 protected:
  void ConnectToDevice(IStateChangeParameters* parameters) override;
  void DisconnectFromDevice() override;
  void InitialiseDevice(IStateChangeParameters* parameters) override;
  void ReinitialiseDevice(IStateChangeParameters* parameters) override;
  void DisableDevice() override;

 private:
  // A parsed and checked measurement request.
  struct Measurement {
    std::unique_ptr<MOcmmMeasurementSettings> settings;
    std::unique_ptr<ICycleConsumerSamplingTool> consumer;
  };

  void ParseConnectionSettings(IStateChangeParameters* parameters);
  // Nothing of the driver changes here: the caller installs what it returns.
  Measurement ParseMeasurementSettings(IStateChangeParameters* parameters);
  void GatherDriverProperties();
  MOcmmStaticSettings StaticSettings();

  std::mutex m_propertiesLock;
  MOcmmDriverProperties m_driverProperties;
  std::unique_ptr<MOcmmDeviceProperties> m_deviceProperties;
  std::mutex m_staticLock;  // SetLocale's argument against the command thread's copies
  MOcmmStaticSettings m_static;
  MOcmmConnectionSettings m_connection;
  std::mutex m_sampleLock;
  MCycleSamplingTool m_sample;
  std::unique_ptr<MOcmmMeasurementSettings> m_measurement;
  std::unique_ptr<ICycleConsumerSamplingTool> m_consumer;
  std::unique_ptr<IOcmmCommunication> m_communication;
  cGlobalLock m_globalLock;
};
