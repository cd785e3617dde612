// The stand-in settings document and hardware configuration.
#include "localisers/QuorinOcmmDriver/orbis/orbissettingsstub.h"

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"

// Keeps the server's settings document and hardware configuration as raw XML text instead of
// parsed members. A read copies the archive's contents into m_archiveText, and for the settings a
// write puts that same text back. All of it depends on the archive being a KArchiveXML, so any
// other archive type ends in a root error.
K_REGISTER_CLASS(ORBISSettings, KAnyObject, kClassORBISSettings);
K_REGISTER_CLASS(OrBisHardwareConfiguration, KAnyObject, kClassOrBisHardwareConfiguration);

void ORBISSettings::CopyFrom(const KAnyObject& other) {
  // An object of another class is ignored without a report, and the text held so far stays.
  if (const auto* settings = dynamic_cast<const ORBISSettings*>(&other)) Assign(*settings);
}

int ORBISSettings::ReadObject(KArchive& archive) {
  auto* xml = dynamic_cast<KArchiveXML*>(&archive);
  // Returns before the assignment, so a failed read leaves the earlier text in place.
  if (!xml) return K_ROOT_ERROR(90000, this);
  m_archiveText = xml->GetContents();
  return 0;
}

int ORBISSettings::WriteObject(KArchive& archive) {
  auto* xml = dynamic_cast<KArchiveXML*>(&archive);
  if (!xml) return K_ROOT_ERROR(90001, this);
  if (m_archiveText.empty()) return 0;
  return xml->SetContents(m_archiveText, false) == 0 ? 0 : K_CASCADE_ERROR(90001, this);
}

void OrBisHardwareConfiguration::CopyFrom(const KAnyObject& other) {
  if (const auto* configuration = dynamic_cast<const OrBisHardwareConfiguration*>(&other)) {
    m_archiveText = configuration->m_archiveText;
  }
}

int OrBisHardwareConfiguration::ReadObject(KArchive& archive) {
  auto* xml = dynamic_cast<KArchiveXML*>(&archive);
  if (!xml) return K_ROOT_ERROR(1, this);
  m_archiveText = xml->GetContents();
  return 0;
}
