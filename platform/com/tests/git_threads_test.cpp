// The global interface table and marshalling streams carrying interfaces between threads.
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/git.h"
#include "platform/com/objbase.h"

// Passes an interface pointer from one thread to another in two ways: through the global interface
// table, where a cookie stands for the pointer until it is revoked, and through a marshalling
// stream that is used up by one read. GitTest joins the multithreaded apartment, gets the table
// and makes one CProbe. The tests then call Value from a worker thread and read reference counts
// to see who still holds the object.
struct IProbe : IUnknown {
  virtual ULONG Value() = 0;

 protected:
  ~IProbe() = default;
};
QUORIN_DEFINE_IID(IProbe, 0x6A6A0001, 0x0006, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);

namespace {


class CProbe : public CComObjectRootEx<CComMultiThreadModel>, public IProbe {
 public:
  BEGIN_COM_MAP(CProbe)
    COM_INTERFACE_ENTRY(IProbe)
  END_COM_MAP()
  ULONG Value() override { return 77; }
};

class GitTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&git)),
              S_OK);
    CComObject<CProbe>* object = nullptr;
    ASSERT_EQ(CComObject<CProbe>::CreateInstance(&object), S_OK);
    probe = object;
  }
  // Both pointers are released before CoUninitialize, because COM objects must not outlive the
  // apartment they were used in.
  void TearDown() override {
    git = nullptr;
    probe = nullptr;
    CoUninitialize();
  }

  CComPtr<IGlobalInterfaceTable> git;
  CComPtr<IProbe> probe;
};

TEST_F(GitTest, InterfaceRegisteredOnOneThreadIsFetchedOnAnother) {
  DWORD cookie = 0;
  ASSERT_EQ(git->RegisterInterfaceInGlobal(probe, IID_IProbe, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  ULONG seen = 0;
  HRESULT fetched = E_FAIL;
  // Only the cookie crosses over: the worker enters its own apartment and asks for the table
  // there, before it fetches the interface.
  std::thread([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CComPtr<IGlobalInterfaceTable> table;
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                     IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&table));
    CComPtr<IProbe> remote;
    fetched = table->GetInterfaceFromGlobal(cookie, IID_IProbe, reinterpret_cast<void**>(&remote));
    if (remote) seen = remote->Value();
    // Released by hand because the destructors would run only after CoUninitialize.
    remote = nullptr;
    table = nullptr;
    CoUninitialize();
  }).join();
  EXPECT_EQ(fetched, S_OK);
  EXPECT_EQ(seen, 77u);
  ASSERT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
  // A revoked cookie is dead, both for a second revoke and for a fetch.
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
  // A non-null start shows that the failed call clears the output.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IProbe, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
}

TEST_F(GitTest, TableHoldsAReferenceUntilRevoked) {
  DWORD cookie = 0;
  ASSERT_EQ(git->RegisterInterfaceInGlobal(probe, IID_IProbe, &cookie), S_OK);
  // Release returns the remaining count, so this pair reads it without changing it: one reference
  // for probe and one for the table make 2.
  probe->AddRef();
  EXPECT_EQ(probe->Release(), 2u);
  git->RevokeInterfaceFromGlobal(cookie);
  probe->AddRef();
  EXPECT_EQ(probe->Release(), 1u);
  EXPECT_EQ(git->RegisterInterfaceInGlobal(nullptr, IID_IProbe, &cookie), E_INVALIDARG);
  EXPECT_EQ(git->RegisterInterfaceInGlobal(probe, IID_IProbe, nullptr), E_INVALIDARG);
  // The table asks the object for the interface when it is registered, so an unsupported one fails
  // here and not at the first fetch.
  EXPECT_EQ(git->RegisterInterfaceInGlobal(probe, IID_IGlobalInterfaceTable, &cookie),
            E_NOINTERFACE);
}

TEST_F(GitTest, StreamCarriesAnInterfaceToAnotherThread) {
  LPSTREAM stream = nullptr;
  ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IProbe, probe, &stream), S_OK);
  ULONG seen = 0;
  std::thread([&] {
    CComPtr<IProbe> remote;
    // This call also releases the stream, whether or not it succeeds, so the test must not release
    // it again.
    if (SUCCEEDED(CoGetInterfaceAndReleaseStream(stream, IID_IProbe,
                                                 reinterpret_cast<void**>(&remote)))) {
      seen = remote->Value();
    }
  }).join();
  EXPECT_EQ(seen, 77u);
  probe->AddRef();
  EXPECT_EQ(probe->Release(), 1u);  // the stream is gone with its reference
}

}  // namespace
