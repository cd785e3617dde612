// Arm descriptions and the files written for them.
#include "simulators/arvo/arm_description.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace arvosim {

// The seven blocks exist from the start, so Load and WriteArmFiles can index any axis without
// resizing.
ArmDescription::ArmDescription() : blocks(7) {
  for (auto& block : blocks) block.fill(0.0);
  for (auto& probe : probes) probe.fill(0.0);
}

// A single-encoder arm sends one word for each of six axes. With double encoders the count depends
// on how the configuration begins, so "9BZ" counts as "9B", and a configuration not listed, such
// as the default "8Z", gives 8.
int ArmDescription::words() const {
  if (!doubleEncoder) return 6;
  const std::string& c = encoderConfiguration;
  if (c.rfind("10E", 0) == 0) return 10;
  if (c.rfind("9B", 0) == 0 || c.rfind("9EZ", 0) == 0 || c.rfind("9PZ", 0) == 0) return 9;
  return 8;
}

// These are the bytes the stream frames append for the mounted probe: two for its serial number
// and one for its type.
int ArmDescription::extension() const {
  return machine == 6 || machine == 10 || machine == 11 ? 0 : 3;
}

// With the default addresses, button 0 has "3D", which gives bit 2 + 4 = 6, set when pressed.
// Button 1 has "4", which gives bit 8. The outputs are left alone when the result is false.
bool ArmDescription::ButtonInput(int button, int* bit, bool* setWhenPressed) const {
  if (button < 0 || button > 3) return false;
  const std::string* addresses[] = {&button3, &button2, &button4, &button5};
  const std::string& a = *addresses[button];
  if (a.empty()) return false;
  // "1D".."4D" are bits 4..7 and "1U".."4U" bits 0..3; a number n is bit 2n, "nB" bit 2n+1,
  // with "U" as the third character for the inverted input. Buttons 2 to 4 take the numbers.
  if (button == 0 && a.size() == 2 && a[0] >= '1' && a[0] <= '4' && (a[1] == 'D' || a[1] == 'U')) {
    *bit = (a[0] - '1') + (a[1] == 'D' ? 4 : 0);
    *setWhenPressed = a[1] == 'D';
    return true;
  }
  // atoi stops at the first character that is not a digit, so "4BU" gives n = 4, bit 9, cleared
  // when pressed. Button 0 also gets here when its address does not have the two-character form.
  const int n = std::atoi(a.c_str());
  *bit = (2 * n + (a.size() > 1 && a[1] == 'B' ? 1 : 0)) % 32;
  *setWhenPressed = !(a.size() > 2 && a[2] == 'U');
  return true;
}

