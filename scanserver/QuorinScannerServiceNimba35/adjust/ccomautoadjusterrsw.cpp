/*
 * Searches for the largest number of integration lines (the width) at which the centre of the
 * field of view still yields enough unsaturated points. Adjust prepares the scanner, starts a
 * capture run and launches a worker, where Detect chooses the widths and CheckRSW tries each one,
 * paced by events that the sinks set in the shared Search. The calling thread waits for the
 * outcome, aborts and joins the worker, and only then copies width and exposure into the members
 * the getters read. Failed COM calls travel as exceptions inside each thread and are caught in Run
 * or in the worker.
 */
#include "scanserver/QuorinScannerServiceNimba35/adjust/ccomautoadjusterrsw.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "framework/core/merrorcom.h"
#include "framework/core/mtaskthread.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/variant.h"
#include "platform/sync/wait.h"
#include "scanserver/QuorinScannerServiceNimba35/adjust/adjustersupport.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"

namespace {

const TCHAR kRswUnit[] = _T("CoMAutoAdjusterRSW");
const TCHAR kRun[] = _T("CCoMAutoAdjusterRSW::Run(long iChannel)");
const TCHAR kWorker[] = _T("AutoDetectRSWThreadProcedure(LPVOID lpV)");
const TCHAR kCheck[] =
    _T("CheckRSW(CComQIPtr<DICoKeskDstsCapture> spCapture, long iRollingShutterWidth, long* nPoints, ")
    _T("mbool* bSaturated)");
const TCHAR kGetLinesFailed[] = _T("Get integration lines failed");
const TCHAR kSetLinesFailed[] = _T("Set integration lines failed");
const TCHAR kGetTimeFailed[] = _T("Get integration time failed");
constexpr LONG kWidestProbe = 45;
constexpr LONG kProbeIntensity = 50;
constexpr LONG kDarkLineIntensity = 63;  // when the narrowest width shows no usable point
constexpr auto kSettlePeriod = std::chrono::milliseconds(300);
constexpr int kSettleReads = 20;
constexpr DWORD kWidthChangeWaitMs = 1000;
constexpr DWORD kRswLineWaitMs = 2000;
constexpr DWORD kRswPollMs = 10;
constexpr int kRswEmptyPolls = 200;
constexpr int kReadBacks = 100;  // the integration lines read back for at most a second
constexpr int kLinesPerProbe = 5;
constexpr int kFramesToSettle = 3;  // lines of the first frames after a change are not judged

// A COM call failed where the adjustment cannot go on.
struct MComFailure {
  HRESULT hr;
};
// The adjustment cannot go on for another reason (already logged).
struct MAdjustmentFailure {};

// Its callers run below the handlers of Run or of the worker's function, which log the code; a
// call outside them would let the exception escape.
void Check(HRESULT hr) {
  if (FAILED(hr)) throw MComFailure{hr};
}

void LogError(const TCHAR* location, int line, const TCHAR* message, const TCHAR* action = _T("")) {
  LogServiceError(kRswUnit, line, location, MString(message), MString(action));
}

void LogResult(const TCHAR* location, int line, const TCHAR* format, HRESULT hr,
               const TCHAR* action = _T("")) {
  MString message;
  message.Format(format, static_cast<unsigned>(hr));
  LogServiceError(kRswUnit, line, location, message, MString(action));
}

void LogComFailure(const TCHAR* location, int line, HRESULT hr) {
  const MString text = MErrorCom::HResultText(hr);
  MString message;
  message.Format(_T("Unhandled _com_error 0x%08x: %s\nDescription:\n%s"), static_cast<unsigned>(hr),
                 static_cast<const TCHAR*>(text), static_cast<const TCHAR*>(text));
  LogServiceError(kRswUnit, line, location, message);
}

// Reads until read() gives true, every 300 ms, at most 20 times; false when it never did (the
// last read also waited its period).
template <class Read>
bool Settle(Read read) {
  // With these constants a setting gets about six seconds to take effect.
  for (int i = 0; i < kSettleReads; ++i) {
    if (read()) return true;
    std::this_thread::sleep_for(kSettlePeriod);
  }
  return false;
}

// The setting code of OnSettingChanged(settingCode, settingValue); -1 without one.
LONG SettingCode(const DISPPARAMS* arguments) {
  if (!arguments || arguments->cArgs < 1 || !arguments->rgvarg) return -1;
  VARIANT code;
  VariantInit(&code);
  LONG value = -1;
  // DISPPARAMS holds the arguments in reverse order, so the first parameter is the last element:
  // of two arguments the code is rgvarg[1]. The conversion also accepts a code that arrives as
  // another numeric type.
  if (SUCCEEDED(VariantChangeType(&code, &arguments->rgvarg[arguments->cArgs - 1], 0, VT_I4))) {
    value = code.lVal;
  }
  VariantClear(&code);
  return value;
}

struct MFieldOfView {
  double minX = 0, maxX = 0, minZ = 0, maxZ = 0;
};

// The intensities of the points in the middle half (in x) of the field of view, in point order;
// only points with a whole coordinate triple and an intensity count.
std::vector<double> CentralIntensities(DICoMScannerLine* line, const MFieldOfView& fov) {
  VARIANT v;
  VariantInit(&v);
  std::vector<double> points;
  if (SUCCEEDED(line->GetPointData(&v))) points = LineDoubles(v);
  VariantClear(&v);
  const std::vector<double> intensities = LineIntensities(line);
  // A quarter is cut off on either side: for x from -40 to 40 the margin is 20, and points from
  // -20 to 20 count. In z the whole range counts.
  const double margin = (fov.maxX - fov.minX) * 0.25;
  // The coordinates come as x, y, z triples, so point i starts at 3 * i. The shorter of the two
  // lists sets the count, which drops an incomplete triple or a point without an intensity.
  const size_t count = std::min(points.size() / 3, intensities.size());
  std::vector<double> central;
  for (size_t i = 0; i < count; ++i) {
    const double x = points[3 * i];
    const double z = points[3 * i + 2];
    if (fov.minX + margin <= x && x <= fov.maxX - margin && fov.minZ <= z && z <= fov.maxZ) {
      central.push_back(intensities[i]);
    }
  }
  return central;
}

// Saturated: the value at nine tenths of the sorted list is 255 or more.
bool IsCentreSaturated(std::vector<double> values) {
  if (values.empty()) return false;
  std::sort(values.begin(), values.end());
  // For 100 values this is index 90, so at least ten of them must reach 255. For one value it is
  // index 0, and the index stays below the size for any list that is not empty.
  return values[values.size() * 9 / 10] >= 255.0;
}

// What Run changes on the scanner, put back once (also at destruction).
struct MRswSettings {
  CComPtr<DICoKeskDstsDLPControl> dlpc;
  // The read flags are set once a value has really been read, so that Restore does not write a
  // default to the scanner after an early return.
  bool dlpcRead = false;
  VARIANT_BOOL dlpcEnabled = VARIANT_FALSE;
  CComPtr<DILaser2> laser2;
  LONG channelMode = 0;  // the mode to put back; 0 or 7: none
  CComPtr<DILaser> laser;
  bool intensityRead = false;
  LONG intensity = 0;
  bool restored = false;

