// MModuleVersion: the facts about a module and its machine that log headers report: product
// name and version from the module's version resource, the system version, the processor.
#pragma once

#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

class MModuleVersion {
 public:
  // ProductName and ProductVersion of the module's version resource, each taken from the first
  // language/code-page block that holds it. Raises GetModuleFileName, GetFileVersionInfoSize,
  // GetFileVersionInfo, QueryProductName or QueryProductVersion ("winErrorCode").
  static void GetProductAndVersion(HMODULE module, MString& product, MString& version);
  // The same for the version information of a file (a module or a resource data file).
  static void GetFileProductAndVersion(const TCHAR* fileName, MString& product, MString& version);
  // "major.minor" of the system and of its service pack. Raises GetVersionEx ("winErrorCode").
  static void GetWindowsVersionInfo(MString& version, MString& servicePack);
  // The machine's processor architecture ("x64", "IA64", "x86" or "#<code>") and processor
  // count. Never raises.
  static void GetSystemInfo(MString& architecture, int& processors);
  static MString ArchitectureName(WORD code);
};
