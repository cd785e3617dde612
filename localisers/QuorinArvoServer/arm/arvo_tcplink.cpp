// The TCP transport and the arm's address setting.
#include "localisers/QuorinArvoServer/arm/arvo_tcplink.h"

#include "framework/core/merrorformatter.h"
#include "framework/core/mexception.h"
#include "platform/registry/registry.h"
#include "platform/time/clock.h"

namespace arvo {
namespace {

// Carries the link over a TCP socket whose address comes from the registry at each Connect. The
// socket object exists only from a successful Connect until Close, and a null m_socket means not
// connected. Socket exceptions are caught here and entered in the result as text, while a false
// return from a socket call is entered as a time-out.
constexpr DWORD kTcpReadMs = 1000;  // a read waits this long for a byte

// The error's text (the formatter's message), "\n\nError codes:\n" and its codes.
MString Describe(const MException& e) {
  MString codes;
  MString text = GetErrorFormatter()->Format(e, &codes);
  text += _T("\n\nError codes:\n");
  text += codes;
  return text;
}

}  // namespace

void ArmAddress(MString* address, USHORT* port) {
  *address = kDefaultArmAddress;
  *port = kDefaultArmPort;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kArmSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return;
  }
  char16_t text[64];
  // One character is held back for the terminator, since a REG_SZ value may be stored without one.
  // The query can fill at most 126 bytes, so the index below is at most 126 / 2 = 63, the last
  // element. A longer text fails the query and the default stays.
  DWORD size = sizeof(text) - sizeof(char16_t);
  DWORD type = 0;
  if (RegQueryValueExW(key, u"ArmAddress", nullptr, &type, reinterpret_cast<BYTE*>(text),
                       &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    text[size / sizeof(char16_t)] = 0;
    *address = text;
  }
  DWORD value = 0;
  // The first query has overwritten size with the length of the text, so it is set again.
  size = sizeof(value);
  if (RegQueryValueExW(key, u"ArmPort", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && value > 0 && value <= 0xFFFF) {
    *port = static_cast<USHORT>(value);
  }
  RegCloseKey(key);
}

bool cArvo_TcpLink::Connect(cArvo_Result& result) {
  MString address;
  USHORT port = 0;
  ArmAddress(&address, &port);
  try {
    m_socket = std::make_unique<MSocketTCP>();
    if (m_socket->OpenClientSocket(address, port, 1, 0)) return true;
    result.Add(ERR_TCP_CONNECT_TIMEOUT, 0, _T("cArvo_Comm::Connect(): TCP connection timed out."));
  } catch (const MException& e) {
    result.Add(ERR_TCP_CONNECT_FAILED, 0, _T("%s"), static_cast<const TCHAR*>(Describe(e)));
  }
  // Reached after a time-out and after an exception, so a failed attempt leaves no half-open
  // socket behind.
  m_socket.reset();
  return false;
}

cArvo_Transport::Read cArvo_TcpLink::ReadByte(BYTE* byte, cArvo_Result& result) {
  if (!m_socket || !m_socket->IsOpen()) {
    // A connection that has gone fails at once: take the read's time, so that it is not
    // polled in a loop.
    Sleep(kTcpReadMs);
    result.Add(ERR_TCP_RECEIVE_FAILED, 0, _T("cArvo_Comm::ReceiveReply(): the connection is closed."));
    return Read::kFailed;
  }
  try {
    int received = 0;
    if (m_socket->ReceiveExactly(byte, 1, &received, kTcpReadMs)) return Read::kByte;
    result.Add(ERR_TCP_RECEIVE_TIMEOUT, 0, _T("cArvo_Comm::ReceiveReply(): timeout receiving from TCP."));
  } catch (const MException& e) {
    result.Add(ERR_TCP_RECEIVE_FAILED, 0, _T("%s"), static_cast<const TCHAR*>(Describe(e)));
  }
  // A time-out also ends here: unlike the serial port, this link never returns kNone, so a quiet
  // second counts as a failure with code 31.
  return Read::kFailed;
}

void cArvo_TcpLink::Write(const cArvo_CmdPacket& packet, cArvo_Result& result) {
  try {
    int sent = 0;
    if (m_socket && m_socket->SendExactly(packet.bytes, static_cast<int>(packet.count), &sent, 5000)) {
      return;
    }
    result.Add(ERR_TCP_SEND_TIMEOUT, 0, _T("cArvo_Comm::WriteCommand(): TCP send timed out."));
  } catch (const MException& e) {
    result.Add(ERR_TCP_SEND_FAILED, 0, _T("%s"), static_cast<const TCHAR*>(Describe(e)));
  }
}

// Destroys the socket object; a ReadByte after this takes the closed branch, and a second Close
// does nothing.
void cArvo_TcpLink::Close() { m_socket.reset(); }

}  // namespace arvo