  ~MRswSettings() { Restore(); }
  // The result of putting the channel mode back (S_OK when there was nothing to do).
  HRESULT Restore() {
    if (restored) return S_OK;
    // Marked before the work, so that the destructor does nothing after an explicit call, even one
    // that failed.
    restored = true;
    // The intensity is put back after a successful run too: the probes use one of their own, and
    // the result of this adjuster is a width.
    if (intensityRead) laser->put_Intensity(intensity);
    if (dlpcRead) dlpc->SetDLPCEnabled(dlpcEnabled);
    if (!laser2 || channelMode == 0 || channelMode == 7) return S_OK;
    const HRESULT hr = laser2->EnableSingleChannelMode(channelMode);
    if (FAILED(hr)) {
      LogResult(kRun, __LINE__, _T("spLaser2->EnableSingleChannelMode(iChannelMode) returned %#08x"), hr);
    }
    return hr;
  }
};

}  // namespace

struct CCoMAutoAdjusterRSW::Search {
  LONG channel = 0;
  CComPtr<DICoMScannerControl> control;
  CComPtr<DICoMScannerModuleKeskD> module;
  CComPtr<DILaser> laser;
  CComPtr<DIFrameCounter> counter;
  CComPtr<DICapturedData2> data;
  MFieldOfView fov;
  MEvent newLine, widthChanged, done, failed, stopped, abort;
  // Stays set after a wait has used up the abort event, which resets itself; Await reads it to
  // tell an abort from a time-out.
  std::atomic<bool> aborted{false};
  // Empty until the worker has something to report, in which case Adjust leaves the values of an
  // earlier run in place.
  std::optional<USHORT> width;
  std::optional<ULONG> exposure;

