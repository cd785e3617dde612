// CCoMArvoDriver: the localiser driver of the Arvo arms, created through the registry. It owns
// the arm handler and the probe manager, runs every control operation on the caller's thread
// under its object lock, turns the arm's positions into cycles for the API's consumer and its
// buttons into events, and reports its states through the state-notification thread. A caller
// of a state-changing operation returns only after the OnStateChange events of its own
// transitions have been fired.
//
// Locks: the object lock serialises the control operations and the probe checks; the cycle lock
// guards the consumer and the cycles pushed into it; the position lock guards the last position
// and the probe-change detector; the sink lists have the COM object's own lock. The arm's
// threads (position forwarder, gesture dispatcher) never wait for the object lock while a
// disconnection stops them, and a lost client is disconnected on a thread of its own.
#pragma once

#include <atomic>
#include <memory>

#include "framework/core/crashguard.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/ccomdrivershell.h"
#include "framework/driverfw/cgloballock.h"
#include "framework/driverfw/masyncchangestateforwarder.h"
#include "localisers/ArvoSettings/arvosettings.h"
#include "localisers/QuorinArvoServer/arvoerrors.h"
#include "localisers/QuorinArvoServer/carmhandler.h"
#include "localisers/QuorinArvoServer/carvoprobemanager.h"
#include "localisers/QuorinArvoServer/cdlguithread.h"
#include "localisers/QuorinArvoServer/cprobechangedetector.h"
#include "localisers/QuorinArvoServer/quorinarvoserver.h"

class CCoMArvoDriver;
class CCoMArvoCalibControl;

class MArvoAsyncChangeStateForwarder
    : public MAsyncChangeStateForwarder<CCoMArvoDriver, LocaliserState> {
 public:
  MArvoAsyncChangeStateForwarder(CCoMArvoDriver* owner, DWORD period, IThreadClock* clock)
      : MAsyncChangeStateForwarder(owner, period, LocaliserState_Disconnected, clock) {}
  ~MArvoAsyncChangeStateForwarder() override { Stop(INFINITE); }

 protected:
  void DeliverState(LocaliserState state) override;
};

