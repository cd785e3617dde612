// The process's current scanner module across threads: a use taken on one thread keeps the
// module alive while another releases its last reference; no new use reaches a dying module.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>

#include "platform/testing/testwait.h"
#include "scanserver/KeskDscanner/module/tests/support/modulefixture.h"

namespace moduletest {
namespace {

using namespace std::chrono_literals;

class CurrentModule : public ModuleTest {};

TEST_F(CurrentModule, AUseOutlivesTheLastReleaseOnAnotherThread) {
  std::optional<CurrentScannerModule> use;
  use.emplace();
  ASSERT_EQ(CCoMScannerModuleKeskD::GetInstance(*use), object);

  std::atomic<bool> released{false};
  std::future<void> releaser = std::async(std::launch::async, [&] {
    module.Release();
    released = true;
  });
  // The dying module is no longer current as soon as its release has begun.
  ASSERT_TRUE(testwait::Eventually([] { return !CurrentScannerModule(); }, 5s, 0ms))
      << "the release did not begin";
  EXPECT_FALSE(released.load()) << "the release ended while a use was held";
  // The module is still whole for the use.
  EXPECT_EQ((*use)->GetActiveLaserScannerType(), -1);

  use.reset();
  ASSERT_EQ(releaser.wait_for(5s), std::future_status::ready) << "the release waits on";
  EXPECT_TRUE(released.load());
  object = nullptr;
}

TEST_F(CurrentModule, AModuleThatIsNotCurrentLeavesTheCurrentOneInPlace) {
  CComPtr<DIScannerModule> second;
  ASSERT_EQ(CCoMScannerModuleKeskD::CreateInstance(&second), S_OK);
  ASSERT_EQ(CCoMScannerModuleKeskD::GetInstance(CurrentScannerModule()),
            static_cast<CCoMScannerModuleKeskD*>(second.p));
  // The replaced first module goes: the second stays current.
  module.Release();
  object = nullptr;
  EXPECT_EQ(CCoMScannerModuleKeskD::GetInstance(CurrentScannerModule()),
            static_cast<CCoMScannerModuleKeskD*>(second.p));
  second.Release();
  EXPECT_FALSE(CurrentScannerModule());
}

}  // namespace
}  // namespace moduletest
