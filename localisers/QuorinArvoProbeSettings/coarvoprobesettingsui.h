// CoArvoProbeSettingsUI: the probe settings dialog as a plain COM object that a host embeds in
// a window of its own (CreateControl, SetControlSize) and drives through DIArvoProbeSettingsUI.
// The object owns its dialog from construction to its final release; EditProbe, CalibrateProbe
// and ActivateProbe send the dialog's registered messages and return once its flow has ended.
// Every call arrives on the host's window thread (threading model "Single").
#pragma once

#include "localisers/QuorinArvoProbeSettings/probesettingsdlg.h"
#include "localisers/interfaces/quorinarvoprobesettings.h"
#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"

class CoArvoProbeSettingsUI : public CComObjectRootEx<CComSingleThreadModel>,
                              public CComCoClass<CoArvoProbeSettingsUI, &CLSID_CoArvoProbeSettingsUI>,
                              public IDispatchImpl<CoArvoProbeSettingsUI, DIArvoProbeSettingsUI> {
 public:
  // The AppID, the class with its ProgIDs and the type library; the first failure is the result.
  static HRESULT UpdateRegistry(BOOL bRegister);

  BEGIN_COM_MAP(CoArvoProbeSettingsUI)
    COM_INTERFACE_ENTRY(DIArvoProbeSettingsUI)
    COM_INTERFACE_ENTRY2(IDispatch, DIArvoProbeSettingsUI)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CoArvoProbeSettingsUI, DIArvoProbeSettingsUI)
    DISP_METHOD(1, u"LoadLocale", LoadLocale)
    DISP_METHOD(2, u"CreateControl", CreateControl)
    DISP_METHOD(3, u"AttachProbeManager", AttachProbeManager)
    DISP_METHOD(4, u"DetachProbeManager", DetachProbeManager)
    DISP_METHOD(5, u"SetControlSize", SetControlSize)
    DISP_METHOD(6, u"EditProbe", EditProbe)
    DISP_METHOD(7, u"CalibrateProbe", CalibrateProbe)
    DISP_METHOD(8, u"ActivateProbe", ActivateProbe)
  END_DISPATCH_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  HRESULT LoadLocale(BSTR localeName) override;
  HRESULT CreateControl(LONG parentHwnd) override;
  HRESULT AttachProbeManager(IUnknown* pManager, BSTR* error) override;
  HRESULT DetachProbeManager(BSTR* error) override;
  HRESULT SetControlSize(LONG cx, LONG cy) override;
  HRESULT EditProbe(LONG probeTypeAndID, VARIANT_BOOL bExistingOnly) override;
  HRESULT CalibrateProbe(LONG probeTypeAndID) override;
  HRESULT ActivateProbe(LONG probeTypeAndID) override;

 private:
  // S_OK when the dialog answers the message with 1.
  HRESULT Send(UINT message, LONG probeTypeAndID);
  LONG Find(LONG probeTypeAndID) const;
  bool HasWindow() const { return m_dialog && m_dialog->m_hWnd; }

  ProbeSettingsDlg* m_dialog = nullptr;  // owned
};
