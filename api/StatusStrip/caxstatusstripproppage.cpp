/*
 * Registers the control's property page and builds it from the dialog and caption resources of the
 * current localisation module.
 */
#include "api/StatusStrip/caxstatusstripproppage.h"

#include <string>

#include "framework/controls/moduletext.h"
#include "framework/core/mlocalisation.h"
#include "platform/ui/olectl/registration.h"

namespace {

constexpr UINT kPageTypeNameId = 2;

}  // namespace

CAXStatusStripPropPage::CAXStatusStripPropPage()
    : COlePropertyPage(MLocalisationHelper::GetCurrentModule(), IDD, kCaptionId) {}

HRESULT CAXStatusStripPropPage::UpdateRegistry(BOOL bRegister) {
  const std::u16string path = platform::ThisModule().ModulePath();
  const CString userTypeName = LoadModuleText(kPageTypeNameId);
  // The structure holds pointers into path and userTypeName, so both must stay alive until the
  // registration call returns.
  const platform::olectl::PageClass page{CLSID_StatusStripPropPage, kStatusStripPropPageProgId,
                                         userTypeName.GetString(), path.c_str()};
  return bRegister ? platform::olectl::RegisterPageClass(page)
                   : platform::olectl::UnregisterPageClass(page);
}
