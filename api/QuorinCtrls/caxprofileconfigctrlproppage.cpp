/*
 * Builds the control's property page on its dialog and caption resources, and writes or removes
 * the page's registry entry under a fixed ProgID.
 */
#include "api/QuorinCtrls/caxprofileconfigctrlproppage.h"

#include <string>

#include "framework/controls/moduletext.h"
#include "framework/core/mlocalisation.h"
#include "platform/ui/olectl/registration.h"

namespace {

constexpr UINT kPageTypeNameId = 2;

}  // namespace

CAXProfileConfigCtrlPropPage::CAXProfileConfigCtrlPropPage()
    : COlePropertyPage(MLocalisationHelper::GetCurrentModule(), IDD, kCaptionId) {}

HRESULT CAXProfileConfigCtrlPropPage::UpdateRegistry(BOOL bRegister) {
  // The path and the localised type name are kept in locals, since the record below holds only
  // pointers into them until the registration call returns.
  const std::u16string path = platform::ThisModule().ModulePath();
  const CString userTypeName = LoadModuleText(kPageTypeNameId);
  const platform::olectl::PageClass page{CLSID_ProfileConfigCtrlPropPage,
                                         u"QUORINCTRLS.ProfileConfigCPropPage.1",
                                         userTypeName.GetString(), path.c_str()};
  return bRegister ? platform::olectl::RegisterPageClass(page)
                   : platform::olectl::UnregisterPageClass(page);
}
