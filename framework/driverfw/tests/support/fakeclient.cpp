/*
 * Stands in for the objects a client hands to a driver: a cycle consumer, trigger parameters and
 * trigger properties. The consumer counts or stores what it receives, while the other two hold
 * plain values behind getters and setters. Tests preset result codes to make chosen calls fail.
 */
#include "framework/driverfw/tests/support/fakeclient.h"

namespace drivertest {
namespace {

template <class T>
CComPtr<T> MakeFakeClientObject() {
  CComObjectNoLock<T>* object = nullptr;
  CComObjectNoLock<T>::CreateInstance(&object);
  return CComPtr<T>(object);
}

}  // namespace

CComPtr<FakeConsumer> FakeConsumer::Create() { return MakeFakeClientObject<FakeConsumer>(); }

HRESULT FakeConsumer::SignalStartAdding() {
  // Counted before the preset result is returned, so a call answered with a failure still shows
  // up.
  ++starts;
  return result;
}

HRESULT FakeConsumer::SignalFinishAdding() {
  ++finishes;
  return result;
}

HRESULT FakeConsumer::AddCycle(LocaliserCycle cycle) {
  std::lock_guard lock(m_mutex);
  // Stored whatever the result is, so a test can see cycles that the consumer refused.
  m_cycles.push_back(cycle);
  return result;
}

std::vector<LocaliserCycle> FakeConsumer::Cycles() {
  std::lock_guard lock(m_mutex);
  // The copy is made under the lock, so the caller can go through it while more cycles arrive.
  return m_cycles;
}

CComPtr<FakeTriggerParameters> FakeTriggerParameters::Create(ILocaliserCycleConsumer* consumer,
                                                             double frequency) {
  CComPtr<FakeTriggerParameters> made = MakeFakeClientObject<FakeTriggerParameters>();
  made->consumer = consumer;
  made->frequency = frequency;
  return made;
}

HRESULT FakeTriggerParameters::get_LocaliserCycleConsumer(ILocaliserCycleConsumer** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The output has already been cleared, so a simulated failure leaves the caller with null and
  // not a stale pointer.
  if (FAILED(consumerResult)) return consumerResult;
  // CopyTo adds a reference, which the caller has to release.
  return consumer.CopyTo(out);
}

HRESULT FakeTriggerParameters::put_LocaliserCycleConsumer(ILocaliserCycleConsumer* value) {
  consumer = value;
  return S_OK;
}

HRESULT FakeTriggerParameters::get_ExpectedTriggerFrequency(DOUBLE* out) {
  if (!out) return E_POINTER;
  // Unlike the consumer getter, a simulated failure here leaves the caller's variable untouched.
  if (FAILED(frequencyResult)) return frequencyResult;
  *out = frequency;
  return S_OK;
}

HRESULT FakeTriggerParameters::put_ExpectedTriggerFrequency(DOUBLE value) {
  // frequencyResult affects reading only, so the value can still be set while the getter is made
  // to fail.
  frequency = value;
  return S_OK;
}

CComPtr<FakeTriggerProperties> FakeTriggerProperties::Create() {
  return MakeFakeClientObject<FakeTriggerProperties>();
}

HRESULT FakeTriggerProperties::get_MinimumTriggerFrequency(DOUBLE* value) {
  if (!value) return E_POINTER;
  *value = minimum;
  return S_OK;
}

HRESULT FakeTriggerProperties::put_MinimumTriggerFrequency(DOUBLE value) {
  // One putResult governs all three setters. A failing one returns before storing, so the old
  // value remains and the getters, which ignore putResult, still report it.
  if (FAILED(putResult)) return putResult;
  minimum = value;
  return S_OK;
}

HRESULT FakeTriggerProperties::get_MaximumTriggerFrequency(DOUBLE* value) {
  if (!value) return E_POINTER;
  *value = maximum;
  return S_OK;
}

HRESULT FakeTriggerProperties::put_MaximumTriggerFrequency(DOUBLE value) {
  if (FAILED(putResult)) return putResult;
  maximum = value;
  return S_OK;
}

HRESULT FakeTriggerProperties::get_MaximumReconstructedPositions(ULONG* value) {
  if (!value) return E_POINTER;
  *value = positions;
  return S_OK;
}

HRESULT FakeTriggerProperties::put_MaximumReconstructedPositions(ULONG value) {
  // Checked before the assignment, so a refused limit does not replace the earlier one.
  if (FAILED(putResult)) return putResult;
  positions = value;
  return S_OK;
}

}  // namespace drivertest
