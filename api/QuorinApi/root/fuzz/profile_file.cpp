// Fuzz target: a profile file's text read as the profile store reads it; a profile that reads
// must write and read back to the same profile.
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/QuorinApi/root/mprofile.h"
#include "framework/core/mexception.h"
#include "framework/core/mtextfile.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MString text(
      MTextFile::DecodeUtf8(std::string(reinterpret_cast<const char*>(data), size)).c_str());
  try {
    MInFilerTaggedXml reader(text, _T("MFilerTaggedXml"));
    MFilerTagged in(&reader, nullptr);
    MProfile profile;
    if (!reader.IsValid() || !profile.ReadTagged(in, _T("Quorin_API_Profile"))) return 0;
    MOutFilerTaggedXml writer(_T("MFilerTaggedXml"));
    MFilerTagged out(nullptr, &writer);
    MString written;
    if (!profile.WriteTagged(out, _T("Quorin_API_Profile")) || !writer.GetDocument(&written)) {
      return 0;
    }
    MInFilerTaggedXml again(written, _T("MFilerTaggedXml"));
    MFilerTagged back(&again, nullptr);
    MProfile copy;
    if (!copy.ReadTagged(back, _T("Quorin_API_Profile"))) __builtin_trap();
    if (copy.HasBothClasses() != profile.HasBothClasses()) __builtin_trap();
  } catch (const MException&) {
  }
  return 0;
}
