#include "api/QuorinApi/device/tests/support/comtest.h"

#include <gtest/gtest.h>

#include "api/QuorinApi/device/ccomlocalisertriggerobjects.h"
#include "framework/core/merrorformatter.h"
#include "platform/com/objbase.h"
#include "platform/resources/module.h"

namespace devicetest {
namespace {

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

HRESULT RegisterTestLocaliser() {
  HMODULE module = LoadLibraryA(QUORIN_TEST_LOCALISER);
  if (!module) return E_FAIL;
  auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
  return reg ? reg() : E_FAIL;
}

void InstallErrorMessages() {
  static const bool installed = [] {
    MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
    resource->SetDefaultMessage(1000);
    GetErrorFormatter()->AddFormatter(resource);
    return true;
  }();
  (void)installed;
}

MString MessageOf(const MException& chain) {
  InstallErrorMessages();
  return GetErrorFormatter()->Format(chain, nullptr);
}

MString ErrorName(const MException& chain, int position) {
  if (position < 0) position = chain.GetCount() + position;
  const MError* error = chain.GetError(position);
  return error ? error->GetName() : MString();
}

MString Parameter(const MException& chain, const TCHAR* name) {
  for (int i = chain.GetCount() - 1; i >= 0; --i) {
    const MError* error = chain.GetError(i);
    if (!error) continue;
    const auto it = error->GetParameters().find(MString(name));
    if (it != error->GetParameters().end()) return it->second;
  }
  return MString();
}

bool Holds(const MException& chain, const TCHAR* name) {
  for (int i = 0; i < chain.GetCount(); ++i) {
    if (ErrorName(chain, i) == name) return true;
  }
  return false;
}

MException Caught(const std::function<void()>& call) {
  try {
    call();
  } catch (const MException& error) {
    return error;
  }
  ADD_FAILURE() << "no MException was thrown";
  return MException();
}

}  // namespace devicetest
