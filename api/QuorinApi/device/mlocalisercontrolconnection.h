// MLocaliserControlConnection: the API's end of one localiser driver. It creates the driver's
// control object (a local server) by its CLSID, makes sure the driver is disconnected, hands
// it the API's locale and subscribes to its events; it forwards the device's commands and
// turns every failed command into an MException chain; it notices a broken link to the driver,
// drops the driver and answers every later command with "DriverConnectionBroken"; and it
// passes the driver's events to the device's ILocaliserEventHandler.
//
// Commands come from the device's thread under the device mutex, never concurrently. Events
// come on the driver's threads, concurrently with commands and each other. An error event
// during a command (Connect, Disconnect, Initialise, Disable, Resume, CreateCalibrationHandle)
// is kept for that command: a command that fails with LOCALISER_E_FAILED is answered with the
// oldest kept error (the others are traced and dropped); the errors a command leaves unused
// are handed on as spontaneous errors when it returns. Every other error event is a
// spontaneous error at once. Button and status events are ignored while the driver is
// Disconnected. Each event entry point runs under a crash guard: any other exception escaping
// it goes to the crash handler (the root object's dump) and then propagates on.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "api/QuorinApi/device/devicehandlers.h"
#include "api/QuorinApi/device/msinkguard.h"
#include "api/interfaces/localiserdriver.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/mexception.h"
#include "framework/core/mmutex.h"
#include "framework/core/mstring.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"

class MLocaliserControlConnection;

// The subscription to _ILocaliserDriverEvents: a reference-counted dispatch sink that forwards
// DISPIDs 1 to 4 to its connection while attached (any other DISPID: S_OK).
class MLocaliserDriverEventSink : public CComObjectRootEx<CComMultiThreadModel>,
                                  public _ILocaliserDriverEvents {
 public:
  BEGIN_COM_MAP(MLocaliserDriverEventSink)
    COM_INTERFACE_ENTRY(_ILocaliserDriverEvents)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  static CComPtr<MLocaliserDriverEventSink> Create(MLocaliserControlConnection* connection);
  void Detach() { m_guard->Detach(); }

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override;

 private:
  std::unique_ptr<MSinkGuard<MLocaliserControlConnection>> m_guard;
};

class MLocaliserControlConnection {
 public:
  // Raises (MLocaliserControlConnection, MLocaliserControlConnection, ...) "CreateInstance",
  // "GetState", "UnexpectedState" (the driver is not Disconnected), "SetLocale" or
  // "DispEventAdvise", releasing what it obtained. handler and crashHandler (may be null) are
  // not owned.
  MLocaliserControlConnection(const GUID& driverClsid, const MString& locale,
                              ILocaliserEventHandler* handler, ICrashHandler* crashHandler);
  // Disconnects the driver (a failure is traced and dropped), unsubscribes and releases it; the
  // handler gets an empty status message.
  ~MLocaliserControlConnection();
  MLocaliserControlConnection(const MLocaliserControlConnection&) = delete;
  MLocaliserControlConnection& operator=(const MLocaliserControlConnection&) = delete;

  // True until the link to the driver broke.
  bool IsDriverConnected() const { return m_driver != nullptr; }
  const GUID& GetDriverClsid() const { return m_driverClsid; }
  // The state the driver last reported; Disconnected at first and after a broken link.
  LocaliserState GetLocaliserState() const { return m_cachedState.load(); }

  // The commands: "DriverConnectionBroken" without a driver; a failed call raises
  // HandleCommandError's chain with (class, command, command) on top.
  void Connect(const MString& connectionSettings);
  void Disconnect();
  // Initialises the driver with two trigger objects of the API; the three out values are the
  // driver's trigger limits.
  void Initialise(const MString& measurementSettings, ILocaliserCycleConsumer* consumer,
                  double expectedTriggerFrequency, double& minimumTriggerFrequency,
                  double& maximumTriggerFrequency, ULONG& maximumReconstructedPositions);
  void Disable();
  void Resume();
  MString GetProperties();
  CComPtr<IUnknown> CreateCalibrationHandle();
  // The driver's ILocaliserDriverData; "GetDataConnection" over the COM error.
  CComPtr<ILocaliserDriverData> GetDataConnection();

  // The oldest kept error (empty when none), the others traced and dropped.
  MException GetBufferedLocaliserError();
  // The chain of a failed command: "Blocked", "Precondition", "InvalidArg" for the driver's
  // results, the kept error for LOCALISER_E_FAILED; any other result breaks the link and gives
  // the COM error.
  MException HandleCommandError(HRESULT hr);
  // Drops the driver without calling it again: no more events reach the handler, the driver is
  // released, the state is Disconnected, and the handler gets an empty status message.
  void OnDriverConnectionBroken();

  // The event entry points (the sink's DISPIDs 1 to 4); a handler's MException gives E_FAIL,
  // any other exception goes to the crash handler and on.
  HRESULT OnButtonEvent(LONG button, LONG event);
  HRESULT OnError(const MString& errorMessage, const MString& exceptionChain);
  HRESULT OnStatusMessage(const MString& statusMessage);
  HRESULT OnStateChange(LONG newState);

 private:
  void Subscribe();
  void Unsubscribe();
  void RequireDriver(const TCHAR* method) const;
  // Runs a driver command under the command flag; hands on the errors it left unused.
  HRESULT RunCommand(const std::function<HRESULT()>& call);
  void BeginCommand();
  void EndCommand(HRESULT hr);
  [[noreturn]] void ThrowCommandError(HRESULT hr, const TCHAR* command);
  void ReportSpontaneous(const MException& error);

  GUID m_driverClsid;
  CComPtr<ILocaliserDriverControl> m_driver;
  CComPtr<MLocaliserDriverEventSink> m_sink;
  DWORD m_cookie = 0;
  std::atomic<LocaliserState> m_cachedState{LocaliserState_Disconnected};
  bool m_commandFlag = false;  // guarded by m_listMutex
  std::vector<MException> m_bufferedErrors;
  MMutex m_listMutex;
  ILocaliserEventHandler* m_handler;
  ICrashHandler* m_crashHandler;
};
