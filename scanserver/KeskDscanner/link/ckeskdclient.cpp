// The scanner client and its transfer thread.
#include "scanserver/KeskDscanner/link/ckeskdclient.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/core/klogger.h"
#include "framework/core/mdiagnosticsregistry.h"
#include "platform/sync/wait.h"
#include "scanserver/KeskDscanner/link/filehelpers.h"
#include "scanserver/KeskDscanner/link/kerrors.h"

namespace {

// Callers push a command into the pipe and wait; the transfer thread wakes in OnEvent, works
// through the commands in ProcessCommands and HandleCommand, and pops each one after it is done,
// so an empty pipe means finished work. A successful connect ties the data socket to
// m_socketEvent, and each signal of it leads to one ReceiveStep. A broken connection is reported
// to the owner and closed, while the thread lives on. The result of a connect travels back as text
// in m_connectErrorText, guarded by the front's lock.
constexpr int kSelectInitial = 280001;
constexpr int kSelect = 280002;

void FlowEvent(int id, const void* object) {
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RecordEvent(kTimingPoint, id, 0, 280000, id, object);
  }
}

}  // namespace

cKeskDClient::cKeskDClient(ISpontaneousKeskDErrorHandler* owner, DWORD tickMs,
                           KStopwatch::Clock clock)
    : m_pipe(kPipeSize),
      m_socketEvent(winsock::WSACreateEvent()),
      m_front(std::make_unique<cClientNetConnection_M>(std::move(clock))),
      m_tickMs(tickMs),
      m_owner(owner) {
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RegisterName(kSelectInitial, "Select data (initial)");
    logger->RegisterName(kSelect, "Select data");
  }
}

cKeskDClient::~cKeskDClient() {
  Stop();  // the owner stops the thread first; a forgotten Stop must not leave it running
  m_front.reset();
  winsock::WSACloseEvent(m_socketEvent);
}

int cKeskDClient::Start() {
  // Clears the code of an earlier run, so that GetError below tells about this start-up.
  SetError(0);
  if (!cThreadBase::Start(0)) return K_ROOT_ERROR(280085, this);
  WaitUntilStarted();
  int error = GetError();
  if (error == 0) return 0;
  Stop();
  return K_ROOT_ERROR(error, this);
}

bool cKeskDClient::Stop() {
  if (!IsRunning()) return false;
  // The stop command queues behind those already posted, so a connect in progress is finished
  // before the thread ends.
  m_pipe.Push(cCommandPipe::Item(kCommandStop));
  return WaitForEnd();
}

bool cKeskDClient::SetServerAddress(const char* address) {
  cCriticalSectionLock lock(m_front->GetLock());
  if (!address || std::strlen(address) >= kAddressCapacity) return false;
  CopyText(m_serverAddress, address, kAddressCapacity);
  return true;
}

void cKeskDClient::SetServerPorts(std::uint16_t controlPort, std::uint16_t dataPort) {
  m_front->SetPorts(controlPort, dataPort);
}

bool cKeskDClient::IsConnected() { return m_front->IsConnected(); }

// The wait is for the whole pipe and not for one command, so it can also last through commands
// that other threads have posted.
bool cKeskDClient::WaitForPipe() {
  return WaitForSingleObject(m_pipe.GetEmptyEvent(), INFINITE) == WAIT_OBJECT_0;
}

int cKeskDClient::Connect(SensorInfoRecord* record, char* requiredVersion, char* actualVersion) {
  if (!IsRunning()) return K_ROOT_ERROR(280083, this);
  if (!m_pipe.Push(cCommandPipe::Item(kCommandConnect))) return K_ROOT_ERROR(280087, this);
  WaitForPipe();
  std::string failure;
  {
    cCriticalSectionLock lock(m_front->GetLock());
    failure = m_connectErrorText;
  }
  if (!failure.empty()) {
    // The failure arose on the transfer thread; its text is brought over here so that the 280088
    // added next has the cause beneath it.
    KErrorHandler::SetErrorChainText(failure);
    return K_CASCADE_ERROR(280088, this);
  }
  SensorInfoRecord info;
  if (m_front->GetSensorInfo(&info) != 0) {
    // A connection that cannot deliver its sensor information is not left open.
    Disconnect();
    return K_CASCADE_ERROR(280088, this);
  }
  if (record) *record = info;
  std::string required, actual;
  bool accepted = CheckServerVersion(info.GetScannerType(), info.version.server_buildver,
                                     &required, &actual);
  if (requiredVersion) CopyText(requiredVersion, required.c_str(), 32);
  if (actualVersion) CopyText(actualVersion, actual.c_str(), 32);
  if (accepted) return 0;
  Disconnect();
  return K_ROOT_ERROR(280062, this);
}

bool cKeskDClient::CheckServerVersion(int scannerType, std::uint32_t serverBuild,
                                      std::string* required, std::string* actual) {
  // The high 16 bits are the major number, the low 16 bits minor * 1000 + patch. For 0x000403EE
  // the low part is 1006, giving "4.1.6": accepted for types 1 and 2, refused for type 4, which
  // needs patch 10 when the minor is 1.
  std::uint32_t major = serverBuild >> 16;
  std::uint32_t minor = (serverBuild & 0xFFFF) / 1000;
  std::uint32_t patch = (serverBuild & 0xFFFF) % 1000;
  *actual = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  switch (scannerType) {
    // The patch is not checked for this type, so the required text repeats the actual one: 3.1.7
    // is refused with "3.2.7" as required.
    case 0:
      *required = "3.2." + std::to_string(patch);
      return major == 3 && minor >= 2;
    case 1:
    case 2:
      *required = "4.1.6";
      return major == 4 && ((minor == 1 && patch >= 6) || minor >= 2);
    case 4:
      *required = "4.1.10";
      return major == 4 && ((minor == 1 && patch >= 10) || minor >= 2);
    default:
      // A type without a rule, such as 3, is refused with an empty required text.
      required->clear();
      return false;
  }
}

