// The service restarter: started by its path beside the executable with its switches as
// words; RestartServices stops, waits 5 s on the platform clock and starts again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/com/comobject.h"
#include "platform/time/clock.h"
#include "scanserver/Ostra/ccomfiletransfer.h"
#include "scanserver/Ostra/tests/support/ostrainstallation.h"

namespace {

// The restarter's log once it has the lines, waiting up to 20 s.
std::string WaitForRuns(size_t lines) {
  const std::string log = std::string(std::getenv("QUORIN_ROOT")) + "/restarter.log";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    text = ostratest::FileBytes(log);
    if (text != "<missing>" &&
        static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) {
      return text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return text;
}

class Restarter : public testing::Test {
 protected:
  Restarter() {
    CComObject<CCoMFileTransfer>* made = nullptr;
    EXPECT_EQ(CComObject<CCoMFileTransfer>::CreateInstance(&made), S_OK);
    holder = static_cast<DIFileTransfer*>(made);
    transfer = made;
  }
  ostratest::Installation installation;
  CComPtr<DIFileTransfer> holder;
  CCoMFileTransfer* transfer = nullptr;
};

TEST_F(Restarter, StopServicesStartsItOnceWithTheKillSwitch) {
  ASSERT_EQ(transfer->StopServices(), S_OK);
  EXPECT_EQ(WaitForRuns(1), "-ForceKill -R -S -B\n");
}

TEST_F(Restarter, RestartServicesStopsWaitsFiveSecondsAndStarts) {
  platform::SetManualClock(true);
  const DWORD before = GetTickCount();
  ASSERT_EQ(transfer->RestartServices(), S_OK);
  EXPECT_GE(GetTickCount() - before, 5000u);
  platform::SetManualClock(false);
  const std::string runs = WaitForRuns(2);
  // The two runs are started one after the other; each appends its own line.
  EXPECT_TRUE(runs == "-ForceKill -R -S -B\n-R -S -B\n" || runs == "-R -S -B\n-ForceKill -R -S -B\n")
      << runs;
}

}  // namespace
