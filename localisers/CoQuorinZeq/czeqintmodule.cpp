/*
 * Runs the qualification wizard and connects it to the callers that feed it positions and probe
 * changes. Initialize loads the settings and opens the module, DoCalibration runs the wizard
 * modally and copies its fit into the results, and Terminate saves the settings and closes the
 * module. While the wizard runs, m_wizard points to it, and position and probe calls are passed
 * through under the module lock; outside a run they are dropped.
 */
#include "localisers/CoQuorinZeq/czeqintmodule.h"

#include "framework/core/mexception.h"
#include "localisers/CoQuorinZeq/cmethodselectwizard.h"
#include "localisers/CoQuorinZeq/zeqlog.h"

cZeqIntModule::cZeqIntModule() {
  m_results.LastError = Zeq_MODULE_NOT_INITIALIZED;
}

cZeqIntModule::~cZeqIntModule() = default;

// A false result does not mean the module stayed closed: LastError is set to Zeq_OK before the
// file is touched, so after a failed read or write the module is initialised all the same. Only a
// call on an already initialised module changes nothing.
bool cZeqIntModule::Initialize(const TCHAR* settingsFile, const TCHAR* localeName) {
  if (IsInitialized()) return false;
  m_results.LastError = Zeq_OK;
  // Assigning through the base reference resets just the settings record to its defaults.
  static_cast<stZeqSettings&>(m_settings) = stZeqSettings();
  if (localeName) {
    try {
      LoadSatelliteResources(localeName);
    } catch (const MException&) {
      // The built-in resources stay.
    }
  }
  if (!settingsFile) {
    m_fileName.Empty();
    return true;
  }
  m_fileName = settingsFile;
  MString reason;
  const bool read = ReadSettingsFile(m_fileName, m_settings, &reason);
  if (!read) {
    // The unreadable file must be put aside before the write below replaces it with defaults.
    const bool kept = KeepSettingsFile(m_fileName);
    ZeqLog(MLogWarning, _T("cZeqIntModule::Initialize"),
           MString(_T("Settings file ")) + m_fileName + _T(" not read (") + reason + _T("); ") +
               (kept ? MString(_T("kept as ")) + m_fileName + _T(".bak, ") : MString()) + _T("defaults written"));
  }
  const bool written = WriteSettingsFile(m_fileName, m_settings);
  return read && written;
}

// Refused while a wizard runs. Without a settings file it returns false too, although the module
// has been closed by then.
bool cZeqIntModule::Terminate() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_wizard) return false;
  }
  m_results.LastError = Zeq_MODULE_NOT_INITIALIZED;
  try {
    RestoreDefaultResources();
  } catch (const MException&) {
  }
  return !m_fileName.IsEmpty() && WriteSettingsFile(m_fileName, m_settings);
}

void cZeqIntModule::SetProbeInfo(const ZeqProbe& probe) {
  m_probe = probe;
}

// The lock covers only the read, so the pointer is good only as long as the run lasts.
CMethodSelectWizard* cZeqIntModule::RunningWizard() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_wizard;
}

// The lock is held through the forwarding, so DoCalibration cannot clear the pointer and destroy
// the wizard meanwhile.
void cZeqIntModule::OnPosInfo(const double frame[12], bool endStop, bool capture, bool erase, bool trigger) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_wizard) return;
  ZeqPosition pose;
  for (int r = 0; r < 3; ++r) {
    // The frame is three rows of four, row by row: row 1, column 3 is frame[7].
    for (int c = 0; c < 4; ++c) pose.transform(r, c) = frame[4 * r + c];
  }
  pose.Capture = capture;
  pose.Delete = erase;
  pose.Trigger = trigger;
  pose.EndStop = endStop;
  m_wizard->ForwardPosition(pose);
}

void cZeqIntModule::CheckProbeTip(LONG probeId, BYTE tipId) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_wizard) m_wizard->PostProbeChange(probeId, tipId);
}

namespace {

// The settings folder: the file name up to and including its last separator, unless that is
// its first character.
MString SettingsFolder(const MString& fileName) {
  int last = -1;
  for (int i = 0; i < fileName.GetLength(); ++i) {
    if (fileName.GetAt(i) == _T('\\') || fileName.GetAt(i) == _T('/')) last = i;
  }
  // A path such as C:\a\b.xml gives C:\a\, while \b.xml and a bare name give an empty string.
  return last > 0 ? fileName.Left(last + 1) : MString();
}

enumZeqMethod MethodOf(const stZeqSettings& settings) {
  if (settings.ActiveMethod == 0) return settings.StaticCapture ? Zeq_CONE_STATIC_CAPTURE : Zeq_CONE_DYNAMIC_CAPTURE;
  return settings.ActiveMethod == 1 ? Zeq_SPHERE : Zeq_UNKNOWN;
}

// Every status without a case of its own is reported as Zeq_NO_SOLUTION.
enumZeqError ErrorOfFit(LONG status) {
  switch (status) {
    case 0: return Zeq_OK;
    case 1: return Zeq_NOT_ENOUGH_DATA;
    case 5: return Zeq_USER_CANCEL;
    default: return Zeq_NO_SOLUTION;
  }
}

}  // namespace

void cZeqIntModule::DoCalibration(HWND parent) {
  if (!IsInitialized()) return;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_wizard) {
      m_results.LastError = Zeq_WIZARD_ALREADY_RUNNING;
      return;
    }
  }
  CMethodSelectWizard wizard(m_settings, SettingsFolder(m_fileName), MString(), m_probe,
                             parent ? CWnd::FromHandle(parent) : nullptr);
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_wizard = &wizard;
    m_results.LastError = Zeq_WIZARD_ALREADY_RUNNING;
  }
  const INT_PTR end = wizard.DoModal();
  // The lock is declared after the wizard, so it is released before the wizard is destroyed; by
  // then m_wizard is null and no caller can reach it.
  std::lock_guard<std::mutex> hold(m_lock);
  const ZeqFitResult& fit = wizard.Result();
  m_results.OffsetX = fit.OffsetX;
  m_results.OffsetY = fit.OffsetY;
  m_results.OffsetZ = fit.OffsetZ;
  m_results.ErrorMean = fit.ErrorMean;
  m_results.ErrorStdDev = fit.ErrorStdDev;
  m_results.ConditionNumber = fit.ConditionNumber;
  m_results.Date = fit.Date;
  m_results.Method = MethodOf(m_settings);
  m_wizard = nullptr;
  // A LastError other than the running marker was set during the run and is kept.
  if (m_results.LastError != Zeq_WIZARD_ALREADY_RUNNING) return;
  if (end == IDCANCEL) {
    m_results.LastError = wizard.ProbeChanged() ? Zeq_PROBE_TIP_CHANGED : Zeq_USER_CANCEL;
  } else if (end == IDFINISH) {
    m_results.LastError = ErrorOfFit(fit.Status);
  }
}

IZeqInt* ProcessZeqModule() {
  // Built on the first call and shared by all later ones; callers must not delete it.
  static cZeqIntModule module;
  return &module;
}
