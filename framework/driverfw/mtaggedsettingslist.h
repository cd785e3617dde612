// Tagged settings lists: a settings class whose members are plain values, each registered once
// under a tag, so that the whole object can be reset, read from and written to a tagged filer
// by walking the registrations in order (registration order is document order).
//
//   class MThing : public MTaggedSettingsListWithVer<MThing, 1> {
//    public:
//     ULONG timeout = 100;
//     bool enabled = true;
//     static void RegisterSettings(Registrar& r) {
//       r.Add(_T("Timeout_ms"), &MThing::timeout);                 // default: the source's value
//       r.AddWithDefault(_T("Enabled"), &MThing::enabled, true);  // declared default
//       r.AddObsolete(_T("OldTimeout_ms"), ULONG(50), 1u);  // version 1's, read and dropped
//     }
//   };
//
// The registrations belong to the class (member pointers), so copies of a list are plain
// member-wise copies. A setting reads with the same member of a source object as its default
// (the declared default for AddWithDefault): the value read, or that default when the read
// fails, is stored, and the read's success is the setting's result. Element types: "bool",
// "float" (double), "uint" (also USHORT), "int", "byte", "string"; a nested list (any class with Read, Write and
// AfterRead of this form and an assignment) is a group named by its tag. Lists raise nothing:
// every failure is a false result.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedfields.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/types/wintypes.h"

// The root element of every settings document.

namespace settings_detail {

// One registered setting of a list of class T.
template <class T>
class MSettingBase {
 public:
  explicit MSettingBase(const TCHAR* tag) : m_tag(tag) {}
  virtual ~MSettingBase() = default;
  virtual void SetDefault(T& owner, const T& source) const = 0;
  virtual bool Read(T& owner, const T& source, MFilerTagged& filer) const = 0;
  virtual bool Write(const T& owner, MFilerTagged& filer) const = 0;

 protected:
  MString m_tag;
};

// A member whose default is the source's member.
template <class T, class V>
class MSettingReference : public MSettingBase<T> {
 public:
  MSettingReference(const TCHAR* tag, V T::*member) : MSettingBase<T>(tag), m_member(member) {}
  void SetDefault(T& owner, const T& source) const override { owner.*m_member = source.*m_member; }
  bool Read(T& owner, const T& source, MFilerTagged& filer) const override {
    V value = source.*m_member;
    bool ok = mtaggedfields::Read(filer, this->m_tag, &value, source.*m_member);
    owner.*m_member = value;
    return ok;
  }
  bool Write(const T& owner, MFilerTagged& filer) const override {
    return mtaggedfields::Write(filer, this->m_tag, owner.*m_member);
  }

 private:
  V T::*m_member;
};

// A member with a default of its own.
template <class T, class V>
class MSettingReferenceWithDefault : public MSettingBase<T> {
 public:
  MSettingReferenceWithDefault(const TCHAR* tag, V T::*member, const V& deflt)
      : MSettingBase<T>(tag), m_member(member), m_default(deflt) {}
  void SetDefault(T& owner, const T&) const override { owner.*m_member = m_default; }
  bool Read(T& owner, const T&, MFilerTagged& filer) const override {
    V value = m_default;
    bool ok = mtaggedfields::Read(filer, this->m_tag, &value, m_default);
    owner.*m_member = value;
    return ok;
  }
  bool Write(const T& owner, MFilerTagged& filer) const override {
    return mtaggedfields::Write(filer, this->m_tag, owner.*m_member);
  }

 private:
  V T::*m_member;
  V m_default;
};

// A placeholder of an older version: no member; read and discarded, written with its value.
template <class T, class V>
class MSettingObsolete : public MSettingBase<T> {
 public:
  MSettingObsolete(const TCHAR* tag, const V& value) : MSettingBase<T>(tag), m_value(value) {}
  void SetDefault(T&, const T&) const override {}
  bool Read(T&, const T&, MFilerTagged& filer) const override {
    V discarded = m_value;
    return mtaggedfields::Read(filer, this->m_tag, &discarded, m_value);
  }
  bool Write(const T&, MFilerTagged& filer) const override {
    return mtaggedfields::Write(filer, this->m_tag, m_value);
  }

