// The folder of a module's logs, dumps and exit logs.
#pragma once

#include "framework/core/mstring.h"

// The common application data folder, or "C:\Temp" when it cannot be had, followed by
// "\Quorin\Logs\". The folder is not created.
MString GetLogFolder();
