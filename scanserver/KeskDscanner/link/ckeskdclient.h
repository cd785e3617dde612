// The scanner client of one sensor device object. It owns the locked front and runs the "KeskD
// transfer thread", which performs every connect and disconnect, serves the data socket in
// bounded batches with the command pipe looked at between them, and checks the keep-alive
// every 5000 ms. Other threads post a one-byte command into the command
// pipe and wait until the thread has worked through the pipe; controller commands go to the
// front directly. After a connect the client checks that the controller's server software is
// recent enough for the scanner type.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/winsock/winsock2.h"
#include "scanserver/KeskDscanner/link/cclientnetconnection_m.h"
#include "scanserver/KeskDscanner/link/ccommandpipe.h"
#include "scanserver/KeskDscanner/link/cthreadevthandler.h"
#include "scanserver/KeskDscanner/link/kframe.h"

// The controller's address a scanner has until its settings give another.
inline constexpr char kKeskDDefaultControllerAddress[] = "192.168.1.70";

// The sensor device object's handler of a broken connection, called on the transfer thread:
// it reports the calling thread's error tree as a spontaneous error. It must not call Connect,
// Disconnect or Stop, which wait for that thread.
class ISpontaneousKeskDErrorHandler {
 public:
  virtual void OnSpontaneousError() = 0;

 protected:
  ~ISpontaneousKeskDErrorHandler() = default;
};

class cKeskDClient : public cThreadEvtHandler {
 public:
  static constexpr int kPipeSize = 256;
  static constexpr DWORD kTickMs = 5000;
  static constexpr std::uint8_t kCommandStop = 1, kCommandConnect = 6, kCommandDisconnect = 7;
  static constexpr DWORD kKeyPipe = 0, kKeySocket = 1;
  static constexpr std::size_t kAddressCapacity = 64;

  // The keep-alive tick and the data connection's clock are the product's unless given (tests
  // give a short tick and a clock they step).
  explicit cKeskDClient(ISpontaneousKeskDErrorHandler* owner, DWORD tickMs = kTickMs,
                        KStopwatch::Clock clock = {});
  ~cKeskDClient() override;

  // Starts the transfer thread and waits for its start-up: 0, 280085 (no thread, or it runs
  // already) or the code its start-up left.
  int Start();
  // When the thread runs: posts the stop command and waits for the thread to end.
  bool Stop() override;

  // Copies the controller's address (at most 63 characters; a longer one is refused and the
  // address kept) under the front's lock.
  bool SetServerAddress(const char* address);
  // The controller's two ports (defaults 50070 and 50071).
  void SetServerPorts(std::uint16_t controlPort, std::uint16_t dataPort);
  void EnableKeepAlive(bool enable) { m_keepAlive.store(enable); }
  bool IsKeepAliveEnabled() const { return m_keepAlive.load(); }

  // Has the transfer thread connect and waits for it; then reads the sensor information
  // (copied to record when given) and checks the server version. The version texts, when
  // given (at least 32 characters each), receive the required and the actual version. 0,
  // 280083 (thread not running), 280087, 280088 (with the cause beneath), 280062 (version
  // refused; disconnected).
  int Connect(SensorInfoRecord* record = nullptr, char* requiredVersion = nullptr,
              char* actualVersion = nullptr);
  // Has the transfer thread close both connections; true when they are closed afterwards.
  bool Disconnect();
  bool IsConnected();
  IKeskDClientCtrl* GetClientCtrl() { return m_front.get(); }
  // The front's lock (recursive): held across several commands, no other thread's come between.
  cCriticalSection& GetFrontLock() { return m_front->GetLock(); }
  int GetSensorInfo(SensorInfoRecord* record) { return m_front->GetSensorInfo(record); }
  // The most bytes a download into a local file may write (under the front's lock).
  void SetDownloadLimit(std::uint32_t bytes) { m_front->SetDownloadLimit(bytes); }
  cImageBufferQueue* GetImageQueue() { return m_front ? &m_front->GetImageQueue() : nullptr; }

  // The version rule: for scanner type and server_buildver, whether it is accepted, with the
  // required and the actual version text.
  static bool CheckServerVersion(int scannerType, std::uint32_t serverBuild, std::string* required,
                                 std::string* actual);

 protected:
  bool OnStart() override;
  DWORD OnStop() override;
  bool OnEvent(DWORD key) override;
  void OnTimeout() override;

 private:
  bool ProcessCommands();
  // False when the command ends the thread.
  bool HandleCommand(std::uint8_t code);
  void CloseConnections();
  int OnNetClientConnect();
  bool SelectSocketEvents();
  bool WaitForPipe();

  cCommandPipe m_pipe;
  winsock::WSAEVENT m_socketEvent;
  std::unique_ptr<cClientNetConnection_M> m_front;
  std::atomic<bool> m_keepAlive{true};
  DWORD m_tickMs;
  char m_serverAddress[kAddressCapacity] = {};
  std::string m_connectErrorText;  // written by the transfer thread, read after the pipe empties
  ISpontaneousKeskDErrorHandler* m_owner;
};
