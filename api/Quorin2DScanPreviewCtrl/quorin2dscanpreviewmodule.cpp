// The 2D scan preview control library: its application object, its class and its exports.
#include "api/Quorin2DScanPreviewCtrl/cax2dscanpreviewctrl.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/olectl/registration.h"

namespace {

// The library's application object, with the framework's default initialisation.
class CQuorin2DScanPreviewCtrlApp : public CWinApp {};

CQuorin2DScanPreviewCtrlApp theApp;

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_CoM2DScanPreview, CAX2DScanPreviewCtrl)
QUORIN_OLE_CONTROL_EXPORTS(LIBID_Quorin2DScanPreviewCtrlLib, 1, 0, u"Quorin2DScanPreviewCtrlLib")
