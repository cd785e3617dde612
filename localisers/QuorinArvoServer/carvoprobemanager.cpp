/*
 * Keeps the probe database for one arm, tells the arm handler which probe is active, and lends the
 * position stream to a calibration wizard. Loading takes the database file, then an older format,
 * then the arm's own probe slots; edits mark the database dirty, and saving writes it and passes
 * the active probe to the handler. m_lock guards the database, paths and wizard pointer, while two
 * atomics let the position path and autodetection work without it. Initialise must come before
 * loading or saving, because both need the folder.
 */
#include "localisers/QuorinArvoServer/carvoprobemanager.h"

#include "framework/core/mexception.h"
#include "framework/core/mresourcelocale.h"
#include "localisers/QuorinArvoServer/arvoprobeconverter.h"
#include "platform/files/fileapi.h"
#include "platform/oleaut/ccombstr.h"

namespace {

// Holds the section for a scope, so early returns and exceptions release it too.
class Locked {
 public:
  explicit Locked(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
  ~Locked() { LeaveCriticalSection(&m_section); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  CRITICAL_SECTION& m_section;
};

// A directory with this name counts as no file.
bool FileExists(const MString& path) {
  const DWORD attributes = GetFileAttributes(static_cast<const TCHAR*>(path));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The arm's record of a probe: offsets of its active calibration, or none (flags 16).
stActiveProbeInfo ArmRecord(const MArvoProbe& probe) {
  stActiveProbeInfo info;
  info.diameter = probe.Diameter;
  info.debounce = probe.Debounce;
  info.electronic = probe.IsElectronic();
  info.serialNumber = static_cast<INT>(probe.SerialNo);
  if (const MArvoProbeCalibrationInfo* calibration = probe.Calibrations.GetActiveCalibration()) {
    info.offsetX = calibration->OffsetX;
    info.offsetY = calibration->OffsetY;
    info.offsetZ = calibration->OffsetZ;
    info.flags = kProbeCalibrated;
  } else {
    info.flags = kProbeNotCalibrated;
  }
  return info;
}

// What the handler gets when no probe is active, so the arm does not go on with the previous one's
// offsets.
stActiveProbeInfo NoProbeRecord() {
  stActiveProbeInfo info;
  info.flags = kProbeNone;
  return info;
}

}  // namespace

cArvoProbeManager::cArvoProbeManager(cArmHandler* handler, const MLocalisationHelper* texts)
    : m_handler(handler), m_texts(texts) {
  InitializeCriticalSectionAndSpinCount(&m_lock, 1024);
}

// The wizard is released while the section still exists. No other thread may be using the object
// by now.
cArvoProbeManager::~cArvoProbeManager() {
  m_wizard.Release();
  DeleteCriticalSection(&m_lock);
}

void cArvoProbeManager::Initialise(const MString& folder, const MString& wizardSettingsFile,
                                   double defaultDebounce, const MString& localeName) {
  Locked lock(m_lock);
  m_folder = folder;
  m_wizardSettingsFile = wizardSettingsFile;
  m_defaultDebounce = defaultDebounce;
  m_locale = localeName;
}

// The name is built from the arm's serial number at each call, so the same database goes to a
// different file once another arm's serial is set. An empty folder gives an empty path and false.
bool cArvoProbeManager::GetDatabasePath(MString& path, const TCHAR* extension) const {
  Locked lock(m_lock);
  if (m_folder.IsEmpty()) {
    path = MString();
    return false;
  }
  path = ProbeDatabaseFileName(m_folder, m_handler->GetArmSerialNumber(), extension);
  return true;
}

// Fails only without a folder (229) or when an existing mpdb file cannot be read (230). With no
// mpdb file the result is true, whatever the fallbacks find.
bool cArvoProbeManager::LoadDatabase(BSTR* error) {
  MString path;
  if (!GetDatabasePath(path, _T("mpdb"))) return Fail(error, 229);
  if (FileExists(path)) {
    Locked lock(m_lock);
    if (!m_database.LoadFromFile(path)) return Fail(error, 230, &path);
    return true;
  }
  GetDatabasePath(path, _T("prb"));
  Locked lock(m_lock);
  try {
    ReadPlinthFormat(path, m_database);  // a refused file leaves the database empty
  } catch (const MException&) {
    CreateProbesFromArm();
  }
  return true;
}

// The caller holds m_lock. A slot with zero diameter and zero offsets counts as empty; a diameter
// of 6 gives a name starting "6 mm ". The probes get serial 0, which FindProbe and SelectProbe
// refuse, so they cannot be picked by kind and serial.
void cArvoProbeManager::CreateProbesFromArm() {
  for (int i = 0; i < 5; ++i) {
    const stActiveProbeInfo slot = m_handler->GetProbeSlot(i);
    if (slot.diameter == 0 && slot.offsetX == 0 && slot.offsetY == 0 && slot.offsetZ == 0) continue;
    MArvoProbe probe;
    probe.Name.Format(_T("%g mm "), slot.diameter);
    probe.Name += Text(slot.electronic ? 20016 : 20017);
    probe.TypeInfo = slot.electronic ? kProbeRenishaw : kProbeHard;
    probe.Diameter = slot.diameter;
    probe.Debounce = m_defaultDebounce;
    probe.SerialNo = 0;
    MArvoProbeCalibrationInfo calibration;
    calibration.OffsetX = slot.offsetX;
    calibration.OffsetY = slot.offsetY;
    calibration.OffsetZ = slot.offsetZ;
    calibration.CalMethod = 0;
    probe.Calibrations.AddCalibration(calibration, true, false);
    m_database.AddProbe(probe);
    // Makes the next SaveDatabase write these probes to the mpdb file, which later loads then
    // prefer.
    m_dirty = true;
  }
}

bool cArvoProbeManager::SaveDatabase(bool skipApply, BSTR* error) {
  MString path;
  if (!GetDatabasePath(path, _T("mpdb"))) return Fail(error, 229);
  {
    Locked lock(m_lock);
    if (m_dirty) {
      const DWORD attributes = GetFileAttributes(static_cast<const TCHAR*>(path));
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        // A read-only file would refuse the write, so the attribute is cleared and the others are
        // kept.
        SetFileAttributes(static_cast<const TCHAR*>(path), attributes & ~FILE_ATTRIBUTE_READONLY);
      }
      if (!m_database.SaveToFile(path)) return Fail(error, 231, &path);
      // Cleared only after a successful write; after a failure the next save tries again.
      m_dirty = false;
    }
  }
  // The active probe is applied even when nothing was dirty and no file was written.
  return skipApply || ApplyActiveProbe(error);
}

bool cArvoProbeManager::ApplyActiveProbe(BSTR*) {
  stActiveProbeInfo info = NoProbeRecord();
  {
    // The record is copied under the lock and sent after it is released, as the command waits for
    // the handler thread.
    Locked lock(m_lock);
    if (const MArvoProbe* probe = m_database.GetActiveProbe()) info = ArmRecord(*probe);
  }
  m_handler->Cmd_SetActiveProbeInfo(info);
  return true;
}

bool cArvoProbeManager::GetActiveProbe(MArvoProbe& probe) const {
  Locked lock(m_lock);
  const MArvoProbe* active = m_database.GetActiveProbe();
  if (!active) return false;
  probe = *active;
  return true;
}

bool cArvoProbeManager::HasActiveProbe() const {
  Locked lock(m_lock);
  return m_database.GetActiveProbe() != nullptr;
}

bool cArvoProbeManager::FindProbe(MArvoProbe& probe, LONG kind, DWORD serial) const {
  // Only the low 16 bits count here: a serial of 0x10000 is refused just like 0.
  if ((kind & 0xFFFF) == 0 || (serial & 0xFFFF) == 0) return false;
  Locked lock(m_lock);
  const MArvoProbe* found = m_database.GetProbe(m_database.FindProbe(kind, serial));
  if (!found) return false;
  probe = *found;
  return true;
}

bool cArvoProbeManager::SelectProbe(LONG kind, DWORD serial) {
  if ((kind & 0xFFFF) == 0 || (serial & 0xFFFF) == 0) return false;
  Locked lock(m_lock);
  const LONG index = m_database.FindProbe(kind, serial);
  if (!m_database.GetProbe(index)) return false;
  m_database.SetActiveProbe(index);
  m_dirty = true;
  return true;
}

bool cArvoProbeManager::SelectNoProbe() {
  Locked lock(m_lock);
  // Dirty only if a probe was active, so clearing an empty selection causes no write.
  if (m_database.GetActiveProbe()) m_dirty = true;
  m_database.SetActiveProbe(-1);
  return true;
}

bool cArvoProbeManager::AddProbe(const MArvoProbe& probe) {
  Locked lock(m_lock);
  m_database.AddProbe(probe);
  m_dirty = true;
  return true;
}

void cArvoProbeManager::SetAutodetection(bool on) {
  Locked lock(m_lock);
  if (m_database.Atodetect != on) m_dirty = true;
  m_database.SetAutodetect(on);
}

bool cArvoProbeManager::GetAutodetection() const {
  Locked lock(m_lock);
  return m_database.Atodetect;
}

bool cArvoProbeManager::IsAutodetectionSupported() const {
  return m_handler->IsProbeAutodetectionSupported();
}

void cArvoProbeManager::SetAutodetectedProbe(USHORT kind, USHORT serial) {
  // Both halves go into one atomic word, so a reader never pairs a new kind with an old serial:
  // kind 2 and serial 5 are stored as 0x00020005.
  m_autodetected.store((static_cast<DWORD>(kind) << 16) | serial);
}

void cArvoProbeManager::GetAutodetectedProbe(USHORT& kind, USHORT& serial) const {
  const DWORD word = m_autodetected.load();
  kind = static_cast<USHORT>(word >> 16);
  serial = static_cast<USHORT>(word & 0xFFFF);
}

bool cArvoProbeManager::IsDirty() const {
  Locked lock(m_lock);
  return m_dirty;
}

// On success the caller owns the returned string and must free it.
bool cArvoProbeManager::GetProbeDB(BSTR* text) const {
  if (!text) return false;
  MString xml;
  {
    Locked lock(m_lock);
    if (!m_database.SaveToXml(xml)) return false;
  }
  *text = xml.AllocSysString();
  return *text != nullptr;
}

bool cArvoProbeManager::UpdateDB(const OLECHAR* text) {
  if (!text) return false;
  Locked lock(m_lock);
  m_dirty = true;
  return m_database.LoadFromXml(MString::FromBSTR(text));
}

// Folder and file name are joined as they are, so the folder must end with its separator. The
// caller frees the string.
bool cArvoProbeManager::GetWizardSettingsPath(BSTR* path) const {
  if (!path) return false;
  Locked lock(m_lock);
  *path = (m_folder + m_wizardSettingsFile).AllocSysString();
  return *path != nullptr;
}

double cArvoProbeManager::GetDefaultDebounce() const {
  Locked lock(m_lock);
  return m_defaultDebounce;
}

// Starts a calibration run: checks that none is running and that the arm is streaming, sets up the
// wizard, saves the handler's probe record, then sets the chosen probe with zero offsets.
// RestoreProbeFromCalibration ends the run.
bool cArvoProbeManager::PrepareProbeForCalibration(LONG probeIndex, IUnknown* wizard, BSTR* error) {
  stActiveProbeInfo info;
  {
    Locked lock(m_lock);
    if (m_wizard) return Fail(error, 20015);
    if (!m_handler->Cmd_CanRunProbeCalibration()) return Fail(error, 20014);
    const MArvoProbe* probe = m_database.GetProbe(probeIndex);
    if (!probe) return Fail(error, 20031);
    CComPtr<IQuorinZeq> zeq;
    if (!wizard || FAILED(wizard->QueryInterface(IID_IQuorinZeq, reinterpret_cast<void**>(&zeq.p))) ||
        !zeq) {
      return Fail(error, 20032);
    }
    // From here ForwardPositionToWizard can see the wizard, but it waits for m_lock, so the first
    // position arrives only after the set-up calls below.
    m_wizard = zeq;
    m_wizardSet.store(true);
    CComBSTR settings(static_cast<const TCHAR*>(m_folder + m_wizardSettingsFile));
    CComBSTR locale(static_cast<const TCHAR*>(m_locale));
    m_wizard->Zeq_Initialize(settings, locale);
    CComBSTR name(static_cast<const TCHAR*>(probe->Name));
    ZeqProbeInfo zeqProbe{name, probe->Diameter, probe->IsElectronic() ? 1 : 0};
    m_wizard->Zeq_SetProbeInfo(&zeqProbe);
    // Must come before the new record is set, or the restore would bring back the calibration
    // record.
    m_handler->Cmd_GetActiveProbeInfo(m_savedProbe);
    info = ArmRecord(*probe);
  }
  // Zero offsets keep an earlier calibration out of the measured positions. The flag is set even
  // for a probe with no calibration, which ArmRecord marks as not calibrated.
  info.offsetX = info.offsetY = info.offsetZ = 0;
  info.flags = kProbeCalibrated;
  if (!m_handler->Cmd_SetActiveProbeInfo(info)) {
    // No run without its probe: the wizard is let go and positions make cycles again.
    RestoreProbeFromCalibration();
    return Fail(error, 20014);
  }
  return true;
}

void cArvoProbeManager::RestoreProbeFromCalibration() {
  stActiveProbeInfo saved;
  {
    Locked lock(m_lock);
    // Without a run there is nothing to put back; a second call must not send an outdated record
    // over the current probe.
    if (!m_wizard) return;
    m_wizard.Release();
    m_wizardSet.store(false);
    saved = m_savedProbe;
  }
  m_handler->Cmd_SetActiveProbeInfo(saved);
}

// True means the position belongs to the wizard, false that the caller should handle it as usual.
// The atomic flag spares the lock when no calibration runs.
bool cArvoProbeManager::ForwardPositionToWizard(const stArvoPos& p) {
  if (!m_wizardSet.load()) return false;
  // Positions with an error are kept from the wizard but still count as taken.
  if (p.errorCode != 0) return true;
  Locked lock(m_lock);
  // The run may have ended between the flag check and getting the lock.
  if (!m_wizard) return false;
  ZeqPosInfo info{};
  for (int r = 0; r < 3; ++r) {
    // The columns are the three axes and the origin. Negating two of them turns the frame by 180
    // degrees about u2 and keeps its handedness; negating one would mirror it.
    info.Frame[r][0] = -p.u1[r];
    info.Frame[r][1] = p.u2[r];
    info.Frame[r][2] = -p.u3[r];
    info.Frame[r][3] = p.origin[r];
  }
  // Either of the two lowest bits reports an end stop: status 0x02 gives 1, 0x04 gives 0.
  info.EndStopState = (p.aggregateStatus & 0x03) ? 1 : 0;
  info.CaptureButton = (p.triggerSwitch || p.buttons[0]) ? 1 : 0;
  info.DeleteButton = p.buttons[1] ? 1 : 0;
  info.TriggerFlag = p.triggerEvent ? 1 : 0;
  m_wizard->Zeq_OnPosInfo(&info);
  return true;
}

MString cArvoProbeManager::Text(UINT id) const {
  try {
    return m_texts ? m_texts->LoadStringResource(id)
                   : MResourceLocale::LoadStringResource(static_cast<int>(id));
  } catch (const MException&) {
    // A text that cannot be loaded becomes empty, so reporting an error does not itself throw.
    return MString();
  }
}

// Returns false so that callers can report and leave in one statement. The argument, a file path
// for 230 and 231, is formatted into the text; the caller frees the error string.
bool cArvoProbeManager::Fail(BSTR* error, UINT id, const MString* argument) const {
  if (error) {
    MString text = Text(id);
    if (argument) {
      MString formatted;
      formatted.Format(static_cast<const TCHAR*>(text), static_cast<const TCHAR*>(*argument));
      text = formatted;
    }
    *error = text.AllocSysString();
  }
  return false;
}
