// The probe model archive.
#include "localisers/QuorinOcmmDriver/orbis/kunifiedprobemodelarchive.h"

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"

// Moves the texts and models of one probe between memory and an XML archive. Both directions first
// cast the archive to KArchiveXML, whose container functions carry the models, and stop with a new
// error when the cast fails.
K_REGISTER_CLASS(KUnifiedProbeModelArchive, KAnyObject, kClassKUnifiedProbeModelArchive);

int KUnifiedProbeModelArchive::ReadObject(KArchive& archive) {
  auto* xml = dynamic_cast<KArchiveXML*>(&archive);
  if (!xml) return K_ROOT_ERROR(1250606, this);
  bool ok = xml->ReadObject("Version", &version) == 0;
  ok = xml->ReadObject("ProbeName", &probeName) == 0 && ok;
  ok = xml->ReadObject("ProbeSerialNumber", &probeSerialNumber) == 0 && ok;
  // The container is tried even when a text before it failed, so models may be loaded although the
  // call returns an error.
  ok = xml->ReadObjectContainer("ProbeModels", models) == 0 && ok;
  return ok ? 0 : K_ROOT_ERROR(1250600, this);
}

int KUnifiedProbeModelArchive::WriteObject(KArchive& archive) {
  auto* xml = dynamic_cast<KArchiveXML*>(&archive);
  if (!xml) return K_ROOT_ERROR(1250607, this);
  bool ok = xml->WriteObject("Version", version) == 0;
  ok = xml->WriteObject("ProbeName", probeName) == 0 && ok;
  ok = xml->WriteObject("ProbeSerialNumber", probeSerialNumber) == 0 && ok;
  ok = xml->WriteObjectContainer("ProbeModels", models) == 0 && ok;
  return ok ? 0 : K_ROOT_ERROR(1250601, this);
}
