/*
 * Builds the registry scripts for the scanner families as trees of keys in memory; nothing is
 * written to the registry here. One function turns a family's record into its ProgID and class
 * keys, the other two give the AppID entries and the type library with its interfaces. The caller
 * applies a script to register or to remove, and supplies the text for %MODULE%. Class, library
 * and interface keys take the library id from one helper, so they agree.
 */
#include "scanserver/ScannerFamilies/cscannerfamily.h"

#include <string>

#include "platform/guid/guid.h"
#include "scanserver/ScannerFamilies/scannerfamilies.h"

namespace {

using platform::ScriptKey;
using platform::ScriptKeyMode;

std::u16string LibraryId() { return platform::GuidToString<char16_t>(LIBID_ScannerFamiliesLib); }

// The interfaces of the type library, with their names.
struct LibraryInterface {
  const IID* iid;
  const char16_t* name;
};
// The registration loop below runs over this table, so an interface without a row gets no
// Interface key.
const LibraryInterface kLibraryInterfaces[] = {
    {&IID_ICoMKeskDScanner, u"ICoMKeskDScanner"},
    {&IID_ICoMVintaDScanner, u"ICoMVintaDScanner"},
    {&IID_ICoMBriodScanner, u"ICoMBriodScanner"},
    {&IID_ICoMKeskDG2Scanner, u"ICoMKeskDG2Scanner"},
    {&IID_ICoMKeskCG2Scanner, u"ICoMKeskCG2Scanner"},
    {&IID_ICoMNullScanner, u"ICoMNullScanner"},
    {&DIID__ICoMKeskDScannerEvents, u"_ICoMKeskDScannerEvents"},
    {&DIID__ICoMVintaDScannerEvents, u"_ICoMVintaDScannerEvents"},
    {&DIID__ICoMBriodScannerEvents, u"_ICoMBriodScannerEvents"},
    {&DIID__ICoMKeskDG2ScannerEvents, u"_ICoMKeskDG2ScannerEvents"},
    {&DIID__ICoMKeskCG2ScannerEvents, u"_ICoMKeskCG2ScannerEvents"},
    {&DIID__ICoMNullScannerEvents, u"_ICoMNullScannerEvents"},
};

}  // namespace

platform::RegistryScript ScannerFamilyScript(const ScannerFamily& family) {
  const std::u16string name = family.displayName;
  ScriptKey progId{family.progId,
                   ScriptKeyMode::Normal,
                   {{u"", REG_SZ, name, 0}},
                   {{u"CLSID", ScriptKeyMode::Normal, {{u"", REG_SZ, family.driverId, 0}}, {}}}};
  // CurVer leads from the name without a version to the current versioned ProgID, while CLSID
  // gives the driver id directly.
  ScriptKey independent{
      family.versionIndependentProgId,
      ScriptKeyMode::Normal,
      {{u"", REG_SZ, name, 0}},
      {{u"CLSID", ScriptKeyMode::Normal, {{u"", REG_SZ, family.driverId, 0}}, {}},
       {u"CurVer", ScriptKeyMode::Normal, {{u"", REG_SZ, family.progId, 0}}, {}}}};
  // ForceRemove clears an existing key with its subkeys before writing, so nothing from an earlier
  // registration survives in it.
  ScriptKey classKey{family.driverId,
                     ScriptKeyMode::ForceRemove,
                     {{u"", REG_SZ, name, 0}, {u"AppID", REG_SZ, kScannerFamiliesAppId, 0}},
                     {{u"ProgID", ScriptKeyMode::Normal, {{u"", REG_SZ, family.progId, 0}}, {}},
                      {u"VersionIndependentProgID",
                       ScriptKeyMode::Normal,
                       {{u"", REG_SZ, family.versionIndependentProgId, 0}},
                       {}},
                      {u"InprocServer32",
                       ScriptKeyMode::Normal,
                       {{u"", REG_SZ, u"%MODULE%", 0}, {u"ThreadingModel", REG_SZ, u"Free", 0}},
                       {}},
                      {u"TypeLib", ScriptKeyMode::Normal, {{u"", REG_SZ, LibraryId(), 0}}, {}}}};
  // Has to come before the script is put together, which copies classKey. A family outside the
  // category gets no such subkey at all.
  if (family.inCategory) {
    classKey.subkeys.push_back({u"Implemented Categories",
                                ScriptKeyMode::Normal,
                                {},
                                {{kScannerFamilyCategory, ScriptKeyMode::Normal, {}, {}}}});
  }
  platform::RegistryScript script;
  // CLSID is shared with every other COM class on the system; NoRemove keeps it when this script
  // is removed.
  script.keys = {progId, independent, {u"CLSID", ScriptKeyMode::NoRemove, {}, {classKey}}};
  return script;
}

platform::RegistryScript ScannerFamiliesAppIdScript() {
  platform::RegistryScript script;
  // Two entries under the shared AppID key: the id with its name, and the library's file name,
  // which leads back to the id.
  script.keys = {{u"AppID",
                  ScriptKeyMode::NoRemove,
                  {},
                  {{kScannerFamiliesAppId, ScriptKeyMode::Normal,
                    {{u"", REG_SZ, u"ScannerFamilies", 0}}, {}},
                   {u"ScannerFamilies.DLL", ScriptKeyMode::Normal,
                    {{u"AppID", REG_SZ, kScannerFamiliesAppId, 0}}, {}}}}};
  return script;
}

platform::RegistryScript ScannerFamiliesTypeLibScript() {
  ScriptKey version{u"1.0", ScriptKeyMode::Normal, {{u"", REG_SZ, u"ScannerFamiliesLib", 0}}, {}};
  // The subkey "0" is the language-neutral locale, and below it the platform key holds the path of
  // the module.
  version.subkeys.push_back(
      {u"0",
       ScriptKeyMode::Normal,
       {},
       {{u"linux64", ScriptKeyMode::Normal, {{u"", REG_SZ, u"%MODULE%", 0}}, {}}}});
  version.subkeys.push_back({u"FLAGS", ScriptKeyMode::Normal, {{u"", REG_SZ, u"0", 0}}, {}});
  ScriptKey interfaces{u"Interface", ScriptKeyMode::NoRemove, {}, {}};
  for (const LibraryInterface& entry : kLibraryInterfaces) {
    // Each interface is filed under its own id and points back to the library that describes it.
    interfaces.subkeys.push_back(
        {platform::GuidToString<char16_t>(*entry.iid),
         ScriptKeyMode::Normal,
         {{u"", REG_SZ, entry.name, 0}},
         {{u"TypeLib", ScriptKeyMode::Normal, {{u"", REG_SZ, LibraryId(), 0}}, {}}}});
  }
  platform::RegistryScript script;
  // The version subtree is copied in here, so it must be complete by now.
  script.keys = {{u"TypeLib",
                  ScriptKeyMode::NoRemove,
                  {},
                  {{LibraryId(), ScriptKeyMode::Normal, {}, {version}}}},
                 interfaces};
  return script;
}
