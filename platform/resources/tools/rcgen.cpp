// quorin_rcgen: turns a resource script into the C++ source of a module's resource table, or
// into a resource data file (a satellite resource library).
//
//   quorin_rcgen source <script> <out.cpp> <file type>
//   quorin_rcgen data <script> <out file>
// Files the script names are read relative to its folder; <out>.d lists them for the build.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resources/data_format.h"
#include "platform/resources/script.h"
#include "platform/resources/tools/source_writer.h"

namespace {

using platform::resources::ResourceScript;

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return !in.bad();
}

// Writes beside the target and renames, so that an interrupted build leaves no half file.
bool WriteFile(const std::string& path, const std::string& content) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out.write(content.data(), static_cast<std::streamsize>(content.size())) || !out.flush()) {
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

// A path as a make-style dependency list writes it: blanks, '#' and '$' escaped.
std::string DepfileName(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

int Fail(const std::string& message) {
  std::cerr << "quorin_rcgen: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool source = mode == "source" && argc == 5;
  if (!source && !(mode == "data" && argc == 4)) {
    return Fail("usage: quorin_rcgen source <script> <out.cpp> <file type> | data <script> <out>");
  }
  const std::string scriptPath = argv[2], outPath = argv[3];
  std::string text, error;
  if (!ReadFile(scriptPath, text)) return Fail("cannot read " + scriptPath);
  auto script = platform::resources::ParseResourceScript(text, error);
  if (!script) return Fail(scriptPath + ": " + error);
  std::vector<std::string> read;
  const std::string folder = std::filesystem::path(scriptPath).parent_path().string();
  if (!platform::resources::ReadResourceFiles(*script, folder.empty() ? "." : folder, read, error)) {
    return Fail(scriptPath + ": " + error);
  }
  if (script->version && !script->version->fileTypeGiven) {
    script->version->fixed.dwFileType = source ? static_cast<DWORD>(std::stoul(argv[4])) : VFT_DLL;
  }
  const std::string content = source ? platform::resources::WriteTableSource(*script, scriptPath)
                                     : platform::resources::EncodeResourceData(*script);
  if (!WriteFile(outPath, content)) return Fail("cannot write " + outPath);
  // The script itself heads the list: the build's depfile step writes nothing for an empty list,
  // and the output would then count as out of date on every build.
  std::string depends = outPath + ": " + DepfileName(scriptPath);
  for (const std::string& path : read) depends += " " + DepfileName(path);
  if (!WriteFile(outPath + ".d", depends + "\n")) return Fail("cannot write " + outPath + ".d");
  return 0;
}
