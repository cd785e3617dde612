/*
 * Finds the highest laser intensity that does not saturate a channel's lines, in two ways, and
 * leaves it in m_optimal for the getters. In the bisecting run, event sinks set the events of a
 * shared Search, a worker thread narrows the range as they arrive, and the calling thread waits
 * for done, failed or stopped, then aborts and joins the worker before reading the result. The
 * linear run has no worker; it starts and stops the capture anew for each step. Both claim
 * m_running first and prepare the scanner before capturing, so that on an early return the
 * destructors end the capture before the settings are put back.
 */
#include "scanserver/QuorinScannerServiceNimba35/adjust/ccomautoadjusterintensity.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/core/mlogger.h"
#include "framework/core/mtaskthread.h"
#include "platform/com/objbase.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"
#include "scanserver/QuorinScannerServiceNimba35/adjust/adjustersupport.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"

namespace {

const TCHAR kIntensityUnit[] = _T("CoMAutoAdjusterIntensity");
const TCHAR kBisectionRun[] = _T("CCoMAutoAdjusterIntensity::Run(long iChannel)");
const TCHAR kLinearRun[] = _T("CCoMAutoAdjusterIntensityLinear::Run()");
constexpr DWORD kIntensityWaitMs = 1000;
constexpr DWORD kLineWaitMs = 2000;
constexpr DWORD kPairWaitMs = 1000;
constexpr DWORD kPollMs = 10;
// 200 empty polls with a pause of 10 ms each bound the wait for one line to about two seconds.
constexpr int kEmptyPolls = 200;
constexpr int kSettleAttempts = 20;  // a laser that never takes a candidate ends the search

}  // namespace

// --- CCoMAutoAdjusterIntensity ---------------------------------------------------------------

struct CCoMAutoAdjusterIntensity::Search {
  LONG channel = 0;
  CComPtr<DILaser> laser;
  CComPtr<DIFrameCounter> counter;
  CComPtr<DICapturedData2> data;
  // The sinks set newLine, intensityChanged and stopped, the worker done or failed, and Run abort.
  // The events reset themselves when a wait takes them: several lines between two waits count as
  // one newLine, and an abort that one wait has seen is gone for the next, so the worker has to
  // return without waiting again.
  MEvent newLine, intensityChanged, done, failed, stopped, abort;
  // A plain value: the worker writes it, and Run reads it after joining the worker.
  LONG optimal = -1;

  // The first line of the channel at or after frame; null when none comes.
  CComPtr<DICoMScannerLine> FetchFrom(LONG frame) const {
    // Polls without a line count towards the limit; a line from before frame is dropped and the
    // next one is asked for at once. A failing call or an abort during the pause gives null as
    // well.
    for (int empty = 0; empty < kEmptyPolls;) {
      CComPtr<IUnknown> line;
      LONG index = -1;
      if (FAILED(data->GetScanLineFromChannel(channel, &line, &index))) return nullptr;
      if (!line || index < 0) {
        ++empty;
        if (WaitForSingleObject(abort.Get(), kPollMs) == WAIT_OBJECT_0) return nullptr;
        continue;
      }
      CComPtr<DICoMScannerLine> scanLine;
      line->QueryInterface(IID_DICoMScannerLine, reinterpret_cast<void**>(&scanLine));
      if (index >= frame && scanLine) return scanLine;
    }
    return nullptr;
  }
  // Whether the line at or after frame is saturated; false in *ok when none came.
  bool SaturatedFrom(LONG frame, bool* ok) const {
    CComPtr<DICoMScannerLine> line = FetchFrom(frame);
    *ok = line != nullptr;
    // Without a line this is false too, so a caller has to look at ok before acting on the answer.
    return line && IsSaturated(LineIntensities(line));
  }
};