  void Abort() {
    // The flag goes first, so that a wait woken by the event already finds it set and logs no
    // time-out.
    aborted = true;
    abort.Set();
  }
  // Waits for event; false at a time-out (logged with timedOut) or at the abort.
  bool Await(const MEvent& event, DWORD ms, const TCHAR* timedOut) const {
    if (WaitFor(event, abort, ms)) return true;
    if (!aborted) LogError(kCheck, __LINE__, timedOut);
    return false;
  }
  // The first line of the channel at or after frame; raises when none comes.
  CComPtr<DICoMScannerLine> FetchFrom(LONG frame) const {
    for (int empty = 0; empty < kRswEmptyPolls;) {
      CComPtr<IUnknown> line;
      LONG index = -1;
      // Success codes other than S_OK end the wait as well.
      if (data->GetScanLineFromChannel(channel, &line, &index) != S_OK) break;
      if (!line || index < 0) {
        ++empty;
        if (WaitForSingleObject(abort.Get(), kRswPollMs) == WAIT_OBJECT_0) break;
        continue;
      }
      CComPtr<DICoMScannerLine> scanLine;
      line->QueryInterface(IID_DICoMScannerLine, reinterpret_cast<void**>(&scanLine));
      if (index >= frame && scanLine) return scanLine;
    }
    // The exception leaves CheckRSW and Detect at once and is turned into the failed event by the
    // worker's handler.
    throw MAdjustmentFailure{};
  }
};

// Tries one width: sets it, waits until the sensor reports it, then judges five lines. False means
// that no verdict was reached, because of a failed call, a time-out or an abort; points and
// saturated are complete only when it returns true. A missing line or frame counter raises
// instead.
bool CCoMAutoAdjusterRSW::CheckRSW(Search& s, DICoKeskDstsCapture* capture, LONG width, LONG* points,
                                   bool* saturated) {
  HRESULT hr = capture->SetIntegrationLines(static_cast<USHORT>(width));
  if (FAILED(hr)) {
    LogResult(kCheck, __LINE__, _T("hr returned %#08x"), hr);
    return false;
  }
  if (!s.Await(s.widthChanged, kWidthChangeWaitMs, _T("Wait timeout while waiting for RSW to be changed (1s)"))) {
    return false;
  }
  // The event says that the setting changed, not to which value, so the width is read back until
  // it matches: up to 101 reads with 10 ms between them, about one second.
  for (int read = 0;; ++read) {
    USHORT lines = 0;
    hr = capture->GetIntegrationLines(&lines);
    if (FAILED(hr)) {
      LogResult(kCheck, __LINE__, _T("hr returned %#08x"), hr);
      return false;
    }
    if (lines == width) break;
    if (read == kReadBacks) {
      LogError(kCheck, __LINE__, _T("Wait timeout while waiting for RSW to be changed (1s)"));
      return false;
    }
    if (WaitForSingleObject(s.abort.Get(), kRswPollMs) == WAIT_OBJECT_0) return false;
  }
  LONG frame = 0;
  // The counter is read after the width has been confirmed, so the lines judged below, from three
  // frames later on, belong to the new width.
  Check(s.counter ? s.counter->GetCurrentValue(&frame) : E_POINTER);
  *points = 0;
  int hits = 0;
  for (int i = 0; i < kLinesPerProbe; ++i) {
    // The event may stand for several lines, or for lines of another channel; FetchFrom then looks
    // for one of this channel that is recent enough.
    if (!s.Await(s.newLine, kRswLineWaitMs, _T("Wait timeout while waiting for new images (2s)"))) return false;
    const std::vector<double> central = CentralIntensities(s.FetchFrom(frame + kFramesToSettle), s.fov);
    // A clipped point reads 255 or, with the weighed share of its column added, a little more.
    *points = static_cast<LONG>(std::count_if(central.begin(), central.end(), [](double v) { return v < 255.0; }));
    if (IsCentreSaturated(central)) ++hits;
  }
  *saturated = hits > 2;
  return true;
}

