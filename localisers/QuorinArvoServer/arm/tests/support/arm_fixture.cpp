// The simulator as the arm for the library's tests.
#include "localisers/QuorinArvoServer/arm/tests/support/arm_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "localisers/QuorinArvoServer/arm/arvo_log.h"

#include "platform/chars/utf.h"
#include "platform/registry/registry.h"
#include "platform/serial/port_map.h"

namespace arvo::testing {

// Binding with port 0 lets the kernel pick a free port, and getsockname reads back which one it
// took. The socket is closed without ever listening, so a connect to that port is refused unless
// something else binds it in the meantime.
unsigned short ClosedLoopbackPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // getsockname reads this as the size of the buffer and overwrites it with the size it used, so
  // it must be set beforehand.
  socklen_t length = sizeof(address);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

void SetArmAddress(unsigned short port) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorin\\Arvo", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t address[] = u"127.0.0.1";
  // REG_SZ data counts bytes and includes the terminating null: ten UTF-16 units, 20 bytes.
  RegSetValueExW(key, u"ArmAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address), sizeof(address));
  // REG_DWORD data is four bytes, so the 16-bit port is widened before its address is passed.
  DWORD value = port;
  RegSetValueExW(key, u"ArmPort", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

namespace {
int folderNumber = 0;  // a fresh parameter folder for every arm started
}

// The name follows folderNumber, so repeated calls after one StartArm give the same folder; mkdir
// then fails because the folder exists, which is harmless. QUORIN_ROOT must be set.
std::string ParameterFolder() {
  std::string folder =
      std::string(std::getenv("QUORIN_ROOT")) + "/paramet" + std::to_string(folderNumber) + "/";
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

void ArmFixture::StartArm(const arvosim::ArmDescription& arm, const std::string& portName, bool tcp,
                          std::shared_ptr<const arvosim::ArmPath> path, const std::string& instanceId) {
  if (!path) path = TurningPath();
  // Counted up before ParameterFolder is called, so this arm does not find files an earlier arm
  // left behind.
  ++folderNumber;
  if (std::getenv("ARVO_TEST_LOG")) {
    cArvo_Log::Instance().SetSink([](const TCHAR* line) {
      std::fprintf(stderr, "%s\n", platform::Utf16ToUtf8(line).c_str());
    });
  }
  arvosim::SimulatorOptions options;
  options.pty = !portName.empty();
  options.tcp = tcp;
  simulator = std::make_unique<arvosim::ArvoSimulator>(arm, path, options);
  std::string reason;
  ASSERT_TRUE(simulator->Start(&reason)) << reason;
  if (!portName.empty()) {
    instance = instanceId;
    ASSERT_EQ(platform::serial::RegisterPort(instance, portName, simulator->ptyPath()), ERROR_SUCCESS);
  }
  // The simulator must have started by now, as its TCP port is read here.
  SetArmAddress(tcp ? simulator->tcpPort() : ClosedLoopbackPort());
  std::string folder = ParameterFolder();
  ASSERT_TRUE(arvosim::WriteArmFiles(arm, folder));
  SetParameterFolder(platform::Utf8ToUtf16(folder).c_str());
}

// Writes into the folder of the latest StartArm, so call it after that method.
void ArmFixture::WriteLink(int port, int timeoutMs, double coeffDil) {
  int logLevel = std::getenv("ARVO_TEST_LOG") ? 0x7FFFFFFF : 1;
  ASSERT_TRUE(arvosim::WriteLinkConfiguration(ParameterFolder(), port, 115200, coeffDil, timeoutMs,
                                              logLevel));
}

// The library lets go of the arm before the simulator behind it stops, and the port is
// unregistered last.
void ArmFixture::TearDown() {
  Disconnect();
  SelectProbe(1);  // the library keeps its active probe across connections
  if (simulator) simulator->Stop();
  if (!instance.empty()) platform::serial::UnregisterPort(instance);
}

std::shared_ptr<const arvosim::ArmPath> TurningPath() {
  arvosim::KeyframePath::Keyframe start{0, {5, 5, 5, 5, 5, 5, 5}};
  arvosim::KeyframePath::Keyframe end{1000, {}};
  // At time 1000 axis 1 stands at 5 + 10 * 1 * 1000 = 10005 and axis 7 at 70005.
  for (int k = 0; k < 7; ++k) end.angles[k] = 5 + 10.0 * (k + 1) * 1000;
  return std::make_shared<arvosim::KeyframePath>(std::vector<arvosim::KeyframePath::Keyframe>{start, end});
}

}  // namespace arvo::testing
