/*
 * Plays a localiser driver whose behaviour a test scripts. The interface methods pass through
 * Command, which logs the call, runs the test's hook and looks up the scripted result; out
 * parameters are filled only when that result is a success. The Fire methods go the other way and
 * send events to the connected sinks.
 */
#include "api/QuorinApi/device/tests/support/fakelocaliserdriver.h"

#include <string>

#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/ccomvariant.h"

namespace devicetest {

// CreateInstance leaves the reference count at zero, so AddRef supplies the reference the caller
// must release.
CComObjectNoLock<FakeLocaliserDriver>* FakeLocaliserDriver::Create() {
  CComObjectNoLock<FakeLocaliserDriver>* driver = nullptr;
  CComObjectNoLock<FakeLocaliserDriver>::CreateInstance(&driver);
  driver->AddRef();
  return driver;
}

HRESULT FakeLocaliserDriver::Command(const std::u16string& name, const std::u16string& argument) {
  {
    std::lock_guard lock(m_mutex);
    m_log.push_back(argument.empty() ? name : name + u" " + argument);
  }
  // The hook runs outside the lock, so it can call Log or fire events without blocking itself. The
  // result is looked up afterwards, so a hook can still change the outcome of the running command.
  if (during) during(name);
  const auto it = results.find(name);
  return it == results.end() ? S_OK : it->second;
}

std::vector<std::u16string> FakeLocaliserDriver::Log() {
  std::lock_guard lock(m_mutex);
  return m_log;
}

HRESULT FakeLocaliserDriver::SetLocale(BSTR locale) {
  return Command(u"SetLocale", locale ? locale : u"");
}

// The state is read after Command, so a change made by the hook is already reported.
HRESULT FakeLocaliserDriver::GetState(LocaliserState* reported) {
  if (HRESULT hr = Command(u"GetState"); FAILED(hr)) return hr;
  *reported = state;
  return S_OK;
}

HRESULT FakeLocaliserDriver::Connect(BSTR connectionSettings) {
  return Command(u"Connect", connectionSettings ? connectionSettings : u"");
}

HRESULT FakeLocaliserDriver::Disconnect() { return Command(u"Disconnect"); }

HRESULT FakeLocaliserDriver::GetProperties(BSTR* descriptionXml) {
  if (HRESULT hr = Command(u"GetProperties"); FAILED(hr)) return hr;
  *descriptionXml = SysAllocString(u"<Properties/>");
  return S_OK;
}

HRESULT FakeLocaliserDriver::CreateCalibrationHandle(IUnknown** handle) {
  if (HRESULT hr = Command(u"CreateCalibrationHandle"); FAILED(hr)) return hr;
  return static_cast<ILocaliserDriverControl*>(this)->QueryInterface(
      IID_IUnknown, reinterpret_cast<void**>(handle));
}

// The consumer and the frequency are fetched before Command, so the hook can already use them. The
// frequency is logged without its fraction: 55.9 with settings "x" gives "Initialise 55 x". The
// limits are written only after a success.
HRESULT FakeLocaliserDriver::Initialise(BSTR measurementSettings,
                                        ILocaliserTriggerProperties* triggerProperties,
                                        ILocaliserTriggerParameters* triggerParameters) {
  // Drops the consumer of an earlier Initialise, since the getter writes straight into the
  // pointer.
  consumer.Release();
  triggerParameters->get_LocaliserCycleConsumer(&consumer);
  triggerParameters->get_ExpectedTriggerFrequency(&expectedFrequency);
  const std::string frequency = std::to_string(static_cast<long>(expectedFrequency));
  HRESULT hr = Command(u"Initialise", std::u16string(frequency.begin(), frequency.end()) + u" " +
                                          (measurementSettings ? measurementSettings : u""));
  if (FAILED(hr)) return hr;
  triggerProperties->put_MinimumTriggerFrequency(minimum);
  triggerProperties->put_MaximumTriggerFrequency(maximum);
  triggerProperties->put_MaximumReconstructedPositions(positions);
  return S_OK;
}

HRESULT FakeLocaliserDriver::Disable() { return Command(u"Disable"); }

HRESULT FakeLocaliserDriver::Resume() { return Command(u"Resume"); }

HRESULT FakeLocaliserDriver::GetCurrentPosition(Item6D*, Item1D*, Item6D*, ULONG, ULONG*,
                                                Item1D*) {
  return Command(u"GetCurrentPosition");
}

// With connectionPoint false the driver acts as one without events, and subscribing fails.
HRESULT FakeLocaliserDriver::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!connectionPoint) return CONNECT_E_NOCONNECTION;
  return IConnectionPointContainerImpl<FakeLocaliserDriver>::FindConnectionPoint(riid, point);
}

HRESULT FakeLocaliserDriver::FireDispid(DISPID dispid, std::initializer_list<VARIANT> args) {
  return FireDispatch(dispid, args);
}

// The button is passed on as the VARIANT it is, so a test can also send unusual types.
HRESULT FakeLocaliserDriver::FireButton(const VARIANT& button, LONG event) {
  return FireDispid(DISPID_OnButtonEvent, {button, CComVariant(event)});
}

HRESULT FakeLocaliserDriver::FireError(const char16_t* message, const char16_t* chain) {
  return FireDispid(DISPID_OnError, {CComVariant(message), CComVariant(chain)});
}

HRESULT FakeLocaliserDriver::FireStatus(const char16_t* text) {
  return FireDispid(DISPID_OnStatusMessage, {CComVariant(text)});
}

// The state is set before the event goes out, so a sink that calls GetState from its handler gets
// the new one.
HRESULT FakeLocaliserDriver::FireState(LocaliserState newState) {
  state = newState;
  return FireDispid(DISPID_OnStateChange, {CComVariant(static_cast<LONG>(newState))});
}

}  // namespace devicetest
