// The settings documents of a road's profiles: a settings list in its own XML, or one tagged
// group as a document of the framework's XML filer.
#pragma once

#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "platform/oleaut/ccombstr.h"

namespace scene {

template <class T>
CComBSTR SettingsDocument(const T& settings) {
  MString text;
  settings.WriteXML(text, T::kGroup);
  CComBSTR document;
  document.Attach(text.AllocSysString());
  return document;
}

template <class T>
CComBSTR GroupDocument(const T& value, const TCHAR* tag) {
  MOutFilerTaggedXml writer(_T("MFilerTaggedXml"));
  MFilerTagged filer(nullptr, &writer);
  value.Write(filer, tag);
  MString text;
  writer.GetDocument(&text);
  CComBSTR document;
  document.Attach(text.AllocSysString());
  return document;
}

}  // namespace scene
