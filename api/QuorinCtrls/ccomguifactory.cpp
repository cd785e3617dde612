/*
 * Opens the configuration dialog for a caller outside the module. It gets the API through the
 * controls' initialiser, converts the owner handle, and runs the dialog modally under a
 * process-wide flag that turns away a second call.
 */
#include "api/QuorinCtrls/ccomguifactory.h"

#include "api/QuorinCtrls/cprofileconfigdlg.h"

#include "framework/core/tracing.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/ui/mfc/afxmodule.h"

FLOW_CLASS(CCoMGuiFactory);

const platform::ClassRegistration kGuiFactoryRegistration = {
    &CLSID_guiFactory,      kQuorinCtrlsGuiFactoryProgId, u"QuorinCtrls.GuiFactory",
    u"GuiFactory Class",    u"Single",                    &kQuorinCtrlsAppId,
    &LIBID_QuorinCtrlsLib,
};

namespace {

// The process-wide "configuration dialog showing" flag.
bool g_dialogShowing = false;

}  // namespace

HRESULT CCoMGuiFactory::ShowProfileConfigurationDialog(IProfile* profile, ULONG ownerHwnd,
                                                       ProfileConfigurationFolder initialFolder) {
  FLOW_METHOD(CCoMGuiFactory, "ShowProfileConfigurationDialog");
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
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
  // A modal dialog pumps messages, so another call can arrive while the first is still inside
  // DoModal. The test follows the other early returns, so none of them can leave the flag set.
  if (g_dialogShowing) return E_FAIL;
  g_dialogShowing = true;
  // The 32-bit handle is sign-extended, as a window handle passed through 32 bits is.
  const HWND owner = reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(ownerHwnd)));
  INT_PTR result = 0;
  {
    // The inner block destroys the dialog object before the flag is cleared, so a next dialog
    // cannot overlap with this one's teardown.
    CProfileConfigDlg dialog(owner ? CWnd::FromHandle(owner) : nullptr);
    result = dialog.DoModal(api, profile, initialFolder);
  }
  g_dialogShowing = false;
  // A dialog that never showed is a failure, not a closed dialog.
  return result == 0 || result == -1 ? E_FAIL : S_OK;
}
