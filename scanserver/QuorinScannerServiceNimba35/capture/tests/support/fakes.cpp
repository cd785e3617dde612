#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include "framework/core/mlogfolder.h"
#include "platform/files/path.h"

#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"
#include "platform/testing/testwait.h"

CComPtr<DICoMScannerImage> FakeImage::Make(LONG frame, LONG channel) {
  CComObject<FakeImage>* image = nullptr;
  CComObject<FakeImage>::CreateInstance(&image);
  image->m_frame = frame;
  image->m_channel = channel;
  CComPtr<DICoMScannerImage> result;
  // This is the reference that keeps the image alive; the raw pointer is not used again.
  image->QueryInterface(IID_DICoMScannerImage, reinterpret_cast<void**>(&result));
  return result;
}

CComPtr<DICoMScannerLine> FakeLine::Make(LONG frame, LONG channel, LONG pointType,
                                         bool realTime, std::vector<double> intensities,
                                         std::vector<double> points) {
  CComObject<FakeLine>* line = nullptr;
  CComObject<FakeLine>::CreateInstance(&line);
  // The vectors come in by value, so moving them fills the line without a second copy.
  line->m_intensities = std::move(intensities);
  line->m_points = std::move(points);
  line->m_realTime = realTime ? VARIANT_TRUE : VARIANT_FALSE;
  line->m_frame = frame;
  line->m_channel = channel;
  line->m_pointType = pointType;
  CComPtr<DICoMScannerLine> result;
  line->QueryInterface(IID_DICoMScannerLine, reinterpret_cast<void**>(&result));
  return result;
}

namespace {

// Wraps the values in a one-dimensional array with lower bound 0; two values get the indices 0 and
// 1, and an empty vector gives an array without elements. VariantInit frees nothing, so out must
// not own anything on entry. Afterwards it owns the array, and the caller clears it.
void ToVariant(const std::vector<double>& values, VARIANT* out) {
  VariantInit(out);
  SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  std::copy(values.begin(), values.end(), static_cast<double*>(data));
  // Ends the lock taken by SafeArrayAccessData; an array that is still locked cannot be destroyed
  // by the caller.
  SafeArrayUnaccessData(array);
  out->vt = VT_ARRAY | VT_R8;
  out->parray = array;
}

}  // namespace

HRESULT FakeLine::GetIntensity(VARIANT* intensity) {
  // Every call builds a new array, so clearing one result leaves the line and other results
  // intact.
  ToVariant(m_intensities, intensity);
  return S_OK;
}

HRESULT FakeLine::GetPointData(VARIANT* points) {
  ToVariant(m_points, points);
  return S_OK;
}

HRESULT FakeLine::put_FrameNumber(LONG frame) {
  m_frame = frame;
  return S_OK;
}
HRESULT FakeLine::get_FrameNumber(LONG* frame) {
  *frame = m_frame;
  return S_OK;
}
HRESULT FakeLine::put_RealTimeData(VARIANT_BOOL realTime) {
  m_realTime = realTime;
  return S_OK;
}
HRESULT FakeLine::get_RealTimeData(VARIANT_BOOL* realTime) {
  *realTime = m_realTime;
  return S_OK;
}
HRESULT FakeLine::put_PointType(LONG type) {
  m_pointType = type;
  return S_OK;
}
HRESULT FakeLine::get_PointType(LONG* type) {
  *type = m_pointType;
  return S_OK;
}
HRESULT FakeLine::put_ChannelNumber(LONG channel) {
  m_channel = channel;
  return S_OK;
}
HRESULT FakeLine::get_ChannelNumber(LONG* channel) {
  *channel = m_channel;
  return S_OK;
}

CComObject<FakeRun>* FakeRun::Make(LONG pointType, CComPtr<DICoMCaptureRun>& holder) {
  CComObject<FakeRun>* run = nullptr;
  CComObject<FakeRun>::CreateInstance(&run);
  run->m_pointType = pointType;
  run->QueryInterface(IID_DICoMCaptureRun, reinterpret_cast<void**>(&holder));
  return run;
}

HRESULT FakeRun::IsCriticalScan(VARIANT_BOOL* critical) {
  *critical = VARIANT_TRUE;
  return S_OK;
}
HRESULT FakeRun::put_PointType(LONG type) {
  m_pointType = type;
  return S_OK;
}
HRESULT FakeRun::get_PointType(LONG* type) {
  *type = m_pointType;
  return S_OK;
}

