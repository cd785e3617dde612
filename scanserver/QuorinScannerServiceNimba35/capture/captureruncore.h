// MCaptureRunCore: the state machine of a capture run and of an image capture run, and their
// capture settings. Entering scanner control advises the capture-stopped sink and takes an
// acquisition hold (RefReady2); leaving gives both back; Start takes the next real-time frame
// number and registers the run in its store; Stop removes the registration; a forced stop
// removes it by the run's identity, gives the hold back once and cuts the sink, and a later
// Start takes a hold and the sink again. The run class says how it reaches its store
// (MCaptureRunStore) and turns a failed step into its own error form from a table of its
// texts.
//
// Lock rule: the owner's object lock (re-entrant) guards the state and the settings; no call
// out (scanner control, store, frame counter, module) is made while it is held; a Start under
// way is marked under the lock instead, so that a second one is refused.
#pragma once

#include "platform/com/comptr.h"
#include "platform/com/objectroot.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/capturesettings.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/capturestopped.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/runclient.h"
#include "scanserver/interfaces/scannerservice.h"

// The step of a run's operation that failed; each run class names them in its own table.
enum class RunStep {
  kNone,
  kArgumentNull,
  kNotReady,
  kAlreadyStarted,
  kRunning,
  kGetCaptureStore,
  kGetFrameCounter,
  kWaitForNextRTValue,
  kAddCaptureRun,
  kRemoveCaptureRun,
  kNoScannerModule,
  kDispEventAdvise,
  kQueryScannerControl2,
  kRefReady2,
  kDispEventUnadvise,
  kReleaseReady2,
  kGetCurrentValue,
};

// The outcome of a run operation: the failed step (kNone on success), the failed call's
// result and the object that failed it (S_OK and null for a refusal of the run's own).
struct MRunResult {
  RunStep step = RunStep::kNone;
  HRESULT hr = S_OK;
  CComPtr<IUnknown> callee;

  bool Failed() const { return step != RunStep::kNone; }
};

// How a run reaches its store through the scanner control.
class MCaptureRunStore {
 public:
  // The run's store of control; a failure when the control has none.
  virtual HRESULT GetStore(DICoMScannerControl* control, CComPtr<IUnknown>& store) = 0;
  virtual HRESULT Register(IUnknown* store, DICookie** cookie) = 0;
  virtual HRESULT Unregister(IUnknown* store, DICookie* cookie) = 0;

 protected:
  ~MCaptureRunStore() = default;
};

// The service's scanner control object, made by its ProgID.
HRESULT CreateScannerControl(DICoMScannerControl** control);

class MCaptureRunCore {
 public:
  using Root = CComObjectRootEx<CComMultiThreadModel>;

  // owner is the run object, whose lock guards the core.
  MCaptureRunCore(Root& owner, MCaptureRunStore& store);
  MCaptureRunCore(const MCaptureRunCore&) = delete;
  MCaptureRunCore& operator=(const MCaptureRunCore&) = delete;

  // Makes the capture-stopped sink, which calls target.
  HRESULT Create(MCaptureStoppedTarget* target);
  // The final release: cuts the sink and gives a hold still taken back.
  void Close();

  MRunResult Enter(DICoMScannerControl* control);
  // Leaves scanner control; nothing to do without it or after a forced stop.
  MRunResult Leave();
  // Starts from ready, or from a forced stop after taking a hold and the sink again.
  MRunResult Start(DICookie** cookie);
  // Stops a running run; nothing to do otherwise.
  MRunResult Stop(DICookie* cookie);
  // What a forced stop met: the removal of the registration and the giving back of the hold.
  struct ForceStopResult {
    MRunResult removal;
    MRunResult leave;
  };
  // Stops by force: the registration of the run (identity) goes, the hold is given back once
  // and the sink is cut; the run stays in scanner control.
  ForceStopResult ForceStop(IUnknown* identity);
  // Sets the end frame to the scanner's current frame number, which it returns.
  MRunResult EndWithCurrentFrame(LONG& frame);

  bool IsReady();
  bool IsRunning();
  // The lifetick of the client of the scanner control the run is in (IRunClient); none when
  // it is in none or the control names none.
  HRESULT GetClientLifetick(ILifetick** lifetick);

  // Runs f on the settings under the lock; its result.
  template <class F>
  auto WithSettings(F f) {
    Root::ObjectLock lock(&m_owner);
    return f(m_settings);
  }
  HRESULT Put(LONG MCaptureSettings::*field, LONG value);
  HRESULT Get(LONG MCaptureSettings::*field, LONG* value);
  // The quotas of channels 0 to 2 (the caller checks the channel); S_OK, or E_POINTER for a
  // null out pointer.
  HRESULT PutQuota(LONG channel, LONG count);
  HRESULT GetQuota(LONG channel, LONG* count);
  HRESULT SetAllQuotas(LONG count);
  HRESULT Increment(LONG channel, LONG count);
  HRESULT IncrementAll(LONG count);

 private:
  // Takes the sink's connection and a hold on control; nothing is kept on failure.
  MRunResult TakeHold(DICoMScannerControl* control, LONG& start);
  // Gives the hold of start back and cuts the sink: the first failure.
  MRunResult GiveHoldBack(DICoMScannerControl* control, bool holds, LONG start);

  Root& m_owner;
  MCaptureRunStore& m_store;
  MCaptureSettings m_settings;
  bool m_running = false;
  bool m_forceStopped = false;
  bool m_starting = false;    // a Start is under way without the lock
  bool m_holdsReady = false;  // m_start is held (given back once)
  LONG m_start = -1;
  CComPtr<DICoMScannerControl> m_control;
  MCaptureStoppedConnection m_moduleEvents;
};