// Narrows lo..hi until one value is left. lo is the highest intensity judged unsaturated so far,
// or the untested low limit when the start saturates; hi is the high limit or one below the lowest
// intensity judged saturated. The result can therefore be a low limit that saturates itself.
bool CCoMAutoAdjusterIntensity::Bisect(Search& s) {
  LONG low = 0, high = 0, start = 0, frame = 0;
  // The range built below relies on a start within the limits. These checks come before the laser
  // is touched, so they return without putting anything back.
  if (FAILED(s.laser->get_LowLimit(&low)) || FAILED(s.laser->get_HighLimit(&high)) ||
      FAILED(s.laser->get_Intensity(&start)) || low > high || start < low || start > high) {
    return false;
  }
  auto fail = [&] {
    s.laser->put_Intensity(start);
    return false;
  };
  bool ok = false;
  if (FAILED(s.counter->GetCurrentValue(&frame))) return fail();
  const bool startSaturated = s.SaturatedFrom(frame, &ok);
  if (!ok) return fail();
  // With limits 0 to 100 and a start of 40, a saturated start leaves 0 to 39 and an unsaturated
  // one 40 to 100. A saturated start at the low limit gives lo == hi, so the low limit is taken
  // without a probe.
  LONG lo = startSaturated ? low : start;
  LONG hi = startSaturated ? std::max(low, start - 1) : high;
  LONG current = start;
  int attempts = 0;
  while (lo != hi) {
    // Rounding up keeps mid above lo, so lo = mid makes progress. For 40 and 41 mid is 41, and
    // either verdict ends the loop; rounded down it would be 40, and an unsaturated verdict would
    // repeat it without end.
    const LONG mid = lo + (hi - lo + 1) / 2;
    s.laser->put_Intensity(mid);
    if (current != mid && !WaitFor(s.intensityChanged, s.abort, kIntensityWaitMs)) return fail();
    if (FAILED(s.laser->get_Intensity(&current))) return fail();
    // The event says that the intensity changed, not to what, so the value read back decides.
    // Another value sends the loop round with the same range and hence the same mid; the twentieth
    // mismatch in a row gives up.
    if (current != mid) {
      if (++attempts >= kSettleAttempts) return fail();
      continue;
    }
    attempts = 0;
    // Read after the laser has reported mid, so that lines taken at the previous intensity can be
    // told apart: with the counter at 500, lines from index 503 on are judged.
    if (FAILED(s.counter->GetCurrentValue(&frame))) return fail();
    int hits = 0;
    for (int i = 0; i < 5; ++i) {
      if (!WaitFor(s.newLine, s.abort, kLineWaitMs)) return fail();
      hits += s.SaturatedFrom(frame + 3, &ok) ? 1 : 0;
      if (!ok) return fail();
    }
    // Three saturated lines of five reject the candidate; one or two are tolerated.
    if (hits > 2) {
      hi = std::max(low, mid - 1);
    } else {
      lo = mid;
    }
  }
  s.optimal = lo;
  // On success the laser stays at the optimum; the starting intensity is put back on failure
  // alone.
  s.laser->put_Intensity(lo);
  return true;
}

