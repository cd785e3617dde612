// A scriptable localiser driver for the localiser connection's tests: served by a CLSID of its
// own as a local server, it answers each command with the result a test sets, runs a test's
// hook inside each command (to fire events while the command runs), reports the trigger
// limits a test sets, logs its calls and fires the driver events on the calling thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "api/interfaces/localiserdriver.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"

namespace devicetest {

inline constexpr CLSID kFakeLocaliserDriverClsid = {
    0x3D0C6E14, 0x7B92, 0x4A55, {0x8E, 0x61, 0x0F, 0x2A, 0x9C, 0x44, 0x71, 0x10}};

class FakeLocaliserDriver : public CComObjectRootEx<CComMultiThreadModel>,
                            public ILocaliserDriverControl,
                            public ILocaliserDriverData,
                            public IConnectionPointContainerImpl<FakeLocaliserDriver>,
                            public IConnectionPointImpl<FakeLocaliserDriver,
                                                        &DIID__ILocaliserDriverEvents> {
 public:
  BEGIN_COM_MAP(FakeLocaliserDriver)
    COM_INTERFACE_ENTRY(ILocaliserDriverControl)
    COM_INTERFACE_ENTRY(ILocaliserDriverData)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(FakeLocaliserDriver)
    CONNECTION_POINT_ENTRY(DIID__ILocaliserDriverEvents)
  END_CONNECTION_POINT_MAP()

  // A new driver with one reference for the caller.
  static CComObjectNoLock<FakeLocaliserDriver>* Create();

  HRESULT SetLocale(BSTR locale) override;
  HRESULT GetState(LocaliserState* state) override;
  HRESULT Connect(BSTR connectionSettings) override;
  HRESULT Disconnect() override;
  HRESULT GetProperties(BSTR* descriptionXml) override;
  HRESULT CreateCalibrationHandle(IUnknown** handle) override;
  HRESULT Initialise(BSTR measurementSettings, ILocaliserTriggerProperties* triggerProperties,
                     ILocaliserTriggerParameters* triggerParameters) override;
  HRESULT Disable() override;
  HRESULT Resume() override;
  HRESULT GetCurrentPosition(Item6D*, Item1D*, Item6D*, ULONG, ULONG*, Item1D*) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // The events (natural argument order).
  HRESULT FireButton(const VARIANT& button, LONG event);
  HRESULT FireError(const char16_t* message, const char16_t* chain);
  HRESULT FireStatus(const char16_t* text);
  HRESULT FireState(LocaliserState newState);
  HRESULT FireDispid(DISPID dispid, std::initializer_list<VARIANT> args);

  // Every call of the driver's interfaces, in order ("Connect <settings>", "Initialise 55 x").
  std::vector<std::u16string> Log();
  size_t Subscribers() { return Sinks().size(); }

  // Scripted: the result of a call by its name, a hook run inside each command before it
  // returns (with the command's name), the state GetState reports, the trigger limits.
  std::map<std::u16string, HRESULT> results;
  std::function<void(const std::u16string&)> during;
  LocaliserState state = LocaliserState_Disconnected;
  bool connectionPoint = true;
  double minimum = 10.0;
  double maximum = 100.0;
  ULONG positions = 3;
  CComPtr<ILocaliserCycleConsumer> consumer;
  double expectedFrequency = -1.0;

 private:
  HRESULT Command(const std::u16string& name, const std::u16string& argument = u"");

  std::mutex m_mutex;
  std::vector<std::u16string> m_log;
};

}  // namespace devicetest
