// Aggregation: an inner object whose interfaces count on the outer object, its own IUnknown
// held by the outer one, creation through the class factory, and the refusals COM requires.
#include <gtest/gtest.h>

#include "platform/com/aggobject.h"
#include "platform/com/classfactory.h"
#include "platform/com/coclass.h"
#include "platform/com/comptr.h"

// Checks aggregation with a hand-written outer object and an inner class built with the library's
// macros. COuter::Create passes the outer object to CInner's creator and keeps the inner object's
// own IUnknown. Interfaces obtained from the inner object then send their reference counting and
// queries to the outer one, so outer.count shows where each reference lands, while
// g_innerFinalReleases shows when the inner object ends. The second test covers a refused request
// and creation through the class factory, with and without an outer object.
struct IInner : IUnknown {
  virtual HRESULT Value(LONG* value) = 0;

 protected:
  ~IInner() = default;
};
QUORIN_DEFINE_IID(IInner, 0x5A1E0001, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55,
                  0x01);

struct IOuter : IUnknown {
  virtual HRESULT Name() = 0;

 protected:
  ~IOuter() = default;
};
QUORIN_DEFINE_IID(IOuter, 0x5A1E0001, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55,
                  0x02);

namespace {

constexpr CLSID kInnerClsid = {0x5A1E0001, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x03}};

// Shared by the whole process, so a test that reads it has to reset it first.
int g_innerFinalReleases = 0;

class CInner : public CComObjectRootEx<CComMultiThreadModel>,
               public CComCoClass<CInner, &kInnerClsid>,
               public IInner {
 public:
  DECLARE_NO_REGISTRY()
  DECLARE_AGGREGATABLE(CInner)
  BEGIN_COM_MAP(CInner)
    COM_INTERFACE_ENTRY(IInner)
  END_COM_MAP()

  void FinalRelease() { ++g_innerFinalReleases; }
  HRESULT Value(LONG* value) override {
    *value = 42;
    return S_OK;
  }
};

// An outer object that aggregates CInner blindly: it hands out the inner's interfaces for
// everything it does not serve itself.
class COuter : public IOuter {
 public:
  HRESULT Create() {
    return CInner::_CreatorClass::CreateInstance(static_cast<IUnknown*>(this), IID_IUnknown,
                                                 reinterpret_cast<void**>(&inner));
  }
  // Doesn't release the inner object: whoever calls Create must release `inner` too.
  ~COuter() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // IUnknown must be answered here. Forwarding it would return the inner object's own IUnknown
    // and give the aggregate two identities.
    if (riid == IID_IUnknown || riid == IID_IOuter) {
      *ppv = static_cast<IOuter*>(this);
      AddRef();
      return S_OK;
    }
    // Needs a successful Create, as `inner` is null before it. A query that succeeds here adds its
    // reference to this object's count.
    return inner->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return static_cast<ULONG>(++count); }
  // Only counts and never deletes, because the tests keep the outer object on the stack.
  ULONG Release() override { return static_cast<ULONG>(--count); }
  HRESULT Name() override { return S_OK; }

  // The initial 1 stands for the test that owns the object.
  LONG count = 1;
  IUnknown* inner = nullptr;
};

TEST(Aggregation, InnerInterfacesCountOnTheOuterObject) {
  g_innerFinalReleases = 0;
  COuter outer;
  ASSERT_EQ(outer.Create(), S_OK);
  ASSERT_NE(outer.inner, nullptr);
  EXPECT_EQ(outer.count, 1) << "the inner object holds no reference on the outer one";

  IInner* inner = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IInner, reinterpret_cast<void**>(&inner)), S_OK);
  EXPECT_EQ(outer.count, 2);
  LONG value = 0;
  EXPECT_EQ(inner->Value(&value), S_OK);
  EXPECT_EQ(value, 42);

  // Every query through the inner interface reaches the outer object's identity.
  IUnknown* identity = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(static_cast<IOuter*>(&outer)));
  IOuter* back = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IOuter, reinterpret_cast<void**>(&back)), S_OK);
  EXPECT_EQ(back, static_cast<IOuter*>(&outer));
  // One for the test itself and one each for inner, identity and back, which makes 4.
  EXPECT_EQ(outer.count, 4);
  identity->Release();
  back->Release();
  inner->Release();
  EXPECT_EQ(outer.count, 1);

  // The non-delegating IUnknown answers itself for IUnknown.
  IUnknown* self = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
  EXPECT_EQ(self, outer.inner);
  self->Release();
  EXPECT_EQ(g_innerFinalReleases, 0);
  // This count belongs to the inner object alone. Reaching 0 destroys it and runs FinalRelease,
  // while the outer count stays as it is.
  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(g_innerFinalReleases, 1);
}

TEST(Aggregation, RefusalsAndPlainCreation) {
  COuter outer;
  // Non-null at first, so that the check below shows that the refusal clears the output.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CInner::_CreatorClass::CreateInstance(static_cast<IUnknown*>(&outer), IID_IInner,
                                                  &object),
            CLASS_E_NOAGGREGATION)
      << "an outer object may ask only for IUnknown";
  EXPECT_EQ(object, nullptr);

  CComPtr<IClassFactory> factory;
  ASSERT_EQ(CComClassFactory::Create(&platform::ThisModule(), &CInner::_CreatorClass::CreateInstance,
                                     IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  // Declared after outer and so destroyed before it: the inner object refers to the outer one
  // without holding a reference.
  CComPtr<IUnknown> inner;
  ASSERT_EQ(factory->CreateInstance(static_cast<IUnknown*>(&outer), IID_IUnknown,
                                    reinterpret_cast<void**>(&inner)),
            S_OK);
  EXPECT_EQ(outer.count, 1);

  CComPtr<IInner> plain;
  // Without an outer object the same factory makes a standalone object, which may be asked for
  // IInner directly.
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IInner, reinterpret_cast<void**>(&plain)), S_OK);
  LONG value = 0;
  EXPECT_EQ(plain->Value(&value), S_OK);
  EXPECT_EQ(value, 42);
}

}  // namespace
