// The diagnostics page's texts of the scanner's dates and versions.
#pragma once

#include "framework/core/mdatetime.h"
#include "framework/core/mstring.h"
#include "platform/ui/mfc/afxstr.h"

// The date in the user's short date form; "Unknown" before year 1, "Invalid DateTime" for a
// date that does not exist.
CString DateText(const MDate& date);
// The version alone without a build date (before year 1), else "version (date)".
CString VersionText(const MString& version, const MDate& built);
