// The router helper proxy against the simulator's router service.
#include <gtest/gtest.h>

#include "localisers/QuorinOcmmDriver/orbis/morrowhelperproxy.h"
#include "localisers/QuorinOcmmDriver/orbis/tests/support/orbis_fixture.h"

namespace {

using ocmmsim::Channel;
using orbistest::ChainCodes;

// Runs a simulator for each test and lets the test create the proxy once the service is up. The
// configured network status 0 is what makes TestNetworkConnection fail.
class MorrowHelperProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(simulator.Start()); }
  ocmmsim::Config Configured() {
    ocmmsim::Config config;
    config.gateway = "127.0.0.254";
    config.networkStatus = 0;
    return config;
  }
  // Call this only after SetUp, as the port is asked of the started simulator. A second call
  // destroys the earlier proxy, and references to it with it.
  MorrowHelperProxy& Proxy() {
    proxy = std::make_unique<MorrowHelperProxy>("127.0.0.1", simulator.routerPort());
    return *proxy;
  }
  // Declared before the proxy, so it is destroyed after it and the service outlives its client.
  ocmmsim::Simulator simulator{Configured()};
  std::unique_ptr<MorrowHelperProxy> proxy;
};

TEST_F(MorrowHelperProxyTest, RequestsAreAnsweredAndReportsTakenIn) {
  MorrowHelperProxy& helper = Proxy();
  // No report has been taken in yet, so the gateway is still all zeros; after the first exchange
  // it is the configured one.
  EXPECT_EQ(helper.GetLANnetworkGateway(), "0.0.0.0");
  ASSERT_EQ(helper.AddRoute("127.0.0.2", "127.0.0.4"), 0);
  EXPECT_TRUE(helper.AreSocketsOpen());
  EXPECT_EQ(helper.GetLANnetworkGateway(), "127.0.0.254");
  EXPECT_EQ(helper.DeleteRoute("127.0.0.4"), 0);
  EXPECT_EQ(helper.DeleteRoutes(), 0);
  EXPECT_EQ(helper.UpdateLANnetworkGateway(500), 0);
  // The service says the network is down: a failure although the exchange went well.
  EXPECT_EQ(helper.TestNetworkConnection(), 93303);
  EXPECT_EQ(ChainCodes(), std::vector<int>{93303});
  // One class id per request, in call order: 944 is the added route and 934 the connection test.
  // Reading the gateway or the socket state adds no entry, so neither sends a request.
  std::vector<std::uint16_t> classes;
  for (const auto& received : simulator.Log()) classes.push_back(received.frame.classId);
  EXPECT_EQ(classes, (std::vector<std::uint16_t>{944, 938, 942, 941, 934}));
}

TEST_F(MorrowHelperProxyTest, AServiceErrorLeadsTheChain) {
  MorrowHelperProxy& helper = Proxy();
  simulator.SetRouterError({{5001, "No such interface."}, {5002, "Route refused."}});
  EXPECT_EQ(helper.AddRoute("127.0.0.2", "127.0.0.4"), 93300);
  const std::vector<int> codes = ChainCodes();
  // Stops the test before the fixed indices below could run past a shorter chain.
  ASSERT_GE(codes.size(), 4u);
  // The service's own errors come first and in the order it gave them; the proxy's 93300, which is
  // also the returned value, closes the chain.
  EXPECT_EQ(codes[0], 5001);
  EXPECT_EQ(codes[1], 5002);
  EXPECT_EQ(codes[2], 94301);
  EXPECT_EQ(codes.back(), 93300);
  EXPECT_TRUE(orbistest::ChainHas(94401));
}

TEST_F(MorrowHelperProxyTest, ASilentServiceTimesOut) {
  MorrowHelperProxy& helper = Proxy();
  simulator.SetRouterSilent(true);
  EXPECT_EQ(helper.AddRoute("127.0.0.2", "127.0.0.4"), 93300);
  // Without an answer the chain starts with the time-out's 17003 and ends in the same 93300 as a
  // refused request, so only the chain tells the two apart.
  EXPECT_EQ(ChainCodes(), (std::vector<int>{17003, 93304, 94401, 93300}));
}

}  // namespace
