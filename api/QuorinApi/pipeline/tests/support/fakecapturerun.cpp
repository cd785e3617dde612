/*
 * Plays the scanner service in process: a line is serialised, queued in the captured data and then
 * announced by an event, and a reader takes the queued lines out by lowest frame number. The run
 * hands out that queue, gives a cookie at Start and checks it at Stop. Asking for the end starts a
 * thread that delivers the remaining lines and then the chosen answer; Stop, a further end request
 * and the destructor join it first. Calls the tests do not expect go to stubs::Unexpected.
 */
#include "api/QuorinApi/pipeline/tests/support/fakecapturerun.h"

#include <chrono>
#include <cstring>

#include "framework/filers/mfiler.h"
#include "framework/filers/mstreamfiler.h"
#include "platform/oleaut/safearray.h"
#include "platform/testing/stubs.h"

namespace pipelinetest {
namespace {

// One flag per thread, so service work on one thread does not mark what another thread allocates
// meanwhile.
thread_local bool inService = false;

class ServiceScope {
 public:
  // Keeps the outer value, so when a nested scope ends the flag stays true until the outermost one
  // ends.
  ServiceScope() : m_outer(inService) { inService = true; }
  ~ServiceScope() { inService = m_outer; }

 private:
  bool m_outer;
};

VARIANT I4(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

template <class T>
CComPtr<T> Make() {
  // As in ATL, CreateInstance gives an object with no reference counted yet; the CComPtr takes the
  // first.
  CComObjectNoLock<T>* object = nullptr;
  CComObjectNoLock<T>::CreateInstance(&object);
  return CComPtr<T>(object);
}

}  // namespace

std::vector<BYTE> Serialise(const MScanStripe2D& stripe) {
  MLightArray<unsigned char> bytes;
  IOutFilerLightStream writer(&bytes);
  MFiler filer(nullptr, &writer);
  stripe.WriteBinary(filer);
  return std::vector<BYTE>(bytes.GetData(), bytes.GetData() + bytes.GetSize());
}

bool FakeCapturedData::InService() { return inService; }

void FakeCapturedData::Push(LONG frame, std::vector<BYTE> bytes, bool withArray) {
  {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(Line{frame, std::move(bytes), withArray});
  }
  // Notified after the lock is released, so a woken waiter does not block on the mutex at once.
  m_added.notify_all();
}

size_t FakeCapturedData::Waiting() {
  std::lock_guard lock(m_mutex);
  return m_lines.size();
}

HRESULT FakeCapturedData::NumLinesAdded(LONG*) { return stubs::Unexpected(__func__); }
HRESULT FakeCapturedData::AddScanLine(IUnknown*) { return stubs::Unexpected(__func__); }
HRESULT FakeCapturedData::GetScanLine(IUnknown**, LONG*) { return stubs::Unexpected(__func__); }

HRESULT FakeCapturedData::SetFixedSize(LONG size) {
  fixedSize = size;
  return S_OK;
}

HRESULT FakeCapturedData::GetScanLineSerialized(VARIANT* stripe, LONG* index) {
  ServiceScope scope;
  // Counted before the failure check, so failed reads count too. A failing read leaves the line
  // queued and both outputs untouched.
  ++reads;
  if (FAILED(readResult)) return readResult;
  std::lock_guard lock(m_mutex);
  VariantInit(stripe);
  *index = -1;
  // An empty queue is a success with an empty VARIANT and index -1, so a caller has to look at the
  // index and not just the result.
  if (m_lines.empty()) return S_OK;
  // The smallest frame number first, as the service does over its channels.
  auto oldest = m_lines.begin();
  // Lines may be pushed out of order, so the whole queue is searched. The strict comparison keeps
  // arrival order among equal numbers: with frames 5, 3, 3 the first 3 goes out first.
  for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
    if (it->frame < oldest->frame) oldest = it;
  }
  *index = oldest->frame;
  // Without an array the index still names the frame while the VARIANT stays empty.
  if (oldest->withArray) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(oldest->bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!oldest->bytes.empty()) std::memcpy(data, oldest->bytes.data(), oldest->bytes.size());
    SafeArrayUnaccessData(array);
    stripe->vt = VT_ARRAY | VT_UI1;
    stripe->parray = array;
  }
  // Erased only after the copy, since oldest refers into the queue.
  m_lines.erase(oldest);
  return S_OK;
}

HRESULT FakeCapturedData::WaitForScanLine(ULONG, IUnknown**, LONG*) {
  return stubs::Unexpected(__func__);
}

