/*
 * Builds the link's settings by starting from the defaults and overwriting one field at a time
 * from the registry. The two readers touch their output only after a value has passed its checks,
 * so a missing or unusable value leaves that one default standing and the rest are still read. The
 * caller is not told which fields were replaced.
 */
#include "localisers/QuorinOcmmDriver/ocmmnetworksettings.h"

#include <string>

#include "platform/chars/utf.h"
#include "platform/registry/registry.h"

namespace {

void ReadNetworkText(HKEY key, const char16_t* name, std::string& text) {
  char16_t buffer[64] = {};
  // One character is held back for the terminator: 126 of the 128 bytes may be filled, so the
  // index written below is at most 63. A longer text fails with ERROR_MORE_DATA and the default
  // stays.
  DWORD size = sizeof buffer - sizeof buffer[0];
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ) {
    // A registry string may be stored without its terminating zero, so one is put after the bytes
    // received.
    buffer[size / sizeof buffer[0]] = 0;
    text = platform::Utf16ToUtf8(std::u16string(buffer));
  }
}

// The range is tested before the cast, which would otherwise turn 65537 into port 1.
void ReadNetworkPort(HKEY key, const char16_t* name, std::uint16_t& port) {
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && value > 0 && value <= 0xFFFF) {
    port = static_cast<std::uint16_t>(value);
  }
}

}  // namespace

OrbisNetworkSettings ReadOcmmNetworkSettings() {
  OrbisNetworkSettings network;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kOcmmNetworkKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return network;
  }
  ReadNetworkText(key, u"DiscoveryAddress", network.requestGroup);
  ReadNetworkPort(key, u"DiscoveryPort", network.discoveryPort);
  ReadNetworkText(key, u"ReplyGroup", network.replyGroup);
  ReadNetworkPort(key, u"PrimaryPort", network.primaryPort);
  ReadNetworkPort(key, u"SecondaryPort", network.secondaryPort);
  ReadNetworkPort(key, u"RouterPort", network.routerPort);
  RegCloseKey(key);
  return network;
}
