/*
 * Copies one stream of a minidump to a file, and separately sets the character-type locale.
 * ExtractDumpStream loads the whole dump into memory, parses it and finds the stream by type; a
 * failed step throws an MException, which the same function turns into false. The output is opened
 * only once a non-empty stream is in hand, so earlier failures leave an existing file untouched.
 */
#include "scanserver/KeskDscanner/support/dumpstream.h"

#include <clocale>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "platform/crash/minidump_reader.h"
#include "platform/files/path.h"
#include "platform/files/text_file.h"

namespace {

FLOW_CLASS(CrashDumper);

}  // namespace

bool ExtractDumpStream(const MString& dumpFile, ULONG streamType, const MString& outputFile, ULONG* size) {
  FLOW_STATIC_METHOD(CrashDumper, "ExtractDumpStream");
  if (size != nullptr) *size = 0;
  try {
    const std::string path = platform::MapPath(std::string(static_cast<const TCHAR*>(dumpFile)));
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) FLOW_THROW_ERROR("ErrorOpeningFile");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::MiniDumpReader reader;
    if (!reader.Parse(std::move(bytes))) FLOW_THROW_ERROR("ErrorCreatingView");
    const auto stream = reader.Stream(streamType);
    if (!stream) FLOW_THROW_ERROR("StreamNotFound");
    // Set before the writing steps, so a false result can come with a nonzero size.
    if (size != nullptr) *size = static_cast<ULONG>(stream->size());
    if (stream->empty()) FLOW_THROW_ERROR("InvalidStream");
    FILE* out = _tfopen(static_cast<const TCHAR*>(outputFile), _T("w"));
    if (out == nullptr) FLOW_THROW_ERROR("OpeningOutputFileFailed");
    const bool written = std::fwrite(stream->data(), 1, stream->size(), out) == stream->size();
    // Buffered bytes may fail to reach the disk only at the close, so its result counts too. It
    // runs even after a short write.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) FLOW_THROW_ERROR("WriteOutputFailed");
    return true;
  } catch (const MException&) {
    return false;
  }
}

const char* SetCtypeToAnsiCodePage() { return std::setlocale(LC_CTYPE, "C.UTF-8"); }
