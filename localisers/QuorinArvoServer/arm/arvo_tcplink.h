// The arm's TCP connection. The address and port are a setting: the registry values
// "ArmAddress" (text, IPv4) and "ArmPort" (DWORD) under HKEY_LOCAL_MACHINE\SOFTWARE\Quorin\Arvo,
// "192.168.1.10" and 10001 when absent.
#pragma once

#include <memory>

#include "localisers/QuorinArvoServer/arm/arvo_transport.h"
#include "localisers/QuorinArvoServer/arm/msocket.h"

namespace arvo {

inline constexpr TCHAR kArmSettingsKey[] = _T("SOFTWARE\\Quorin\\Arvo");
inline constexpr TCHAR kDefaultArmAddress[] = _T("192.168.1.10");
inline constexpr USHORT kDefaultArmPort = 10001;

// The arm's address and port from the setting.
void ArmAddress(MString* address, USHORT* port);

class cArvo_TcpLink : public cArvo_Transport {
 public:
  // Connects within 1 s: code 27 on time-out, 28 with the error text on a socket error.
  bool Connect(cArvo_Result& result);

  bool IsSerial() const override { return false; }
  Read ReadByte(BYTE* byte, cArvo_Result& result) override;
  void Write(const cArvo_CmdPacket& packet, cArvo_Result& result) override;
  void Close() override;

 private:
  std::unique_ptr<MSocketTCP> m_socket;
};

}  // namespace arvo
