// The profile store: named profiles kept as files in one folder (the API's persistence path),
// and new profiles made from the templates installed beside the API library.
//
// A profile name names a file inside the folder and nothing else: names with separators,
// "..", a drive, wildcards, control characters or a device name are refused
// (MProfileStore.<method>:InvalidProfileName, $profile). Names match existing files without
// regard to letter case. A save writes a temporary file beside the profile and renames it over
// the old one, so a save that fails leaves the old file as it was.
#pragma once

#include "api/QuorinApi/root/mprofile.h"
#include "framework/core/mstring.h"

class MProfileStore {
 public:
  // folder: empty or ending with a separator.
  explicit MProfileStore(const MString& folder);
  // The store folder and templateFolder (empty: "Data" beside the API library).
  MProfileStore(const MString& folder, const MString& templateFolder);

  // The file of a profile name (".profile" appended unless the name ends so, in any case);
  // an existing file whose name differs in letter case is the one returned.
  MString ProfileToPath(const MString& name, const TCHAR* method) const;

  // The profile names, separated by line feeds; empty for an empty or missing folder.
  MString GetProfileList() const;
  void DeleteProfile(const MString& name) const;
  void RenameProfile(const MString& oldName, const MString& newName) const;
  void LoadProfile(const MString& name, MProfile& profile) const;
  void SaveProfile(const MString& name, const MProfile& profile) const;
  // A copy of the template for the localiser and scanner pair, saved under name.
  void NewProfile(const MString& name, const GUID& localiser, const GUID& scanner) const;

  // The name of a pair's template: both class identifiers in braces, joined by "+".
  static MString TemplateName(const GUID& localiser, const GUID& scanner);

 private:
  void LoadProfileInternal(const MString& name, MProfile& profile, const MString& path) const;
  MString TemplateFolder() const;

  MString m_folder;
  MString m_templateFolder;
};
