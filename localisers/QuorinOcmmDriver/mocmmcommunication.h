// MOcmmCommunication: the driver's link to the server program. Every request runs as a command on
// its own "Communication command processor thread", which also handles the server's events
// every 50 ms while idle, so the connection is only ever used from that thread. A small state
// machine (Disconnected, Inactive, ActiveTactile, ActiveScanning, Error) decides what a request
// means; the work routines start and connect the server, exchange its settings document, start
// and stop measurements with the cycle handlers, and turn hardware reports into device
// properties. Every wait on the server has one deadline and ends in a named error.
#pragma once

#include <memory>

#include "framework/driverfw/mcommandprocessor.h"
#include "localisers/QuorinOcmmDriver/iocmmcommunication.h"
#include "localisers/QuorinOcmmDriver/mocmmcommunicationcyclehandler.h"
#include "localisers/QuorinOcmmDriver/mocmmcommunicationstate.h"
#include "localisers/QuorinOcmmDriver/mocmmserverprogram.h"
#include "localisers/OcmmSettings/ocmmproperties.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnection.h"

class MOcmmCommunication : public IOcmmCommunication,
                           public IThreadErrorHandler,
                           public IRecoverableErrorHandler,
                           public OrbisErrorCallback,
                           public OrbisButtonEventHandler,
                           public OrbisHardwareConfigChangeHandler,
                           public OrbisSettingsChangeHandler {
 public:
  static constexpr DWORD kIdlePeriodMs = 50;
  static constexpr DWORD kStateWaitMs = 20000;  // stable state, start, stop, busy server
  static constexpr int kNoTip = 12;

  // network: where the server is found (the installation's defaults, or a test's).
  MOcmmCommunication(IThreadErrorHandler* threadErrorHandler,
                     IRecoverableErrorHandler* recoverableErrorHandler,
                     OrbisNetworkSettings network = {});
  ~MOcmmCommunication() override;
  MOcmmCommunication(const MOcmmCommunication&) = delete;
  MOcmmCommunication& operator=(const MOcmmCommunication&) = delete;

  // IOcmmCommunication.
  void Connect(const MOcmmStaticSettings& staticSettings,
               const MOcmmConnectionSettings& connectionSettings,
               IDeviceEventConsumer* consumer) override;
  void Disconnect() override;
  void StartMeasurement(const MOcmmMeasurementSettings& settings,
                        ICycleConsumerSamplingTool* triggerConsumer,
                        ICycleSinkSamplingTool* trackingSink) override;
  void StopMeasurement() override;
  void Fail() override;
  void AbortCommands() override;
  double GetMaxScanningFrequency() override { return m_maxScanningFrequency; }
  int GetTotalNumberOfLEDs() override { return m_totalNumberOfLeds; }

  // The state index (OcmmCommunicationStateIndex).
  int GetState() const { return m_state; }

  // Errors outside a request: to the owner, and the communication goes to Error.
  void OnBenignAsynchronousError(const MException& error) override;
  void OnSpontaneousError(const MException& error) override;
  void OnUnhandledException(EXCEPTION_POINTERS* exception) override;

  // The server's events, on the command thread.
  void OnOrbisError() override;
  void OnButtonEvent(int button) override;
  void OnHardwareConfigChange(OrBisHardwareConfiguration* configuration) override;
  void OnSettingsChange(ORBISSettings* settings) override;

  // The tactile table's and the scanner table's button and event of a server button index;
  // false for an index outside 0..27.
  static bool MapButton(int index, bool scanner, BYTE& button, ButtonEvent& event);

 private:
  struct Request;

  // Runs work on the command thread; its error raised as (MOcmmCommunication, name, name).
  void RunRequest(const TCHAR* name, std::function<void()> work);
  void ChangeState(int target, const Request* request);
  void OnIdle();
  void HandleEvents();

  void ConnectToHardware(const Request& request);
  void DisconnectFromHardware();
  void StartMeasurementWork(const Request& request);
  void StopMeasurementWork();
  void DisableServerToolbar();
  void ConnectToOrBis(const MString& address, ULONG timeoutMs);
  void RemoveHandlers();
  void GetDeviceProperties(MOcmmDeviceProperties& properties);
  void ClearDeviceProperties(MOcmmDeviceProperties& properties);
  void GetTipRadius(double& radius, DWORD& status);
  // The server's document, waiting out a busy server until the deadline; raises
  // (MOrbisSettingsHandle, MOrbisSettingsHandle, "GetSettings") and sends nothing back.
  ORBISSettings FetchSettings();
  // Sends the document and waits for its result; raises (MOrbisSettingsHandle, Release,
  // "SetSettings").
  void SendSettings(const ORBISSettings& document);

  IThreadErrorHandler* m_threadErrorHandler;
  IRecoverableErrorHandler* m_recoverableErrorHandler;
  IDeviceEventConsumer* m_consumer = nullptr;
  std::unique_ptr<MOcmmCommunicationCycleHandler> m_triggerHandler;
  std::unique_ptr<MOcmmCommunicationCycleHandler> m_trackingHandler;
  std::atomic<int> m_state{kOcmmDisconnected};
  MOcmmCommunicationStateInactive m_inactive;
  MOcmmCommunicationStateActiveTactile m_activeTactile;
  MOcmmCommunicationStateActiveScanning m_activeScanning;
  std::unique_ptr<MCommandProcessor> m_processor;
  std::unique_ptr<OrbisTCPConnection> m_connection;
  MOcmmServerProgram m_program;
  std::unique_ptr<OrBisHardwareConfiguration> m_hardware;
  bool m_hardwareChanged = false;
  std::unique_ptr<ORBISSettings> m_settings;
  std::atomic<double> m_maxScanningFrequency{0.0};
  std::atomic<int> m_totalNumberOfLeds{0};
  int m_lastTipNumber = kNoTip;
  int m_buttonMode = 3;  // no active probe: 3 undecided, 0 tactile, 1 scanner
};