 private:
  V m_value;
};

// A nested list, a group named by the tag. A group that cannot be entered is neither read nor
// left, so that the reads around it keep their place.
template <class T, class V>
class MSettingNestedList : public MSettingBase<T> {
 public:
  MSettingNestedList(const TCHAR* tag, V T::*member) : MSettingBase<T>(tag), m_member(member) {}
  void SetDefault(T& owner, const T& source) const override { owner.*m_member = source.*m_member; }
  bool Read(T& owner, const T& source, MFilerTagged& filer) const override {
    if (!filer.BeginGroup(this->m_tag)) return false;
    bool ok = (owner.*m_member).Read(filer, source.*m_member);
    ok = filer.EndGroup() && ok;
    (owner.*m_member).AfterRead();
    return ok;
  }
  bool Write(const T& owner, MFilerTagged& filer) const override {
    if (!filer.BeginGroup(this->m_tag)) return false;
    bool ok = (owner.*m_member).Write(filer);
    return filer.EndGroup() && ok;
  }

 private:
  V T::*m_member;
};

}  // namespace settings_detail

template <class T>
class MTaggedSettingsList {
 public:
  using Setting = settings_detail::MSettingBase<T>;
  using SettingList = std::vector<std::unique_ptr<const Setting>>;

  // What T::RegisterSettings is given. A setting registered for a version other than the
  // list's current one is kept for reading documents of that version.
  class Registrar {
   public:
    Registrar(SettingList& current, std::map<ULONG, SettingList>& versions,
              std::optional<ULONG> currentVersion)
        : m_current(current), m_versions(versions), m_currentVersion(currentVersion) {}

    template <class V>
    void Add(const TCHAR* tag, V T::*member, std::optional<ULONG> version = std::nullopt) {
      if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, double> ||
                    std::is_same_v<V, ULONG> || std::is_same_v<V, LONG> ||
                    std::is_same_v<V, USHORT> || std::is_same_v<V, BYTE> ||
                    std::is_same_v<V, MString>) {
        Put(std::make_unique<settings_detail::MSettingReference<T, V>>(tag, member), version);
      } else {
        Put(std::make_unique<settings_detail::MSettingNestedList<T, V>>(tag, member), version);
      }
    }
    template <class V>
    void AddWithDefault(const TCHAR* tag, V T::*member, const V& deflt,
                        std::optional<ULONG> version = std::nullopt) {
      Put(std::make_unique<settings_detail::MSettingReferenceWithDefault<T, V>>(tag, member, deflt),
          version);
    }

    // A setting without member (see MSettingObsolete).
    template <class V>
    void AddObsolete(const TCHAR* tag, const V& value, std::optional<ULONG> version = std::nullopt) {
      Put(std::make_unique<settings_detail::MSettingObsolete<T, V>>(tag, value), version);
    }

   private:
    void Put(std::unique_ptr<const Setting> setting, std::optional<ULONG> version) {
      if (!version || (m_currentVersion && *version == *m_currentVersion)) {
        m_current.push_back(std::move(setting));
      } else {
        m_versions[*version].push_back(std::move(setting));
      }
    }

