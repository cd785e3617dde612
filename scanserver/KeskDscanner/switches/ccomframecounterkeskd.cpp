/*
 * Answers frame number queries by asking the scanner module anew on each call; no number is kept
 * between calls. GetCurrentValue reads once, while WaitForNextRTValue takes a first reading and
 * polls until the number differs. Both run their work as a body handed to AtBoundary, throw named
 * errors inside it and return the HRESULT it gives. The stored server reference plays no part in
 * the readings: it is only kept and handed back.
 */
#include "scanserver/KeskDscanner/switches/ccomframecounterkeskd.h"

#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"
#include "scanserver/KeskDscanner/module/ccomscannermodulekeskd.h"
#include "scanserver/KeskDscanner/objects/comboundary.h"

const platform::ClassRegistration kFrameCounterKeskDRegistration = {
    &CLSID_CoMFrameCounterKeskD,
    u"Quorin.KeskDscanner.FrameCounterKeskD.3",
    u"Quorin.KeskDscanner.FrameCounterKeskD",
    u"CoMFrameCounterKeskD Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

namespace {

FLOW_CLASS(CCoMFrameCounterKeskD);

constexpr DWORD kPollInterval = 10;
// Together with the poll interval this allows at most 2000 / 10 = 200 waits. The limit adds up the
// waits asked for, not measured time, so a call can last longer than two seconds.
constexpr DWORD kWaitLimit = 2000;

template <class F>
HRESULT AtBoundary(const TCHAR* method, const IID& iid, F body) {
  return AtComBoundary(CLSID_CoMFrameCounterKeskD, kFlowClass_CCoMFrameCounterKeskD, method, iid, body);
}

}  // namespace

HRESULT CCoMFrameCounterKeskD::put_KeskDServer(IUnknown* sensor) {
  m_server = sensor;
  return S_OK;
}

HRESULT CCoMFrameCounterKeskD::get_KeskDServer(IUnknown** sensor) {
  FLOW_METHOD(CCoMFrameCounterKeskD, "get_KeskDServer");
  return AtBoundary(_T("get_KeskDServer"), IID_DICoMFrameCounterKeskD, [&] {
    if (sensor == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    *sensor = nullptr;
    // With no server set the caller gets a null pointer and no error is raised.
    if (!m_server) return;
    const HRESULT hr = m_server->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(sensor));
    if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr)), "QueryIUnknown");
  });
}

HRESULT CCoMFrameCounterKeskD::Reset() { return S_OK; }

HRESULT CCoMFrameCounterKeskD::WaitForNextValue(LONG*) { return E_NOTIMPL; }

HRESULT CCoMFrameCounterKeskD::GetCurrentValue(LONG* frame) {
  FLOW_METHOD(CCoMFrameCounterKeskD, "GetCurrentValue");
  return AtBoundary(_T("GetCurrentValue"), IID_DIFrameCounter, [&] {
    if (frame == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    // Lives until the body ends, so it spans both the lookup of the module and the reading from
    // it.
    const CurrentScannerModule use;
    CCoMScannerModuleKeskD* module = CCoMScannerModuleKeskD::GetInstance(use);
    if (module == nullptr) FLOW_THROW_ERROR("NoScannerModule");
    *frame = module->GetLastReceivedFrameNumber();
  });
}

HRESULT CCoMFrameCounterKeskD::WaitForNextRTValue(LONG* frame) {
  FLOW_METHOD(CCoMFrameCounterKeskD, "WaitForNextRTValue");
  return AtBoundary(_T("WaitForNextRTValue"), IID_DIFrameCounter, [&] {
    if (frame == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    const CurrentScannerModule use;
    CCoMScannerModuleKeskD* module = CCoMScannerModuleKeskD::GetInstance(use);
    if (module == nullptr) FLOW_THROW_ERROR("NoScannerModule");
    const LONG first = module->GetLastReceivedFrameNumber();
    // Read again at once, so a frame arriving between the two readings ends the call without a
    // wait. Any difference counts, even a lower number. With 41 read first and 42 after one wait,
    // the result is 42.
    LONG number = module->GetLastReceivedFrameNumber();
    for (DWORD slept = 0; number == first && slept < kWaitLimit; slept += kPollInterval) {
      m_wait(kPollInterval);
      number = module->GetLastReceivedFrameNumber();
    }
    *frame = number;
    // A new number read on the last poll counts: only an unchanged counter times out.
    if (number == first) FLOW_THROW_ERROR("TimeOut");
  });
}
