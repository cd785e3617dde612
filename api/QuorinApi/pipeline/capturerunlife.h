// How the scanning engines start a capture run and end it, and MCaptureRunLife, the run life
// they share. The errors carry the class and method of the engine's traced scope and, where a
// service call failed, its COM error.
#pragma once

#include <functional>

#include "api/QuorinApi/pipeline/mcaptureruneventreceiver.h"
#include "scanserver/interfaces/scannerservice.h"
#include "framework/core/tracing.h"
#include "platform/com/comptr.h"

// The run's Start; its cookie. "StartCaptureRun" when it fails.
CComPtr<IUnknown> StartCaptureRun(const MFlowTraceScope& scope, DICaptureRunD* run);
// The run's Start, then startThread(); when that raises, the run is stopped again (a started
// run would go on holding the scanner with nobody to stop it) and the error goes on.
CComPtr<IUnknown> StartCaptureRun(const MFlowTraceScope& scope, DICaptureRunD* run,
                                  const std::function<void()>& startThread);

// Ends the run at the scanner's current frame and stops it:
// 1. subscribes a receiver to the run's events ("Advise" when that fails: nothing more done);
// 2. asks the run to end with the current frame and waits until the first line after it is
//    rejected, for as long as lines keep coming; the errors of this step ("GetCaptureSettings",
//    "End", "WaitForEnd") go to the flow log and the stop goes on;
//    (the wait gives up after silenceMs, 4000 ms unless given, without any line event);
// 3. unsubscribes and calls the run's Stop with the cookie ("StopCaptureRun" when it fails).
void EndCaptureRun(const MFlowTraceScope& scope, DICaptureRunD* run, IUnknown* cookie,
                   DWORD silenceMs = MCaptureRunEventReceiver::kEndSilence);

// MCaptureRunLife: the capture run of an engine's next Start, the started run's cookie and
// whether the engine runs. The engine calls it under its own lock.
class MCaptureRunLife {
 public:
  void SetRun(DICaptureRunD* run) { m_run = run; }
  bool IsRunning() const { return m_running; }

  // Nothing when running; "NoCaptureRun" without a run; else StartCaptureRun with startThread.
  void Start(const MFlowTraceScope& scope, const std::function<void()>& startThread);
  // Nothing unless running; else EndCaptureRun, whose errors leave the engine running, then
  // deliver() (what the engine still holds, and the stop of its thread).
  void Stop(const MFlowTraceScope& scope, DWORD silenceMs, const std::function<void()>& deliver);
  // False unless running; else the run's Stop (its answer ignored), then forceStop().
  bool StopOnError(const std::function<void()>& forceStop);

 private:
  bool m_running = false;
  CComPtr<DICaptureRunD> m_run;
  CComPtr<IUnknown> m_cookie;
};