// Values overwrite the current ones, so a key the file leaves out keeps its default, while zone
// lines add up. Reading stops at the first line that fails, and the lines before it stay applied.
// Words beyond those a key needs are ignored.
bool ArmDescription::Load(const std::string& path, std::string* reason) {
  std::ifstream in(path);
  if (!in) {
    *reason = "cannot open " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // The comment is cut off before parsing, so a line holding only a comment counts as blank and
    // is skipped below.
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    bool ok = true;
    if (key == "serial") ok = static_cast<bool>(words >> serial);
    else if (key == "machine") ok = static_cast<bool>(words >> machine);
    else if (key == "axes") ok = static_cast<bool>(words >> axes) && (axes == 6 || axes == 7);
    else if (key == "encoder") ok = static_cast<bool>(words >> encoderConfiguration);
    else if (key == "double") ok = static_cast<bool>(words >> doubleEncoder);
    else if (key == "pulses") {
      // Once one value fails, the short circuit stops further reading, so fewer than seven
      // positive counts fail the line.
      for (int& p : pulses) ok = ok && static_cast<bool>(words >> p) && p > 0;
    } else if (key == "address") {
      // A missing value fails the extraction, so a line cannot set an address to empty.
      std::string name, value;
      ok = static_cast<bool>(words >> name >> value);
      if (name == "renishaw") renishaw = value;
      else if (name == "button1") button1 = value;
      else if (name == "button2") button2 = value;
      else if (name == "button3") button3 = value;
      else if (name == "button4") button4 = value;
      else if (name == "button5") button5 = value;
      else if (name == "trigger") externalTrigger = value;
      else ok = false;
    } else if (key == "latch") ok = static_cast<bool>(words >> streamLatch);
    else if (key == "firmware") {
      for (int& f : firmware) ok = ok && static_cast<bool>(words >> f);
    } else if (key == "probemask") ok = static_cast<bool>(words >> touchProbeMask);
    else if (key == "probe") {
      int k = 0;
      // Probes are numbered from 1 in the file and from 0 in the array; the range is checked
      // before k - 1 is used as an index.
      ok = static_cast<bool>(words >> k) && k >= 1 && k <= 5;
      for (int i = 0; ok && i < 4; ++i) ok = static_cast<bool>(words >> probes[k - 1][i]);
    } else if (key == "offsets") ok = static_cast<bool>(words >> temperatureOffset1 >> temperatureOffset2);
    else if (key == "block") {
      int j = 0, m = 0;
      double v = 0;
      // Block numbers start at 0, unlike probe numbers. The bounds match the seven blocks of 40
      // values made by the constructor.
      ok = static_cast<bool>(words >> j >> m >> v) && j >= 0 && j < 7 && m >= 0 && m < 40;
      if (ok) blocks[j][m] = v;
    } else if (key == "zone") {
      Zone zone{};
      ok = static_cast<bool>(words >> zone.axis >> zone.lower >> zone.upper);
      if (ok) zones.push_back(zone);
    } else if (key == "temperatures") ok = static_cast<bool>(words >> temperature1 >> temperature2);
    else if (key == "dilation") ok = static_cast<bool>(words >> coeffDil);
    else ok = false;
    if (!ok) {
      *reason = path + ":" + std::to_string(number) + ": cannot take \"" + line + "\"";
      return false;
    }
  }
  // This waits until the whole file is read so that it wins over an axes line, wherever that
  // stands.
  if (encoderConfiguration == "9PZ") axes = 7;
  return true;
}

namespace {

// The serial number is padded to six digits: 1234 with ".ini" gives "001234.ini". An empty folder
// leaves the path relative to the current directory.
std::string Name(const std::string& folder, int serial, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof(name), "%06d%s", serial, suffix);
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + name;
}

// The driver opens these files in text mode: lines end with CR LF.
void Entry(std::ofstream& out, const std::string& key, const std::string& value) {
  out << key << "\r\n" << value << "\r\n";
}

}  // namespace