HRESULT FakeRun::ForceStop(LONG pos) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // One entry per call, so a test can check both how often the run was stopped and with which
    // position.
    m_forced.push_back(pos);
  }
  return S_OK;
}

HRESULT FakeRun::NewScanline(DICoMScannerLine* line) {
  LONG frame = 0;
  // Read before the lock is taken, so the mutex is not held during a call into another object.
  line->get_FrameNumber(&frame);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_frames.push_back(frame);
  // The frame is already stored, so a line answered with an error still counts as offered. The
  // answer is atomic because a test sets it from its own thread.
  return m_answer.load();
}

std::vector<LONG> FakeRun::Frames() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frames;
}

std::vector<LONG> FakeRun::ForcedStops() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_forced;
}

CComObject<FakeSink>* FakeSink::Make(CComPtr<IDispatch>& holder) {
  CComObject<FakeSink>* sink = nullptr;
  CComObject<FakeSink>::CreateInstance(&sink);
  sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&holder));
  return sink;
}

HRESULT FakeSink::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

HRESULT FakeSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO*, UINT*) {
  // A failing sink records nothing and leaves result untouched.
  if (FAILED(m_failure.load())) return m_failure.load();
  Event event{dispid, {}};
  // DISPPARAMS holds the arguments last to first, so the loop runs backwards: a call with (3, 7)
  // arrives as rgvarg {7, 3} and is stored as {3, 7}. Counting i from cArgs down to 1 keeps the
  // unsigned index from wrapping, and null params give an empty list.
  for (UINT i = params ? params->cArgs : 0; i > 0; --i) {
    const VARIANT& arg = params->rgvarg[i - 1];
    // An argument of another type becomes 0 instead of being skipped, so the later ones keep their
    // places.
    event.args.push_back(arg.vt == VT_I4 ? arg.lVal : 0);
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
  }
  // Null when the caller wants no return value.
  if (result) {
    result->vt = VT_I4;
    result->lVal = m_answer.load();
  }
  return S_OK;
}

std::vector<FakeSink::Event> FakeSink::Events() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_events;
}

bool FakeSink::WaitForEvents(size_t n) {
  return testwait::Eventually([&] { return Events().size() >= n; });
}

HRESULT FakeFrameCounter::GetCurrentValue(LONG* frame) {
  *frame = current.load();
  return S_OK;
}

HRESULT FakeFrameCounter::WaitForNextRTValue(LONG* frame) {
  // The counter does not move and frame stays unwritten. Otherwise the first wait gives 100, as
  // current starts at 99, and the atomic increment gives two waiting threads different frames.
  if (silent.load()) return E_FAIL;
  *frame = ++current;
  return S_OK;
}

CComObject<FakeScannerControl>* FakeScannerControl::Make(CComPtr<DICoMScannerControl>& holder) {
  CComObject<FakeScannerControl>* control = nullptr;
  CComObject<FakeScannerControl>::CreateInstance(&control);
  control->QueryInterface(IID_DICoMScannerControl, reinterpret_cast<void**>(&holder));
  CComObject<FakeFrameCounter>* counter = nullptr;
  CComObject<FakeFrameCounter>::CreateInstance(&counter);
  // The holder owns the counter; the raw pointer set next lets tests reach current and silent. The
  // module below is kept in the same way.
  counter->QueryInterface(IID_DIFrameCounter, reinterpret_cast<void**>(&control->counterHolder));
  control->counter = counter;
  CComObject<FakeModule>* module = nullptr;
  CComObject<FakeModule>::CreateInstance(&module);
  module->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&control->moduleHolder));
  control->module = module;
  return control;
}

HRESULT FakeScannerControl::GetCaptureStore(DICoMCaptureStore** result) {
  *result = store;
  // Without a store the call still succeeds and gives null, unlike the laser, calibration and
  // frame grabber, which answer E_NOTIMPL.
  if (store) store->AddRef();
  return S_OK;
}

HRESULT FakeScannerControl::GetFrameCounter(DIFrameCounter** result) {
  *result = counterHolder;
  // No null check, as Make always sets the counter; a control created by any other route would
  // have none.
  counterHolder->AddRef();
  return S_OK;
}

HRESULT FakeScannerControl::RefReady2(LONG* start) {
  std::lock_guard<std::mutex> lock(m_mutex);
  *start = 1;
  // Every hold gets the number 1, so only the count tells how many are open.
  ++m_holds;
  return S_OK;
}

