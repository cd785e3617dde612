// The server settings document.
#include "localisers/QuorinOcmmDriver/orbis/orbissettings.h"

#include "localisers/QuorinOcmmDriver/orbis/orbisaccessword.h"

namespace {

// Reads and writes the server settings through a table of fields that the base class walks, with
// WriteCustom and ReadCustom for the rows that need their own treatment. There are two forms: the
// settings form is the table alone, and the object form adds the full probe selection, the toolbar
// and its level. Two member flags tell the custom methods which form is running; they are set just
// for the duration of one walk.
constexpr KFieldRead kOrbisOptional = KFieldRead::Optional;
constexpr KFieldRead kOrbisRequired = KFieldRead::Required;

// clang-format off
constexpr KField kOrbisFields[] = {
    {"ParvoIpAddress", "127.0.0.1", 16},
    {"ParvoIpMask", "255.255.255.255", 16, kOrbisOptional},
    {"DiagnosticMode", false, 16, kOrbisRequired, true},
    {"DiagnosticLevel", char{0}, 16},
    {"TriggerAveraging", 6, 32},
    {"TriggerPointDelay_s", 0, 64},
    {"MeasurementFrequency", 10, 32},
    {"OptimizeNbrMarkers", 12, 32},
    {"AutoStart", true, 32},
    {"SendInvisiblesAsOrigin", true, 32},
    {"WindowsBeepOnTrigger", false, 16},
    {"ShutDownOnTCPDisconnect", false, 64, KFieldRead::ResetValue},
    {"CameraSetup", {}, 0, kOrbisRequired, true},
    {"Halcy", {}, 32, kOrbisRequired, true},
    {"VexscanProbe", {}, 16, kOrbisRequired, true},
    {"UserDefProbe", {}, 32, kOrbisRequired, true},
    {"ProbeSelection", {}, 32, kOrbisRequired, true},
    {"DynamicReference", {}, 16, kOrbisRequired, true},
    {"ImageMode", {}, 16, kOrbisRequired, true},
    {"Script", {}, 32, kOrbisRequired, true},
    {"Temperatures", {}, 16, kOrbisRequired, true},
    {"TipDatabase", {}, 32},
    {"LanguageSelection", {}, 32},
};
// clang-format on

constexpr KFieldTable kOrbisTable{kOrbisFields, 90002, 90003};

}  // namespace

K_REGISTER_CLASS(ORBISSettings, KAnyObject, kClassORBISSettings);

ORBISSettings::ORBISSettings() : KMemberSettings(kOrbisTable) {}

// A null level replaces the setup and keeps the access level it had.
void ORBISSettings::SetCameraSetup(const KCameraSetup& setup, const int* level) {
  m_cameraSetup.Assign(setup);
  if (level) SetLevel(kCameraSetup, *level);
}

// WriteCustom and ReadCustom dereference this result for every row they do not handle themselves,
// so a new custom object row needs a case here.
KAnyObject* ORBISSettings::ObjectOf(int row) {
  switch (row) {
    case kCameraSetup: return &m_cameraSetup;
    case kHalcy: return &m_halcy;
    case kVexscanProbe: return &m_vexscanProbe;
    case kUserDefProbe: return &m_userDefProbe;
    case kDynamicReference: return &m_dynamicReference;
    case kImageMode: return &m_imageMode;
    case kScript: return &m_script;
    case kTemperatures: return &m_temperatures;
    default: return nullptr;
  }
}

int ORBISSettings::WriteCustom(int row, KArchive& archive, const std::string& key) {
  if (row == kDiagnosticMode) {
    // The word goes out only in the object form and with the mode on. In any other case, or when
    // the word is empty, the field holds "0".
    const std::string word = m_withAccessWord && GetDiagnosticMode() ? OrbisDiagnosticAccessWord()
                                                                     : std::string();
    return archive.WriteObject(key, word.empty() ? std::string("0") : word);
  }
  if (row == kProbeSelection) {
    // The table row carries just the reduced part of the selection; WriteObject adds the full one
    // later.
    KProbeSelectionRedux reduced(m_probeSelection);
    return archive.WriteObject(key, static_cast<KAnyObject&>(reduced));
  }
  return archive.WriteObject(key, *ObjectOf(row));
}

int ORBISSettings::ReadCustom(int row, KArchive& archive, const std::string& key) {
  if (row == kDiagnosticMode) {
    std::string text;
    const int result = archive.ReadObject(key, &text);
    const std::string word = OrbisDiagnosticAccessWord();
    // The mode is worked out anew on each read, so a failed read or a different text turns it off.
    // An empty word never matches, not even an empty text.
    Set(kDiagnosticMode, result == 0 && !word.empty() && text == word);
    return result;
  }
  if (row == kProbeSelection) {
    KProbeSelectionRedux reduced;
    const int result = archive.ReadObject(key, static_cast<KAnyObject&>(reduced));
    // The reduced part is put into a fresh selection, so everything outside it returns to its
    // default, even when the read failed.
    KProbeSelection selection;
    static_cast<KProbeSelectionRedux&>(selection) = reduced;
    m_probeSelection = selection;
    // Within ReadObject a failure here is passed over, because the full selection is read right
    // after the table.
    return m_readingAsObject ? 0 : result;
  }
  return archive.ReadObject(key, *ObjectOf(row));
}

bool ORBISSettings::WriteSettingsForm(KArchive& archive, bool withAccessWord) {
  // WriteCustom has no parameter for the form, so the choice travels in this member. It is reset
  // after the walk, whether that succeeded or not.
  m_withAccessWord = withAccessWord;
  const bool ok = WriteFields(archive);
  m_withAccessWord = false;
  return ok;
}

int ORBISSettings::WriteSettings(KArchive& archive) {
  return Outcome(WriteSettingsForm(archive, false), 90003);
}

int ORBISSettings::ReadSettings(KArchive& archive) { return Outcome(ReadFields(archive), 90002); }

int ORBISSettings::WriteObject(KArchive& archive) {
  bool ok = Outcome(WriteSettingsForm(archive, true), 90003) == 0;
  // The full selection follows the reduced one from the table, and ReadObject expects this same
  // order.
  ok = archive.WriteObject("ProbeSelection", static_cast<KAnyObject&>(m_probeSelection)) == 0 &&
       ok;
  ok = archive.WriteObject("ToolbarConfiguration", static_cast<KAnyObject&>(m_toolbar)) == 0 && ok;
  ok = archive.WriteObject("ToolbarConfiguration_AL", m_toolbarLevel) == 0 && ok;
  return Outcome(ok, 90001);
}

int ORBISSettings::ReadObject(KArchive& archive) {
  m_readingAsObject = true;
  bool ok = ReadSettings(archive) == 0;
  // Cleared as soon as the table is read, so that a later plain ReadSettings reports a failed
  // probe selection again. The remaining parts are read even if the table failed.
  m_readingAsObject = false;
  ok = archive.ReadObject("ProbeSelection", static_cast<KAnyObject&>(m_probeSelection)) == 0 && ok;
  ok = archive.ReadObject("ToolbarConfiguration", static_cast<KAnyObject&>(m_toolbar)) == 0 && ok;
  ok = archive.ReadObject("ToolbarConfiguration_AL", &m_toolbarLevel) == 0 && ok;
  return Outcome(ok, 90000);
}
