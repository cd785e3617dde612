// A module's class objects: kept while the module lives, released when the process's main thread
// ends, before the static objects of the process are destroyed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/com/classfactory.h"
#include "platform/com/comobject.h"
#include "platform/com/module.h"

namespace {

constexpr CLSID kClass = {0x5E2C7A10, 0x41B3, 0x4C8E, {0x9D, 0x21, 0x6A, 0x0F, 0x33, 0x87, 0x12, 0xB4}};

// Whether the class object made for kClass has been released, and where the child reports.
bool g_released = false;
int g_report = -1;

class Released : public CComObjectRootEx<CComMultiThreadModel>, public IUnknown {
 public:
  BEGIN_COM_MAP(Released)
    COM_INTERFACE_ENTRY(IUnknown)
  END_COM_MAP()
  ~Released() { g_released = true; }
};

HRESULT MakeReleased(REFIID riid, void** ppv) {
  CComObjectNoLock<Released>* made = nullptr;
  const HRESULT hr = CComObjectNoLock<Released>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->AddRef();
  const HRESULT asked = made->QueryInterface(riid, ppv);
  made->Release();
  return asked;
}

HRESULT NoRegistry(BOOL) { return S_OK; }

// A static object made after the module: it goes before it, and tells what it found.
struct Witness {
  ~Witness() {
    const char seen = g_released ? 'r' : 'k';
    if (write(g_report, &seen, 1) != 1) std::abort();
  }
};

TEST(ModuleTest, ReleaseClassObjectsLetsGoOfTheKeptObjectAndALaterAskMakesANewOne) {
  CAtlModule module(&g_released, KEY_WOW64_64KEY);
  module.AddObjectEntry({&kClass, &MakeReleased, &NoRegistry});
  g_released = false;
  CComPtr<IUnknown> first;
  ASSERT_EQ(module.GetClassObject(kClass, IID_IUnknown, reinterpret_cast<void**>(&first)), S_OK);
  first.Release();
  EXPECT_FALSE(g_released) << "the module keeps it";
  module.ReleaseClassObjects();
  EXPECT_TRUE(g_released);
  CComPtr<IUnknown> second;
  ASSERT_EQ(module.GetClassObject(kClass, IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_NE(second.p, nullptr);
}

// The process exits (main thread): the kept class object is released before a static object made
// after the module is destroyed.
TEST(ModuleTest, AtProcessExitTheKeptClassObjectsAreReleasedBeforeStaticObjectsGo) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    g_report = report[1];
    static CAtlModule module(&g_report, KEY_WOW64_64KEY);
    module.AddObjectEntry({&kClass, &MakeReleased, &NoRegistry});
    g_released = false;
    CComPtr<IUnknown> object;
    if (module.GetClassObject(kClass, IID_IUnknown, reinterpret_cast<void**>(&object)) != S_OK) {
      _exit(2);
    }
    object.Release();
    static Witness witness;
    std::exit(0);
  }
  close(report[1]);
  char seen = 0;
  EXPECT_EQ(read(report[0], &seen, 1), 1);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(seen, 'r') << "released before the static objects went";
}

}  // namespace
