// The optical CMM's server on a client's machine.
#include "harness/scene/scene_ocmm_server.h"

#include "platform/registry/registry.h"

namespace scene {
namespace {

// Sets up a machine that looks as if the optical CMM's server were installed and running: registry
// keys point at it and a simulator answers in its place. Start and Restart both go through Serve,
// which writes the installation key, starts the simulator and only then stores the ports the
// simulator reports, so a driver should read the address key after Start has returned true. Stop
// removes the address key and the simulator but leaves the installation key and m_ports, which is
// what lets Restart ask for the same ports.
constexpr char16_t kNetworkKey[] = u"SOFTWARE\\Quorin\\OCMM";

// Returns false on every path, so a caller can set the reason and fail in one return statement; a
// null reason is allowed.
bool Refused(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

// REG_SZ data is counted in bytes with its terminator: u"7.1" has 3 units, so (3 + 1) * 2 = 8
// bytes are written.
bool SetText(HKEY key, const char16_t* name, const std::u16string& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))) ==
         ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const char16_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value) == ERROR_SUCCESS;
}

HKEY CreateKey(const char16_t* path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

CComBSTR Text(const std::u16string& text) { return CComBSTR(text.c_str()); }

}  // namespace

bool InstallOcmmServerProgram(const std::u16string& program) {
  const HKEY key = CreateKey(u"SOFTWARE\\Tarvik\\Orbis");
  if (!key) return false;
  const bool set = SetText(key, u"InstallPath", program) && SetText(key, u"Version", u"7.1") &&
                   SetText(key, u"BuildNumber", u"7.1.2044");
  RegCloseKey(key);
  return set;
}

bool SetOcmmServerAddress(const OcmmPorts& ports) {
  const HKEY key = CreateKey(kNetworkKey);
  if (!key) return false;
  // The chain stops at the first value that fails, and the values before it stay in the key until
  // ClearOcmmServerAddress deletes it.
  const bool set = SetText(key, u"DiscoveryAddress", u"127.0.0.1") &&
                   SetNumber(key, u"DiscoveryPort", ports.discovery) &&
                   SetText(key, u"ReplyGroup", u"") &&
                   SetNumber(key, u"PrimaryPort", ports.primary) &&
                   SetNumber(key, u"SecondaryPort", ports.secondary) &&
                   SetNumber(key, u"RouterPort", ports.router);
  RegCloseKey(key);
  return set;
}

// The result is ignored, so clearing a key that is already gone does nothing; Stop depends on this
// when the destructor calls it again.
void ClearOcmmServerAddress() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kNetworkKey); }

OcmmServer::OcmmServer(std::string hardwareReport) : m_hardwareReport(std::move(hardwareReport)) {}

OcmmServer::~OcmmServer() { Stop(); }

bool OcmmServer::Start(std::string* reason) { return Serve({}, reason); }

bool OcmmServer::Restart(std::string* reason) {
  // Without an earlier successful Serve these ports are all 0, and Restart then asks for the same
  // as Start.
  const OcmmPorts ports = m_ports;
  Stop();
  return Serve(ports, reason);
}

bool OcmmServer::Serve(const OcmmPorts& ports, std::string* reason) {
  // A program that ends at once: the simulator serves in its place.
  if (!InstallOcmmServerProgram(u"/bin/true")) {
    return Refused(reason, "the server program is not installed");
  }
  ocmmsim::Config config;
  config.reportStates = true;
  config.hardwareOnConnect = m_hardwareReport;
  config.discoveryPort = ports.discovery;
  config.primaryPort = ports.primary;
  config.secondaryPort = ports.secondary;
  config.routerPort = ports.router;
  m_simulator = std::make_unique<ocmmsim::Simulator>(config);
  if (!m_simulator->Start()) return Refused(reason, "the server simulator does not start");
  // The ports are read back after Start because a configured 0 leaves the choice to the simulator;
  // the registry needs the real numbers.
  m_ports = {m_simulator->discoveryPort(), m_simulator->primaryPort(),
             m_simulator->secondaryPort(), m_simulator->routerPort()};
  if (!SetOcmmServerAddress(m_ports)) return Refused(reason, "the server's address is not set");
  return true;
}

void OcmmServer::Stop() {
  ClearOcmmServerAddress();
  m_simulator.reset();
}

CComBSTR OcmmServer::ConnectionDocument() {
  return Text(
      u"<?xml version=\"1.0\"?><MFilerTaggedXml><QuorinOcmmConnectionSettings>"
      u"<Version type=\"uint\">1</Version></QuorinOcmmConnectionSettings></MFilerTaggedXml>");
}

// MeasurementDocument(true, false) writes Scanning 1 and Triggering 0.
CComBSTR OcmmServer::MeasurementDocument(bool scanning, bool triggering) {
  return Text(std::u16string(u"<?xml version=\"1.0\"?><MFilerTaggedXml>"
                             u"<QuorinOcmmMeasurementSettings><Version type=\"uint\">1</Version>"
                             u"<Scanning type=\"bool\">") +
              (scanning ? u"1" : u"0") + u"</Scanning><Triggering type=\"bool\">" +
              (triggering ? u"1" : u"0") +
              u"</Triggering></QuorinOcmmMeasurementSettings></MFilerTaggedXml>");
}

}  // namespace scene
