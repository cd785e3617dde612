// COM ports over pseudo-terminals: opening by name through the port map, line settings, and
// reads and writes under each form of COMMTIMEOUTS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/serial/port_map.h"
#include "platform/serial/pseudo_terminal.h"
#include "platform/serial/serial.h"
#include "platform/time/last_error.h"

namespace {

using platform::serial::PseudoTerminal;
using Clock = std::chrono::steady_clock;

// Exercises the COM-port calls against a pseudo-terminal that plays the device. The Port fixture
// registers the slave's path as COM5 and opens that name before each test, then closes and
// unregisters it afterwards. What DeviceSends writes to the master arrives at port_, and what
// WriteCommPort sends is read from the master. The time-out tests take a start time from the
// steady clock, which clock adjustments do not disturb, and compare MsSince with a lower or upper
// bound.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// TearDown runs before the members are destroyed, so the port is closed and unregistered while
// pty_ still holds the terminal.
class Port : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    ASSERT_EQ(platform::serial::RegisterPort("ACPI\\PNP0501\\5", "COM5", pty_.slavePath()),
              ERROR_SUCCESS);
    port_ = OpenCommPort("COM5");
    ASSERT_NE(port_, INVALID_HANDLE_VALUE) << GetLastError();
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed assertion, and port_ may then never have
    // been opened.
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
    platform::serial::UnregisterPort("ACPI\\PNP0501\\5");
  }
  // The two zeros are the write time-outs. A failed assertion in this helper or in DeviceSends
  // leaves only the helper; the test itself goes on.
  void SetTimeouts(DWORD interval, DWORD multiplier, DWORD constant) {
    COMMTIMEOUTS t{interval, multiplier, constant, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port_, &t));
  }
  void DeviceSends(const std::string& bytes) {
    ASSERT_EQ(::write(pty_.master(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  PseudoTerminal pty_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
};

TEST_F(Port, OpensByEitherNameFormExclusively) {
  // Clearing the last error first shows that the access error comes from the second open.
  SetLastError(0);
  EXPECT_EQ(OpenCommPort("COM5"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Opening is exclusive, so the first handle has to go before the other name form can succeed.
  // The new handle is kept in port_ for TearDown to close.
  CloseHandle(port_);
  port_ = OpenCommPort(u"\\\\.\\com5");
  EXPECT_NE(port_, INVALID_HANDLE_VALUE);
  // COM6 and COM55 are well formed but have no map entry; COM55 would wrongly open if only the
  // start of the name were compared with COM5.
  for (const char* name : {"COM6", "COM", "COMX", "LPT1", "\\\\.\\COM55"}) {
    EXPECT_EQ(OpenCommPort(name), INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << name;
  }
}

TEST_F(Port, LineSettingsRoundTrip) {
  DCB dcb{};
  dcb.DCBlength = sizeof(dcb);
  ASSERT_TRUE(GetCommState(port_, &dcb));
  dcb.BaudRate = 115200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  // Termios has no field for this limit, so reading 100 back shows that the port keeps it beside
  // the line settings.
  dcb.XonLim = 100;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  ASSERT_TRUE(SetCommState(port_, &dcb));
  // A fresh, zeroed structure makes sure that the values compared below come from the port and not
  // from dcb.
  DCB back{};
  ASSERT_TRUE(GetCommState(port_, &back));
  EXPECT_EQ(back.BaudRate, 115200u);
  EXPECT_EQ(back.ByteSize, 8);
  EXPECT_EQ(back.Parity, NOPARITY);
  EXPECT_EQ(back.StopBits, ONESTOPBIT);
  EXPECT_EQ(back.fDtrControl, DTR_CONTROL_ENABLE);
  EXPECT_EQ(back.XonLim, 100);
  EXPECT_EQ(back.XonChar, 0x11);
  EXPECT_EQ(back.XoffChar, 0x13);

  // Each bad copy starts from settings just accepted, so the one changed field is the reason for
  // the refusal.
  DCB bad = dcb;
  bad.BaudRate = 12345;
  EXPECT_FALSE(SetCommState(port_, &bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  bad = dcb;
  bad.ByteSize = 9;
  EXPECT_FALSE(SetCommState(port_, &bad));

  EXPECT_TRUE(EscapeCommFunction(port_, SETDTR)) << "a pseudo-terminal takes modem lines";
  EXPECT_TRUE(EscapeCommFunction(port_, CLRDTR));
  EXPECT_FALSE(EscapeCommFunction(port_, 77));

  ASSERT_TRUE(SetupComm(port_, 65536, 0));
  COMMPROP properties{};
  ASSERT_TRUE(GetCommProperties(port_, &properties));
  // The explicit 0 for the output queue has to come back as 0, not as the initial 4096.
  EXPECT_EQ(properties.dwCurrentRxQueue, 65536u);
  EXPECT_EQ(properties.dwCurrentTxQueue, 0u);
}

TEST_F(Port, WritesReachTheDevice) {
  DWORD written = 0;
  // The literal is split because "\x02A" would be read as a single hexadecimal escape.
  ASSERT_TRUE(WriteCommPort(port_, "\x10\x02" "A", 3, &written));
  EXPECT_EQ(written, 3u);
  char buffer[8] = {};
  ssize_t n = 0;
  // The master is opened without O_NONBLOCK, so read itself waits for data; the retries cover
  // calls that fail or return nothing.
  for (int i = 0; i < 100 && n <= 0; ++i) {
    n = ::read(pty_.master(), buffer, sizeof(buffer));
    if (n <= 0) usleep(1000);
  }
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::string(buffer, 3), std::string("\x10\x02" "A", 3));
}

TEST_F(Port, FirstByteTimeOutReturnsWhatIsThereOrWaits) {
  SetTimeouts(MAXDWORD, MAXDWORD, 100);
  DeviceSends("xyz");
  // Gives the bytes time to pass through the terminal before the clock starts.
  usleep(20000);
  char buffer[8];
  DWORD read = 0;
  auto start = Clock::now();
  ASSERT_TRUE(ReadCommPort(port_, buffer, 1, &read));
  EXPECT_EQ(read, 1u);
  // Eight bytes are asked for and two are left; they must come at once, and the 50 ms limit lies
  // well below the 100 ms time-out.
  ASSERT_TRUE(ReadCommPort(port_, buffer, sizeof(buffer), &read));
  EXPECT_EQ(read, 2u);
  EXPECT_LT(MsSince(start), 50);
  start = Clock::now();
  ASSERT_TRUE(ReadCommPort(port_, buffer, 1, &read));
  EXPECT_EQ(read, 0u);
  // With the queue empty the read waits its 100 ms and still succeeds with no bytes. The bound of
  // 95 leaves 5 ms for timer differences and for the fraction that MsSince cuts off.
  EXPECT_GE(MsSince(start), 95);
  EXPECT_LT(MsSince(start), 1000);
}

TEST_F(Port, ImmediateReadAndTotalTimeOut) {
  SetTimeouts(MAXDWORD, 0, 0);
  char buffer[8];
  // The non-zero start value shows that the call itself stores the 0.
  DWORD read = 7;
  auto start = Clock::now();
  ASSERT_TRUE(ReadCommPort(port_, buffer, sizeof(buffer), &read));
  EXPECT_EQ(read, 0u);
  EXPECT_LT(MsSince(start), 50);
  SetTimeouts(0, 10, 30);  // 30 + 10 x 4 ms for four bytes
  DeviceSends("ab");
  start = Clock::now();
  // An interval time-out of 0 does not end the read on a pause, so with two of four bytes there it
  // waits out the full 70 ms and succeeds with two.
  ASSERT_TRUE(ReadCommPort(port_, buffer, 4, &read));
  EXPECT_EQ(read, 2u);
  EXPECT_GE(MsSince(start), 65);
  EXPECT_LT(MsSince(start), 1000);
}

TEST_F(Port, QueueCountsAndPurge) {
  DeviceSends("12345");
  COMSTAT status{};
  DWORD errors = 1;
  // Bytes written to the master may take a moment to be counted, so the status is polled with 1 ms
  // pauses, up to 100 times.
  for (int i = 0; i < 100 && status.cbInQue < 5; ++i) {
    ASSERT_TRUE(ClearCommError(port_, &errors, &status));
    if (status.cbInQue < 5) usleep(1000);
  }
  EXPECT_EQ(status.cbInQue, 5u);
  EXPECT_EQ(errors, 0u);
  ASSERT_TRUE(PurgeComm(port_, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR));
  ASSERT_TRUE(ClearCommError(port_, &errors, &status));
  EXPECT_EQ(status.cbInQue, 0u);
}

TEST_F(Port, ABrokenDeviceFailsTheRead) {
  SetTimeouts(MAXDWORD, MAXDWORD, 100);
  // With the device gone the read must fail at the error level; a merely silent line would succeed
  // with 0 bytes under the same time-outs.
  pty_.CloseMaster();
  char byte;
  DWORD read = 0;
  EXPECT_FALSE(ReadCommPort(port_, &byte, 1, &read));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

TEST_F(Port, HandlesOfOtherKindsAreRefused) {
  char byte;
  DWORD read;
  EXPECT_FALSE(ReadCommPort(nullptr, &byte, 1, &read));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  DCB dcb{};
  EXPECT_FALSE(GetCommState(INVALID_HANDLE_VALUE, &dcb));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
