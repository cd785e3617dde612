/*
 * Serves one scan stripe to COM clients: scalar attributes are forwarded to the stripe, per-point
 * data leaves as freshly made arrays, and the whole stripe can be written out as bytes. The
 * constructor takes a stripe from the pool and SetScanStripe can swap in another. The array
 * getters share GetArray, which does the locking, the checks and the allocation, while each getter
 * supplies only the element type and the stripe call. Methods that read or write the stripe's
 * contents do so under the object's lock and return E_FAIL when there is none.
 */
#include "scanserver/KeskDscanner/images/ccomscannerlinekeskd.h"

#include <vector>

#include "framework/core/tracing.h"
#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"

const platform::ClassRegistration kScannerLineRegistration = {
    &CLSID_CoMScannerLineKeskD,
    u"Quorin.KeskDscanner.ScannerLineKeskD.3",
    u"Quorin.KeskDscanner.ScannerLineKeskD",
    u"CoMScannerLineKeskD Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

namespace {

FLOW_CLASS(CCoMScannerLineKeskD);

}  // namespace

// SetScanStripe refuses null, so the missing-stripe checks below can only trigger if Take yields
// nothing here.
CCoMScannerLineKeskD::CCoMScannerLineKeskD() : m_stripe(GetLineStripePool().Take()) {}

// The values fill writes into a buffer of perPoint entries per point, as a new array of vt in
// out. A failure to make the array is reported (E_OUTOFMEMORY), out then unchanged.
template <class T, class Fill>
HRESULT CCoMScannerLineKeskD::GetArray(VARIANT* out, VARTYPE vt, int perPoint, Fill fill) {
  if (out == nullptr) return E_POINTER;
  // Held across both the size query and the fill, so SetScanStripe cannot swap the stripe between
  // them and make the buffer the wrong length.
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  // Counts array entries, not points: 100 points with perPoint 3 give 300.
  const int count = m_stripe->GetSize() * perPoint;
  std::vector<T> values(static_cast<std::size_t>(count));
  // Runs with the lock held and the stripe present, which is why the getters' lambdas use m_stripe
  // without a check of their own.
  fill(values.data(), count);
  VARIANT made;
  VariantInit(&made);
  // T and vt must describe the same element, as double with VT_R8, LONG with VT_I4 and BYTE with
  // VT_UI1 do.
  const HRESULT hr = AllocVariantArray(&made, static_cast<ULONG>(count), vt, values.data());
  if (FAILED(hr)) return hr;
  // Releases what out held before, so callers must pass an initialized VARIANT. The assignment
  // that follows hands the new array over; made must not be cleared, or out would refer to freed
  // memory.
  VariantClear(out);
  *out = made;
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::put_FrameNumber(LONG frame) {
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  // Kept in the stripe, not in this object, so a value set before SetScanStripe goes away with the
  // old stripe. The channel, trigger, temperature, frequency and point type behave the same way.
  m_stripe->SetImageNumber(frame);
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::get_FrameNumber(LONG* frame) {
  if (frame == nullptr) return E_POINTER;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  *frame = m_stripe->GetImageNumber();
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::GetPointData(VARIANT* points) {
  // n is the number of doubles, three times the number of points.
  return GetArray<double>(points, VT_R8, 3, [&](double* b, int n) { m_stripe->GetCoordinates(b, n); });
}

HRESULT CCoMScannerLineKeskD::GetQuality(VARIANT* quality) {
  return GetArray<double>(quality, VT_R8, 1, [&](double* b, int n) { m_stripe->GetQualities(b, n); });
}

HRESULT CCoMScannerLineKeskD::GetIntensity(VARIANT* intensity) {
  return GetArray<double>(intensity, VT_R8, 1, [&](double* b, int n) { m_stripe->GetIntensities(b, n); });
}

HRESULT CCoMScannerLineKeskD::GetPointInfoBytes(VARIANT* info) {
  return GetArray<BYTE>(info, VT_UI1, 1, [&](BYTE* b, int n) { m_stripe->GetInfos(b, n); });
}

HRESULT CCoMScannerLineKeskD::GetEALP(VARIANT* values) {
  return GetArray<LONG>(values, VT_I4, 1, [&](LONG* b, int n) { m_stripe->GetEALPs(b, n); });
}

HRESULT CCoMScannerLineKeskD::GetTime(VARIANT* times) {
  return GetArray<LONG>(times, VT_I4, 1, [&](LONG* b, int n) { m_stripe->GetCaptureTimes(b, n); });
}

HRESULT CCoMScannerLineKeskD::GetSize(LONG* size) {
  if (size == nullptr) return E_POINTER;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  *size = m_stripe->GetSize();
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::put_PointType(LONG type) {
  if (type != 0 && type != 1) return E_FAIL;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  // Swaps 0 and 1: a 0 is stored as 1, and get_PointType turns it back with 1 - 1 = 0.
  m_stripe->SetPointType(1 - type);
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::get_PointType(LONG* type) {
  if (type == nullptr) return E_POINTER;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  const LONG stored = m_stripe->GetPointType();
  if (stored == 0 || stored == 1) *type = 1 - stored;
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::put_ChannelNumber(LONG channel) {
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  m_stripe->SetChannelNumber(channel);
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::get_ChannelNumber(LONG* channel) {
  if (channel == nullptr) return E_POINTER;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  *channel = m_stripe->GetChannelNumber();
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::put_RealTimeData(VARIANT_BOOL realTime) {
  ObjectLock lock(this);
  // VARIANT_TRUE is -1, so a caller passing 1 stores false. The flag belongs to the line itself,
  // so it needs no stripe and outlasts a change of stripe.
  m_realTimeData = realTime == VARIANT_TRUE;
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::get_RealTimeData(VARIANT_BOOL* realTime) {
  if (realTime == nullptr) return E_POINTER;
  ObjectLock lock(this);
  *realTime = m_realTimeData ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::put_TriggerNumber(LONG trigger) {
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  m_stripe->SetTriggerNumber(trigger);
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::get_TriggerNumber(LONG* trigger) {
  if (trigger == nullptr) return E_POINTER;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  *trigger = m_stripe->GetTriggerNumber();
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::GetTemperature(double* temperature) {
  if (temperature == nullptr) return E_POINTER;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  *temperature = m_stripe->GetTemperature();
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::SetTemperature(double temperature) {
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  m_stripe->SetTemperature(temperature);
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::GetFrequency(double* frequency) {
  if (frequency == nullptr) return E_POINTER;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  *frequency = m_stripe->GetFrequency();
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::SetFrequency(double frequency) {
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  m_stripe->SetFrequency(frequency);
  return S_OK;
}

HRESULT CCoMScannerLineKeskD::_GetScanStripe(VARIANT* stripe) {
  FLOW_METHOD(CCoMScannerLineKeskD, "_GetScanStripe");
  if (stripe == nullptr) return E_POINTER;
  ObjectLock lock(this);
  if (!m_stripe) {
    static const TCHAR kNoStripe[] = _T("m_pScanStripe2D is NULL");
    FlowLogError(RootError, kNoStripe, __LINE__, flowScope_);
    return E_FAIL;
  }
  // The stripe is written twice: first into a counter, just to learn the size, then into a buffer
  // of exactly that many bytes. Both passes run under the same lock, so a setter on this object
  // cannot alter the stripe between them.
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  // A failure in either pass returns before the out value is touched.
  if (!m_stripe->WriteBinary(counting)) return E_FAIL;
  std::vector<BYTE> bytes(counter.GetCount());
  IOutFilerStreamBinary writer(bytes.data(), bytes.size());
  MFiler filer(nullptr, &writer);
  if (!m_stripe->WriteBinary(filer)) return E_FAIL;
  return AllocVariantArray(stripe, static_cast<ULONG>(bytes.size()), VT_UI1, bytes.data());
}

bool CCoMScannerLineKeskD::SetScanStripe(MScanStripe2D* stripe) {
  // On false the caller still owns what it passed, and the current stripe stays in place.
  if (stripe == nullptr) return false;
  ObjectLock lock(this);
  m_stripe.reset(stripe);
  return true;
}

MScanStripe2D* CCoMScannerLineKeskD::GetScanStripe() {
  ObjectLock lock(this);
  // The lock covers only reading the pointer, not its later use. The pointer holds until the next
  // SetScanStripe or the end of the line, and the caller must not delete it.
  return m_stripe.get();
}
