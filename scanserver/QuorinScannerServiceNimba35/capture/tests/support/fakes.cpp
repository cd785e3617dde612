#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

#include <chrono>
#include <thread>

#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"

CComPtr<DICoMScannerLine> FakeLine::Make(LONG frame, LONG channel, LONG pointType) {
  CComObject<FakeLine>* line = nullptr;
  CComObject<FakeLine>::CreateInstance(&line);
  line->m_frame = frame;
  line->m_channel = channel;
  line->m_pointType = pointType;
  CComPtr<DICoMScannerLine> result;
  line->QueryInterface(IID_DICoMScannerLine, reinterpret_cast<void**>(&result));
  return result;
}

HRESULT FakeLine::put_FrameNumber(LONG frame) {
  m_frame = frame;
  return S_OK;
}
HRESULT FakeLine::get_FrameNumber(LONG* frame) {
  *frame = m_frame;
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
    m_forced.push_back(pos);
  }
  if (m_store) m_store->RemoveCaptureRunAt(pos);
  return S_OK;
}

HRESULT FakeRun::NewScanline(DICoMScannerLine* line) {
  LONG frame = 0;
  line->get_FrameNumber(&frame);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_frames.push_back(frame);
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
  if (FAILED(m_failure.load())) return m_failure.load();
  LONG argument = 0;
  if (params && params->cArgs > 0 && params->rgvarg[params->cArgs - 1].vt == VT_I4) {
    argument = params->rgvarg[params->cArgs - 1].lVal;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({dispid, argument});
  }
  if (result) {
    result->vt = VT_I4;
    result->lVal = 0;
  }
  return S_OK;
}

std::vector<FakeSink::Event> FakeSink::Events() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_events;
}

bool FakeSink::WaitForEvents(size_t n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Events().size() < n) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
