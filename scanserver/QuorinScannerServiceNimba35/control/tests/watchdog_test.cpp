// Shutdown watchdog, stepped tick by tick: dropped responders, the error each leaves in the
// flow log and the lifetick each names to the server-gone callback, the countdown after the
// last one, a client arriving in time, and responders added twice.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/flowlog.h"

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/objectroot.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mservershutdownwatchdog.h"

namespace {

// A client's responder whose answer the test controls: setting gone makes each later Lifetick call
// fail, as if the client had died, and calls counts the attempts. Both are atomic so that they can
// be used from different threads.
class FakeLifetick : public CComObjectRootEx<CComMultiThreadModel>, public ILifetick {
 public:
  BEGIN_COM_MAP(FakeLifetick)
    COM_INTERFACE_ENTRY_IID(IID_Lifetick, ILifetick)
  END_COM_MAP()
  HRESULT Lifetick() override {
    ++calls;
    return gone ? static_cast<HRESULT>(0x800706BA) : S_OK;
  }
  std::atomic<bool> gone{false};
  std::atomic<int> calls{0};
};

// Gives each test its own watchdog with a countdown of five ticks and callbacks that only record.
// Tests call OnTimer themselves through Ticks, so the outcome depends on the number of ticks and
// not on elapsed time.
class Watchdog : public ::testing::Test {
 protected:
  Watchdog()
      : watchdog(
            1000, 5, [this](HANDLE) { return ++callbacks; },
            [this](ILifetick* server, HANDLE) {
              std::lock_guard<std::mutex> lock(goneMutex);
              gone.push_back(server);
            },
            nullptr) {}
  CComPtr<ILifetick> Responder(FakeLifetick** fake) {
    CComObject<FakeLifetick>* made = nullptr;
    // CreateInstance returns the object with no reference held; the QueryInterface below takes the
    // first one. The raw pointer in fake stays valid only while the caller keeps the returned
    // smart pointer.
    CComObject<FakeLifetick>::CreateInstance(&made);
    CComPtr<ILifetick> result;
    made->QueryInterface(IID_Lifetick, reinterpret_cast<void**>(&result));
    *fake = made;
    return result;
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) watchdog.OnTimer();
  }

  // Returns a copy made under the lock, so a test can compare it while the callback may still
  // append.
  std::vector<ILifetick*> Gone() {
    std::lock_guard<std::mutex> lock(goneMutex);
    return gone;
  }

  std::atomic<LONG> callbacks{0};
  std::mutex goneMutex;
  std::vector<ILifetick*> gone;  // what the server-gone callback was told, in order
  // Declared last, so it is constructed after the members its callbacks use and destroyed before
  // them.
  MServerShutdownWatchdog watchdog;
};

// The flow log's named lines of the watchdog's class, without their object.
std::vector<std::string> WatchdogFlowLines() {
  // The log belongs to the whole process and also holds lines of earlier tests, so callers compare
  // with a count taken beforehand. Cutting at " for_object" removes the address, which differs
  // between runs.
  std::ostringstream text;
  MFlowLogger::GetInstance()->DumpFlowLog(text);
  std::vector<std::string> lines;
  std::istringstream in(text.str());
  for (std::string line; std::getline(in, line);) {
    if (line.find("in_class MServerShutdownWatchdog") != std::string::npos) {
      lines.push_back(line.substr(0, line.find(" for_object")));
    }
  }
  return lines;
}

TEST_F(Watchdog, AFailedLifetickIsFlowLoggedAndDismissed) {
  FakeLifetick* a;
  CComPtr<ILifetick> ra = Responder(&a);
  watchdog.AddServer(ra);
  a->gone = true;
  const size_t before = WatchdogFlowLines().size();
  Ticks(1);
  const std::vector<std::string> lines = WatchdogFlowLines();
  // An assertion that ends the test, because the lines below are read by index and must exist.
  ASSERT_EQ(lines.size(), before + 4);
  EXPECT_EQ(lines[before], "% Scope_push in_class MServerShutdownWatchdog at OnTimer");
  // The text from " line" on is cut off, so the check does not depend on a position in the source.
  EXPECT_EQ(lines[before + 1].substr(0, lines[before + 1].find(" line")),
            "% Cascade_error OnLifetick in_class MServerShutdownWatchdog at OnTimer");
  EXPECT_EQ(lines[before + 2].substr(0, lines[before + 2].find(" line")),
            "% Dismissed_error (unknown) in_class MServerShutdownWatchdog at OnTimer");
  EXPECT_EQ(lines[before + 3], "% Scope_pop in_class MServerShutdownWatchdog at OnTimer");
  EXPECT_EQ(watchdog.GetNumServers(), 0u);
}

