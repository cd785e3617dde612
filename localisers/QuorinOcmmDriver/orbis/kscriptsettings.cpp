// The script settings' table and their invariant.
#include "localisers/QuorinOcmmDriver/orbis/kscriptsettings.h"

namespace {

// Builds the settings from a five-row table and wraps the base class's archiving so that the port
// rule holds in both directions. Reading applies the rule once the fields are in, writing before
// they go out.
constexpr KFieldRead kScriptOptional = KFieldRead::Optional;

constexpr KField kScriptFields[] = {
    {"ConnectionType", 1, 32},
    {"CmmIsServer", true, 32, kScriptOptional},
    {"ConnectionPort", 2, 32},
    {"GeolocCmdPort", -1, 32, kScriptOptional},
    {"IPAddress", "127.0.0.1", 32},
};

constexpr KFieldTable kScriptTable{kScriptFields, 91800, 91801};

}  // namespace

K_REGISTER_CLASS(KScriptSettings, KAnyObject, kClassKScriptSettings);

KScriptSettings::KScriptSettings() : KMemberSettings(kScriptTable) {}

void KScriptSettings::KeepInvariant() {
  if (GetCmmIsServer()) SetGeolocCmdPort(-1);
}

int KScriptSettings::ReadObject(KArchive& archive) {
  const bool ok = ReadFields(archive);
  // Runs after a failed read too, since the fields that could be read are already stored: true
  // with port 5000 becomes true with -1.
  KeepInvariant();
  return Outcome(ok, 91800);
}

int KScriptSettings::WriteObject(KArchive& archive) {
  // The setters do not apply the rule, so a port set while the flag is true is replaced here, in
  // the object as well as the archive.
  KeepInvariant();
  return KMemberSettings::WriteObject(archive);
}
