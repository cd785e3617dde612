// The API settings: the locale, the persistence path under which profiles are kept, and the
// logging settings, with the LoggingSettings document through which clients read and write
// the latter.
#pragma once

#include "api/QuorinApi/root/mflowdumpsettings.h"
#include "framework/core/mstring.h"

class IInFilerTagged;
class IOutFilerTagged;

class MQuorinApiSettings {
 public:
  MQuorinApiSettings();

  const MString& GetLocale() const { return m_locale; }
  void SetLocale(const MString& locale) { m_locale = locale; }
  const MString& GetPersistencePath() const { return m_persistencePath; }
  // The absolute persistence path, ending with a separator; what the profile store uses.
  const MString& GetPersistencePathRef() const { return m_fullPersistencePath; }
  // Stores path and its absolute form; a path without one is stored as given and raises
  // MQuorinApiSettings.SetPersistencePath:FullPath ($path).
  void SetPersistencePath(const MString& path);

  MFlowDumpSettings& GetFlowDumpSettings() { return m_flowDumpSettings; }
  const MFlowDumpSettings& GetFlowDumpSettings() const { return m_flowDumpSettings; }

  // The LoggingSettings document; false when a group cannot be written.
  bool WriteLoggingSettings(MString* document) const;
  // Reads the groups in order, each only after the one before succeeded. False unless all
  // three groups were read; the settings then stay as they were.
  bool ReadLoggingSettings(const MString& document);

 private:
  MString m_locale;
  MString m_persistencePath;
  MString m_fullPersistencePath;
  MFlowDumpSettings m_flowDumpSettings;
};
