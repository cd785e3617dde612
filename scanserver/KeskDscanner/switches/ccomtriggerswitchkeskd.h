// CCoMTriggerSwitchKeskD: the scanner's external triggering on and off, through the sensor
// device object's triggering settings. Free-threaded, no lock of its own, no events.
#pragma once

#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registrar.h"
#include "scanserver/interfaces/keskdscanner.h"

extern const platform::ClassRegistration kTriggerSwitchKeskDRegistration;

class CCoMTriggerSwitchKeskD : public CComObjectRootEx<CComMultiThreadModel>,
                               public CComCoClass<CCoMTriggerSwitchKeskD, &CLSID_CoMTriggerSwitchKeskD>,
                               public ISupportErrorInfoImpl<&IID_DISwitch, &IID_DICoMTriggerSwitchKeskD>,
                               public IDispatchImpl<CCoMTriggerSwitchKeskD, DICoMTriggerSwitchKeskD>,
                               public IDispatchImpl<CCoMTriggerSwitchKeskD, DISwitch> {
 public:
  BEGIN_COM_MAP(CCoMTriggerSwitchKeskD)
    COM_INTERFACE_ENTRY(DICoMTriggerSwitchKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMTriggerSwitchKeskD)
    COM_INTERFACE_ENTRY(DISwitch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kTriggerSwitchKeskDRegistration)
  BEGIN_DISPATCH_MAP(CCoMTriggerSwitchKeskD, DICoMTriggerSwitchKeskD)
    DISP_PROPPUT(1, u"KeskDServer", put_KeskDServer)
    DISP_PROPGET(1, u"KeskDServer", get_KeskDServer)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMTriggerSwitchKeskD>* _GetDispatchEntries(DISwitch*) {
    static const platform::DispatchEntry<CCoMTriggerSwitchKeskD> entries[] = {
        DISP_PROPPUT(1, u"Switch", put_Switch)
        DISP_PROPGET(1, u"Switch", get_Switch)
        DISP_METHOD(2, u"ToggleSwitch", ToggleSwitch)
        DISP_METHOD(3, u"IsSwitchBlocked", IsSwitchBlocked)
        END_DISPATCH_MAP()

  // The sensor device object, queried for its triggering settings.
  HRESULT put_KeskDServer(IUnknown* sensor) override;
  HRESULT get_KeskDServer(IUnknown** sensor) override;
  // On only for VARIANT_TRUE.
  HRESULT put_Switch(VARIANT_BOOL on) override;
  HRESULT get_Switch(VARIANT_BOOL* on) override;
  // Switches to the opposite of the switch read; the out value is not written.
  HRESULT ToggleSwitch(VARIANT_BOOL* newValue) override;
  HRESULT IsSwitchBlocked(VARIANT_BOOL* blocked) override;

 private:
  void PutSwitch(bool on);
  bool GetSwitch();

  CComPtr<DICoKeskDstsTriggering> m_triggering;
};
