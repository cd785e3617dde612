// Where the installed driver looks for its server: the installation's addresses and ports
// without the setting, each value of the setting in its place, values of the wrong type or range
// ignored, and the driver's own communication connecting where the setting says.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "localisers/QuorinOcmmDriver/iocmmcommunication.h"
#include "localisers/QuorinOcmmDriver/ocmmnetworksettings.h"
#include "platform/registry/registry.h"
#include "simulators/ocmm/ocmm_simulator.h"

namespace ocmm_network_test {

// Opens the key when it is already there and creates it otherwise. The caller owns the returned
// handle and must close it with RegCloseKey; on failure the expectation is recorded and the handle
// comes back null.
HKEY CreateKey(const char16_t* path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

void SetText(HKEY key, const char16_t* name, const std::u16string& text) {
  EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
}

void SetNumber(HKEY key, const char16_t* name, DWORD value) {
  EXPECT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value),
            ERROR_SUCCESS);
}

class OcmmNetworkSettings : public ::testing::Test {
 protected:
  // Removes the whole setting after each test so that the next one starts from the defaults. The
  // result is ignored because a test may already have deleted the key.
  void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOcmmNetworkKey); }
};

void ExpectInstallationDefaults(const OrbisNetworkSettings& network) {
  EXPECT_EQ(network.requestGroup, "225.0.0.39");
  EXPECT_EQ(network.discoveryPort, 10006);
  EXPECT_EQ(network.replyGroup, "225.0.0.40");
  EXPECT_EQ(network.primaryPort, 50040);
  EXPECT_EQ(network.secondaryPort, 50041);
  EXPECT_EQ(network.routerAddress, "127.0.0.1");
  EXPECT_EQ(network.routerPort, 22022);
}

TEST_F(OcmmNetworkSettings, WithoutTheSettingTheServerIsLookedForWhereTheInstallationHasIt) {
  ExpectInstallationDefaults(ReadOcmmNetworkSettings());
  // A key that exists but holds no values must read the same as no key. The handle is closed at
  // once, since only the key's presence matters here.
  RegCloseKey(CreateKey(kOcmmNetworkKey));
  ExpectInstallationDefaults(ReadOcmmNetworkSettings());
}

TEST_F(OcmmNetworkSettings, EachValueOfTheSettingReplacesItsDefault) {
  const HKEY key = CreateKey(kOcmmNetworkKey);
  SetText(key, u"DiscoveryAddress", u"127.0.0.1");
  SetNumber(key, u"DiscoveryPort", 40001);
  SetText(key, u"ReplyGroup", u"");
  SetNumber(key, u"PrimaryPort", 40002);
  SetNumber(key, u"SecondaryPort", 40003);
  SetNumber(key, u"RouterPort", 40004);
  RegCloseKey(key);
  const OrbisNetworkSettings network = ReadOcmmNetworkSettings();
  EXPECT_EQ(network.requestGroup, "127.0.0.1");
  EXPECT_EQ(network.discoveryPort, 40001);
  EXPECT_EQ(network.replyGroup, "") << "no group: the replies come unicast";
  EXPECT_EQ(network.primaryPort, 40002);
  EXPECT_EQ(network.secondaryPort, 40003);
  // No router address was written above, so this one keeps its default while the router port
  // beside it changes; each value is taken on its own.
  EXPECT_EQ(network.routerAddress, "127.0.0.1");
  EXPECT_EQ(network.routerPort, 40004);
}

