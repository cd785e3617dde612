/*
 * Implements two lockable COM property holders and the registration records of their classes. Each
 * accessor holds the object's lock for its whole body, so a get on one thread does not see a put
 * on another half done. Setters store what they are given, without a range check or a comparison
 * of minimum and maximum. Numeric getters share GetValue, while the consumer getter relies on
 * CComPtr for its reference count.
 */
#include "api/QuorinApi/device/ccomlocalisertriggerobjects.h"

namespace {

// The QuorinApi module's AppID, which is also the identifier of its type library.
constexpr GUID kQuorinApiModuleId = {
    0x5858D28D, 0x0963, 0x40E2, {0xB6, 0x37, 0x12, 0x79, 0x70, 0x37, 0x81, 0x0E}};

}  // namespace

// The ProgID differs from the class name. Clients that create the object by ProgID look up this
// exact text, so it cannot simply be changed to match the class.
const platform::ClassRegistration kLocaliserTriggerParametersRegistration = {
    &CLSID_CCoMLocaliserTriggerParameters,
    u"QuorinApi.LocaliserMsrmntSettings.1",
    u"QuorinApi.LocaliserMsrmntSettings",
    u"CCoMLocaliserTriggerParameters Object",
    u"free",
    &kQuorinApiModuleId,
    &kQuorinApiModuleId,
};

const platform::ClassRegistration kLocaliserTriggerPropertiesRegistration = {
    &CLSID_CCoMLocaliserTriggerProperties,
    u"QuorinApi.LocaliserTriggerProperties.1",
    u"QuorinApi.LocaliserTriggerProperties",
    u"CCoMLocaliserTriggerProperties Object",
    u"free",
    &kQuorinApiModuleId,
    &kQuorinApiModuleId,
};

namespace {

// Reads value through a reference to the member, so the caller must hold the object's lock during
// the call.
template <class T>
HRESULT GetValue(T* out, const T& value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

HRESULT CCoMLocaliserTriggerParameters::get_LocaliserCycleConsumer(
    ILocaliserCycleConsumer** consumer) {
  ObjectLock lock(this);
  // The caller's reference is added under the lock; otherwise a put on another thread could
  // release the consumer between the read and the AddRef.
  return m_consumer.CopyTo(consumer);
}

HRESULT CCoMLocaliserTriggerParameters::put_LocaliserCycleConsumer(
    ILocaliserCycleConsumer* consumer) {
  ObjectLock lock(this);
  // The assignment adds a reference to the new consumer and releases the old one; null empties the
  // slot.
  if (consumer != m_consumer.p) m_consumer = consumer;
  return S_OK;
}

HRESULT CCoMLocaliserTriggerParameters::get_ExpectedTriggerFrequency(DOUBLE* frequency) {
  ObjectLock lock(this);
  return GetValue(frequency, m_expectedTriggerFrequency);
}

HRESULT CCoMLocaliserTriggerParameters::put_ExpectedTriggerFrequency(DOUBLE frequency) {
  ObjectLock lock(this);
  m_expectedTriggerFrequency = frequency;
  return S_OK;
}

HRESULT CCoMLocaliserTriggerProperties::get_MinimumTriggerFrequency(DOUBLE* frequency) {
  ObjectLock lock(this);
  return GetValue(frequency, m_minimumTriggerFrequency);
}

HRESULT CCoMLocaliserTriggerProperties::put_MinimumTriggerFrequency(DOUBLE frequency) {
  ObjectLock lock(this);
  m_minimumTriggerFrequency = frequency;
  return S_OK;
}

HRESULT CCoMLocaliserTriggerProperties::get_MaximumTriggerFrequency(DOUBLE* frequency) {
  ObjectLock lock(this);
  return GetValue(frequency, m_maximumTriggerFrequency);
}

HRESULT CCoMLocaliserTriggerProperties::put_MaximumTriggerFrequency(DOUBLE frequency) {
  ObjectLock lock(this);
  m_maximumTriggerFrequency = frequency;
  return S_OK;
}

HRESULT CCoMLocaliserTriggerProperties::get_MaximumReconstructedPositions(ULONG* positions) {
  ObjectLock lock(this);
  return GetValue(positions, m_maximumReconstructedPositions);
}

HRESULT CCoMLocaliserTriggerProperties::put_MaximumReconstructedPositions(ULONG positions) {
  ObjectLock lock(this);
  m_maximumReconstructedPositions = positions;
  return S_OK;
}