// Starts at width 1 and goes up to 45. current is the widest width accepted and upper the widest
// not ruled out; the search ends when they meet. Widths 2 and 3 are tried one by one, and once 3
// is accepted the rest is bisected.
bool CCoMAutoAdjusterRSW::Detect(Search& s) {
  CComPtr<IUnknown> sensor;
  Check(s.module->GetScanner(&sensor));
  CComPtr<DICoKeskDstsCapture> capture;
  Check(sensor ? sensor->QueryInterface(IID_DICoKeskDstsCapture, reinterpret_cast<void**>(&capture)) : E_POINTER);
  USHORT start = 0;
  HRESULT hr = capture->GetIntegrationLines(&start);
  if (FAILED(hr)) {
    LogResult(kWorker, __LINE__, _T("rswHR returned %#08x"), hr, kGetLinesFailed);
    return false;
  }
  CComPtr<DICoMFOVCalibration> calibration;
  CComPtr<DIFOVCalibration2> fov;
  Check(s.control->GetFOVCalibration(&calibration));
  Check(calibration ? calibration->QueryInterface(IID_DIFOVCalibration2, reinterpret_cast<void**>(&fov)) : E_POINTER);
  // The field of view is needed before the first probe, since CheckRSW counts the points in its
  // centre.
  Check(fov->GetPreferredFOV2DCenteredChannel(s.channel, &s.fov.minX, &s.fov.maxX, &s.fov.minZ, &s.fov.maxZ));
  // A failed probe puts the starting width back; false when that fails too.
  auto putBack = [&] {
    hr = capture->SetIntegrationLines(start);
    if (FAILED(hr)) LogResult(kWorker, __LINE__, _T("rswHR returned %#08x"), hr, kSetLinesFailed);
    return SUCCEEDED(hr);
  };
  LONG current = 1, upper = kWidestProbe, previous = 1;
  bool bisect = false;
  LONG points = 0;
  bool saturated = false;
  if (!CheckRSW(s, capture, 1, &points, &saturated)) {
    if (!putBack()) return false;
    // Adjust stores the width after a failure too: 0 when the very first probe failed, 1 when a
    // later one did. If the starting width cannot be put back, none is reported.
    s.width = 0;
    LogError(kWorker, __LINE__, _T("Failed to do initial rolling shutter width saturation test run"));
    return false;
  }
  LONG best = points;
  // No unsaturated point at width 1 leaves nothing to compare with, so the remaining probes run at
  // this other intensity. best stays 0 until a probe yields points.
  if (best == 0) s.laser->put_Intensity(kDarkLineIntensity);
  for (;;) {
    if (current == upper) {
      s.width = static_cast<USHORT>(current);
      // The last probe may have been a rejected width, so the accepted one is set again before its
      // integration time is read. The sensor keeps this width after the run.
      hr = capture->SetIntegrationLines(static_cast<USHORT>(current));
      if (FAILED(hr)) {
        LogResult(kWorker, __LINE__, _T("rswHR returned %#08x"), hr, kSetLinesFailed);
        return false;
      }
      ULONG time = 0;
      hr = capture->GetIntegrationTime(&time);
      if (FAILED(hr)) {
        LogResult(kWorker, __LINE__, _T("rswHR returned %#08x"), hr, kGetTimeFailed);
        return false;
      }
      s.exposure = time;
      return true;
    }
    // Rounded up, so that next lies above current: from 3 and 45 it is 24, and if 24 is rejected,
    // upper becomes 23 and next 13. With 3 and 4 it is 4, and either verdict ends the search.
    const LONG next = bisect ? (upper + current + 1) / 2 : current + 1;
    if (!CheckRSW(s, capture, next, &points, &saturated)) {
      if (!putBack()) return false;
      s.width = 1;
      LogError(kWorker, __LINE__, _T("Failed to do rolling shutter width saturation test run"));
      return false;
    }
    // With a best of 100, 75 points are rejected outright and 90 pass if the centre is not
    // saturated. A saturated centre passes only with 110 points or more and only if the probe
    // before was not a wider one.
    const bool rejected = points < 0.8 * best || (saturated && (points < 1.1 * best || previous > next));
    if (!rejected) {
      current = next;
      if (next > 2) bisect = true;
    } else if (bisect) {
      upper = std::max<LONG>(1, next - 1);
    } else {
      // Rejected while still going one by one: the width before it was accepted, so both bounds
      // meet there and the next round finishes.
      current = upper = next - 1;
    }
    // Rejected probes raise the mark as well, so later widths are measured against the best count
    // seen at any width.
    best = std::max(best, points);
    previous = next;
  }
}

