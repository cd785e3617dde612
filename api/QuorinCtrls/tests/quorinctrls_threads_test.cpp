// The controls initialiser is one object for the whole process: clients, the API and the
// configuration controls call it from their own threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinctrls.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/resources/module.h"

namespace {

// Runs two client threads and two reader threads against one initialiser object. Each client pairs
// Initialise with Deinitialise on its own API object, while the readers keep asking which API is
// held. Both libraries have to be registered first, because this helper finds classes by ProgID.
// It returns an empty pointer when the lookup or the creation fails, and the test asserts on that
// before starting threads.
template <class I>
CComPtr<I> Made(const char16_t* progId, const IID& iid) {
  CLSID clsid{};
  CComPtr<I> made;
  if (SUCCEEDED(CLSIDFromProgID(progId, &clsid))) {
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&made.p));
  }
  return made;
}

TEST(InitialiserThreads, CountAndApiStayConsistentUnderConcurrentCalls) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (const char* library : {QUORIN_CTRLS_LIBRARY, QUORIN_API_LIBRARY}) {
    HMODULE module = LoadLibraryA(library);
    ASSERT_NE(module, nullptr);
    // The cast goes through void (*)() because compilers accept that type as a neutral step
    // between unrelated function pointer types.
    const auto reg = reinterpret_cast<HRESULT (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
    ASSERT_EQ(reg(), S_OK);
  }
  CComPtr<IQuorinCtrlsInitialiser> initialiser =
      Made<IQuorinCtrlsInitialiser>(kQuorinCtrlsInitialiserProgId, IID_IQuorinCtrlsInitialiser);
  CComPtr<IQuorinApi> first = Made<IQuorinApi>(u"QuorinApi.QuorinApi", IID_IQuorinApi);
  CComPtr<IQuorinApi> second = Made<IQuorinApi>(u"QuorinApi.QuorinApi", IID_IQuorinApi);
  ASSERT_TRUE(initialiser && first && second);

  constexpr int kRounds = 40;
  std::vector<std::thread> threads;
  for (IQuorinApi* api : {first.p, second.p}) {
    // The raw api pointer is copied into the thread; first and second keep the objects alive until
    // the join.
    threads.emplace_back([&initialiser, api] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      CComBSTR locale(u"en-US");
      for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(initialiser->Initialise(api, locale, nullptr), S_OK);
        EXPECT_EQ(initialiser->Deinitialise(), S_OK);
      }
      CoUninitialize();
    });
  }
  for (int reader = 0; reader < 2; ++reader) {
    threads.emplace_back([&initialiser, &first, &second] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int i = 0; i < kRounds * 4; ++i) {
        CComPtr<IQuorinApi> held;
        EXPECT_EQ(initialiser->GetQuorinApi(&held), S_OK);
        // Empty is a valid answer, since a reader can fall between a Deinitialise and the next
        // Initialise.
        EXPECT_TRUE(!held || held.p == first.p || held.p == second.p);
      }
      CoUninitialize();
    });
  }
  // The threads capture locals by reference, so they must end before the final state is read or
  // the locals go away.
  for (std::thread& thread : threads) thread.join();
  CComPtr<IQuorinApi> held;
  EXPECT_EQ(initialiser->GetQuorinApi(&held), S_OK);
  EXPECT_FALSE(held) << "every Initialise was matched by a Deinitialise";
  CoUninitialize();
}

}  // namespace