    SettingList& m_current;
    std::map<ULONG, SettingList>& m_versions;
    std::optional<ULONG> m_currentVersion;
  };

  virtual ~MTaggedSettingsList() = default;

  // Every setting from source (null: the list itself, so that only settings with a declared
  // default change, back to it).
  virtual void SetDefaults(const T* source = nullptr) {
    T& self = Self();
    for (const auto& setting : Registrations().current)
      setting->SetDefault(self, source ? *source : self);
  }
  // Every setting in order, also after a failure; true when all were read.
  virtual bool Read(MFilerTagged& filer, const T& source) { return ReadAllSettings(filer, source); }
  virtual bool Write(MFilerTagged& filer) const { return WriteAllSettings(filer); }
  // Run after every read of the list (also as a nested list); the result is not used.
  virtual bool AfterRead() { return true; }

  // The list inside group of a settings document (root "MFilerTaggedXml"), with the list itself
  // as source; true only when entering the group, reading and leaving it all succeeded.
  bool ReadXML(const MString& text, const MString& group) {
    MInFilerTaggedXml reader(text, kSettingsDocumentRoot);
    MFilerTagged filer(&reader, nullptr);
    if (!reader.IsValid() || !filer.BeginGroup(group)) return false;
    bool ok = Read(filer, Self());
    ok = filer.EndGroup() && ok;
    AfterRead();
    return ok;
  }
  // A new settings document holding the list inside group; text is set only on success.
  bool WriteXML(MString& text, const MString& group) const {
    MOutFilerTaggedXml writer(kSettingsDocumentRoot);
    MFilerTagged filer(nullptr, &writer);
    if (!filer.BeginGroup(group)) return false;
    bool ok = Write(filer);
    ok = filer.EndGroup() && ok;
    MString document;
    if (!ok || !writer.GetDocument(&document)) return false;
    text = document;
    return true;
  }

 protected:
  struct RegistrationSet {
    SettingList current;
    std::map<ULONG, SettingList> versions;
  };

  MTaggedSettingsList() = default;
  MTaggedSettingsList(const MTaggedSettingsList&) = default;
  MTaggedSettingsList& operator=(const MTaggedSettingsList&) = default;

  bool ReadAllSettings(MFilerTagged& filer, const T& source) {
    return ReadSettings(Registrations().current, filer, source);
  }
  bool WriteAllSettings(MFilerTagged& filer) const {
    bool ok = true;
    for (const auto& setting : Registrations().current) ok = setting->Write(Self(), filer) && ok;
    return ok;
  }
  bool ReadSettings(const SettingList& settings, MFilerTagged& filer, const T& source) {
    bool ok = true;
    for (const auto& setting : settings) ok = setting->Read(Self(), source, filer) && ok;
    return ok;
  }
  static const RegistrationSet& Registrations() {
    static const RegistrationSet set = [] {
      RegistrationSet made;
      std::optional<ULONG> version;
      if constexpr (requires { T::kCurrentVersion; }) version = T::kCurrentVersion;
      Registrar registrar(made.current, made.versions, version);
      T::RegisterSettings(registrar);
      return made;
    }();
    return set;
  }

 private:
  T& Self() { return static_cast<T&>(*this); }
  const T& Self() const { return static_cast<const T&>(*this); }
};

// A list with a version: "Version" ("uint") first, then the settings.
template <class T, ULONG CurrentVersion>
class MTaggedSettingsListWithVer : public MTaggedSettingsList<T> {
 public:
  static constexpr ULONG kCurrentVersion = CurrentVersion;

  // "Version" must be read, else nothing is (every member keeps its value); then the settings
  // of that version (ReadVersion).
  bool Read(MFilerTagged& filer, const T& source) override {
    ULONG version = 0;
    if (!filer.ReadULong(_T("Version"), &version, 0)) return false;
    return ReadVersion(filer, source, version);
  }
  bool Write(MFilerTagged& filer) const override {
    if (!filer.WriteULong(_T("Version"), CurrentVersion)) return false;
    return this->WriteAllSettings(filer);
  }
  // The current version reads the current settings; an older one the settings registered for
  // it; any other version fails with nothing read.
  virtual bool ReadVersion(MFilerTagged& filer, const T& source, ULONG version) {
    if (version == CurrentVersion) return this->ReadAllSettings(filer, source);
    const auto& versions = MTaggedSettingsList<T>::Registrations().versions;
    auto it = versions.find(version);
    if (it == versions.end()) return false;
    return this->ReadSettings(it->second, filer, source);
  }
};