HRESULT FakeCapturedData::WaitForScanLineFromChannel(ULONG, LONG, IUnknown**, LONG*) {
  return stubs::Unexpected(__func__);
}

HRESULT FakeCapturedData::WaitForScanLineSerialized(ULONG timeout, VARIANT* stripe, LONG* index) {
  ++waits;
  {
    // The inner block must release the mutex before GetScanLineSerialized locks it again, as it is
    // not recursive. Another reader can take the line in between, and this call then answers as
    // for an empty queue.
    std::unique_lock lock(m_mutex);
    // A timeout is not reported apart: the read below then finds nothing and returns S_OK with
    // index -1. Each wait also adds one to reads.
    m_added.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return !m_lines.empty(); });
  }
  return GetScanLineSerialized(stripe, index);
}

HRESULT FakeCapturedData::GetTypeInfoCount(UINT*) { return stubs::Unexpected(__func__); }
HRESULT FakeCapturedData::GetTypeInfo(UINT, LCID, ITypeInfo**) {
  return stubs::Unexpected(__func__);
}
HRESULT FakeCapturedData::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return stubs::Unexpected(__func__);
}
HRESULT FakeCapturedData::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                 UINT*) {
  return stubs::Unexpected(__func__);
}

CComPtr<FakeCaptureRun> FakeCaptureRun::Create() {
  CComPtr<FakeCaptureRun> run = Make<FakeCaptureRun>();
  run->data = Make<FakeCapturedData>();
  return run;
}

FakeCaptureRun::~FakeCaptureRun() { JoinTail(); }

HRESULT FakeCaptureRun::_InternalQueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Each interface has its own base subobject, so the cast must match the requested one. IUnknown
  // always goes through the same base, which keeps the object's COM identity stable.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_DICaptureRunD) {
    *object = static_cast<DICaptureRunD*>(this);
  } else if (riid == IID_DICaptureSettings && offersSettings) {
    *object = static_cast<DICaptureSettings*>(this);
  } else if (riid == IID_IConnectionPointContainer && offersEvents) {
    *object = static_cast<IConnectionPointContainer*>(this);
  } else {
    return E_NOINTERFACE;
  }
  static_cast<IUnknown*>(*object)->AddRef();
  return S_OK;
}

void FakeCaptureRun::AddLine(LONG frame, const MScanStripe2D& stripe) {
  AddLine(frame, Serialise(stripe));
}

void FakeCaptureRun::AddLine(LONG frame, const std::vector<BYTE>& bytes) {
  ServiceScope scope;
  // Queued before it is announced, so a handler that reads on the event finds the line.
  data->Push(frame, bytes);
  FireAccepted(frame);
}

void FakeCaptureRun::FireAccepted(LONG frame) {
  FireDispatch(DISPID_OnScanlineAcceptedChannel, {I4(frame), I4(0), I4(1)});
}

void FakeCaptureRun::FireRejected(LONG frame, LONG type) {
  FireDispatch(DISPID_OnScanlineRejectedChannel, {I4(frame), I4(0), I4(type)});
}

void FakeCaptureRun::FireStopped() { FireDispatch(DISPID_OnStopped, {}); }

void FakeCaptureRun::SetTail(std::vector<std::pair<LONG, std::vector<BYTE>>> lines) {
  std::lock_guard lock(m_tailMutex);
  m_tail = std::move(lines);
}

HRESULT FakeCaptureRun::GetCapturedData(IUnknown** capturedData) {
  if (FAILED(capturedDataResult)) return capturedDataResult;
  *capturedData = static_cast<DICoMCapturedData*>(data.p);
  (*capturedData)->AddRef();
  return S_OK;
}

HRESULT FakeCaptureRun::ReadyScanner() {
  // Keeps the mode as it is at this moment, so a put_Mode that comes later does not show here.
  modeWhenReadied = mode.load();
  return S_OK;
}
HRESULT FakeCaptureRun::FinishScanner() {
  ++finishes;
  return running ? E_FAIL : S_OK;
}
HRESULT FakeCaptureRun::IsReady(VARIANT_BOOL* ready) {
  *ready = VARIANT_TRUE;
  return S_OK;
}

HRESULT FakeCaptureRun::Start(IUnknown** cookie) {
  ++starts;
  if (FAILED(startResult)) return startResult;
  // The cookie is a fresh object used just for its identity; it is not the run's own data. The run
  // keeps one reference and the caller gets another.
  CComPtr<FakeCapturedData> made = Make<FakeCapturedData>();
  m_cookie = static_cast<DICoMCapturedData*>(made.p);
  *cookie = m_cookie;
  (*cookie)->AddRef();
  running = true;
  return S_OK;
}

