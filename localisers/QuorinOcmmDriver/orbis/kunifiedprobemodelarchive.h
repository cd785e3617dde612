// KUnifiedProbeModelArchive (class 12506): the probe models of one probe with its name, serial
// number and a version text. It owns its models. It archives only to and from the XML archive;
// the models are the object elements value0, value1, ... of the container "ProbeModels", each
// made by its recorded class id, which must be a probe model's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "localisers/QuorinOcmmDriver/orbis/kunifiedprobemodel.h"

class KUnifiedProbeModelArchive : public KAnyObject {
  K_DECLARE_CLASS(KUnifiedProbeModelArchive)

 public:
  // Codes: 1250600 read, 1250601 write; 1250606 and 1250607 for an archive that is not XML,
  // which is left untouched.
  int ReadObject(KArchive& archive) override;
  int WriteObject(KArchive& archive) override;

  std::string version;
  std::string probeName;
  std::string probeSerialNumber;
  std::vector<std::unique_ptr<KUnifiedProbeModel>> models;
};