// Writes the three files in turn and gives up at the first whose stream has failed. The folder
// must already exist, since opening a stream creates no directories.
bool WriteArmFiles(const ArmDescription& arm, const std::string& folder, bool local) {
  {
    // Binary mode keeps the CR LF pairs of Entry as written; a text stream on Windows would expand
    // the LF again.
    std::ofstream ini(Name(folder, arm.serial, ".ini"), std::ios::binary);
    Entry(ini, "[Matricola]", std::to_string(arm.serial));
    // All seven pulse counts are written, even for an arm with six axes.
    for (int a = 0; a < 7; ++a) {
      Entry(ini, "[Impulsi Asse " + std::to_string(a + 1) + "]", std::to_string(arm.pulses[a]));
    }
    Entry(ini, "[Indirizzo Renishaw]", arm.renishaw);
    Entry(ini, "[Indirizzo Pulsante 1]", arm.button1);
    Entry(ini, "[Indirizzo Pulsante 2]", arm.button2);
    Entry(ini, "[Indirizzo Pulsante 3]", arm.button3);
    if (!arm.button4.empty()) Entry(ini, "[Indirizzo Pulsante 4]", arm.button4);
    if (!arm.button5.empty()) Entry(ini, "[Indirizzo Pulsante 5]", arm.button5);
    Entry(ini, "[Indirizzo Trigger Esterno]", arm.externalTrigger);
    Entry(ini, "[Numero Latch Flusso]", std::to_string(arm.streamLatch));
    Entry(ini, "[Semafori]", "0");
    Entry(ini, "[Doppio Encoder]", arm.doubleEncoder ? "1" : "0");
    Entry(ini, "[Modello Matematico]", arm.sevenAxisModel() ? "7.0" : "6.0");
    Entry(ini, "[Numero Assi]", std::to_string(arm.axes));
    if (arm.machine >= 0) Entry(ini, "[Macchina]", std::to_string(arm.machine));
    Entry(ini, "[Configurazione encoder]", arm.encoderConfiguration);
    if (!ini) return false;
  }
  {
    std::ofstream par(Name(folder, arm.serial, local ? "Local.par" : ".par"), std::ios::binary);
    // 24 leading values, 40 for each axis and 2 at the end, which stay 0: 24 + 7 * 40 + 2 = 306,
    // or 266 with six axes.
    const int count = arm.axes == 7 ? 306 : 266;
    std::vector<double> p(static_cast<size_t>(count), 0.0);
    p[1] = arm.touchProbeMask;
    for (int k = 0; k < 5; ++k) {
      // The five probes of four values fill entries 2 to 21, directly before the temperature
      // offsets.
      for (int i = 0; i < 4; ++i) p[static_cast<size_t>(2 + 4 * k + i)] = arm.probes[k][i];
    }
    p[22] = arm.temperatureOffset1;
    p[23] = arm.temperatureOffset2;
    for (int j = 0; j < arm.axes; ++j) {
      // Value m of block j lands at 24 + 40 * j + m, so block 1, value 2 is entry 66.
      for (int m = 0; m < 40; ++m) p[static_cast<size_t>(24 + 40 * j + m)] = arm.blocks[j][m];
    }
    char header[16] = "ARVO PARAMETERS";
    // The text has 15 characters, and its terminating zero is written as the 16th byte. The header
    // is therefore as long as one field, and entry n starts at byte 16 * (n + 1).
    par.write(header, 16);
    for (double v : p) {
      char field[17];
      std::snprintf(field, sizeof(field), "%-15.8g", v);
      // The format pads to 15 characters, and eight significant digits never need more
      // ("-1.2345678e-100" is exactly 15). Index 15 thus holds the terminating zero, which becomes
      // the blank that ends the field.
      field[15] = ' ';
      par.write(field, 16);
    }
    if (!par) return false;
  }
  std::ofstream oor(Name(folder, arm.serial, ".oor"), std::ios::binary);
  for (const Zone& zone : arm.zones) {
    // Each zone is a fixed record of 38 bytes: the axis in byte 0 and the two limits as raw
    // doubles at 22 and 30. The rest stays zero. An arm without zones gets an empty file.
    unsigned char record[38] = {};
    record[0] = static_cast<unsigned char>(zone.axis);
    std::memcpy(record + 22, &zone.lower, 8);
    std::memcpy(record + 30, &zone.upper, 8);
    oor.write(reinterpret_cast<const char*>(record), sizeof(record));
  }
  return static_cast<bool>(oor);
}

bool WriteLinkConfiguration(const std::string& folder, int port, int baudRate, double coeffDil,
                            int timeoutMs, int logLevel) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  std::ofstream out(path + "Arvo_Configuration.ini", std::ios::binary);
  char dil[64];
  // Ten fixed decimals keep a small coefficient readable: 0.0000115 becomes "0.0000115000", where
  // std::to_string would stop after six decimals.
  std::snprintf(dil, sizeof(dil), "%.10f", coeffDil);
  Entry(out, "[COM]", std::to_string(port));
  out << "\r\n";
  Entry(out, "[BaudRate]", std::to_string(baudRate));
  out << "\r\n";
  Entry(out, "[CoeffDil]", dil);
  out << "\r\n";
  Entry(out, "[COMBufferSize]", "65536");
  out << "\r\n";
  Entry(out, "[LogLevel]", std::to_string(logLevel));
  out << "\r\n";
  Entry(out, "[Default Timeout]", std::to_string(timeoutMs));
  out << "\r\n";
  return static_cast<bool>(out);
}

}  // namespace arvosim
