// The scanner families: one COM class per family, whose registration puts the family's ProgID,
// display name and scanner driver id into the registry (the class key is the driver id, not
// the class's own identifier) and, for all but Brio-D, the scanner-family category. The
// classes have no behaviour: each serves its default interface and a connection point for its
// source interface, through which nothing is fired. The class objects are served under the
// type library's coclass identifiers only.
#pragma once

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"
#include "platform/com/module.h"
#include "platform/com/registrar.h"

struct ScannerFamily {
  const CLSID* coclass;
  const char16_t* progId;
  const char16_t* versionIndependentProgId;
  const char16_t* driverId;  // the registered CLSID, spelt as the family's profiles spell it
  const char16_t* displayName;
  bool inCategory;
};

inline constexpr GUID LIBID_ScannerFamiliesLib = {
    0x9A93957F, 0xBB7C, 0x34D1, {0x80, 0xDB, 0xAA, 0xE5, 0x9D, 0xAE, 0xD4, 0x5A}};
inline constexpr const char16_t* kScannerFamiliesAppId = u"{C449DF25-6097-4B26-B17C-E540E2BC6F3F}";
inline constexpr const char16_t* kScannerFamilyCategory =
    u"{B32CA415-6C69-4efc-9658-F26479C2B0D8}";

// The registration of one family: its ProgID keys and its class key under the driver id.
platform::RegistryScript ScannerFamilyScript(const ScannerFamily& family);
// The AppID entries, and the type library with its interfaces.
platform::RegistryScript ScannerFamiliesAppIdScript();
platform::RegistryScript ScannerFamiliesTypeLibScript();

template <const ScannerFamily& family, class DefaultInterface, const IID* events>
class CScannerFamily
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CScannerFamily<family, DefaultInterface, events>, family.coclass>,
      public DefaultInterface,
      public IConnectionPointContainerImpl<CScannerFamily<family, DefaultInterface, events>>,
      public IConnectionPointImpl<CScannerFamily<family, DefaultInterface, events>, events> {
 public:
  static HRESULT UpdateRegistry(BOOL bRegister) {
    return platform::ApplyRegistryScript(
        ScannerFamilyScript(family),
        platform::ModuleReplacements(platform::ThisModule(), platform::ServerKind::InprocServer),
        bRegister, platform::ThisModule().RegistryView());
  }

  BEGIN_COM_MAP(CScannerFamily)
    COM_INTERFACE_ENTRY(DefaultInterface)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CScannerFamily)
    CONNECTION_POINT_ENTRY(*events)
  END_CONNECTION_POINT_MAP()
};
