/*
 * Lets a test stand in for a COM class by wrapping a function in a class factory. The constructor
 * registers the factory with COM and, when a ProgID is given, writes its registry entry; object
 * creation then runs through the factory into the test's function. The destructor withdraws only
 * the class object, so the registry entry outlasts it.
 */
#include "framework/core/tests/support/comclass.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>

#include "platform/com/classfactory.h"
#include "platform/com/comptr.h"
#include "platform/com/module.h"
#include "platform/com/objectroot.h"
#include "platform/com/registrar.h"

namespace comtestsupport {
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

}  // namespace

ClassRegistration::ClassRegistration(const CLSID& clsid, Maker make, const char16_t* progId,
                                     DWORD contexts)
    : m_clsid(clsid) {
  CComObjectNoLock<FunctionFactory>* factory = nullptr;
  CComObjectNoLock<FunctionFactory>::CreateInstance(&factory);
  // Set before the class object is registered, since a creation request may arrive as soon as it
  // is.
  factory->make = std::move(make);
  // Holds a reference during registration; COM then keeps its own until the class object is
  // revoked.
  CComPtr<IUnknown> held(factory->GetUnknown());
  EXPECT_EQ(CoRegisterClassObject(clsid, held, contexts, REGCLS_MULTIPLEUSE, &m_cookie), S_OK);
  // The registry keeps a ProgID for the rest of the test program (writing it is slow).
  static std::mutex mutex;
  static std::set<std::u16string> registered;
  std::lock_guard lock(mutex);
  // Without a ProgID the registry is not touched. A ProgID seen before is not written again, even
  // when it comes with another clsid.
  if (progId && registered.insert(progId).second) {
    platform::ClassRegistration entry{&m_clsid, progId, nullptr, u"Test class", u"free"};
    EXPECT_EQ(platform::RegisterClassEntries(entry, platform::ThisModule(),
                                             platform::ServerKind::InprocServer),
              S_OK);
  }
}

ClassRegistration::~ClassRegistration() { CoRevokeClassObject(m_cookie); }

}  // namespace comtestsupport
