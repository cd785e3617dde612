// CCoMFaroDriver: the localiser driver of FARO's USB arms, created through the registry. It owns
// the arm client (MFaroCP), which talks to FARO's arm server, and the dialogs thread (MFaroDlgs);
// it turns the client's positions into cycles for the API's consumer and its buttons into
// events at once, on the client's threads, and hands state changes, status messages and
// spontaneous errors to its three forwarder threads, which deliver them one at a time. Every
// failure of an operation is fired as OnError and puts the driver into its error state (the
// error flag), which only Resume and Disconnect leave. A control operation that changes the
// state returns only after the OnStateChange events of its own transitions have been fired.
//
// Locks: the object lock (recursive) serialises the control and data operations, the cycle
// delivery and the handle bookkeeping; the sink lists have the COM object's own lock; the
// forwarders their own. The client's callbacks never take the object lock, except to deliver
// a cycle.
#pragma once

#include <atomic>
#include <memory>
#include <set>

#include "framework/core/crashguard.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/ccomdrivershell.h"
#include "localisers/QuorinFaroDriver/faroerrors.h"
#include "localisers/QuorinFaroDriver/faroforwarders.h"
#include "localisers/QuorinFaroDriver/mfarocp.h"
#include "localisers/QuorinFaroDriver/mfarodlgs.h"
#include "localisers/interfaces/quorinfarodriver.h"
#include "platform/com/provideclassinfo.h"

class CMFaroCalibrationHandle;

class CCoMFaroDriver
    : public MLocalisationHelper,
      public CCoMDriverShell<CCoMFaroDriver>,
      public CComCoClass<CCoMFaroDriver, &CLSID_CCoMFaroDriver>,
      public IFaroControl,
      public IConnectionPointImpl<CCoMFaroDriver, &IID_IPropertyNotifySink>,
      public IConnectionPointImpl<CCoMFaroDriver, &DIID__IFaroControlEvents>,
      public IProvideClassInfo2Impl<&CLSID_CCoMFaroDriver, &IID_IFaroControl,
                                    &DIID__IFaroControlEvents>,
      public MFaroOutput,
      public IFaroForwarderOwner,
      public ICrashHandler {
 public:
  static constexpr const TCHAR* kModuleName = _T("QuorinFaroDriver");
  static constexpr const TCHAR* kClassName = kFaroDriverClass;

  CCoMFaroDriver() : CCoMFaroDriver(nullptr) {}
  // clock: the clock of the forwarders' periods (nullptr: the system's).
  explicit CCoMFaroDriver(IThreadClock* clock);
  ~CCoMFaroDriver();

  // The class, its ProgIDs and the AppID keys.
  static HRESULT UpdateRegistry(BOOL bRegister);

  BEGIN_COM_MAP(CCoMFaroDriver)
    COM_INTERFACE_ENTRY(IFaroControl)
    LOCALISER_DRIVER_INTERFACE_ENTRIES()
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMFaroDriver)
    CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
    CONNECTION_POINT_ENTRY(DIID__IFaroControlEvents)
    CONNECTION_POINT_ENTRY(DIID__ILocaliserDriverEvents)
  END_CONNECTION_POINT_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // ILocaliserDriverControl and ILocaliserDriverData.
  LOCALISER_DRIVER_METHODS();

  // MFaroOutput, on the client's threads.
  void PostStateChange(LONG state) override;
  void PostSpontaneousError(LONG code) override;
  void PostStatusMessage(const MString& text) override;
  void OnButtonEventInt(BYTE buttonID, ButtonEvent event) override;
  void OnNewPosCycle(const MFaroCP::stPosData& position) override;

  // IFaroForwarderOwner, on the forwarders' threads.
  void ChangeState(LocaliserState state) override;
  void OnStatusMessageInt(const MString& text) override;
  void Fail(const MException& error) override;

  // The control operations' crash handling (the shell's report): Fail, then the final error
  // handler's dump.
  void OnUnhandledException(EXCEPTION_POINTERS* exception) override;

  // The reported state: Error while the error flag is set, else the client's.
  LocaliserState ReportedState() const;

  // The calibration handles' side. A handle that goes while attached leaves the set: false
  // when the object lock is held elsewhere (the handle tries again, so that a disconnection
  // detaching it under that lock can go on).
  bool TryRemoveHandle(CMFaroCalibrationHandle* handle);
  MFaroDlgs& GetDialogs() { return m_dialogs; }
  // The handles attached now (under the object lock).
  size_t GetHandleCount();

  // The status word of a position or joint status type (0 to 3; any other: no data).
  static ULONG StatusWord(LONG type);
  // The twelve doubles of a pose from the client's matrix, and the invalid pose.
  static void MatrixToItem(const MFaroCP::Pose& pose, ULONG status, Item6D& item);
  static void NoDataItem(ULONG status, Item6D& item);

  // The arm client (for the tests of the operations that reach into it).
  MFaroCP& GetClient() { return *m_client; }

 private:
  [[noreturn]] void ThrowErrorState(const TCHAR* method);
  LONG ClientState() const { return m_client->GetState(); }

  void InitialiseSteps(const MString& settingsText, ILocaliserTriggerProperties* properties,
                       ILocaliserTriggerParameters* parameters);
  HRESULT DisableEx(bool moveToIdle, bool reportErrors);
  HRESULT DisconnectEx(bool reportErrors);
  void DetachHandles();
  // Ends the consumer's stream and lets go of it (nothing without one); the result of
  // SignalFinishAdding.
  HRESULT FinishConsumer();
  void ForwardError(BSTR message, BSTR chain);
  void BuildProperties(MString& text);
  void MakeCalibrationHandle(CComPtr<IUnknown>& made);
  MString PropertyText(UINT id) const;

  CRITICAL_SECTION m_lock;
  MAsyncStatusMessageForwarder m_statusForwarder;  // clear delay 1000 ms
  MFaroAsyncChangeStateForwarder m_stateForwarder;  // lifetick every 1000 ms
  MAsyncErrorForwarder m_errorForwarder;
  std::atomic<bool> m_errorFlag{false};
  std::unique_ptr<MFaroCP> m_client;
  MFaroDlgs m_dialogs;
  CComPtr<ILocaliserCycleConsumer> m_consumer;  // under the object lock
  std::atomic<bool> m_hasConsumer{false};
  MString m_modulePath;
  std::set<CMFaroCalibrationHandle*> m_handles;  // under the object lock
};
