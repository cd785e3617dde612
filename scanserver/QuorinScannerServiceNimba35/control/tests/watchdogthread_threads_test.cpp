// The shutdown watchdog on its own thread: its ticks are traced as the "Watchdog thread".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "framework/core/flowlog.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/objectroot.h"
#include "platform/testing/testwait.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mservershutdownwatchdog.h"

namespace {

// Stands in for a server that the watchdog calls. It does nothing but count, so the number of
// ticks can be read from outside.
class CountingLifetick : public CComObjectRootEx<CComMultiThreadModel>, public ILifetick {
 public:
  BEGIN_COM_MAP(CountingLifetick)
    COM_INTERFACE_ENTRY_IID(IID_Lifetick, ILifetick)
  END_COM_MAP()
  HRESULT Lifetick() override {
    ++calls;
    return S_OK;
  }
  // Atomic because the watchdog's thread raises it while the test's thread polls it.
  std::atomic<int> calls{0};
};

// Searches the dump of the process's flow log. Both texts must be on the same line, so an OnTimer
// trace from a thread with another name does not count.
bool WatchdogThreadTraced() {
  std::ostringstream text;
  MFlowLogger::GetInstance()->DumpFlowLog(text);
  std::istringstream in(text.str());
  for (std::string line; std::getline(in, line);) {
    if (line.find("in_class MServerShutdownWatchdog at OnTimer") != std::string::npos &&
        line.find("(Watchdog thread)") != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(WatchdogThread, TicksOnTheThreadNamedWatchdogThread) {
  CComObject<CountingLifetick>* made = nullptr;
  CComObject<CountingLifetick>::CreateInstance(&made);
  CComPtr<ILifetick> responder;
  // CreateInstance hands out the object with no reference counted, so this query takes the first
  // one. The raw pointer stays usable for as long as a reference is held.
  made->QueryInterface(IID_Lifetick, reinterpret_cast<void**>(&responder));
  MServerShutdownWatchdog watchdog(10, 5, [](HANDLE) { return LONG{0}; }, {}, nullptr);
  watchdog.AddServer(responder);
  watchdog.Start();
  testwait::Eventually([&] { return made->calls >= 2; }, std::chrono::seconds(10),
                       std::chrono::milliseconds(0));
  watchdog.Stop();
  ASSERT_GE(made->calls, 2) << "the watchdog ticked";
  EXPECT_TRUE(WatchdogThreadTraced());
}

}  // namespace
