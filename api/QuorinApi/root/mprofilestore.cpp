/*
 * Manages profiles as files in one folder: lists, creates, loads, saves, renames and deletes them
 * by name. A name given by a caller passes through ProfileToPath, which checks it and finds the
 * file, before any file is touched. Loading goes from file text through an XML reader and a tagged
 * filer into an MProfile, and saving goes the opposite way through a temporary file. A new profile
 * is a template, chosen by its two driver classes, loaded and saved under the new name. Failures
 * are raised as MException with the name or path as parameter.
 */
#include "api/QuorinApi/root/mprofilestore.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "framework/core/merrorformatter.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/mtextfile.h"
#include "framework/core/tracing.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/files/fileapi.h"
#include "platform/files/find.h"
#include "platform/files/text_file.h"

FLOW_CLASS(MProfileStore);

namespace {

const TCHAR kProfileStoreClass[] = _T("MProfileStore");
const TCHAR kGroup[] = _T("Quorin_API_Profile");
const TCHAR kExtension[] = _T(".profile");
// The length of kExtension without its null, dot included; the two must change together.
constexpr int kExtensionLength = 8;

const bool g_profileStoreMessagesRegistered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {kProfileStoreClass, _T("NewProfile"), _T("FileAlreadyExists"), 1028},
    {kProfileStoreClass, _T("NewProfile"), _T("NotSupported"), 1150},
    {kProfileStoreClass, _T("DeleteProfile"), _T("CouldNotDeleteFile"), 1029},
    {kProfileStoreClass, _T("RenameProfile"), _T("FileDoesNotExist"), 1030},
    {kProfileStoreClass, _T("RenameProfile"), _T("FileAlreadyExists"), 1031},
    {kProfileStoreClass, _T("RenameProfile"), _T("CouldNotRenameFile"), 1032},
    {kProfileStoreClass, _T("LoadProfile"), _T("FileDoesNotExist"), 1033},
    {kProfileStoreClass, _T("LoadProfile"), _T("CouldNotOpenProfile"), 1034},
    {kProfileStoreClass, _T("LoadProfile"), _T("CouldNotReadProfile"), 1035},
    {kProfileStoreClass, _T("SaveProfile"), _T("CouldNotConvertProfileToXML"), 1036},
    {kProfileStoreClass, _T("SaveProfile"), _T("CouldNotWriteProfileToFile"), 1037},
    {kProfileStoreClass, _T("NewProfile"), _T("InvalidProfileName"), 1200},
    {kProfileStoreClass, _T("DeleteProfile"), _T("InvalidProfileName"), 1200},
    {kProfileStoreClass, _T("RenameProfile"), _T("InvalidProfileName"), 1200},
    {kProfileStoreClass, _T("LoadProfile"), _T("InvalidProfileName"), 1200},
    {kProfileStoreClass, _T("SaveProfile"), _T("InvalidProfileName"), 1200},
});

// Logs the error in the caller's trace scope, then throws it under the method name passed in, with
// a single parameter. It never returns, so callers need no else branch after it.
[[noreturn]] void Raise(const MFlowTraceScope& scope, const TCHAR* method, const TCHAR* error,
                        const TCHAR* parameter, const MString& value) {
  FlowLogError(RootError, error, __LINE__, scope);
  MError raised(kProfileStoreClass, method, error);
  raised.AddParameter(parameter, value);
  ThrowException(MException(raised));
}

// Windows reserves these names whatever extension follows, so only the part before the first dot
// is compared: "con.backup" gives "con" and is refused.
bool IsReservedDeviceName(const MString& name) {
  int stem = name.Find(_T('.'));
  if (stem < 0) stem = name.GetLength();
  const MString base = name.Left(stem);
  for (const TCHAR* device : {_T("CON"), _T("PRN"), _T("AUX"), _T("NUL")}) {
    if (base.CompareNoCase(device) == 0) return true;
  }
  // Covers COM1 to COM9 and LPT1 to LPT9. The length test comes first so that GetAt(3) stays
  // within the text; "COM10" has five characters and passes.
  if (base.GetLength() == 4 && base.GetAt(3) >= _T('1') && base.GetAt(3) <= _T('9')) {
    const MString prefix = base.Left(3);
    return prefix.CompareNoCase(_T("COM")) == 0 || prefix.CompareNoCase(_T("LPT")) == 0;
  }
  return false;
}