// Search lives here rather than in Adjust, so it outlives the connections and the worker that
// refer to it. When Adjust raises, its locals have put the settings back and ended the capture
// before the handlers log.
HRESULT CCoMAutoAdjusterRSW::Run(LONG channel) {
  SERVICE_FLOW_SCOPE(kRswUnit, kRun);
  const MOneAdjustment adjustment(m_running);
  if (!adjustment.Held()) return E_FAIL;
  Search s;
  s.channel = channel;
  try {
    return Adjust(s);
  } catch (const MComFailure& failure) {
    LogComFailure(kRun, __LINE__, failure.hr);
    return failure.hr;
  } catch (...) {
    LogError(kRun, __LINE__, _T("An unhandled exception has been caught."));
    return E_FAIL;
  }
}

// Sets the scanner up step by step, with r declared before settings: on an early return the
// settings are put back first, then the run is stopped and scanner control left. On the normal
// path the end of the method does this explicitly, to get at the result.
HRESULT CCoMAutoAdjusterRSW::Adjust(Search& s) {
  HRESULT hr = CreateByProgId(kScannerControlProgId, IID_DICoMScannerControl, reinterpret_cast<void**>(&s.control));
  if (FAILED(hr)) {
    LogResult(kRun, __LINE__,
              _T("m_spScannerControl.CoCreateInstance(SCANNERSERVICE_SCANNERCONTROL_PROGID) returned %#08x"), hr);
    return hr;
  }
  CComPtr<DIScannerControlD> controlD;
  hr = s.control->QueryInterface(IID_DIScannerControlD, reinterpret_cast<void**>(&controlD));
  if (FAILED(hr)) {
    LogResult(kRun, __LINE__, _T("m_spScannerControl->QueryInterface(&m_spScannerControlD) returned %#08x"), hr);
    return hr;
  }
  CComPtr<IUnknown> module;
  Check(controlD->GetScannerModule(&module));
  CComPtr<DIScannerModule> scannerModule;
  if (!module || FAILED(module->QueryInterface(IID_DIScannerModule, reinterpret_cast<void**>(&scannerModule))) ||
      FAILED(module->QueryInterface(IID_DICoMScannerModuleKeskD, reinterpret_cast<void**>(&s.module)))) {
    return E_POINTER;
  }
  {
    // Kept for GetOptimalExposurePercentage, which may be called from another thread while a run
    // replaces it.
    std::lock_guard lock(m_moduleMutex);
    m_scannerModuleKeskD = s.module;
  }
  CComPtr<IUnknown> laser;
  Check(scannerModule->GetLaser(&laser));
  CComPtr<IUnknown> sensor;
  Check(s.module->GetScanner(&sensor));
  CComPtr<DICoKeskDstsCapture> capture;
  Check(laser && sensor ? sensor->QueryInterface(IID_DICoKeskDstsCapture, reinterpret_cast<void**>(&capture)) : E_POINTER);

  MAdjusterRun r;
  hr = MakeRun(r, kRswUnit, kRun, _T("m_spCaptureRun.CoCreateInstance(SCANNERSERVICE_CAPTURERUN_PROGID) returned %#08x"),
               _T("E_FAIL returned 0x80004005"));
  if (FAILED(hr)) return hr;
  r.settings->put_Mode(0);
  r.settings->put_TriggerMode(1);
  r.settings->put_TriggerFrequency(1);

  MRswSettings settings;
  Check(capture->QueryInterface(IID_DICoKeskDstsDLPControl, reinterpret_cast<void**>(&settings.dlpc)));
  hr = settings.dlpc->GetDLPCEnabled(&settings.dlpcEnabled);
  if (FAILED(hr)) {
    LogResult(kRun, __LINE__, _T("spDLPC->GetDLPCEnabled(&bDLPCEnabled) returned %#08x"), hr);
    return hr;
  }
  settings.dlpcRead = true;
  if (settings.dlpcEnabled != VARIANT_FALSE) {
    hr = settings.dlpc->SetDLPCEnabled(VARIANT_FALSE);
    if (FAILED(hr)) {
      LogResult(kRun, __LINE__, _T("spDLPC->SetDLPCEnabled(false) returned %#08x"), hr);
      return hr;
    }
    // The switch may take effect late, so the state is read back before anything is measured; a
    // failed read counts as not yet switched off.
    if (!Settle([&] {
          VARIANT_BOOL enabled = VARIANT_TRUE;
          return SUCCEEDED(settings.dlpc->GetDLPCEnabled(&enabled)) && enabled == VARIANT_FALSE;
        })) {
      LogError(kRun, __LINE__, _T("Failed to switch off DLPC"));
      return E_FAIL;
    }
  }
  laser->QueryInterface(IID_DILaser2, reinterpret_cast<void**>(&settings.laser2));
  LONG mode = 0;
  if (settings.laser2 && SUCCEEDED(settings.laser2->GetChannelMode(&mode)) && mode != 7) {
    // Noted before the switch, so that the old mode is put back even when switching fails halfway.
    settings.channelMode = mode;
    hr = settings.laser2->EnableAllChannelMode();
    if (FAILED(hr)) {
      LogResult(kRun, __LINE__, _T("spLaser2->EnableAllChannelMode() returned %#08x"), hr);
      return hr;
    }
  }
  Check(laser->QueryInterface(IID_DILaser, reinterpret_cast<void**>(&settings.laser)));
  Check(settings.laser->get_Intensity(&settings.intensity));
  settings.intensityRead = true;
  // The probes need a known intensity. The old one has been read just before, so the destructor of
  // settings can put it back if this one does not settle.
  settings.laser->put_Intensity(kProbeIntensity);
  if (!Settle([&] {
        LONG intensity = -1;
        return SUCCEEDED(settings.laser->get_Intensity(&intensity)) && intensity == kProbeIntensity;
      })) {
    LogError(kRun, __LINE__, _T("Failed to set intensity"));
    throw MAdjustmentFailure{};
  }
  s.laser = settings.laser;

  // The results of these calls do not end the adjustment here. A missing frame counter shows up in
  // CheckRSW, which raises E_POINTER on the worker.
  r.entered = SUCCEEDED(r.run->EnterScannerControl(s.control));
  r.run->Start(&r.cookie);
  s.control->GetFrameCounter(&s.counter);
  s.data = r.data;
  MSinkConnection lines, widths, stopped;
  lines.Connect<DIID__DCoMCapturedDataEvents>(r.data, DISPID_OnNewScanLine, [&s] { s.newLine.Set(); });
  widths.Connect<DIID__DCoKeskDSettingsEvents>(sensor, DISPID_OnSettingChanged,
                                               MEventTarget::Handler([&s](const DISPPARAMS* arguments) {
                                                 // The sensor reports its settings through one event,
                                                 // so the code is checked and other settings do not
                                                 // wake a probe that waits for its width.
                                                 if (SettingCode(arguments) == M_KeskDSC_INTEGRATION_LINES) {
                                                   s.widthChanged.Set();
                                                 }
                                               }));
  stopped.Connect<DIID__DCoMCaptureRunEvents2>(r.run, DISPID_OnStopped, [&s] { s.stopped.Set(); });

  // The worker ends at the abort event at the latest, so its shutdown always joins it.
  MTaskThread worker("CCoMAutoAdjusterRSW", [&s] {
    SERVICE_FLOW_SCOPE(kRswUnit, kWorker);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool found = false;
    // The exceptions have to end here: this runs on the worker's own thread, out of reach of the
    // handlers in Run. found then stays false and failed is set, which the wait below depends on.
    try {
      found = Detect(s);
    } catch (const MComFailure& failure) {
      LogComFailure(kWorker, __LINE__, failure.hr);
    } catch (...) {
      LogError(kWorker, __LINE__, _T("An unhandled exception has been caught."));
    }
    (found ? s.done : s.failed).Set();
    CoUninitialize();
  });
  worker.Launch();
  HANDLE outcomes[] = {s.done.Get(), s.failed.Get(), s.stopped.Get()};
  // The lowest index wins, so a finished search counts as success even if the capture stopped at
  // the same time.
  const DWORD outcome = WaitForMultipleObjects(3, outcomes, FALSE, INFINITE);
  s.Abort();
  // The join comes before s.width and s.exposure are read, as neither is guarded against the
  // worker.
  worker.Shutdown();
  HRESULT result = S_OK;
  if (outcome == WAIT_OBJECT_0 + 1) {
    LogError(kRun, __LINE__, _T("Error while detecting RSW"));
    result = E_FAIL;
  } else if (outcome != WAIT_OBJECT_0) {
    LogError(kRun, __LINE__, _T("Capturing was stopped while detecting RSW"));
    // The capture has already been stopped from outside, so neither Stop nor LeaveScannerControl
    // is called, here or in the destructor of r.
    r.forcedOut = true;
    result = E_FAIL;
  }
  // Width and exposure are taken over separately: when the integration time could not be read, the
  // new width is stored and the earlier exposure stays.
  if (s.width) m_optimalWidth = *s.width;
  if (s.exposure) m_optimalExposure = *s.exposure;
  if (r.cookie && !r.forcedOut) r.run->Stop(r.cookie);
  // Releasing the cookie here and clearing entered below keep the destructor of r from stopping
  // and leaving a second time. The settings go back in between, while the run still has scanner
  // control.
  r.cookie.Release();
  const HRESULT restored = settings.Restore();
  if (r.entered && !r.forcedOut) r.run->LeaveScannerControl();
  r.entered = false;
  // A channel mode that could not be put back takes precedence over the result of the search, even
  // over a failure.
  return FAILED(restored) ? restored : result;
}

