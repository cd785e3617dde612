// An open registry key that is closed when it goes out of scope.
#pragma once

#include "platform/registry/registry.h"

namespace platform::registry {

class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (m_key) RegCloseKey(m_key);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;

  // Where an opening or creating call places the key; the key must not be open yet.
  HKEY* Receive() { return &m_key; }
  operator HKEY() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

}  // namespace platform::registry
