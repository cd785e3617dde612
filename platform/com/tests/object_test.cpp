// COM objects: the interface map and identity, reference counts and module locks, final
// construction and class factories.
#include <gtest/gtest.h>

#include "platform/com/classfactory.h"
#include "platform/com/coclass.h"
#include "platform/com/comptr.h"
#include "platform/com/errorinfo.h"

// Checks the object base classes through CThing, which has two interface branches: IFirstMore,
// derived from IFirst, and ISecond. The tests follow an object from creation through
// QueryInterface and reference counting to its final release, and watch the module's lock count,
// which rises with each live CComObject. CThing reports through two globals, one counting final
// releases and one choosing the outcome of FinalConstruct; ObjectTest resets both before each
// test.
struct IFirst : IUnknown {
  virtual HRESULT First() = 0;

 protected:
  ~IFirst() = default;
};
QUORIN_DEFINE_IID(IFirst, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01);

struct IFirstMore : IFirst {
  virtual HRESULT More() = 0;

 protected:
  ~IFirstMore() = default;
};
QUORIN_DEFINE_IID(IFirstMore, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55,
                  0x02);

struct ISecond : IUnknown {
  virtual HRESULT Second() = 0;

 protected:
  ~ISecond() = default;
};
QUORIN_DEFINE_IID(ISecond, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x03);

namespace {




// A second IID for ISecond with no interface type of its own; the map answers it with the ISecond
// pointer.
constexpr IID kAliasIid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x04}};
constexpr CLSID kThingClsid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x05}};

int g_finalReleases = 0;
// Set to a failure code before creation to make FinalConstruct fail.
HRESULT g_finalConstructResult = S_OK;

// IFirst is reached through IFirstMore, so the two share a pointer, while ISecond is a separate
// base with its own. IFirstMore stands first in the map and so also provides the object's
// IUnknown.
class CThing : public CComObjectRootEx<CComMultiThreadModel>,
               public CComCoClass<CThing, &kThingClsid>,
               public IFirstMore,
               public ISecond {
 public:
  DECLARE_NO_REGISTRY()

  BEGIN_COM_MAP(CThing)
    COM_INTERFACE_ENTRY(IFirstMore)
    COM_INTERFACE_ENTRY(IFirst)
    COM_INTERFACE_ENTRY(ISecond)
    COM_INTERFACE_ENTRY_IID(kAliasIid, ISecond)
  END_COM_MAP()

  HRESULT FinalConstruct() {
    // An AddRef/Release pair during construction must not destroy the object.
    CComPtr<IUnknown> self(GetUnknown());
    return g_finalConstructResult;
  }
  void FinalRelease() { ++g_finalReleases; }

  HRESULT First() override { return S_OK; }
  HRESULT More() override { return S_OK; }
  // S_FALSE differs from what First and More return, so a test can tell that the call reached this
  // method.
  HRESULT Second() override { return S_FALSE; }
};

class ObjectTest : public testing::Test {
 protected:
  void SetUp() override {
    g_finalReleases = 0;
    g_finalConstructResult = S_OK;
  }
};

TEST_F(ObjectTest, QueryInterfaceFollowsTheMapAndKeepsOneIdentity) {
  CComPtr<IFirst> first;
  ASSERT_EQ(CThing::CreateInstance(&first), S_OK);
  CComPtr<IUnknown> unknown;
  CComPtr<IFirstMore> more;
  CComPtr<ISecond> second;
  CComPtr<ISecond> alias;
  ASSERT_EQ(first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  ASSERT_EQ(first.QueryInterface(&more), S_OK);
  ASSERT_EQ(first.QueryInterface(&second), S_OK);
  ASSERT_EQ(first->QueryInterface(kAliasIid, reinterpret_cast<void**>(&alias)), S_OK);
  // IUnknown is the first entry; a derived interface and its base share one pointer.
  EXPECT_EQ(static_cast<void*>(unknown.p), static_cast<void*>(more.p));
  EXPECT_EQ(static_cast<void*>(first.p), static_cast<void*>(more.p));
  EXPECT_EQ(alias.p, second.p);
  EXPECT_EQ(second->Second(), S_FALSE);
  CComPtr<IUnknown> fromSecond;
  second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromSecond));
  // COM identity: asking for IUnknown gives the same pointer whichever interface is asked.
  EXPECT_EQ(fromSecond.p, unknown.p);
  EXPECT_TRUE(second.IsEqualObject(first));
}

