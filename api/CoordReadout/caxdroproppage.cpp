/*
 * Ties the property page to its dialog template and caption by resource id, and writes or removes
 * its registration.
 */
#include "api/CoordReadout/caxdroproppage.h"

#include <string>

#include "framework/controls/moduletext.h"
#include "framework/core/mlocalisation.h"
#include "platform/ui/olectl/registration.h"

namespace {

constexpr UINT kPageTypeNameId = 2;

}  // namespace

CAXDROPropPage::CAXDROPropPage()
    : COlePropertyPage(MLocalisationHelper::GetCurrentModule(), IDD, kCaptionId) {}

HRESULT CAXDROPropPage::UpdateRegistry(BOOL bRegister) {
  // Both texts stay in named locals since the page description is built from pointers into them,
  // needed until the registration call returns.
  const std::u16string path = platform::ThisModule().ModulePath();
  const CString userTypeName = LoadModuleText(kPageTypeNameId);
  const platform::olectl::PageClass page{CLSID_CoordReadoutPropPage, kCoordReadoutPropPageProgId,
                                         userTypeName.GetString(), path.c_str()};
  return bRegister ? platform::olectl::RegisterPageClass(page)
                   : platform::olectl::UnregisterPageClass(page);
}
