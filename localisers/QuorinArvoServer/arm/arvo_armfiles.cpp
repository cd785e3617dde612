// Reading the files of one arm.
#include "localisers/QuorinArvoServer/arm/arvo_armfiles.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "localisers/QuorinArvoServer/arm/arvo_log.h"
#include "platform/files/text_file.h"

namespace arvo {
namespace {

// Turns the three files of an arm into configuration, zone and parameter structures. The text
// configuration is searched from its top for each key, so the keys may stand in whatever order,
// and reading stops at the first required key that fails. The two binary files are read in
// fixed-size records. Results go straight into the caller's structure, so a false return can leave
// it partly filled. ReadParameters needs the axis count to know how long its file must be, and
// that count comes from the configuration.
constexpr int kKeyPiece = 28;  // the file is read in pieces of at most 28 characters

std::string TrimEnd(const char* text) {
  std::string s(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) {
    s.pop_back();
  }
  return s;
}

// The caller owns the returned file and must close it; null means that the failure has already
// been logged with errno.
FILE* OpenLogged(const MString& path, const char16_t* mode) {
  FILE* file = platform::OpenFile(std::u16string_view(path), mode);
  if (!file) {
    cArvo_Log::Instance().Write(LOG_ERR, _T("Cannot open file \"%s\", error:%d"),
                                static_cast<const TCHAR*>(path), errno);
  }
  return file;
}

// The line after the first piece that begins with key; false when absent. A value beginning
// with "&h" reads as "0x".
bool FindKey(const MString& path, const char* key, std::string* value) {
  FILE* file = OpenLogged(path, u"r");
  if (!file) return false;
  // fgets keeps one byte for the terminator. The longest key used here, "[Indirizzo Trigger
  // Esterno]", has 27 characters and so fits in one piece; a longer key could not match.
  char piece[kKeyPiece + 1];
  size_t keyLength = std::strlen(key);
  bool found = false;
  while (std::fgets(piece, sizeof(piece), file)) {
    // Case is ignored and text after the key is allowed. The closing bracket is part of the key,
    // so "[Impulsi Asse 1]" cannot match a longer axis number.
    if (std::strlen(piece) >= keyLength && strncasecmp(piece, key, keyLength) == 0) {
      // The value is the piece right after the key, cut at 28 characters. A key with nothing after
      // it counts as absent, and the search ends there even if the key occurs again.
      if (std::fgets(piece, sizeof(piece), file)) {
        *value = TrimEnd(piece);
        if (value->size() >= 2 && (*value)[0] == '&' && ((*value)[1] == 'h' || (*value)[1] == 'H')) {
          value->replace(0, 2, "0x");
        }
        found = true;
      }
      break;
    }
  }
  std::fclose(file);
  return found;
}

// Leaves value untouched on failure. Characters after the number are ignored, so "12 x" reads as
// 12.
bool ParseInteger(const std::string& text, int* value) {
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  // The base is chosen here rather than by strtoll, which in automatic mode would read a leading
  // zero as octal: "010" gives 10, and "0x1F" gives 31.
  bool hex = begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X');
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(begin, &end, hex ? 16 : 10);
  // The upper limit admits unsigned 32-bit values, which wrap on the cast: "0xFFFFFFFF" is stored
  // as -1.
  if (end == begin || errno == ERANGE || v < INT32_MIN || v > 0xFFFFFFFFLL) return false;
  *value = static_cast<int>(static_cast<std::int64_t>(v));
  return true;
}

// An absent key and a value that is not a number give the same result and the same log line.
bool RequireInt(const MString& path, const char* key, int* value) {
  std::string text;
  if (FindKey(path, key, &text) && ParseInteger(text, value)) return true;
  cArvo_Log::Instance().Write(LOG_ERR, _T("Error in file \"%s\": the tag %hs is missing"),
                              static_cast<const TCHAR*>(path), key);
  return false;
}

}  // namespace

// The result is a configured address whatever the text is: without leading digits the number
// counts as 0, which gives mask 1. The unconfigured state comes from the caller, for an optional
// key that is absent.
cArvo_Address ParseAddress(const std::string& text, bool numericOnly) {
  std::string value = numericOnly ? text.substr(0, 3) : text;
  cArvo_Address address;
  // The named form needs exactly two characters. "2D" gives 16 << 1 = 32 with polarity 0, and "3U"
  // gives 1 << 2 = 4 with polarity 1. With numericOnly the same "2D" is read as the number 2, mask
  // 16.
  if (!numericOnly && value.size() == 2 && value[0] >= '1' && value[0] <= '4' &&
      (value[1] == 'D' || value[1] == 'U')) {
    int n = value[0] - '1';
    address.mask = value[1] == 'D' ? (16u << n) : (1u << n);
    address.polarity = value[1] == 'U' ? 1 : 0;
    return address;
  }
  long n = std::strtol(value.c_str(), nullptr, 10);
  // The shift is taken modulo 32, as the 32-bit mask it makes.
  DWORD mask = 1u << ((2 * static_cast<unsigned>(n)) & 31u);
  // "1BU" starts as 1 << 2 = 4, is doubled to 8 by the "B" and gets polarity 1 from the "U".
  if (value.size() > 1 && value[1] == 'B') mask <<= 1;
  address.mask = mask;
  address.polarity = value.size() > 2 && value[2] == 'U' ? 1 : 0;
  return address;
}

// Takes the first two characters and then up to two known suffix letters, so that text after the
// code does not spoil the match: "10EZ" is built as "10", "E", "Z". A code not in the table counts
// as 8Z.
int ParseEncoderConfiguration(const std::string& value) {
  std::string code = value.substr(0, 2);
  if (value.size() > 2 && (value[2] == 'Z' || value[2] == 'E')) {
    code += value[2];
    if (value.size() > 3 && (value[3] == 'Z' || value[3] == 'P')) code += value[3];
  }
  static const std::pair<const char*, int> kCodes[] = {
      {"9D", kConfig9D},   {"9B", kConfig9B},   {"9BZ", kConfig9BZ}, {"9EZ", kConfig9EZ},
      {"10E", kConfig10E}, {"10EZ", kConfig10EZ}, {"9PZ", kConfig9PZ}};
  for (const auto& [text, number] : kCodes) {
    if (code == text) return number;
  }
  return kConfig8Z;
}

// Pads the serial with zeros to six digits, so 42 with suffix ".par" gives "000042.par" after the
// folder.
MString ArmFileName(const MString& folder, int serial, const TCHAR* suffix) {
  MString name;
  name.Format(_T("%s%06d%s"), static_cast<const TCHAR*>(folder), serial, suffix);
  return name;
}

bool ReadArmConfiguration(const MString& path, int serial, cArvo_ArmConfig* config) {
  int matricola = -1;
  // The serial inside the file must equal the one asked for, which catches a file copied or
  // renamed from another arm.
  if (!RequireInt(path, "[Matricola]", &matricola) || matricola != serial) return false;
  config->serial = serial;
  for (int a = 0; a < kMaxAxes; ++a) {
    char key[32];
    std::snprintf(key, sizeof(key), "[Impulsi Asse %d]", a + 1);
    if (!RequireInt(path, key, &config->pulses[a])) return false;
    // 36000 pulses give a resolution of 0.01. A count of 0 gives 0 instead of a division by zero.
    config->encoders.resolution[a] = config->pulses[a] ? 360.0 / config->pulses[a] : 0.0;
  }
  struct AddressKey {
    const char* key;
    cArvo_Address* address;
    bool numericOnly;
    bool required;
  };
  const AddressKey addresses[] = {
      {"[Indirizzo Renishaw]", &config->renishaw, false, true},
      {"[Indirizzo Pulsante 1]", &config->button1, false, true},
      {"[Indirizzo Pulsante 2]", &config->button2, true, true},
      {"[Indirizzo Pulsante 3]", &config->button3, false, true},
      {"[Indirizzo Pulsante 4]", &config->button4, true, false},
      {"[Indirizzo Pulsante 5]", &config->button5, true, false},
      {"[Indirizzo Trigger Esterno]", &config->externalTrigger, false, true},
  };
  // An optional button that is absent is set back to the unconfigured address, so no value from an
  // earlier read of the same structure survives.
  for (const AddressKey& entry : addresses) {
    std::string value;
    if (FindKey(path, entry.key, &value)) {
      *entry.address = ParseAddress(value, entry.numericOnly);
    } else if (entry.required) {
      cArvo_Log::Instance().Write(LOG_ERR, _T("Error in file \"%s\": the tag %hs is missing"),
                                  static_cast<const TCHAR*>(path), entry.key);
      return false;
    } else {
      *entry.address = cArvo_Address{};
    }
  }
  std::string text;
  if (!FindKey(path, "[Numero Latch Flusso]", &text)) return false;
  // Just the first character counts: "5" and "6" select those latches, and anything else, an empty
  // value included, selects 4.
  config->streamLatch = (!text.empty() && (text[0] == '5' || text[0] == '6')) ? text[0] - '0' : 4;
  int doubleEncoder = 0;
  if (!RequireInt(path, "[Semafori]", &config->semafori) ||
      !RequireInt(path, "[Doppio Encoder]", &doubleEncoder)) {
    return false;
  }
  config->encoders.doubleEncoder = doubleEncoder == 1;
  if (!FindKey(path, "[Modello Matematico]", &text)) return false;
  config->model7 = text.compare(0, 3, "7.0") == 0;
  if (!RequireInt(path, "[Numero Assi]", &config->axes)) return false;
  std::string machine;
  // ParseInteger writes the field itself; an absent or unreadable key makes it -1, which leads
  // below to extension 3 and a separate button 1.
  config->machine = FindKey(path, "[Macchina]", &machine) && ParseInteger(machine, &config->machine)
                        ? config->machine
                        : -1;
  if (!FindKey(path, "[Configurazione encoder]", &text)) return false;
  config->encoders.configuration = ParseEncoderConfiguration(text);
  // This encoder configuration implies seven axes and overrides the count in the file, so it must
  // come before the check of the count.
  if (config->encoders.configuration == kConfig9PZ) config->axes = 7;
  if (config->axes != 6 && config->axes != 7) {
    cArvo_Log::Instance().Write(LOG_ERR, _T("Error in file \"%s\": %d axes"),
                                static_cast<const TCHAR*>(path), config->axes);
    return false;
  }
  config->words = config->encoders.doubleEncoder ? WordsOf(config->encoders.configuration) : 6;
  bool noExtension = config->machine == 6 || config->machine == 10 || config->machine == 11;
  config->extension = noExtension ? 0 : 3;
  // Type 11 differs from 6 and 10 here: it has no extension words but keeps the separate button 1.
  config->separateButton1 = config->machine != 6 && config->machine != 10;
  return true;
}

bool ReadZones(const MString& path, cArvo_Parameters* parameters) {
  // Cleared before the file is opened, so a failed read leaves no zones from an earlier arm.
  for (auto& zones : parameters->zones) zones.clear();
  FILE* file = OpenLogged(path, u"rb");
  if (!file) return false;
  BYTE record[38];
  // An incomplete record at the end is ignored. Byte 0 is the axis index, and the limits are
  // doubles at offsets 22 and 30, copied with memcpy because they may be unaligned.
  while (std::fread(record, 1, sizeof(record), file) == sizeof(record)) {
    cArvo_Zone zone{record[0], 0, 0};
    std::memcpy(&zone.lower, record + 22, 8);
    std::memcpy(&zone.upper, record + 30, 8);
    // An index out of range would write past the zones array. Such a record, or a tenth zone for
    // one axis, is logged and skipped while the rest are still read.
    if (zone.axis >= kMaxAxes ||
        parameters->zones[zone.axis].size() >= static_cast<size_t>(cArvo_Parameters::kMaxZones)) {
      cArvo_Log::Instance().Write(LOG_ERR, _T("\"%s\": zone of axis index %u ignored"),
                                  static_cast<const TCHAR*>(path), zone.axis);
      continue;
    }
    parameters->zones[zone.axis].push_back(zone);
  }
  std::fclose(file);
  return true;
}

bool ReadParameters(const MString& path, int axes, cArvo_Parameters* parameters) {
  FILE* file = platform::OpenFile(std::u16string_view(path), u"rb");
  if (!file) return false;
  // The two sizes differ by one block of 40 values, the block of the seventh axis.
  const int count = axes == 7 ? 306 : 266;
  BYTE header[16];
  bool ok = std::fread(header, 1, sizeof(header), file) == sizeof(header);
  parameters->fields.assign(static_cast<size_t>(count), 0.0);
  for (int i = 0; ok && i < count; ++i) {
    char field[16];
    if (std::fread(field, 1, sizeof(field), file) != sizeof(field)) {
      ok = false;
      break;
    }
    field[15] = '\0';  // the 16th byte is not part of the field
    char* end = nullptr;
    double value = std::strtod(field, &end);
    // A field that is not a number does not fail the file; it becomes 0, whereas a file that is
    // too short does fail.
    if (end == field) {
      cArvo_Log::Instance().Write(LOG_ERR, _T("\"%s\": field %d is not a number, read as 0"),
                                  static_cast<const TCHAR*>(path), i);
      value = 0;
    }
    parameters->fields[static_cast<size_t>(i)] = value;
  }
  std::fclose(file);
  if (!ok) {
    cArvo_Log::Instance().Write(LOG_ERR, _T("Cannot read file \"%s\""),
                                static_cast<const TCHAR*>(path));
    return false;
  }
  const std::vector<double>& p = parameters->fields;
  parameters->temperatureOffset1 = p[22];
  parameters->temperatureOffset2 = p[23];
  for (int j = 0; j < kMaxAxes; ++j) {
    for (int m = 0; m < cArvo_Parameters::kBlockValues; ++m) {
      // Block j starts at field 24 + 40 * j, so the last block of a 7-axis arm covers fields 264
      // to 303. Blocks beyond the axis count are zeroed.
      parameters->blocks[j][m] = j < axes ? p[static_cast<size_t>(24 + 40 * j + m)] : 0.0;
    }
  }
  BuildProbeTable(parameters);
  return true;
}

void BuildProbeTable(cArvo_Parameters* parameters) {
  // The last probe ends at field 5 + 4 * 4 = 21, so 22 fields are needed; with fewer the table
  // stays as it was.
  if (parameters->fields.size() < 22) return;
  const std::vector<double>& p = parameters->fields;
  // A mask of five bits; anything outside the int range has none of them meaningfully.
  parameters->touchProbeMask = p[1] >= 0 && p[1] < 2147483647.0 ? static_cast<int>(p[1]) : 0;
  for (int k = 0; k < cArvo_Parameters::kProbes; ++k) {
    cArvo_Probe& probe = parameters->probes[k];
    probe.x = p[static_cast<size_t>(2 + 4 * k)];
    probe.y = p[static_cast<size_t>(3 + 4 * k)];
    probe.z = p[static_cast<size_t>(4 + 4 * k)];
    probe.radius = p[static_cast<size_t>(5 + 4 * k)];
    // Bit k belongs to probe k: a mask of 5 marks probes 0 and 2 as touch triggers.
    probe.touchTrigger = (parameters->touchProbeMask >> k) & 1;
  }
}

}  // namespace arvo