TEST_F(ObjectTest, UnknownInterfaceAndNullOutput) {
  CComPtr<IFirst> first;
  ASSERT_EQ(CThing::CreateInstance(&first), S_OK);
  void* out = reinterpret_cast<void*>(1);
  // CThing's map has no entry for ISupportErrorInfo; out starts non-null to show that a failed
  // query clears it.
  EXPECT_EQ(first->QueryInterface(IID_ISupportErrorInfo, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(first->QueryInterface(IID_IFirst, nullptr), E_POINTER);
}

TEST_F(ObjectTest, ReferenceCountsAndFinalReleaseAndModuleLock) {
  // Taken as a baseline, so the checks below measure only this object's lock.
  LONG locksBefore = platform::ThisModule().GetLockCount();
  CComObject<CThing>* object = nullptr;
  ASSERT_EQ(CComObject<CThing>::CreateInstance(&object), S_OK);
  EXPECT_EQ(platform::ThisModule().GetLockCount(), locksBefore + 1);
  // A new object starts at zero, so the first AddRef returns 1. The Release that brings it back to
  // 0 runs FinalRelease, destroys the object and gives the module lock back.
  EXPECT_EQ(object->AddRef(), 1u);
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(g_finalReleases, 0);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(g_finalReleases, 1);
  EXPECT_EQ(platform::ThisModule().GetLockCount(), locksBefore);
}

TEST_F(ObjectTest, FailedFinalConstructFailsTheCreation) {
  g_finalConstructResult = E_ACCESSDENIED;
  CComPtr<IFirst> first;
  EXPECT_EQ(CThing::CreateInstance(&first), E_ACCESSDENIED);
  EXPECT_EQ(first.p, nullptr);
  // The object that failed to construct is gone together with its lock. The check is absolute, so
  // it also needs earlier tests to have left no locks.
  EXPECT_EQ(platform::ThisModule().GetLockCount(), 0);
}

TEST_F(ObjectTest, ClassFactoryRefusesAggregationAndCountsServerLocks) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(CComClassFactory::Create(&platform::ThisModule(), &CThing::_CreatorClass::CreateInstance,
                                     IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  CComPtr<IFirst> outer;
  ASSERT_EQ(CThing::CreateInstance(&outer), S_OK);
  void* out = reinterpret_cast<void*>(1);
  // A non-null outer object asks for aggregation, which this factory refuses.
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_ISecond, nullptr), E_POINTER);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_ISupportErrorInfo, &out), E_NOINTERFACE);
  CComPtr<ISecond> second;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_ISecond, reinterpret_cast<void**>(&second)), S_OK);
  // The baseline already includes the locks of outer and second.
  LONG locks = platform::ThisModule().GetLockCount();
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(platform::ThisModule().GetLockCount(), locks + 1);
  EXPECT_EQ(platform::ThisModule().DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  // Live objects keep the module loaded just as LockServer does, so both must go before
  // DllCanUnloadNow can agree. The factory is still held at that point and does not prevent it.
  second = nullptr;
  outer = nullptr;
  EXPECT_EQ(platform::ThisModule().DllCanUnloadNow(), S_OK);
}

TEST_F(ObjectTest, SmartPointersCountReferences) {
  CComObject<CThing>* object = nullptr;
  ASSERT_EQ(CComObject<CThing>::CreateInstance(&object), S_OK);
  CComPtr<IFirst> a(object);
  {
    CComPtr<IFirst> b = a;
    CComQIPtr<ISecond> c(a);
    ASSERT_NE(c.p, nullptr);
    CComQIPtr<ISupportErrorInfo> none(a);
    EXPECT_EQ(none.p, nullptr);
    // a, b and c hold one reference each and the failed query holds none, so this AddRef makes 4.
    EXPECT_EQ(object->AddRef(), 4u);
    object->Release();
  }
  IFirst* raw = nullptr;
  EXPECT_EQ(a.CopyTo(&raw), S_OK);
  EXPECT_EQ(a.CopyTo(nullptr), E_POINTER);
  // CopyTo gives raw a reference of its own, which must be released by hand.
  raw->Release();
  // Moving passes the reference on without changing the count, so the object lives until moved is
  // cleared.
  CComPtr<IFirst> moved = std::move(a);
  EXPECT_EQ(a.p, nullptr);
  EXPECT_EQ(g_finalReleases, 0);
  moved = nullptr;
  EXPECT_EQ(g_finalReleases, 1);
}

// Reusing a pointer that still holds a reference as an out parameter is the caller's mistake:
// debug builds stop on it, release builds release the old object instead of leaking it.
TEST_F(ObjectTest, OutParameterAddressOfAFullPointerReleasesItsObject) {
  CComPtr<IFirst> first;
  ASSERT_EQ(CThing::CreateInstance(&first), S_OK);
#ifdef NDEBUG
  // Taking the address releases the first object before the second is stored, so one final release
  // is counted here and another when first is cleared.
  ASSERT_EQ(CThing::CreateInstance(&first), S_OK);
  EXPECT_EQ(g_finalReleases, 1) << "the object the pointer held before was released";
  EXPECT_EQ(first->First(), S_OK);
  first = nullptr;
  EXPECT_EQ(g_finalReleases, 2);
#else
  // The statement runs in a child process, so first keeps its object in this one.
  EXPECT_DEATH(CThing::CreateInstance(&first), "holds a reference");
#endif
}

}  // namespace
