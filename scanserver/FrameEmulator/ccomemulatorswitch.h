// The power and video switches of a frame-grabber scanner without the hardware: each only
// remembers whether it is on (VARIANT_TRUE switches on, anything else off), is never blocked
// and fires no events.
#pragma once

#include <atomic>

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/interfaces/frameemulator.h"
#include "scanserver/interfaces/keskdscanner.h"

// Registered as Apartment, whereas the video switch below is registered as Free. Both classes
// still use the multi-threaded reference count and the same atomic state, so neither depends on
// its apartment to serialise calls.
inline constexpr platform::ClassRegistration kEmulatorPowerSwitchClass = {
    &CLSID_CoMEmulatorPowerSwitch, kEmulatorPowerSwitchProgId,
    u"Quorin.FrameEmulator.EmulatorPowerSwitch", u"CoMEmulatorPowerSwitch Class", u"Apartment",
    nullptr, &LIBID_FRAMEEMULATORLib, true};
inline constexpr platform::ClassRegistration kEmulatorVideoSwitchClass = {
    &CLSID_CoMEmulatorVideoSwitch, kEmulatorVideoSwitchProgId,
    u"Quorin.FrameEmulator.EmulatorVideoSwitch", u"CoMEmulatorVideoSwitch Class", u"Free",
    nullptr, &LIBID_FRAMEEMULATORLib, true};

// DISwitch over one remembered state, for the class T.
template <class T>
class CEmulatorSwitch : public IDispatchImpl<T, DISwitch> {
 public:
  // Only the exact value VARIANT_TRUE (-1) switches on: a caller that passes 1 switches off and
  // still gets S_OK.
  HRESULT put_Switch(VARIANT_BOOL on) override {
    m_on = on == VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_Switch(VARIANT_BOOL* on) override {
    if (on == nullptr) return E_POINTER;
    *on = m_on ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT ToggleSwitch(VARIANT_BOOL* newValue) override {
    // The pointer is checked before the state is touched, so a call that fails leaves the switch
    // as it was.
    if (newValue == nullptr) return E_POINTER;
    bool on = m_on.load();
    // A failed exchange reloads `on` with the current state, so the next try inverts the fresh
    // value and two concurrent toggles cancel out instead of merging into one. After success `on`
    // still holds the old state: from off, `on` is false, true is stored and the caller gets
    // VARIANT_TRUE.
    while (!m_on.compare_exchange_weak(on, !on)) {
    }
    *newValue = !on ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT IsSwitchBlocked(VARIANT_BOOL* blocked) override {
    if (blocked == nullptr) return E_POINTER;
    *blocked = VARIANT_FALSE;
    return S_OK;
  }

 private:
  std::atomic<bool> m_on{false};
};

// DISwitch comes wholly from CEmulatorSwitch. Two of the bases lead to IDispatch, so the COM map
// names ICoMEmulatorPowerSwitch as the one that answers for it.
class CCoMEmulatorPowerSwitch
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMEmulatorPowerSwitch, &CLSID_CoMEmulatorPowerSwitch>,
      public IDispatchImpl<CCoMEmulatorPowerSwitch, ICoMEmulatorPowerSwitch>,
      public CEmulatorSwitch<CCoMEmulatorPowerSwitch> {
 public:
  DECLARE_REGISTRY_CLASS(kEmulatorPowerSwitchClass)

  BEGIN_COM_MAP(CCoMEmulatorPowerSwitch)
    COM_INTERFACE_ENTRY(ICoMEmulatorPowerSwitch)
    COM_INTERFACE_ENTRY(DISwitch)
    COM_INTERFACE_ENTRY2(IDispatch, ICoMEmulatorPowerSwitch)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CCoMEmulatorPowerSwitch, ICoMEmulatorPowerSwitch)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMEmulatorPowerSwitch>* _GetDispatchEntries(DISwitch*) {
    // The null pointer only selects the overload declared by the dispatch map above, so DISwitch
    // shares that map, which has no entries.
    return _GetDispatchEntries(static_cast<ICoMEmulatorPowerSwitch*>(nullptr));
  }
};

// Unlike the power switch it also answers for connection points and error info. Its connection
// point map is empty: a client can get the container but finds no event source in it.
class CCoMEmulatorVideoSwitch
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMEmulatorVideoSwitch, &CLSID_CoMEmulatorVideoSwitch>,
      public IDispatchImpl<CCoMEmulatorVideoSwitch, ICoMEmulatorVideoSwitch>,
      public CEmulatorSwitch<CCoMEmulatorVideoSwitch>,
      public IConnectionPointContainerImpl<CCoMEmulatorVideoSwitch>,
      public ISupportErrorInfo {
 public:
  DECLARE_REGISTRY_CLASS(kEmulatorVideoSwitchClass)

  BEGIN_COM_MAP(CCoMEmulatorVideoSwitch)
    COM_INTERFACE_ENTRY(ICoMEmulatorVideoSwitch)
    COM_INTERFACE_ENTRY(DISwitch)
    COM_INTERFACE_ENTRY2(IDispatch, ICoMEmulatorVideoSwitch)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CCoMEmulatorVideoSwitch)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoMEmulatorVideoSwitch, ICoMEmulatorVideoSwitch)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMEmulatorVideoSwitch>* _GetDispatchEntries(DISwitch*) {
    return _GetDispatchEntries(static_cast<ICoMEmulatorVideoSwitch*>(nullptr));
  }

  // S_OK for ICoMEmulatorVideoSwitch, S_FALSE for the others.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return IsEqualGUID(riid, IID_ICoMEmulatorVideoSwitch) ? S_OK : S_FALSE;
  }
};
