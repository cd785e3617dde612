/*
 * Registers the optical-CMM settings lists and builds the server program's command line from the
 * static ones. AppendLanguageArgument turns a locale into a language name,
 * GetOrbisCommandLineParameters adds that name to the stored parameters, and
 * GetOrbisCommandLineWords splits the result. The language is kept apart from the stored
 * parameters, so setting it repeatedly never piles up arguments.
 */
#include "localisers/OcmmSettings/ocmmsettings.h"

void MOcmmTriggeringSettings::RegisterSettings(Registrar& r) {
  r.Add(_T("MinTriggerFrequency"), &MOcmmTriggeringSettings::MinTriggerFrequency, 1);
}

namespace {

// Locale (compared exactly) and the server's name of its language.
constexpr const TCHAR* kLanguages[][2] = {{_T("en-US"), _T("English")},
                                          {_T("fr-FR"), _T("Francais")},
                                          {_T("de-DE"), _T("Deutsch")},
                                          {_T("ja-JP"), _T("Japanese")}};

}  // namespace

MOcmmStaticSettings::MOcmmStaticSettings() = default;

// Members are copied by name, so a new one must be added here and in the assignment operator or
// copies will miss it. Triggering is left to its own initialiser, which gives 25 Hz whatever other
// holds.
MOcmmStaticSettings::MOcmmStaticSettings(const MOcmmStaticSettings& other)
    : MTaggedSettingsListWithVer(other),
      MStaticSettingsBase(),
      OrbisPath(other.OrbisPath),
      OrbisCommandLineParameters(other.OrbisCommandLineParameters),
      OrbisIPAddress(other.OrbisIPAddress),
      ConnectionTimeoutMs(other.ConnectionTimeoutMs),
      m_language(other.m_language) {}

MOcmmStaticSettings& MOcmmStaticSettings::operator=(const MOcmmStaticSettings& other) {
  if (this == &other) return *this;
  OrbisPath = other.OrbisPath;
  OrbisCommandLineParameters = other.OrbisCommandLineParameters;
  OrbisIPAddress = other.OrbisIPAddress;
  ConnectionTimeoutMs = other.ConnectionTimeoutMs;
  m_language = other.m_language;
  return *this;
}

void MOcmmStaticSettings::RegisterSettings(Registrar& r) {
  using S = MOcmmStaticSettings;
  // The language has no entry here, so it is not part of the document and must be set again after
  // a start.
  r.Add(_T("Triggering"), &S::Triggering);
  r.Add(_T("OrbisPath"), &S::OrbisPath);
  r.Add(_T("OrbisCommandLineParameters"), &S::OrbisCommandLineParameters);
  r.Add(_T("OrbisIPAddress"), &S::OrbisIPAddress);
  r.Add(_T("ConnectionTimeoutMs"), &S::ConnectionTimeoutMs);
}

MString MOcmmStaticSettings::GetOrbisSettingsFilePath() {
  // The name is appended without a separator, so the folder has to end in one.
  return GetDefaultSettingsFolder() + _T("OrbisSettings.xml");
}

MString MOcmmStaticSettings::GetOrbisCommandLineParameters() const {
  if (m_language.GetLength() == 0) return OrbisCommandLineParameters;
  // With the default parameters and "fr-FR" the result is "-nosplash -CTRL=tcpserver
  // -LANG=Francais". The leading blank keeps the argument a word of its own.
  return OrbisCommandLineParameters + _T(" -LANG=") + m_language;
}

std::vector<MString> MOcmmStaticSettings::GetOrbisCommandLineWords() const {
  std::vector<MString> words;
  const MString line = GetOrbisCommandLineParameters();
  MString word;
  // The loop runs one step past the end, where a made-up blank completes the last word.
  for (int i = 0; i <= line.GetLength(); ++i) {
    const TCHAR c = i < line.GetLength() ? line.GetAt(i) : _T(' ');
    if (c == _T(' ') || c == _T('\t')) {
      // The length test drops the empty words that leading, trailing or repeated blanks would
      // give. Quotes have no special meaning, so a quoted text with a blank is split too.
      if (word.GetLength() > 0) words.push_back(word);
      word.Empty();
    } else {
      word += c;
    }
  }
  return words;
}

void MOcmmStaticSettings::AppendLanguageArgument(const MString& locale) {
  // Clearing first is what removes the old language when no row of the table matches.
  m_language.Empty();
  for (const auto& language : kLanguages) {
    if (locale == language[0]) m_language = language[1];
  }
}

void MOcmmMeasurementSettings::RegisterSettings(Registrar& r) {
  // The fallback false is given explicitly here, so it does not depend on the values an object was
  // constructed with.
  r.AddWithDefault(_T("Scanning"), &MOcmmMeasurementSettings::Scanning, false, 1);
  r.AddWithDefault(_T("Triggering"), &MOcmmMeasurementSettings::Triggering, false, 1);
}
