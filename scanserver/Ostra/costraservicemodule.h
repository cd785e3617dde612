// COstraServiceModule: the scan runtime's host, the service module with the scan runtime's
// names. Its run holds a file transfer object of its own, created by ProgID, for as long as it
// waits for the quit request, so that the process outlives its last client; when that object
// cannot be created the run ends at once.
#pragma once

#include "scanserver/servicehost/cservicemodule.h"

inline constexpr const TCHAR* kOstraServiceName = _T("QuorinOstraNimba35");
inline constexpr const char16_t* kOstraAppIdText = u"{F6B389BF-5C9E-319E-85EE-6D0B70B66410}";

class COstraServiceModule : public CServiceModule {
 public:
  static const ServiceModuleNames kNames;

  // The process's instance.
  static COstraServiceModule& Instance();

 protected:
  void RunBody() override;

 private:
  COstraServiceModule() : CServiceModule(kNames) {}
};