TEST_F(Watchdog, AGoneClientIsDroppedAtTheNextTickAndTheOtherStays) {
  FakeLifetick *a, *b;
  CComPtr<ILifetick> ra = Responder(&a), rb = Responder(&b);
  watchdog.AddServer(ra);
  watchdog.AddServer(rb);
  a->gone = true;
  Ticks(1);
  EXPECT_EQ(watchdog.GetNumServers(), 1u);
  EXPECT_EQ(Gone(), std::vector<ILifetick*>{ra.p});
  // Twice the countdown's length passes without a callback, since one remaining client is enough
  // to keep the countdown from starting.
  Ticks(10);
  EXPECT_EQ(callbacks, 0);
  EXPECT_GE(b->calls, 10);
  EXPECT_EQ(Gone(), std::vector<ILifetick*>{ra.p}) << "a client is named once, when it goes";
}

TEST_F(Watchdog, TheCallbackRunsAtTheFifthTickAfterTheLastClientWent) {
  FakeLifetick* a;
  CComPtr<ILifetick> ra = Responder(&a);
  watchdog.AddServer(ra);
  a->gone = true;
  // This tick drops the client and does not count itself. The next four bring the countdown to 4,
  // the one after that is the fifth and runs the callback, and ten more must not run it again.
  Ticks(1);
  Ticks(4);
  EXPECT_EQ(callbacks, 0);
  Ticks(1);
  EXPECT_EQ(callbacks, 1);
  Ticks(10);
  EXPECT_EQ(callbacks, 1);
}

TEST_F(Watchdog, AClientArrivingInTimeStopsTheCountdown) {
  FakeLifetick *a, *b;
  CComPtr<ILifetick> ra = Responder(&a), rb = Responder(&b);
  watchdog.AddServer(ra);
  watchdog.RemoveServer(ra);
  // Three of the five ticks pass with no client. Had the countdown gone on after the new client
  // came, the callback would have run within the ten ticks below.
  Ticks(3);
  watchdog.AddServer(rb);
  Ticks(10);
  EXPECT_EQ(callbacks, 0);
  EXPECT_TRUE(Gone().empty()) << "a client that removed itself has not gone";
}

TEST_F(Watchdog, TwoClientsGoingInOneSecondAreDroppedInTwoTicks) {
  FakeLifetick *a, *b;
  CComPtr<ILifetick> ra = Responder(&a), rb = Responder(&b);
  watchdog.AddServer(ra);
  watchdog.AddServer(rb);
  a->gone = true;
  b->gone = true;
  // Only one failed responder is dropped per tick, so b is still listed after this one. Of the
  // next five, the first drops b and four count; the tick after them is the fifth and runs the
  // callback.
  Ticks(1);
  EXPECT_EQ(watchdog.GetNumServers(), 1u);
  Ticks(5);  // the second is dropped now; the countdown starts here
  EXPECT_EQ(callbacks, 0);
  Ticks(1);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(Gone(), (std::vector<ILifetick*>{ra.p, rb.p}));
}

TEST_F(Watchdog, AResponderAddedTwiceAndRemovedOnceStaysOnce) {
  FakeLifetick* a;
  CComPtr<ILifetick> ra = Responder(&a);
  watchdog.AddServer(ra);
  watchdog.AddServer(ra);
  watchdog.RemoveServer(ra);
  // Adds are not merged: two adds less one removal leave one entry, so a client has to remove
  // itself as often as it was added.
  EXPECT_EQ(watchdog.GetNumServers(), 1u);
  EXPECT_THROW(watchdog.AddServer(nullptr), MException);
}


// The flow log's lines that hold every one of parts.
std::vector<std::string> FlowLinesWith(std::initializer_list<std::string> parts) {
  std::ostringstream text;
  MFlowLogger::GetInstance()->DumpFlowLog(text);
  std::vector<std::string> lines;
  std::istringstream in(text.str());
  for (std::string line; std::getline(in, line);) {
    // A line counts only if it holds every part, in any order; an empty list of parts would match
    // all lines.
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) lines.push_back(line);
  }
  return lines;
}

std::string Address(const void* object) {
  char text[32];
  // Writes the address as 16 upper-case hex digits with leading zeros, the form searched for in
  // the log: 0x1A2B becomes "for_object 0000000000001A2B". That is 27 characters and a terminator,
  // which fits the 32 bytes.
  std::snprintf(text, sizeof text, "for_object %016llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
  return text;
}

TEST_F(Watchdog, AddingAndRemovingAServerAreTracedWithItsAddress) {
  FakeLifetick* a;
  CComPtr<ILifetick> ra = Responder(&a);
  const std::string address = Address(ra.p);
  const auto pushes = [&](const char* method) {
    return FlowLinesWith(
               {std::string("% Scope_push in_class MServerShutdownWatchdog at ") + method, address})
        .size();
  };
  // Counted before the calls, because an earlier test's responder may have had the same address
  // and left matching lines. Only the increase by one belongs to this test.
  const size_t added = pushes("AddServer");
  const size_t removed = pushes("RemoveServer");
  watchdog.AddServer(ra);
  watchdog.RemoveServer(ra);
  EXPECT_EQ(pushes("AddServer"), added + 1);
  EXPECT_EQ(pushes("RemoveServer"), removed + 1);
}

}  // namespace
