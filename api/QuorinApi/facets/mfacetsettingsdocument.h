// ReadFacetSettingsDocument: the reader of a facet's settings document,
//   <Settings><group>...</group></Settings>
// The group is entered, its contents are read by read(filer, contents) into default settings
// even when entering failed, and the group is left; settings takes what was read only when all
// of it is valid.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mtaggedxmlfilerin.h"

template <class Settings, class Read>
bool ReadFacetSettingsDocument(const MString& text, const TCHAR* group, Settings* settings,
                               Read read) {
  MInFilerTaggedXml filer(text, _T("Settings"));
  Settings contents;
  bool ok = filer.IsValid();
  const bool entered = filer.BeginGroup(group);
  ok &= entered;
  ok &= read(filer, contents);
  if (entered) ok &= filer.EndGroup();
  if (ok) *settings = contents;
  return ok;
}
