// Copies one stream of a minidump (the flow log of a crash dump, say) into a file, and sets the
// character-type locale to the narrow character set of the process.
#pragma once

#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

// True when the stream of that type was written to outputFile (text mode, replaced). *size
// receives the stream's size, 0 when it is missing. Failures are logged under CrashDumper
// ExtractDumpStream: ErrorOpeningFile, ErrorCreatingView (not a minidump), StreamNotFound,
// InvalidStream (empty), OpeningOutputFileFailed, WriteOutputFailed.
bool ExtractDumpStream(const MString& dumpFile, ULONG streamType, const MString& outputFile, ULONG* size);

// The narrow character set is UTF-8 (the process's "ANSI code page"); the result of setlocale.
const char* SetCtypeToAnsiCodePage();
