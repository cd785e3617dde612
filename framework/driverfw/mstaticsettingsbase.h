// MStaticSettingsBase<T>: the file behaviour of a driver's static settings (the settings of the
// installation: log level, time-outs, triggering limits, ...). T is both the settings list
// (a tagged settings list) and this base, and names its file by three constants:
//   static constexpr const TCHAR* kStaticSettingsFolder = _T("\\Quorin\\Arvo\\");
//   static constexpr const TCHAR* kStaticSettingsFile = _T("ArvoStaticSettings.mxml");
//   static constexpr const TCHAR* kStaticSettingsGroup = _T("ArvoStaticSettings");
// The file is a settings document (root "MFilerTaggedXml") holding the list in the group.
// Errors are raised with the class "MStaticSettingsBase".
#pragma once

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"

namespace static_settings_detail {

// The common application data folder followed by folder; raises (MStaticSettingsBase,
// GetDefaultSettingsFolder, "SHGetFolderPath") with the COM error of the lookup.
MString DefaultFolder(const TCHAR* folder);
bool FileExists(const MString& path);
// The whole text of the file; raises "OpenFile" ("fileName") when it cannot be opened.
MString ReadText(const MString& path);
// Replaces the file's content by text; raises "OpenFile" ("fileName").
void WriteText(const MString& path, const MString& text);
[[noreturn]] void Raise(const TCHAR* method, const TCHAR* error);
// Keeps a copy of a file that is about to be rewritten at path + ".bak".
void KeepBackup(const MString& path);
void LogDismissed(const MException& error);

}  // namespace static_settings_detail

template <class T>
class MStaticSettingsBase {
 public:
  // The common application data folder followed by the folder name, ending in a backslash;
  // the folder is not created.
  static MString GetDefaultSettingsFolder() {
    return static_settings_detail::DefaultFolder(T::kStaticSettingsFolder);
  }
  static MString GetDefaultFilePath() {
    return GetDefaultSettingsFolder() + T::kStaticSettingsFile;
  }

  // The settings take defaults (a fresh list when null); then a file that exists is read (a
  // failing read is reported to the flow log, the file kept as path + ".bak" and rewritten
  // with the defaults and what the read took), and a missing file is written. A file that
  // cannot be written ends it with WriteToFile's "OpenFile".
  void ReadOrGenerateFileWithDefaultsIfNotExist(const MString& path, const T* defaults) {
    const bool exists = static_settings_detail::FileExists(path);
    Self() = defaults ? *defaults : T();
    if (!exists) {
      WriteToFile(path);
      return;
    }
    try {
      ReadFromFile(path);
    } catch (const MException& error) {
      static_settings_detail::LogDismissed(error);
      static_settings_detail::KeepBackup(path);
      WriteToFile(path);
    }
  }
  // Replaces the values in place; raises "OpenFile" ("fileName") or "ReadXML".
  void ReadFromFile(const MString& path) {
    const MString text = static_settings_detail::ReadText(path);
    if (!Self().ReadXML(text, T::kStaticSettingsGroup)) {
      static_settings_detail::Raise(_T("ReadFromFile"), _T("ReadXML"));
    }
  }
  // Raises "WriteXML" (before the file is touched) or "OpenFile" ("fileName").
  void WriteToFile(const MString& path) const {
    MString text;
    if (!Self().WriteXML(text, T::kStaticSettingsGroup)) {
      static_settings_detail::Raise(_T("WriteToFile"), _T("WriteXML"));
    }
    static_settings_detail::WriteText(path, text);
  }

 protected:
  MStaticSettingsBase() = default;

 private:
  T& Self() { return static_cast<T&>(*this); }
  const T& Self() const { return static_cast<const T&>(*this); }
};
