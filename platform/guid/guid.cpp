/*
 * Writes, reads and generates GUIDs around one fixed layout of 38 characters. The templates in the
 * unnamed namespace do the work for narrow and wide text alike, and the public functions add the
 * argument checks and result codes. FormatGuid and ParseGuid must agree on the same character
 * positions, or a written GUID would not read back. CoCreateGuid stands apart and builds its value
 * from kernel random bytes.
 */
#include "platform/guid/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace {

// Fills from the right and pads with zeros, so 0x1F in four digits gives 001F.
template <class C>
void PutHex(C* out, std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<C>(kDigits[value & 0xF]);
    value >>= 4;
  }
}

// Writes the 38 characters of the text form at out.
template <class C>
void FormatGuid(const GUID& guid, C* out) {
  out[0] = '{';
  PutHex(out + 1, guid.Data1, 8);
  out[9] = '-';
  PutHex(out + 10, guid.Data2, 4);
  out[14] = '-';
  PutHex(out + 15, guid.Data3, 4);
  out[19] = '-';
  PutHex(out + 20, guid.Data4[0], 2);
  PutHex(out + 22, guid.Data4[1], 2);
  out[24] = '-';
  for (int i = 2; i < 8; ++i) PutHex(out + 25 + 2 * (i - 2), guid.Data4[i], 2);
  out[37] = '}';
}

// Compares with ASCII ranges instead of a locale-aware test, so other Unicode digits give -1 in
// wide text.
template <class C>
int HexValue(C c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Does no bounds check; ParseGuid has already fixed the length. A failure can leave value partly
// built.
template <class C>
bool ReadHex(std::basic_string_view<C> text, std::size_t pos, int digits, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = HexValue(text[pos + i]);
    if (d < 0) return false;
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return true;
}

template <class C>
bool ParseGuid(std::basic_string_view<C> text, GUID& guid) {
  // The length is tested first, which keeps the indexing after it in range.
  if (text.size() != platform::kGuidTextLength || text[0] != '{' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-' || text[37] != '}') {
    return false;
  }
  // Collected in a local so that a bad digit late in the text leaves the caller's GUID as it was.
  GUID result;
  std::uint32_t part;
  if (!ReadHex(text, 1, 8, part)) return false;
  result.Data1 = part;
  if (!ReadHex(text, 10, 4, part)) return false;
  result.Data2 = static_cast<WORD>(part);
  if (!ReadHex(text, 15, 4, part)) return false;
  result.Data3 = static_cast<WORD>(part);
  // The jump from 22 to 25 steps over the hyphen at 24.
  static constexpr std::size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytePos[i], 2, part)) return false;
    result.Data4[i] = static_cast<BYTE>(part);
  }
  guid = result;
  return true;
}

}  // namespace

namespace platform {

template <class C>
std::basic_string<C> GuidToString(const GUID& guid) {
  std::basic_string<C> text(kGuidTextLength, C{});
  FormatGuid(guid, text.data());
  return text;
}
// The template body is visible just in this source, so a further character type needs its own
// instantiation here.
template std::string GuidToString<char>(const GUID&);
template std::u16string GuidToString<char16_t>(const GUID&);

bool GuidFromString(std::string_view text, GUID& guid) { return ParseGuid(text, guid); }
bool GuidFromString(std::u16string_view text, GUID& guid) { return ParseGuid(text, guid); }

}  // namespace platform

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cch_max) {
  // cch_max counts the NUL, so 38 is still too small and 39 is the minimum.
  if (buffer == nullptr || cch_max < platform::kGuidTextLength + 1) return 0;
  FormatGuid(guid, buffer);
  buffer[platform::kGuidTextLength] = 0;
  return platform::kGuidTextLength + 1;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
  if (text == nullptr || iid == nullptr) return E_INVALIDARG;
  return platform::GuidFromString(std::u16string_view(text), *iid) ? S_OK : E_INVALIDARG;
}

HRESULT CoCreateGuid(GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  unsigned char bytes[sizeof(GUID)];
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // until all 16 have arrived. The caller's GUID is untouched if it fails.
  for (std::size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    got += static_cast<std::size_t>(n);
  }
  std::memcpy(guid, bytes, sizeof bytes);
  // Replaces the top four bits with version 4: 0xABCD becomes 0x4BCD.
  guid->Data3 = static_cast<WORD>((guid->Data3 & 0x0FFF) | 0x4000);
  // Sets the top two bits to 10, so 0xFF becomes 0xBF and the first digit is 8, 9, A or B.
  guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}
