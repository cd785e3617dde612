// The five line-scanner families: each class adds to MScannerControlConnectionKeskDFamily its
// driver properties (the family's driver name and supported models), the test of the
// connected sensor's type against the family's prefix, its reflection filter after connecting
// and whether it programs a trigger skip-pulse count.
//
//   class                              driver name       models                   prefix
//   MScannerControlConnectionKeskD     "KeskD driver"    Kesk D50, D100, D200     "Kesk D"
//   MScannerControlConnectionKeskC     "KeskC driver"    Kesk C40, C80, C160      "Kesk C"
//   MScannerControlConnectionKeskDG2   "KeskDx driver"   KeskG2 D50, D100, D200   "KeskG2 D"
//   MScannerControlConnectionKeskCG2   "KeskCx driver"   KeskG2 C40, C80, C160    "KeskG2 C"
//   MScannerControlConnectionVintaD    "Vinta-D driver"  Vinta D60, DX60          "Vinta D"
// The two first families have no reflection filter and no skip-pulse count; the others have
// both. A sensor type that is not text raises "UnexpectedResultType"; one that does not begin
// with the prefix (case ignored) "UnknownScannerType" with "type" and "userType" (the model's
// display name).
#pragma once

#include "api/QuorinApi/device/mscannercontrolconnectionkeskdfamily.h"

#define QUORIN_SCANNER_FAMILY_CLASS(Class)                                        \
  class Class : public MScannerControlConnectionKeskDFamily {                     \
   public:                                                                        \
    explicit Class(IScannerEventHandler* handler);                                \
    ~Class() override;                                                            \
    std::unique_ptr<MCommonDriverProperties> GetDriverProperties() override;      \
    void CheckScannerSupported(CComVariant sensorType) override;                  \
    bool IsSkipPulseTriggeringSupported() override;                               \
    void PostConnect() override;                                                  \
  }

QUORIN_SCANNER_FAMILY_CLASS(MScannerControlConnectionKeskD);
QUORIN_SCANNER_FAMILY_CLASS(MScannerControlConnectionKeskC);
QUORIN_SCANNER_FAMILY_CLASS(MScannerControlConnectionKeskDG2);
QUORIN_SCANNER_FAMILY_CLASS(MScannerControlConnectionKeskCG2);
QUORIN_SCANNER_FAMILY_CLASS(MScannerControlConnectionVintaD);

#undef QUORIN_SCANNER_FAMILY_CLASS