HRESULT FakeScannerControl::ReleaseReady2(LONG start) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // After one RefReady2, the first release with 1 brings the holds to 0 and the releases to 1; a
  // second one fails and changes neither.
  if (start != 1 || m_holds == 0) return E_FAIL;  // a mismatched release
  --m_holds;
  ++m_releases;
  return S_OK;
}

HRESULT FakeScannerControl::GetScannerModule(IUnknown** result) {
  *result = moduleHolder;
  moduleHolder->AddRef();
  return S_OK;
}

LONG FakeScannerControl::Holds() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_holds;
}

LONG FakeScannerControl::Releases() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_releases;
}

HRESULT FakeScannerControl::GetCaptureImageStore(DICoMCaptureImageStore** result) {
  *result = imageStore;
  if (imageStore) imageStore->AddRef();
  return S_OK;
}

namespace {

template <class I>
HRESULT HandOut(I* object, I** out) {
  // Leaves out unwritten, so the caller must look at the result before using the pointer.
  if (!object) return E_NOTIMPL;
  *out = object;
  object->AddRef();
  return S_OK;
}

}  // namespace

HRESULT FakeScannerControl::GetLaser(DILaser** result) { return HandOut(laser.p, result); }

HRESULT FakeScannerControl::GetFOVCalibration(DICoMFOVCalibration** result) {
  return HandOut(calibration.p, result);
}

HRESULT FakeScannerControl::GetFrameGrabber(DIFrameGrabber** result) {
  return HandOut(frameGrabber.p, result);
}

CComObject<CallingBackSink>* CallingBackSink::Make(CComPtr<IDispatch>& holder,
                                                   std::function<void()> call) {
  CComObject<CallingBackSink>* sink = nullptr;
  CComObject<CallingBackSink>::CreateInstance(&sink);
  sink->m_call = std::move(call);
  sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&holder));
  return sink;
}

void CallingBackSink::FinalRelease() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Waits with the mutex held, so the stored call must not use this sink's own accessors.
  for (std::future<void>& call : m_pending) call.wait();
}

HRESULT CallingBackSink::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

HRESULT CallingBackSink::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                UINT*) {
  // The explicit policy forces a new thread. A deferred call would never become ready in the wait
  // below and would count as late.
  std::future<void> call = std::async(std::launch::async, m_call);
  // If the firing thread holds a lock the call needs, the call cannot end while this wait blocks
  // that thread. The limit breaks the tie: Invoke returns, the lock is let go and the call
  // finishes later.
  const bool inTime = call.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  std::lock_guard<std::mutex> lock(m_mutex);
  ++(inTime ? m_inTime : m_late);
  // Destroying a future from std::async blocks until its call ends, so a late one is kept;
  // dropping it here would hang the firing thread.
  m_pending.push_back(std::move(call));
  m_changed.notify_all();
  return S_OK;
}

size_t CallingBackSink::InTime() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_inTime;
}

size_t CallingBackSink::Late() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_late;
}

bool CallingBackSink::WaitForEvents(size_t n) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // One late event is counted after about 10 s, well within this limit. The result is false if
  // fewer than n were handled in time.
  return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_inTime + m_late >= n; });
}

std::string ServiceLogText() {
  const MString path = GetLogFolder() + _T("QuorinScannerServiceNimba.log");
  std::ifstream in(platform::MapPath(std::basic_string_view<TCHAR>(static_cast<const TCHAR*>(path))));
  // Reads the file byte by byte, white space included. A log that cannot be opened gives an empty
  // string, so a test can poll before anything has been written.
  return {std::istreambuf_iterator<char>(in), {}};
}

CComPtr<ILifetick> FakeClient::Make() {
  CComObject<FakeClient>* made = nullptr;
  CComObject<FakeClient>::CreateInstance(&made);
  CComPtr<ILifetick> lifetick;
  made->QueryInterface(IID_Lifetick, reinterpret_cast<void**>(&lifetick));
  return lifetick;
}

namespace {

// The client of a fake: a new reference, or none.
HRESULT HandOutClient(ILifetick* client, ILifetick** lifetick) {
  *lifetick = client;
  if (client) client->AddRef();
  return S_OK;
}

}  // namespace

// A run without a client answers S_OK with a null pointer, so callers must check the pointer as
// well as the result.
HRESULT FakeRun::GetClientLifetick(ILifetick** lifetick) { return HandOutClient(client, lifetick); }

HRESULT FakeScannerControl::GetClientLifetick(ILifetick** lifetick) {
  return HandOutClient(client, lifetick);
}
