// Fuzz target of the probe model archive's reader: the input is a document holding the archive
// as the object element "ProbeModelArchive"; the models it makes are listed and written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "localisers/QuorinOcmmDriver/orbis/kunifiedprobemodelarchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KArchiveXML in;
  if (in.SetContents(std::string(reinterpret_cast<const char*>(data), size), true) != 0) return 0;
  KUnifiedProbeModelArchive archive;
  in.ReadObject("ProbeModelArchive", archive);
  for (const auto& model : archive.models) {
    if (auto* akb = dynamic_cast<KUnifiedAKBModel*>(model.get())) {
      akb->GetLengthList();
      akb->GetExposureIndexList();
    }
  }
  KArchiveXML out;
  out.SetContents("", false);
  if (out.WriteObject("ProbeModelArchive", archive) != 0) std::abort();
  return 0;
}