class CCoMArvoDriver
    : public CCoMDriverShell<CCoMArvoDriver>,
      public CComCoClass<CCoMArvoDriver, &CLSID_CCoMArvoDriver>,
      public IArvoControl,
      public IPosReceiver,
      public ArvoButtonEventConsumer,
      public ICrashHandler,
      public IConnectionPointImpl<CCoMArvoDriver, &IID_IPropertyNotifySink>,
      public IConnectionPointImpl<CCoMArvoDriver, &DIID__IArvoControlEvents> {
 public:
  static constexpr const TCHAR* kModuleName = _T("QuorinArvoDriver");
  static constexpr const TCHAR* kClassName = kArvoDriverClass;

  CCoMArvoDriver() : CCoMArvoDriver(nullptr) {}
  // lifetickClock: the clock of the state notification thread's lifetick (nullptr: the system's).
  explicit CCoMArvoDriver(IThreadClock* lifetickClock);
  ~CCoMArvoDriver();

  static HRESULT UpdateRegistry(BOOL bRegister);

  BEGIN_COM_MAP(CCoMArvoDriver)
    COM_INTERFACE_ENTRY(IArvoControl)
    LOCALISER_DRIVER_INTERFACE_ENTRIES()
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMArvoDriver)
    CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
    CONNECTION_POINT_ENTRY(DIID__IArvoControlEvents)
    CONNECTION_POINT_ENTRY(DIID__ILocaliserDriverEvents)
  END_CONNECTION_POINT_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ILocaliserDriverControl and ILocaliserDriverData.
  LOCALISER_DRIVER_METHODS();

  // IPosReceiver, on the position forwarder thread.
  void OnNewPos(const stArvoPos& position) override;
  // ArvoButtonEventConsumer, on the gesture dispatcher thread.
  void OnButtonEvent(const ArvoButtonEvent& event) override;

  // On the state-notification thread.
  void ChangeState(LocaliserState state);

  // The crash handling of the control operations (the shell's report): reports
  // (OnUnhandledException) through Fail, the client's error event, and has the final error
  // handler write the dump.
  void OnUnhandledException(EXCEPTION_POINTERS* exception) override;

  // The probe lock of the calibration handles: the probe manager, or null with the text of
  // the refusal in error.
  cArvoProbeManager* LockProbeManager(CCoMArvoCalibControl* owner, MString& error);
  void ReleaseProbeManager();
  bool IsProbeManagerOwner(const CCoMArvoCalibControl* control);

 private:
  friend class CCoMArvoCalibControl;
  friend class CCoMDriverShell<CCoMArvoDriver>;

  bool IsState(LocaliserState state) const { return m_state.load() == state; }
  [[noreturn]] void ThrowErrorState(const TCHAR* method);

  void Fail(const MException& error);
  void Fail(BSTR message, BSTR chain);
  HRESULT DisableEx(bool changeState);
  void InternalConnect(const MArvoConnectionSettings& settings);
  void InternalConnectSteps(const MArvoConnectionSettings& settings);
  void InternalDisconnect();
  void InternalCheckProbes(bool allowInterruption);
  void InitialiseSteps(const MString& settingsText, ILocaliserTriggerProperties* properties,
                       ILocaliserTriggerParameters* parameters);
  void LockConnectionOwnership();
  void ReadSettingsFile();
  void EnsureHomed();
  void ConfigureDetector(bool reports);
  void LockBusyState(bool lock);
  void EnableExternalTriggering(bool on);
  void GenerateCycle(const stArvoPos& position);
  void CheckPosition(stArvoPos& copy);
  void FireButton(const ArvoButtonEvent& event);
  void CreateCalibrationControl(CComPtr<IUnknown>& made, const IID& iid);
  void BuildProperties(MString& text);
  MString Text(UINT id) const;
  // A text of the properties: the current locale's satellite has it, else the module's own
  // string table (empty when neither has it).
  MString PropertyText(UINT id) const;
  void Post(LocaliserState state) {
    m_postedState.store(state);
    m_stateForwarder.Post(state);
  }

  // The client disconnection's part, on its own thread: the arm is let go.
  void OnClientGone();

  // Callbacks of the arm's threads take the object lock only while no disconnection is under
  // way: false when it is (the callback drops its work).
  bool EnterFromArmThread();

  CRITICAL_SECTION m_lock;
  MArvoAsyncChangeStateForwarder m_stateForwarder;  // lifetick every 1000 ms
  std::atomic<LocaliserState> m_state{LocaliserState_Disconnected};
  // The state last posted: the state the driver is in once the forwarder has delivered it.
  std::atomic<LocaliserState> m_postedState{LocaliserState_Disconnected};
  cArmHandler m_armHandler;
  cArvoStaticSettings m_staticSettings;
  MArvoConnectionSettings m_connectionSettings;
  CRITICAL_SECTION m_cycleLock;
  CComPtr<ILocaliserCycleConsumer> m_consumer;
  bool m_cycleRefused = false;  // the last cycle was refused (under m_cycleLock)
  MString m_modulePath;
  MLocalisationHelper m_texts;
  cArvoProbeManager m_probeManager{&m_armHandler, &m_texts};
  CCoMArvoCalibControl* m_probeManagerOwner = nullptr;
  std::atomic<ULONG> m_busyCount{0};  // changed under the object lock
  CRITICAL_SECTION m_positionLock;
  stArvoPos m_lastPosition{};
  cProbeChangeDetector m_detector;
  std::atomic<bool> m_externalTriggering{false};
  std::atomic<bool> m_buttonTriggering{false};
  cUnwindUIThread m_unwindThread;
  cGlobalLock m_connectionOwnership{_T("CCoMArvoDriver")};
  HANDLE m_armStopping;  // manual reset: set while a disconnection stops the arm's threads
};

// The class text of the flow log, shared by the files that make up the class.
FLOW_CLASS(CCoMArvoDriver);