// The order of the locals matters, as they are destroyed in reverse: the connections go first,
// then r stops and leaves the run, then environment puts the settings back, then Search goes, and
// the running flag is released last.
HRESULT CCoMAutoAdjusterIntensity::Run(LONG channel) {
  SERVICE_FLOW_SCOPE(_T("CoMAutoAdjusterIntensity"), kBisectionRun);
  const MOneAdjustment adjustment(m_running);
  if (!adjustment.Held()) return E_FAIL;
  // Cleared after the flag is held, so that a refused second call leaves the state of the running
  // adjustment alone.
  m_optimal = -1;
  CComPtr<DICoMScannerControl> control;
  HRESULT hr = CreateByProgId(kScannerControlProgId, IID_DICoMScannerControl,
                              reinterpret_cast<void**>(&control));
  if (FAILED(hr)) {
    LogAdjusterError(kBisectionRun, __LINE__, _T("Failed to cocreate CoMScannerControl"));
    return hr;
  }
  Search s;
  s.channel = channel;
  hr = control->GetLaser(&s.laser);
  if (SUCCEEDED(hr) && !s.laser) hr = E_POINTER;
  if (FAILED(hr)) {
    LogAdjusterError(kBisectionRun, __LINE__, _T("Failed to get laser"));
    return hr;
  }
  MAdjusterEnvironment environment(kBisectionRun);
  hr = environment.Prepare(control, s.laser);
  if (FAILED(hr)) return hr;
  // With the emulator there is no search: the present intensity becomes the optimum, and the
  // destructor of environment undoes Prepare.
  if (MAdjusterEnvironment::IsEmulated(control)) {
    LONG intensity = -1;
    hr = s.laser->get_Intensity(&intensity);
    m_optimal = intensity;
    return hr;
  }
  MAdjusterRun r;
  hr = MakeRun(r, kIntensityUnit, kBisectionRun, _T("Failed to cocreate CoMCaptureRun"), _T("CapturedData is NULL"));
  if (FAILED(hr)) return hr;
  r.settings->put_Mode(0);
  r.settings->put_TriggerMode(1);
  r.settings->put_TriggerFrequency(1);
  s.data = r.data;
  // The handlers refer to s, which is declared earlier and so outlives the connections. They are
  // connected before the run starts, so that its first lines are already signalled.
  MSinkConnection lines, intensity, stopped;
  lines.Connect<DIID__DCoMCapturedDataEvents>(r.data, DISPID_OnNewScanLine, [&s] { s.newLine.Set(); });
  intensity.Connect<DIID__DLaserEvents>(s.laser, 1, [&s] { s.intensityChanged.Set(); });
  stopped.Connect<DIID__DCoMCaptureRunEvents2>(r.run, DISPID_OnStopped, [&s] { s.stopped.Set(); });
  hr = r.run->EnterScannerControl(control);
  if (FAILED(hr)) {
    LogAdjusterResult(kBisectionRun, __LINE__,
                      _T("m_spCaptureRun->EnterScannerControl(m_spScannerControl) returned %#08x"), hr);
    return hr;
  }
  r.entered = true;
  hr = r.run->Start(&r.cookie);
  if (FAILED(hr)) {
    LogAdjusterResult(kBisectionRun, __LINE__, _T("m_spCaptureRun->Start(&m_spCaptureCookie) returned %#08x"),
                      hr);
    return hr;
  }
  hr = control->GetFrameCounter(&s.counter);
  if (SUCCEEDED(hr) && !s.counter) hr = E_POINTER;
  if (FAILED(hr)) {
    LogAdjusterResult(kBisectionRun, __LINE__,
                      _T("m_spScannerControl->GetFrameCounter(&m_spFrameCounter) returned %#08x"), hr);
    return hr;
  }
  // The worker ends at the abort event at the latest, so its shutdown always joins it.
  MTaskThread worker("CCoMAutoAdjusterIntensity", [&s] {
    // The worker makes COM calls of its own, so it enters the multithreaded apartment and leaves
    // it once its outcome is signalled.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (Bisect(s) ? s.done : s.failed).Set();
    CoUninitialize();
  });
  worker.Launch();
  HANDLE outcomes[] = {s.done.Get(), s.failed.Get(), s.stopped.Get()};
  // When several events are set, the lowest index wins: a bisection that has finished counts as
  // success even if the capture stopped at the same moment. The wait needs no time limit because
  // the worker sets done or failed when Bisect returns.
  const DWORD outcome = WaitForMultipleObjects(3, outcomes, FALSE, INFINITE);
  // After a stop the worker may still be waiting for a line or for the laser. The abort ends that
  // wait, and the join makes s.optimal and the objects shared by reference free to use again.
  s.abort.Set();
  worker.Shutdown();
  HRESULT result = outcome == WAIT_OBJECT_0 ? S_OK : E_FAIL;
  if (outcome == WAIT_OBJECT_0 + 2) {
    LogAdjusterError(kBisectionRun, __LINE__, _T("Capturing was stopped while detecting intensity"));
    r.forcedOut = true;
  }
  m_optimal = s.optimal;
  if (r.cookie && !r.forcedOut) r.run->Stop(r.cookie);
  // An empty cookie keeps the destructor of r from stopping the run a second time. Scanner control
  // is still left by that destructor, after the settings have been put back below.
  r.cookie.Release();
  if (m_optimal != -1) StorePercentage(control);
  const HRESULT restored = environment.Restore();
  // A failure to put the channel mode back replaces a success, but not the failure of the search.
  return FAILED(restored) && SUCCEEDED(result) ? restored : result;
}

