// The status bar control library: its application object, its classes and its exports.
#include "api/StatusStrip/caxstatusstripctrl.h"
#include "api/StatusStrip/caxstatusstripproppage.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/olectl/registration.h"

namespace {

// The library's application object, with the framework's default initialisation.
class CStatusStripApp : public CWinApp {};

CStatusStripApp theApp;

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_StatusStrip, CAXStatusStripCtrl)
OBJECT_ENTRY_AUTO(CLSID_StatusStripPropPage, CAXStatusStripPropPage)
QUORIN_OLE_CONTROL_EXPORTS(LIBID_StatusStripLib, 1, 0, u"StatusStripLib")
