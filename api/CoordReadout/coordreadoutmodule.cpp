// The digital read-out control library: its application object, its classes and its exports.
#include "api/CoordReadout/caxdroctrl.h"
#include "api/CoordReadout/caxdroproppage.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/olectl/registration.h"

namespace {

// The library's application object, with the framework's default initialisation.
class CCoordReadoutApp : public CWinApp {};

CCoordReadoutApp theApp;

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_CoordReadout, CAXDROCtrl)
OBJECT_ENTRY_AUTO(CLSID_CoordReadoutPropPage, CAXDROPropPage)
QUORIN_OLE_CONTROL_EXPORTS(LIBID_CoordReadoutLib, 1, 0, u"CoordReadoutLib")