// Goes from the control to its module, the module's sensor and the sensor's laser power interface.
// Each stage runs only while hr is good, and step names the last one tried, so a single record at
// the end covers them all.
void CCoMAutoAdjusterIntensity::StorePercentage(DICoMScannerControl* control) {
  CComPtr<DIScannerControlD> controlD;
  CComPtr<IUnknown> module;
  CComPtr<DICoMScannerModuleKeskD> keskD;
  CComPtr<IUnknown> sensor;
  CComPtr<DICoKeskDstsLaserPower> laserPower;
  double percentage = 0;
  const TCHAR* step = _T("QueryScannerControl");
  HRESULT hr = control->QueryInterface(IID_DIScannerControlD, reinterpret_cast<void**>(&controlD));
  if (SUCCEEDED(hr)) {
    step = _T("GetScannerModule");
    hr = controlD->GetScannerModule(&module);
    if (SUCCEEDED(hr) && !module) hr = E_POINTER;
  }
  if (SUCCEEDED(hr)) {
    step = _T("QueryScannerModule");
    hr = module->QueryInterface(IID_DICoMScannerModuleKeskD, reinterpret_cast<void**>(&keskD));
  }
  if (SUCCEEDED(hr)) {
    step = _T("GetScanner");
    hr = keskD->GetScanner(&sensor);
    if (SUCCEEDED(hr) && !sensor) hr = E_POINTER;
  }
  if (SUCCEEDED(hr)) {
    step = _T("QueryLaserPower");
    hr = sensor->QueryInterface(IID_DICoKeskDstsLaserPower, reinterpret_cast<void**>(&laserPower));
  }
  if (SUCCEEDED(hr)) {
    step = _T("CalculateLaserPowerPercentage");
    // The intensity is passed on multiplied by 64, so 50 becomes 3200. The USHORT holds this for
    // intensities up to 1023 (65472).
    hr = laserPower->CalculateLaserPowerPercentage(static_cast<USHORT>(m_optimal * 64), &percentage);
  }
  if (SUCCEEDED(hr)) {
    m_percentage = percentage;
    return;
  }
  MString message;
  message.Format(_T("CCoMAutoAdjusterIntensity.Run:%s returned %#08x"), step, static_cast<unsigned>(hr));
  LogServiceError(kIntensityUnit, __LINE__, kBisectionRun, message);
}

HRESULT CAutoAdjusterIntensityBase::GetOptimalIntensity(LONG* intensity) {
  if (!intensity) return E_POINTER;
  // Read once, so that a run starting on another thread cannot reset the value between the test
  // and the result. On S_FALSE the caller's variable is left untouched.
  const LONG optimal = m_optimal;
  if (optimal == -1) return S_FALSE;
  *intensity = optimal;
  return S_OK;
}

HRESULT CCoMAutoAdjusterIntensity::GetOptimalLaserPowerPercentage(double* laserPowerPercentage) {
  if (!laserPowerPercentage) return E_POINTER;
  if (m_optimal == -1) return S_FALSE;
  *laserPowerPercentage = m_percentage;
  return S_OK;
}

// --- CCoMAutoAdjusterIntensityLinear ---------------------------------------------------------

