// CCoMPowerSwitchKeskD: the scanner switched on and off as one switch. On connects the sensor
// device object, enables the scanner power and switches the laser on; off undoes these in
// reverse order and disconnects. The state lives in the controller: reading the switch asks
// it. Fires OnSwitched after each switching. Free-threaded, no lock of its own.
#pragma once

#include <functional>

#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registrar.h"
#include "platform/time/clock.h"
#include "scanserver/interfaces/keskdscanner.h"

extern const platform::ClassRegistration kPowerSwitchKeskDRegistration;

class CCoMPowerSwitchKeskD : public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CCoMPowerSwitchKeskD, &CLSID_CoMPowerSwitchKeskD>,
                             public ISupportErrorInfoImpl<&IID_DISwitch>,
                             public IConnectionPointContainerImpl<CCoMPowerSwitchKeskD>,
                             public IDispatchImpl<CCoMPowerSwitchKeskD, DICoMPowerSwitchKeskD>,
                             public IDispatchImpl<CCoMPowerSwitchKeskD, DISwitch>,
                             public IConnectionPointImpl<CCoMPowerSwitchKeskD, &DIID__DSwitchEvents> {
 public:
  BEGIN_COM_MAP(CCoMPowerSwitchKeskD)
    COM_INTERFACE_ENTRY(DICoMPowerSwitchKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMPowerSwitchKeskD)
    COM_INTERFACE_ENTRY(DISwitch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kPowerSwitchKeskDRegistration)
  BEGIN_CONNECTION_POINT_MAP(CCoMPowerSwitchKeskD)
    CONNECTION_POINT_ENTRY(DIID__DSwitchEvents)
  END_CONNECTION_POINT_MAP()
  BEGIN_DISPATCH_MAP(CCoMPowerSwitchKeskD, DICoMPowerSwitchKeskD)
    DISP_PROPPUT(1, u"KeskDServer", put_KeskDServer)
    // get_KeskDServer is reached through the vtable only: its result is a typed interface.
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMPowerSwitchKeskD>* _GetDispatchEntries(DISwitch*) {
    static const platform::DispatchEntry<CCoMPowerSwitchKeskD> entries[] = {
        DISP_PROPPUT(1, u"Switch", put_Switch)
        DISP_PROPGET(1, u"Switch", get_Switch)
        DISP_METHOD(2, u"ToggleSwitch", ToggleSwitch)
        DISP_METHOD(3, u"IsSwitchBlocked", IsSwitchBlocked)
        END_DISPATCH_MAP()

  HRESULT put_KeskDServer(DICoKeskD* sensor) override;
  HRESULT get_KeskDServer(DICoKeskD** sensor) override;
  // On only for VARIANT_TRUE.
  HRESULT put_Switch(VARIANT_BOOL on) override;
  HRESULT get_Switch(VARIANT_BOOL* on) override;
  // Switches to the opposite of the switch read; the failure of either step is returned.
  HRESULT ToggleSwitch(VARIANT_BOOL* newValue) override;
  HRESULT IsSwitchBlocked(VARIANT_BOOL* blocked) override;

  // The wait after a disconnection (3000 ms), taken by the given function (tests step it).
  void SetWaitForTest(std::function<void(DWORD)> wait) { m_wait = std::move(wait); }

 private:
  bool InternalGetPowerState();
  void InternalSetPowerState(bool on);

  CComPtr<DICoKeskD> m_sensor;
  std::function<void(DWORD)> m_wait = [](DWORD milliseconds) { Sleep(milliseconds); };
};
