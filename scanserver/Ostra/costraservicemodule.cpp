/*
 * Gives the host its identity strings and a run that waits for the quit request only once its own
 * file transfer object exists, releasing that object when the wait returns.
 */
#include "scanserver/Ostra/costraservicemodule.h"

#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "scanserver/interfaces/ostra.h"

const ServiceModuleNames COstraServiceModule::kNames{
    kOstraServiceName,
    kOstraAppIdText,
    _T("Quorin Ostra Scan Runtime (Nimba 3.6)"),
    _T("Drives Quorin laser scanners."),
    u"OstraLib",
    u"{56F8C99F-0634-3847-BEF9-3967DE562B55}",
    nullptr};

COstraServiceModule& COstraServiceModule::Instance() {
  // Built at the first call, so static initialisers in other files can use it, and never deleted,
  // so code running at exit can too.
  static COstraServiceModule* module = new COstraServiceModule();
  return *module;
}

void COstraServiceModule::RunBody() {
  CLSID clsid{};
  CComPtr<IDispatch> own;
  if (FAILED(CLSIDFromProgID(kFileTransferProgId, &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_DIFileTransfer,
                              reinterpret_cast<void**>(&own)))) {
    return;
  }
  WaitForQuit();
}
