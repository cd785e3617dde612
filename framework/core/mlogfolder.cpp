/*
 * Asks the shell for the machine-wide data folder; the trailing backslash lets a file name be
 * appended directly.
 */
#include "framework/core/mlogfolder.h"

#include "platform/files/shell_folders.h"

MString GetLogFolder() {
  TCHAR appData[MAX_PATH] = {};
  const bool found = SUCCEEDED(
      SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData));
  MString folder = found ? MString(appData) : MString(_T("C:\\Temp"));
  folder += _T("\\Quorin\\Logs\\");
  return folder;
}