// A name that stays one file name inside the folder.
bool IsSafeProfileName(const MString& name) {
  // Two dots in a row are refused anywhere in the name, so "a..b" fails as well as "..".
  if (name.IsEmpty() || name == _T(".") || name.Find(MString(_T(".."))) >= 0) return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const TCHAR c = name.GetAt(i);
    if (c < 0x20 || c == 0x7F) return false;
    // Besides the path separators and the colon this bars "*" and "?", which FindFirstFileW would
    // take as wildcards and so match some other file.
    for (const TCHAR* bad = _T("\\/:*?\"<>|"); *bad; ++bad) {
      if (c == *bad) return false;
    }
  }
  // Windows drops a trailing space or dot from a file name, so such a name would end up at a
  // different file.
  const TCHAR last = name.GetAt(name.GetLength() - 1);
  return last != _T(' ') && last != _T('.') && !IsReservedDeviceName(name);
}

bool HasProfileExtension(const MString& text) {
  return text.GetLength() >= kExtensionLength &&
         text.Right(kExtensionLength).CompareNoCase(kExtension) == 0;
}

// The entry at path when one exists (matched without regard to letter case); its own name.
bool FindEntry(const MString& path, MString* found) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(path, &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  // Only the first match is wanted, and data is already filled, so the search handle can be closed
  // before the name is copied.
  FindClose(search);
  if (found) *found = MString(data.cFileName);
  return true;
}

// The separator stays on the result, so a name can be appended directly: "C:\api\x.dll" gives
// "C:\api\". A path without a separator gives an empty text.
MString FolderOf(const MString& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i) {
    if (path.GetAt(i) == _T('\\') || path.GetAt(i) == _T('/')) return path.Left(i + 1);
  }
  return MString();
}

bool Exists(const MString& path) { return FindEntry(path, nullptr); }

// Writes text as UTF-8 (text mode) to a new file; false on any failure, the file removed.
bool WriteTextFile(const MString& path, const MString& text) {
  FILE* file = platform::OpenFile(std::u16string_view(path, path.GetLength()), u"w");
  if (!file) return false;
  const std::string bytes =
      MTextFile::EncodeUtf8(std::u16string_view(text, static_cast<std::size_t>(text.GetLength())));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only on closing, so a failure here counts as a failed write.
  // Being a statement of its own, the close also runs after a short write.
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  DeleteFileW(path);
  return false;
}

}  // namespace

// Leaves m_templateFolder empty, which makes TemplateFolder fall back to the folder beside the
// module.
MProfileStore::MProfileStore(const MString& folder) : m_folder(folder) {}

MProfileStore::MProfileStore(const MString& folder, const MString& templateFolder)
    : m_folder(folder), m_templateFolder(templateFolder) {}

// The method argument names the public operation, so that InvalidProfileName is raised under the
// name its message is registered for. The folder is joined without a separator and must already
// end in one.
MString MProfileStore::ProfileToPath(const MString& name, const TCHAR* method) const {
  FLOW_METHOD(MProfileStore, "ProfileToPath");
  if (!IsSafeProfileName(name)) Raise(flowScope_, method, _T("InvalidProfileName"), _T("profile"), name);
  MString file = HasProfileExtension(name) ? name : name + kExtension;
  // When a file exists in other letter case, its own spelling replaces the given one: "probe"
  // finds "PROBE.profile" and yields that path. With no match, file keeps the text built above.
  FindEntry(m_folder + file, &file);
  return m_folder + file;
}

