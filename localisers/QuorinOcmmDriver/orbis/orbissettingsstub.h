// Stand-ins for the server's settings document (ORBISSettings, class 900) and its hardware
// configuration (OrBisHardwareConfiguration, class 1591) while their member classes are built:
// each carries the archive text it was read from and writes that text back, so a document
// passes through the link unchanged.
#pragma once

#include <string>

#include "localisers/QuorinOcmmDriver/k/kanyobject.h"

class ORBISSettings : public KAnyObject {
  K_DECLARE_CLASS(ORBISSettings)

 public:
  void Assign(const ORBISSettings& other) { m_archiveText = other.m_archiveText; }
  void CopyFrom(const KAnyObject& other) override;
  // Keeps the archive's whole document text (an XML archive's; 90000 otherwise).
  int ReadObject(KArchive& archive) override;
  // Replaces the archive's document by the text kept (nothing for an empty text); 90001 when
  // the archive refuses it.
  int WriteObject(KArchive& archive) override;

  const std::string& GetArchiveText() const { return m_archiveText; }
  void SetArchiveText(std::string text) { m_archiveText = std::move(text); }

 private:
  std::string m_archiveText;
};

class OrBisHardwareConfiguration : public KAnyObject {
  K_DECLARE_CLASS(OrBisHardwareConfiguration)

 public:
  void CopyFrom(const KAnyObject& other) override;
  int ReadObject(KArchive& archive) override;
  const std::string& GetArchiveText() const { return m_archiveText; }

 private:
  std::string m_archiveText;
};
