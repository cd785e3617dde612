// Hands the driver arbitrary values as FARO's arm server sends them: the first byte chooses the
// serial-number array of GetSerialNumbers (a variant of a chosen type holding the texts the rest
// splits at new lines) or the arguments of OnPositionUpdate (35 or a chosen count, each a
// variant of a chosen type with eight bytes of value).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "localisers/QuorinFaroDriver/farodecode.h"
#include "platform/chars/utf.h"
#include "platform/oleaut/bstr.h"
#include "platform/oleaut/safearray.h"

namespace {

// Reads the input from front to back. Past the end Byte gives 0, so a short input still fills
// every value asked for, and m_at stays at or below m_size, which the subtraction in Rest relies
// on.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool empty() const { return m_at >= m_size; }
  uint8_t Byte() { return empty() ? 0 : m_data[m_at++]; }
  uint64_t Word() {
    uint64_t value = 0;
    // The first byte ends up highest and missing ones count as 0: a last lone byte of 1 gives
    // 0x0100000000000000.
    for (int i = 0; i < 8; ++i) value = value << 8 | Byte();
    return value;
  }
  std::string Rest() {
    std::string rest(reinterpret_cast<const char*>(m_data) + m_at, m_size - m_at);
    m_at = m_size;
    return rest;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

BSTR Text(const std::string& utf8) {
  const std::u16string text = platform::ToTString<char16_t>(std::string_view(utf8));
  // The length is passed explicitly, so zero characters inside the text are kept.
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Keeps empty pieces: the letter a followed by a new line gives a and an empty text. Empty input
// gives one empty text, so the list has an element for front() and for the arrays.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
    lines.push_back(text.substr(from, at - from));
  }
  lines.push_back(text.substr(from));
  return lines;
}

void SerialNumbers(Bytes& bytes) {
  const uint8_t kind = bytes.Byte();
  const std::vector<std::string> lines = Lines(bytes.Rest());
  VARIANT value;
  VariantInit(&value);
  switch (kind % 5) {
    case 0:
    case 1: {  // the array of strings the server gives, with null strings when kind is 1
      SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(lines.size()));
      for (LONG i = 0; array && i < static_cast<LONG>(lines.size()); ++i) {
        // Only an empty line becomes a null string, and only when the remainder is 1, as for kind
        // 1 or 6.
        BSTR text = kind % 5 == 1 && lines[i].empty() ? nullptr : Text(lines[i]);
        // The array stores its own copy of the string, so this one is freed right after.
        SafeArrayPutElement(array, &i, text);
        SysFreeString(text);
      }
      value.vt = VT_ARRAY | VT_BSTR;
      value.parray = array;
      break;
    }
    case 2: {  // an array of numbers
      SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(lines.size()));
      for (LONG i = 0; array && i < static_cast<LONG>(lines.size()); ++i) {
        // The number is the length of the line.
        LONG number = static_cast<LONG>(lines[i].size());
        SafeArrayPutElement(array, &i, &number);
      }
      value.vt = VT_ARRAY | VT_I4;
      value.parray = array;
      break;
    }
    case 3:  // one string
      value.vt = VT_BSTR;
      value.bstrVal = Text(lines.front());
      break;
    default:  // a type that claims an array of strings without one
      value.vt = VT_ARRAY | VT_BSTR;
      value.parray = nullptr;
      break;
  }
  std::vector<MString> serialNumbers;
  ReadSerialNumbers(value, serialNumbers);
  // Frees what the variant owns: the array with its strings, or the single string.
  VariantClear(&value);
}

void Argument(Bytes& bytes, VARIANT& argument) {
  VariantInit(&argument);
  const uint8_t kind = bytes.Byte();
  // Read whatever the type, so each argument takes nine bytes and another type byte does not shift
  // the arguments after it.
  const uint64_t word = bytes.Word();
  switch (kind % 9) {
    case 0:
      argument.vt = VT_R8;
      // Copies the bits, so NaN, infinite and denormal doubles occur too.
      std::memcpy(&argument.dblVal, &word, sizeof(double));
      break;
    case 1:
      argument.vt = VT_I4;
      argument.lVal = static_cast<LONG>(word);
      break;
    case 2: {
      argument.vt = VT_BSTR;
      char text[8];
      std::memcpy(text, &word, sizeof(text));
      argument.bstrVal = Text(std::string(text, sizeof(text)));
      break;
    }
    case 3:
      argument.vt = VT_R4;
      // Converted from a whole number instead of copied bit by bit, so this float is finite.
      argument.fltVal = static_cast<float>(static_cast<int32_t>(word));
      break;
    case 4:
      argument.vt = VT_BOOL;
      argument.boolVal = word & 1 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case 5:
      argument.vt = VT_I2;
      argument.iVal = static_cast<SHORT>(word);
      break;
    case 6:
      argument.vt = VT_NULL;
      break;
    case 7:
      argument.vt = VT_UI4;
      argument.ulVal = static_cast<ULONG>(word);
      break;
    default:
      break;  // VT_EMPTY
  }
}

void PositionEvent(Bytes& bytes) {
  const uint8_t count = bytes.Byte();
  // Below 200 the event has its usual 35 arguments. The values from 200 on give 0 to 39: 200 gives
  // 0, 239 gives 39 and 255 gives 15.
  const UINT arguments = count < 200 ? kFaroPositionArguments : count % 40u;
  std::vector<VARIANTARG> args(arguments);
  for (VARIANTARG& argument : args) Argument(bytes, argument);
  DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, arguments, 0};
  MFaroCP::stPosData position;
  LONG statusWord = 0;
  ReadPositionEvent(params, position, statusWord);
  // Frees the strings that Argument made, once the event has been read.
  for (VARIANTARG& argument : args) VariantClear(&argument);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes bytes(data, size);
  // An even first byte chooses the serial numbers; an empty input reads as 0 and goes there too.
  if (bytes.Byte() % 2 == 0) {
    SerialNumbers(bytes);
  } else {
    PositionEvent(bytes);
  }
  return 0;
}
