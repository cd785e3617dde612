// cArvoProbeManager: the arm's probe database while the driver runs. It loads the database when
// the arm connects (converting the older probe file, or taking the probes stored in the arm
// when there is neither file), saves it when changed, tells the arm which probe tip is mounted
// and calibrated, and prepares and ends a probe qualification run of the wizard. Failures are
// reported by the result and a text (for the user) in the optional error out parameter.
#pragma once

#include <atomic>

#include "framework/core/mlocalisation.h"
#include "api/interfaces/quorinzeq.h"
#include "localisers/ArvoSettings/arvoprobesettings.h"
#include "localisers/QuorinArvoServer/carmhandler.h"
#include "platform/com/comptr.h"

class cArvoProbeManager {
 public:
  // texts: the driver's localised string table (null: the module's own).
  explicit cArvoProbeManager(cArmHandler* handler, const MLocalisationHelper* texts = nullptr);
  ~cArvoProbeManager();
  cArvoProbeManager(const cArvoProbeManager&) = delete;
  cArvoProbeManager& operator=(const cArvoProbeManager&) = delete;

  // folder ends with a path separator.
  void Initialise(const MString& folder, const MString& wizardSettingsFile, double defaultDebounce,
                  const MString& localeName);
  // folder + the arm's serial number ("%06d.", "000000." when not positive) + extension.
  bool GetDatabasePath(MString& path, const TCHAR* extension) const;
  bool LoadDatabase(BSTR* error);
  bool SaveDatabase(bool skipApply, BSTR* error);
  bool ApplyActiveProbe(BSTR* error);

  bool GetActiveProbe(MArvoProbe& probe) const;
  bool HasActiveProbe() const;
  bool FindProbe(MArvoProbe& probe, LONG kind, DWORD serial) const;
  bool SelectProbe(LONG kind, DWORD serial);
  bool SelectNoProbe();
  bool AddProbe(const MArvoProbe& probe);
  void SetAutodetection(bool on);
  bool GetAutodetection() const;
  bool IsAutodetectionSupported() const;
  // Kind in the high 16 bits, serial number in the low 16 bits.
  void SetAutodetectedProbe(USHORT kind, USHORT serial);
  void GetAutodetectedProbe(USHORT& kind, USHORT& serial) const;
  bool IsDirty() const;

  bool GetProbeDB(BSTR* text) const;
  // Marks the database changed even when the text is refused (the database is then unchanged).
  bool UpdateDB(const OLECHAR* text);
  bool GetWizardSettingsPath(BSTR* path) const;
  double GetDefaultDebounce() const;
  const MString& GetLocaleName() const { return m_locale; }

  bool PrepareProbeForCalibration(LONG probeIndex, IUnknown* wizard, BSTR* error);
  void RestoreProbeFromCalibration();
  bool IsCalibrationRunning() const { return m_wizardSet.load(); }
  // Hands the position (its second axis already negated) to a prepared wizard; false when no
  // run is prepared.
  bool ForwardPositionToWizard(const stArvoPos& position);

 private:
  void CreateProbesFromArm();
  bool Fail(BSTR* error, UINT id, const MString* argument = nullptr) const;
  MString Text(UINT id) const;

  mutable CRITICAL_SECTION m_lock;
  cXMLStorage<MArvoProbeSettings> m_database;
  bool m_dirty = false;
  MString m_wizardSettingsFile;
  MString m_folder;
  double m_defaultDebounce = -1.0;
  cArmHandler* const m_handler;
  const MLocalisationHelper* const m_texts;
  MString m_locale;
  CComPtr<IQuorinZeq> m_wizard;
  std::atomic<bool> m_wizardSet{false};
  stActiveProbeInfo m_savedProbe;
  std::atomic<DWORD> m_autodetected{0};
};
