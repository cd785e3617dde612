#include "api/QuorinCtrls/ccomguifactory.h"

#include "framework/core/tracing.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"

FLOW_CLASS(CCoMGuiFactory);

const platform::ClassRegistration kGuiFactoryRegistration = {
    &CLSID_guiFactory,      kQuorinCtrlsGuiFactoryProgId, u"QuorinCtrls.GuiFactory",
    u"GuiFactory Class",    u"Single",                    &kQuorinCtrlsAppId,
    &LIBID_QuorinCtrlsLib,
};

HRESULT CCoMGuiFactory::ShowProfileConfigurationDialog(IProfile* profile, ULONG,
                                                       ProfileConfigurationFolder) {
  FLOW_METHOD(CCoMGuiFactory, "ShowProfileConfigurationDialog");
  if (!profile) return E_POINTER;
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(kQuorinCtrlsInitialiserProgId, &clsid);
  if (FAILED(hr)) return hr;
  CComPtr<IQuorinCtrlsInitialiser> initialiser;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IQuorinCtrlsInitialiser,
                        reinterpret_cast<void**>(&initialiser.p));
  if (FAILED(hr)) return hr;
  CComPtr<IQuorinApi> api;
  hr = initialiser->GetQuorinApi(&api);
  if (FAILED(hr)) return hr;
  if (!api) return E_FAIL;
  return E_NOTIMPL;  // the hardware configuration dialog is not built yet
}