MString MProfileStore::GetProfileList() const {
  FLOW_METHOD(MProfileStore, "GetProfileList");
  MString list;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(m_folder + _T("*") + kExtension, &data);
  if (search == INVALID_HANDLE_VALUE) return list;
  do {
    MString entry(data.cFileName);
    int cut = -1;
    // Searches from the end so that only the extension goes: "a.b.profile" is listed as "a.b".
    for (int i = entry.GetLength() - 1; i >= 0; --i) {
      if (entry.GetAt(i) == _T('.')) {
        cut = i;
        break;
      }
    }
    if (cut >= 0) entry = entry.Left(cut);
    // The separator goes in before each entry but the first, so the list has no trailing line
    // break.
    if (!list.IsEmpty()) list += _T('\n');
    list += entry;
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return list;
}

void MProfileStore::DeleteProfile(const MString& name) const {
  FLOW_METHOD(MProfileStore, "DeleteProfile");
  const MString path = ProfileToPath(name, _T("DeleteProfile"));
  // Deleting a profile that does not exist counts as success.
  if (!Exists(path)) return;
  if (!DeleteFileW(path)) Raise(flowScope_, _T("DeleteProfile"), _T("CouldNotDeleteFile"), _T("path"), path);
}

void MProfileStore::RenameProfile(const MString& oldName, const MString& newName) const {
  FLOW_METHOD(MProfileStore, "RenameProfile");
  const MString oldPath = ProfileToPath(oldName, _T("RenameProfile"));
  if (!Exists(oldPath)) Raise(flowScope_, _T("RenameProfile"), _T("FileDoesNotExist"), _T("path"), oldPath);
  const MString newPath = ProfileToPath(newName, _T("RenameProfile"));
  if (Exists(newPath)) Raise(flowScope_, _T("RenameProfile"), _T("FileAlreadyExists"), _T("path"), newPath);
  // With flags 0 an existing target is not replaced, so a file that appears after the check above
  // makes the move fail instead of being overwritten.
  if (!MoveFileExW(oldPath, newPath, 0)) {
    Raise(flowScope_, _T("RenameProfile"), _T("CouldNotRenameFile"), _T("path"), oldPath);
  }
}

void MProfileStore::LoadProfile(const MString& name, MProfile& profile) const {
  FLOW_METHOD(MProfileStore, "LoadProfile");
  const MString path = ProfileToPath(name, _T("LoadProfile"));
  if (!Exists(path)) Raise(flowScope_, _T("LoadProfile"), _T("FileDoesNotExist"), _T("path"), path);
  LoadProfileInternal(name, profile, path);
}

// Takes the path separately because a template lies outside the profile folder and has no
// ".profile" extension; name serves only the error texts. The scope and errors keep the name
// LoadProfile. The profile is filled in place, so it may be changed even when this raises.
void MProfileStore::LoadProfileInternal(const MString& name, MProfile& profile,
                                        const MString& path) const {
  FLOW_METHOD(MProfileStore, "LoadProfile");
  MTextFile file(path, MTextFile::kRead);
  if (!file.Open()) Raise(flowScope_, _T("LoadProfile"), _T("CouldNotOpenProfile"), _T("profile"), name);
  MString text;
  file.ReadString(text);
  // The filer works through a pointer to this reader, so the reader is declared first and outlives
  // it.
  MInFilerTaggedXml reader(text, kSettingsDocumentRoot);
  if (!reader.IsValid()) Raise(flowScope_, _T("LoadProfile"), _T("InvalidXml"), _T("profile"), name);
  MFilerTagged filer(&reader, nullptr);
  // A false result becomes CouldNotReadProfile, but a missing settings document raises its own
  // exception inside ReadTagged and passes through here.
  if (!profile.ReadTagged(filer, kGroup)) {
    Raise(flowScope_, _T("LoadProfile"), _T("CouldNotReadProfile"), _T("profile"), name);
  }
  if (!profile.HasBothClasses()) {
    Raise(flowScope_, _T("LoadProfile"), _T("InvalidProfile"), _T("profile"), name);
  }
}

void MProfileStore::SaveProfile(const MString& name, const MProfile& profile) const {
  FLOW_METHOD(MProfileStore, "SaveProfile");
  const MString path = ProfileToPath(name, _T("SaveProfile"));
  MOutFilerTaggedXml writer(kSettingsDocumentRoot);
  MFilerTagged filer(nullptr, &writer);
  MString text;
  // The whole document is built in memory before any file is opened, so a profile that cannot be
  // converted leaves the stored one as it was.
  if (!profile.WriteTagged(filer, kGroup) || !writer.GetDocument(&text)) {
    Raise(flowScope_, _T("SaveProfile"), _T("CouldNotConvertProfileToXML"), _T("profile"), name);
  }
  // The new text goes to a file beside the target and then takes its place, so a failed write does
  // not damage the existing profile.
  const MString temporary = path + _T(".tmp");
  if (!WriteTextFile(temporary, text) || !MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING)) {
    // Needed when the move fails; after a failed write WriteTextFile has left no file of its own.
    DeleteFileW(temporary);
    Raise(flowScope_, _T("SaveProfile"), _T("CouldNotWriteProfileToFile"), _T("path"), path);
  }
}

