// The local-datagram members of the socket family, which this platform leaves without a
// socket: opening stores the name, transfers move nothing.
#pragma once

#include <cstdint>
#include <string>

#include "framework/k/ksocket.h"

class KSocketLocalDGram : public KSocket {
 public:
  int Open(const char* name);
  void Close();
  int Send(const void* bytes, std::uint32_t count, std::uint32_t* sent);
  int Receive(void* buffer, std::uint32_t room, std::uint32_t* received);
  const std::string& GetName() const { return m_name; }

 private:
  std::string m_name;
};

class KSocketLocalDGramConnected : public KSocketLocalDGram {
 public:
  int Open(const char* name);
  int Attach(winsock::SOCKET handle);
  // Reports every byte as sent.
  int Send(const void* bytes, std::uint32_t count, std::uint32_t* sent);
  // Reports 0 bytes.
  int Receive(void* buffer, std::uint32_t room, std::uint32_t* received);
};
