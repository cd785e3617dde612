// Local-time texts of the log files.
#pragma once

#include "framework/core/mstring.h"

// The local time now, "DD-MM-YYYY at hh:mm:ss".
MString LogTimeText();
// The local date now, "YYYYMMDD_", the prefix of a dated log file.
MString LogDatePrefix();
