#include "api/QuorinApi/device/tests/support/comtest.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>

#include "api/QuorinApi/device/ccomlocalisertriggerobjects.h"
#include "framework/core/merrorformatter.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/com/registrar.h"
#include "platform/resources/module.h"

namespace devicetest {
namespace {

class FunctionFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
 public:
  BEGIN_COM_MAP(FunctionFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return make(riid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  Maker make;
};

template <class T>
Maker CreatorOf() {
  return [](REFIID riid, void** object) {
    return T::_CreatorClass::CreateInstance(nullptr, riid, object);
  };
}

}  // namespace

Apartment::Apartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

Apartment::~Apartment() { CoUninitialize(); }

ClassRegistration::ClassRegistration(const CLSID& clsid, Maker make, const char16_t* progId,
                                     DWORD contexts)
    : m_clsid(clsid) {
  CComObjectNoLock<FunctionFactory>* factory = nullptr;
  CComObjectNoLock<FunctionFactory>::CreateInstance(&factory);
  factory->make = std::move(make);
  CComPtr<IUnknown> held(factory->GetUnknown());
  EXPECT_EQ(CoRegisterClassObject(clsid, held, contexts, REGCLS_MULTIPLEUSE, &m_cookie),
            S_OK);
  // The registry keeps a ProgID for the rest of the test program (writing it is slow).
  static std::mutex mutex;
  static std::set<std::u16string> registered;
  std::lock_guard lock(mutex);
  if (progId && registered.insert(progId).second) {
    platform::ClassRegistration entry{&m_clsid, progId, nullptr, u"Test class", u"free"};
    EXPECT_EQ(platform::RegisterClassEntries(entry, platform::ThisModule(),
                                             platform::ServerKind::InprocServer),
              S_OK);
  }
}

ClassRegistration::~ClassRegistration() { CoRevokeClassObject(m_cookie); }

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