bool cKeskDClient::Disconnect() {
  if (!m_pipe.Push(cCommandPipe::Item(kCommandDisconnect))) return false;
  WaitForPipe();
  return !m_front->IsConnected();
}

bool cKeskDClient::OnStart() {
  if (!AddEvent(kKeyPipe, m_pipe.GetNotEmptyEvent())) return false;
  SetIdleInterval(m_tickMs);
  if (MDiagnosticsRegistry* names = MDiagnosticsRegistry::GetInstance()) {
    names->RegisterThreadName("KeskD transfer thread");
  }
  return true;
}

DWORD cKeskDClient::OnStop() {
  m_pipe.SetEnabled(false);  // also releases every caller waiting for the pipe to empty
  return 0;
}

bool cKeskDClient::OnEvent(DWORD key) {
  if (key == kKeyPipe) return ProcessCommands();
  if (key != kKeySocket) {
    SetError(280001);
    return false;
  }
  // An event mask of 0 cancels the socket's tie to the event while the batch is read;
  // SelectSocketEvents restores it afterwards.
  winsock::WSAEventSelect(m_front->GetDataSocket(), m_socketEvent, 0);
  bool more = false;
  if (m_front->ReceiveStep(&more) != 0) {
    // The owner is told before the connection is closed. The result is still true, as only the
    // connection is lost and the thread must remain for a later connect.
    if (m_owner) m_owner->OnSpontaneousError();
    CloseConnections();
    return true;
  }
  SelectSocketEvents();
  // Messages may wait in the transport's buffer with nothing left on the socket: the event
  // brings the thread back to them, after the command pipe, which is waited on first.
  if (more) winsock::WSASetEvent(m_socketEvent);
  FlowEvent(kSelect, this);
  return true;
}

void cKeskDClient::OnTimeout() {
  // The socket key is registered only while a connection is being served. CloseConnections removes
  // it, so a broken connection is not checked and reported again at the next tick.
  if (!m_keepAlive.load() || !IsEventRegistered(kKeySocket)) return;
  if (m_front->KeepAliveCheck() != 0) {
    if (m_owner) m_owner->OnSpontaneousError();
    CloseConnections();
  }
}

bool cKeskDClient::ProcessCommands() {
  // The count is taken once, so commands posted during this loop wait for the next round and the
  // socket gets its turn.
  int n = m_pipe.Count();
  for (int i = 0; i < n; ++i) {
    std::uint16_t item = 0;
    if (!m_pipe.Peek(&item, false)) return true;
    bool goOn = HandleCommand(cCommandPipe::Code(item));
    // Popped only after the command has run. Popping earlier could signal the empty event too
    // soon, and Connect would read m_connectErrorText before the result is in it.
    m_pipe.Pop();
    if (!goOn) return false;
  }
  return true;
}

bool cKeskDClient::HandleCommand(std::uint8_t code) {
  switch (code) {
    case kCommandStop:
      CloseConnections();
      return false;
    case kCommandConnect: {
      int result = OnNetClientConnect();
      cCriticalSectionLock lock(m_front->GetLock());
      // An empty text stands for success; Connect tests for just that.
      m_connectErrorText =
          result == 0 ? std::string() : ErrorTreeText(*KErrorHandler::GetForCurrentThread());
      return true;
    }
    case kCommandDisconnect: {
      {
        cCriticalSectionLock lock(m_front->GetLock());
        m_connectErrorText.clear();
      }
      CloseConnections();
      return true;
    }
    // An unknown code does nothing, but is still popped and so does not hold up waiting callers.
    default:
      return true;
  }
}

void cKeskDClient::CloseConnections() {
  // The socket is untied from the event while it still exists, before Disconnect closes it. The
  // front is disconnected even when no socket event was registered.
  if (IsEventRegistered(kKeySocket)) {
    winsock::WSAEventSelect(m_front->GetDataSocket(), m_socketEvent, 0);
  }
  RemoveEvent(kKeySocket);
  m_front->Disconnect();
}

bool cKeskDClient::SelectSocketEvents() {
  // The reset comes first: selecting can signal the event at once for data already waiting, and a
  // later reset would lose that signal.
  winsock::WSAResetEvent(m_socketEvent);
  return winsock::WSAEventSelect(m_front->GetDataSocket(), m_socketEvent,
                                 winsock::FD_READ | winsock::FD_CLOSE) == 0;
}

int cKeskDClient::OnNetClientConnect() {
  // A connect while connected replaces the connection; closing first also frees the socket key for
  // AddEvent below.
  if (m_front->IsConnected()) CloseConnections();
  char address[kAddressCapacity];
  {
    cCriticalSectionLock lock(m_front->GetLock());
    // Works on a copy, so a SetServerAddress during the attempt takes effect at the next connect.
    std::memcpy(address, m_serverAddress, sizeof(address));
  }
  if (m_front->Connect(address) != 0) return K_CASCADE_ERROR(280089, this);
  if (m_front->IsConnected()) {
    FlowEvent(kSelectInitial, this);
    if (!SelectSocketEvents() || !AddEvent(kKeySocket, m_socketEvent)) {
      // Without the event nothing would read the data socket, so the connection is given up.
      CloseConnections();
      return K_ROOT_ERROR(280090, this);
    }
  }
  return 0;
}