HRESULT FakeCaptureRun::Stop(IUnknown* cookie) {
  ++stops;
  // Lets the remaining lines and the run's answer arrive before the run counts as stopped.
  JoinTail();
  // A wrong cookie is only recorded, and the stop goes on.
  if (cookie != m_cookie) wrongCookie = true;
  // A failed stop leaves the run running with its cookie, so a later Stop can still succeed.
  if (FAILED(stopResult)) return stopResult;
  running = false;
  m_cookie.Release();
  return S_OK;
}

HRESULT FakeCaptureRun::IsRunning(VARIANT_BOOL* value) {
  *value = running ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The setters returning S_OK here drop their value, except put_Mode, which stores it.
HRESULT FakeCaptureRun::put_NumScanLines(LONG) { return S_OK; }
HRESULT FakeCaptureRun::get_NumScanLines(LONG*) { return stubs::Unexpected(__func__); }
HRESULT FakeCaptureRun::put_Mode(LONG value) {
  mode = value;
  return S_OK;
}
HRESULT FakeCaptureRun::get_Mode(LONG*) { return stubs::Unexpected(__func__); }
HRESULT FakeCaptureRun::put_TriggerMode(LONG) { return S_OK; }
HRESULT FakeCaptureRun::get_TriggerMode(LONG*) { return stubs::Unexpected(__func__); }
HRESULT FakeCaptureRun::put_TriggerFrequency(LONG) { return S_OK; }
HRESULT FakeCaptureRun::get_TriggerFrequency(LONG*) { return stubs::Unexpected(__func__); }
HRESULT FakeCaptureRun::put_StartFrame(LONG) { return S_OK; }
HRESULT FakeCaptureRun::get_StartFrame(LONG*) { return stubs::Unexpected(__func__); }
HRESULT FakeCaptureRun::put_EndFrame(LONG) { return S_OK; }
HRESULT FakeCaptureRun::get_EndFrame(LONG*) { return stubs::Unexpected(__func__); }
HRESULT FakeCaptureRun::IsFrameValid(LONG, LONG, VARIANT_BOOL*) {
  return stubs::Unexpected(__func__);
}
HRESULT FakeCaptureRun::IncrementNumScanLines(LONG) { return stubs::Unexpected(__func__); }

HRESULT FakeCaptureRun::EndWithCurrentFrame(LONG* frame) {
  ++ends;
  if (FAILED(endResult)) return endResult;
  *frame = currentFrame;
  // Assigning to a std::thread that is still joinable ends the process, so an earlier tail is
  // joined first.
  JoinTail();
  // The scanner's own thread goes on: the lines up to the end frame, then the run's answer.
  m_tailThread = std::thread([this, last = LONG{currentFrame}] {
    std::vector<std::pair<LONG, std::vector<BYTE>>> lines;
    {
      std::lock_guard lock(m_tailMutex);
      // Taking the lines by swap delivers them once and leaves the mutex free while events fire.
      lines.swap(m_tail);
    }
    for (auto& line : lines) {
      data->Push(line.first, std::move(line.second));
      FireAccepted(line.first);
    }
    if (end == End::Rejects) FireRejected(last + 1, 2);
    if (end == End::Stops) FireStopped();
  });
  return S_OK;
}

HRESULT FakeCaptureRun::IsCriticalScan(VARIANT_BOOL*) { return stubs::Unexpected(__func__); }
HRESULT FakeCaptureRun::put_PointType(LONG) { return stubs::Unexpected(__func__); }
HRESULT FakeCaptureRun::get_PointType(LONG*) { return stubs::Unexpected(__func__); }

HRESULT FakeCaptureRun::GetTypeInfoCount(UINT*) { return stubs::Unexpected(__func__); }
HRESULT FakeCaptureRun::GetTypeInfo(UINT, LCID, ITypeInfo**) { return stubs::Unexpected(__func__); }
HRESULT FakeCaptureRun::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return stubs::Unexpected(__func__);
}
HRESULT FakeCaptureRun::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                               UINT*) {
  return stubs::Unexpected(__func__);
}

void FakeCaptureRun::JoinTail() {
  // Does nothing when no tail was started or it was already joined, so repeated calls are fine. A
  // thread cannot join itself, so this must not run on the tail thread.
  if (m_tailThread.joinable()) m_tailThread.join();
}

}  // namespace pipelinetest