HRESULT CCoMAutoAdjusterRSW::OptimalRollingShutterWidth(LONG* rollingShutterWidth) {
  if (!rollingShutterWidth) return E_POINTER;
  *rollingShutterWidth = m_optimalWidth;
  return S_OK;
}

HRESULT CCoMAutoAdjusterRSW::GetOptimalExposureTime(LONG* exposureTime) {
  if (!exposureTime) return E_POINTER;
  const ULONG time = m_optimalExposure;
  *exposureTime = static_cast<LONG>(time);
  // An exposure of 0 stands for no result; the caller still gets the 0, with S_FALSE.
  return time == 0 ? S_FALSE : S_OK;
}

// Asks the sensor to convert the stored exposure at the time of the call, through the module kept
// by the last run that got that far. The preset 0.0 is what the caller sees with S_FALSE or
// E_FAIL.
HRESULT CCoMAutoAdjusterRSW::GetOptimalExposurePercentage(double* exposurePercentage) {
  if (!exposurePercentage) return E_POINTER;
  *exposurePercentage = 0.0;
  const ULONG time = m_optimalExposure;
  if (time == 0) return S_FALSE;
  CComPtr<DICoMScannerModuleKeskD> module;
  {
    // The lock covers just the copying of the pointer; the reference held in module keeps the
    // object alive for the calls below, which run outside the lock.
    std::lock_guard lock(m_moduleMutex);
    module = m_scannerModuleKeskD;
  }
  CComPtr<IUnknown> sensor;
  CComPtr<DICoKeskDstsCapture> capture;
  double percentage = 0;
  if (!module || FAILED(module->GetScanner(&sensor)) || !sensor ||
      FAILED(sensor->QueryInterface(IID_DICoKeskDstsCapture, reinterpret_cast<void**>(&capture))) ||
      FAILED(capture->CalculateExposurePercentage(time, &percentage))) {
    return E_FAIL;
  }
  *exposurePercentage = percentage;
  return S_OK;
}