TEST_F(OcmmNetworkSettings, AValueOfTheWrongTypeOrOutOfRangeKeepsItsDefault) {
  struct Case {
    // The flag chooses the writer: textValue is used only when it is true, number only when it is
    // false.
    const char16_t* name;
    bool text;
    std::u16string textValue;
    DWORD number;
  };
  // The ports are tried just outside 1 to 65535. Cut down to 16 bits, 65536 would become 0 and
  // 0xFFFFFFFF would become 65535, a plausible port, so the range has to be judged on the full
  // DWORD.
  const std::vector<Case> cases = {
      {u"DiscoveryAddress", false, u"", 0x7F000001},  // an address is text
      {u"ReplyGroup", false, u"", 1},
      {u"DiscoveryPort", true, u"40001", 0},  // a port is a number
      {u"DiscoveryPort", false, u"", 0},
      {u"PrimaryPort", false, u"", 65536},
      {u"SecondaryPort", false, u"", 0xFFFFFFFF},
      {u"RouterPort", true, u"", 0},
  };
  for (const Case& c : cases) {
    // Narrows the name one character at a time, which works because the value names are plain
    // ASCII.
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    const HKEY key = CreateKey(kOcmmNetworkKey);
    if (c.text) {
      SetText(key, c.name, c.textValue);
    } else {
      SetNumber(key, c.name, c.number);
    }
    RegCloseKey(key);
    ExpectInstallationDefaults(ReadOcmmNetworkSettings());
    // Deleted on each pass so that one bad value is tested alone; leftovers from earlier cases
    // would blur which value caused a failure.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOcmmNetworkKey);
  }
}

// One object plays all three handler roles with empty bodies, as the test looks at the simulator
// and not at callbacks. It is declared before the communication, so it is destroyed after it.
class Handlers : public IThreadErrorHandler,
                 public IRecoverableErrorHandler,
                 public IDeviceEventConsumer {
 public:
  void OnSpontaneousError(const MException&) override {}
  void OnUnhandledException(EXCEPTION_POINTERS*) override {}
  void OnBenignAsynchronousError(const MException&) override {}
  void OnButtonEvent(BYTE, ButtonEvent) override {}
  void OnDeviceChangeEvent(const MCommonDeviceProperties&) override {}
};

// The installed server program ends at once: the simulator on loopback serves.
TEST_F(OcmmNetworkSettings, TheDriversCommunicationConnectsWhereTheSettingSays) {
  const HKEY installation = CreateKey(u"SOFTWARE\\Tarvik\\Orbis");
  SetText(installation, u"InstallPath", u"/bin/true");
  SetText(installation, u"Version", u"7.1");
  SetText(installation, u"BuildNumber", u"7.1.2044");
  RegCloseKey(installation);
  ocmmsim::Config config;
  config.reportStates = true;
  ocmmsim::Simulator simulator(config);
  ASSERT_TRUE(simulator.Start());
  const HKEY key = CreateKey(kOcmmNetworkKey);
  SetText(key, u"DiscoveryAddress", u"127.0.0.1");
  // The ports come from the started simulator, not from constants, so the connection can succeed
  // only if the driver really reads the setting.
  SetNumber(key, u"DiscoveryPort", simulator.discoveryPort());
  SetText(key, u"ReplyGroup", u"");
  SetNumber(key, u"PrimaryPort", simulator.primaryPort());
  SetNumber(key, u"SecondaryPort", simulator.secondaryPort());
  SetNumber(key, u"RouterPort", simulator.routerPort());
  RegCloseKey(key);

  Handlers handlers;
  // Made only after the setting is complete and its key closed, so the values are there whether
  // they are read on creation or on connecting.
  std::unique_ptr<IOcmmCommunication> communication = MakeOcmmCommunication(&handlers, &handlers);
  MOcmmStaticSettings staticSettings;
  staticSettings.ConnectionTimeoutMs = 10000;
  try {
    communication->Connect(staticSettings, MOcmmConnectionSettings(), &handlers);
  } catch (const MException&) {
    FAIL() << "no connection to the simulator";
  }
  EXPECT_TRUE(simulator.IsConnected());
  // At least one request, not exactly one, so that a repeated discovery request does not fail the
  // test.
  EXPECT_GE(simulator.Count(ocmmsim::Channel::kDiscovery, ocmmsim::kEchoRequest), 1u);
  for (const ocmmsim::Received& received : simulator.Log()) {
    if (received.channel == ocmmsim::Channel::kDiscovery) {
      // Finding the text at position 0 is a prefix test: the sender must begin with the loopback
      // address, and more may follow it.
      EXPECT_EQ(received.sender.rfind("127.0.0.1", 0), 0u) << received.sender;
    }
  }
  communication->Disconnect();
  // The simulator may see the message after Disconnect has returned, so the test waits up to 5 s
  // for it.
  EXPECT_TRUE(simulator.WaitFor(ocmmsim::Channel::kCommand, ocmmsim::kClientDisconnect, 5000));
}

}  // namespace ocmm_network_test
