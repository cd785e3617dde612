// MLocalisationHelper: loads a module's satellite resource library for a locale (beside the
// module: QuorinApi.dll and de-DE give QuorinApi_de-DE.dll) as a data file and makes it the
// module's resource source; switches back to the module's own resources on request. Also the
// module's application title and the run-time's time-format locale of the satellite's language.
#pragma once

#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

class MFlowTraceScope;

class MLocalisationHelper {
 public:
  // String-table id of a module's application title (the caption of its message boxes).
  static constexpr UINT kApplicationTitleId = 57344;
  // String-table entry of the message of LoadSatelliteResources:LoadLibrary, registered at
  // start-up as that error's message when it is the root cause ("${localeName}").
  static constexpr int kLoadLibraryMessageId = 1044;

  MLocalisationHelper();
  // Does not unload the satellite: owners call RestoreDefaultResources first.
  virtual ~MLocalisationHelper();
  MLocalisationHelper(const MLocalisationHelper&) = delete;
  MLocalisationHelper& operator=(const MLocalisationHelper&) = delete;

  // The module that contains this code.
  static HMODULE GetCurrentModule();
  // The full path of module. Raises GetModuleFileName ("winErrorCode") or PathTooLong.
  static MString GetModuleFileName(HMODULE module);

  // Base module = the loaded module of that name or path; raises GetModuleHandle
  // ("baseModuleName") when it is not loaded.
  void SetBaseModuleHandle(const TCHAR* moduleName);
  // The base module becomes the resource source again, the locale name empty, and a held
  // satellite is unloaded (FreeLibrary raised when that fails, the handle cleared all the same).
  void RestoreDefaultResources();
  // Loads the satellite of the module at modulePath for locale and makes it the resource
  // source; nothing when that locale (in any letter case) is loaded already. On failure the
  // previous satellite and locale stay in force.
  void LoadSatelliteResources(const TCHAR* locale, const TCHAR* modulePath);
  // The same for the module that contains this code; when the locale cannot be loaded, loads
  // "en-US" instead, and only a failure of that reaches the caller.
  void LoadSatelliteResources(const TCHAR* locale);

  // The locale of the loaded satellite; empty when none is loaded.
  const MString& GetLocaleName() const { return m_localeName; }
  HMODULE GetSatelliteModule() const { return m_satelliteModule; }
  // String-table entry id of the satellite when one is loaded, else of the base module (or
  // of this module); empty when the entry is missing.
  MString LoadStringResource(UINT id) const;

  // The application title of the module that contains this code: the satellite's title once
  // one is loaded and holds it, else the module's own; empty when neither has one.
  static MString GetApplicationTitle();
  // The run-time's time-format locale (LC_TIME) becomes the satellite's language: its English
  // language and country names, "." and the ANSI code page ("German_Germany.65001"). Raises
  // NotInitialised without a satellite, UnknownLocale ("localeName") for a language the
  // run-time does not know (the locale then stays as it was).
  void SetCRTLocale();

 private:
  static MString GetLongPath(const MFlowTraceScope& scope, const TCHAR* path);
  static MString SatelliteFileName(const MString& longPath, const TCHAR* locale);
  // Entry id of module, loaded whole; empty when it is missing.
  static MString LoadEntry(HMODULE module, UINT id);
  void MakeResourceSource(HMODULE module);

  HMODULE m_satelliteModule;
  HMODULE m_baseModule;
  MString m_localeName;
};