void MProfileStore::NewProfile(const MString& name, const GUID& localiser,
                               const GUID& scanner) const {
  FLOW_METHOD(MProfileStore, "NewProfile");
  // Stands before the try block, so a bad name or an existing file is raised as it is, while later
  // failures are wrapped in CreationFailed with their cause.
  const MString path = ProfileToPath(name, _T("NewProfile"));
  if (Exists(path)) Raise(flowScope_, _T("NewProfile"), _T("FileAlreadyExists"), _T("path"), path);
  try {
    const MString templateName = TemplateName(localiser, scanner);
    const MString templatePath = TemplateFolder() + templateName;
    if (!Exists(templatePath)) {
      FlowLogError(RootError, _T("NotSupported"), __LINE__, flowScope_);
      MError error(kProfileStoreClass, _T("NewProfile"), _T("NotSupported"));
      // The template name is two GUID texts of 38 characters joined by "+", 77 in all, so Left(38)
      // and Right(38) give back the two classes.
      error.AddParameter(_T("localiser"), templateName.Left(38));
      error.AddParameter(_T("scanner"), templateName.Right(38));
      ThrowException(MException(error));
    }
    MProfile profile;
    LoadProfileInternal(templateName, profile, templatePath);
    SaveProfile(name, profile);
  } catch (const MException& cause) {
    FLOW_THROW_CASCADED_ERROR(cause, "CreationFailed");
  }
}

// Builds the template's file name, localiser first and scanner second, in upper-case hexadecimal
// with leading zeros. Swapping the arguments names a different template.
MString MProfileStore::TemplateName(const GUID& localiser, const GUID& scanner) {
  MString name;
  name.Format(_T("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}+")
              _T("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"),
              localiser.Data1, localiser.Data2, localiser.Data3, localiser.Data4[0],
              localiser.Data4[1], localiser.Data4[2], localiser.Data4[3], localiser.Data4[4],
              localiser.Data4[5], localiser.Data4[6], localiser.Data4[7], scanner.Data1,
              scanner.Data2, scanner.Data3, scanner.Data4[0], scanner.Data4[1],
              scanner.Data4[2], scanner.Data4[3], scanner.Data4[4], scanner.Data4[5],
              scanner.Data4[6], scanner.Data4[7]);
  return name;
}

// A folder given to the constructor wins. Otherwise the templates are looked for in "Data/" under
// the folder of the current module, found anew on each call.
MString MProfileStore::TemplateFolder() const {
  if (!m_templateFolder.IsEmpty()) return m_templateFolder;
  return FolderOf(MLocalisationHelper::GetModuleFileName(MLocalisationHelper::GetCurrentModule())) +
         _T("Data/");
}
