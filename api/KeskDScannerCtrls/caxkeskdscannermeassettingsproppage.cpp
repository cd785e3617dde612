/*
 * Hands a property page's dialog and caption resource ids to its base class, and registers or
 * unregisters the page's COM class.
 */
#include "api/KeskDScannerCtrls/caxkeskdscannermeassettingsproppage.h"

#include <string>

#include "framework/controls/moduletext.h"
#include "framework/core/mlocalisation.h"
#include "platform/ui/olectl/registration.h"

namespace {

constexpr UINT kPropPageTypeNameId = 2;

}  // namespace

CAXKeskDScannerMeasSettingsPropPage::CAXKeskDScannerMeasSettingsPropPage()
    : COlePropertyPage(MLocalisationHelper::GetCurrentModule(), IDD, kCaptionId) {}

// page holds bare character pointers into path and userTypeName, so both strings must stay alive
// until the register or unregister call returns.
HRESULT CAXKeskDScannerMeasSettingsPropPage::UpdateRegistry(BOOL bRegister) {
  const std::u16string path = platform::ThisModule().ModulePath();
  const CString userTypeName = LoadModuleText(kPropPageTypeNameId);
  const platform::olectl::PageClass page{CLSID_KeskDScannerMeasSettingsPropPage,
                                         kKeskDMeasSettingsPropPageProgId,
                                         userTypeName.GetString(), path.c_str()};
  return bRegister ? platform::olectl::RegisterPageClass(page)
                   : platform::olectl::UnregisterPageClass(page);
}
