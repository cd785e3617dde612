/*
 * Gives the device tests their COM surroundings: a multithreaded apartment, class registrations
 * for the two trigger objects and the self-registration of a driver library.
 */
#include "api/QuorinApi/device/tests/support/comtest.h"

#include "api/QuorinApi/device/ccomlocalisertriggerobjects.h"
#include "platform/com/objbase.h"
#include "platform/resources/module.h"

namespace devicetest {
namespace {

// Wraps the static creator of an ATL class as a Maker; the null argument means no aggregation.
template <class T>
Maker CreatorOf() {
  return [](REFIID riid, void** object) {
    return T::_CreatorClass::CreateInstance(nullptr, riid, object);
  };
}

}  // namespace

Apartment::Apartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

Apartment::~Apartment() { CoUninitialize(); }

TriggerObjectClasses::TriggerObjectClasses()
    : m_parameters(CLSID_CCoMLocaliserTriggerParameters,
                   CreatorOf<CCoMLocaliserTriggerParameters>()),
      m_properties(CLSID_CCoMLocaliserTriggerProperties,
                   CreatorOf<CCoMLocaliserTriggerProperties>()) {}

// A library that doesn't load or lacks the export yields E_FAIL.
HRESULT RegisterTestLocaliser() {
  HMODULE module = LoadLibraryA(QUORIN_TEST_LOCALISER);
  if (!module) return E_FAIL;
  auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
  return reg ? reg() : E_FAIL;
}

}  // namespace devicetest