HRESULT CCoMAutoAdjusterIntensityLinear::Run(LONG channel) {
  // Steps by one unit and stops where the verdict changes. From 10, a clean 10 and 11 and a
  // saturated 12 give 11; a saturated 10 and 9 and a clean 8 give 8. The laser is set to c after
  // each change of c, so the two go together.
  SERVICE_FLOW_SCOPE(_T("CoMAutoAdjusterIntensityLinear"), kLinearRun);
  const MOneAdjustment adjustment(m_running);
  if (!adjustment.Held()) return E_FAIL;
  m_optimal = -1;
  CComPtr<DICoMScannerControl> control;
  HRESULT hr = CreateByProgId(kScannerControlProgId, IID_DICoMScannerControl,
                              reinterpret_cast<void**>(&control));
  if (FAILED(hr)) {
    LogAdjusterResult(kLinearRun, __LINE__,
                      _T("spScannerControl.CoCreateInstance(SCANNERSERVICE_SCANNERCONTROL_PROGID) ")
                      _T("returned %#08x"),
                      hr);
    return hr;
  }
  CComPtr<DILaser> laser;
  hr = control->GetLaser(&laser);
  if (SUCCEEDED(hr) && !laser) hr = E_POINTER;
  if (FAILED(hr)) {
    LogAdjusterError(kLinearRun, __LINE__, _T("Failed to get laser"));
    return hr;
  }
  MAdjusterEnvironment environment(kLinearRun);
  hr = environment.Prepare(control, laser);
  if (FAILED(hr)) return hr;
  LONG channels = 1;
  CComPtr<DICoMFOVCalibration> calibration;
  CComPtr<DIQuorinScanner> scanner;
  if (SUCCEEDED(control->GetFOVCalibration(&calibration)) && calibration &&
      SUCCEEDED(calibration->QueryInterface(IID_DIQuorinScanner, reinterpret_cast<void**>(&scanner)))) {
    LONG count = 0;
    if (SUCCEEDED(scanner->GetNumberOfChannels(&count)) && count > 0) channels = count;
  }
  const bool allChannels = channel < 0;
  // A negative channel asks for the channels one after another from 0; a channel beyond the count
  // falls back to 0.
  LONG current = allChannels || channel >= channels ? 0 : channel;
  if (MAdjusterEnvironment::IsEmulated(control)) {
    LONG intensity = -1;
    hr = laser->get_Intensity(&intensity);
    m_optimal = intensity;
    return hr;
  }
  MAdjusterRun r;
  hr = MakeRun(r, kIntensityUnit, kLinearRun,
               _T("spCaptureRun.CoCreateInstance(SCANNERSERVICE_CAPTURERUN_PROGID) returned %#08x"),
               _T("CapturedData is NULL"));
  if (FAILED(hr)) return hr;
  r.settings->put_Mode(0);
  r.settings->put_StartFrame(-1);
  r.settings->put_EndFrame(-1);
  r.settings->SetNumScanLinesForAllChannels(0);
  hr = r.run->EnterScannerControl(control);
  if (FAILED(hr)) {
    LogAdjusterResult(kLinearRun, __LINE__,
                      _T("spCaptureRun->EnterScannerControl(spScannerControl) returned %#08x"), hr);
    return hr;
  }
  r.entered = true;
  MEvent pair;
  std::atomic<int> notified{0};
  MSinkConnection lines;
  lines.Connect<DIID__DCoMCapturedDataEvents>(r.data, DISPID_OnNewScanLine, [&] {
    // A step asks for two lines, so every second notification completes a pair. The count runs on
    // across the steps and relies on each step bringing exactly two.
    if (++notified % 2 == 0) pair.Set();
  });
  LONG high = 0, low = 0;
  hr = laser->get_HighLimit(&high);
  if (FAILED(hr)) {
    LogAdjusterResult(kLinearRun, __LINE__, _T("spLaser->get_HighLimit(&iMaxIntensity) returned %#08x"), hr);
    return hr;
  }
  hr = laser->get_LowLimit(&low);
  if (FAILED(hr)) {
    LogAdjusterResult(kLinearRun, __LINE__, _T("spLaser->get_LowLimit(&iMinIntensity) returned %#08x"), hr);
    return hr;
  }
  LONG c = 0;
  // The walk starts at 10 where the limits allow it, otherwise at the intensity the laser has now.
  if (low <= 10 && 10 <= high) {
    c = 10;
    hr = laser->put_Intensity(c);
    if (FAILED(hr)) {
      LogAdjusterResult(kLinearRun, __LINE__, _T("spLaser->put_Intensity(iCurrentIntensity) returned %#08x"), hr);
      return hr;
    }
  } else if (FAILED(hr = laser->get_Intensity(&c))) {
    LogAdjusterResult(kLinearRun, __LINE__, _T("spLaser->get_Intensity(&iCurrentIntensity) returned %#08x"), hr);
    return hr;
  }
  LONG optimal = -1;
  for (;;) {
    enum { kNone, kUp, kDown } direction = kNone;
    for (;;) {
      // One step: two lines of the channel at intensity c.
      hr = r.settings->IncrementNumScanLinesForChannel(current, 2);
      if (FAILED(hr)) {
        LogAdjusterResult(kLinearRun, __LINE__,
                          _T("spCaptureSettings->IncrementNumScanLinesForChannel(iChannel, 2) returned %#08x"), hr);
        return hr;
      }
      hr = r.run->Start(&r.cookie);
      if (FAILED(hr)) {
        LogAdjusterResult(kLinearRun, __LINE__, _T("spCaptureRun->Start(&spCookie.p) returned %#08x"), hr);
        return hr;
      }
      const bool arrived = WaitForSingleObject(pair.Get(), kPairWaitMs) == WAIT_OBJECT_0;
      r.run->Stop(r.cookie);
      // Each step has a cookie of its own; releasing it here also keeps the destructor of r from
      // stopping a run that is already stopped.
      r.cookie.Release();
      if (!arrived) {
        LogAdjusterError(kLinearRun, __LINE__, _T("bDataOk is NULL"));
        // What the channels finished so far have given is kept although the run fails; -1 if there
        // is none.
        m_optimal = optimal;
        return E_FAIL;
      }
      int saturated = 0;
      for (int i = 0; i < 2; ++i) {
        CComPtr<IUnknown> line;
        LONG index = -1;
        hr = r.data->GetScanLineFromChannel(current, &line, &index);
        if (FAILED(hr)) {
          LogAdjusterResult(kLinearRun, __LINE__,
                            _T("spCapturedData->GetScanLineFromChannel(iChannel, &spScanLine.p, &index) ")
                            _T("returned %#08x"),
                            hr);
          m_optimal = optimal;
          return hr;
        }
        CComPtr<DICoMScannerLine> scanLine;
        if (!line || FAILED(line->QueryInterface(IID_DICoMScannerLine, reinterpret_cast<void**>(&scanLine)))) {
          // The pair came from other channels: the step fails like a time-out.
          LogAdjusterError(kLinearRun, __LINE__, _T("bDataOk is NULL"));
          m_optimal = optimal;
          return E_FAIL;
        }
        saturated += IsSaturated(LineIntensities(scanLine)) ? 1 : 0;
      }
      LONG result = -1;
      bool finished = false;
      // Both lines have to be saturated; one of two counts as unsaturated.
      if (saturated == 2) {
        if (c == low) {
          finished = true;  // the low limit saturates: no higher result than the low limit
          result = low;
        } else {
          laser->put_Intensity(--c);
          // The intensity one below was unsaturated on the way up, so it is the result without
          // another probe.
          if (direction == kUp) {
            finished = true;
            result = c;
          }
          direction = kDown;
        }
      } else if (direction == kDown) {
        finished = true;
        result = c;
      } else if (c == high) {
        // Unsaturated up to the high limit: result stays -1, which the maximum below ignores.
        finished = true;
      } else {
        laser->put_Intensity(++c);
        direction = kUp;
      }
      if (finished) {
        optimal = std::max(optimal, result);
        break;
      }
    }
    if (!allChannels || current >= channels - 1) break;
    // The next channel begins at c, where the laser already stands, with no direction chosen yet.
    ++current;
  }
  // No channel gave a result, so none was found saturated above an unsaturated step and the high
  // limit is taken.
  if (optimal < 0) optimal = high;
  laser->put_Intensity(optimal);
  m_optimal = optimal;
  return environment.Restore();
}

HRESULT CCoMAutoAdjusterIntensityLinear::GetOptimalLaserPowerPercentage(double* laserPowerPercentage) {
  // Without an optimum this answers S_FALSE like the bisecting adjuster; with one it gives 0.0 and
  // E_NOTIMPL, as no percentage is worked out here.
  if (!laserPowerPercentage) return E_POINTER;
  if (m_optimal == -1) return S_FALSE;
  *laserPowerPercentage = 0.0;
  return E_NOTIMPL;
}
