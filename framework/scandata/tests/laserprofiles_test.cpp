// Laser profiles and the profile list: setters and their errors, the selected profile kept
// first, the reserved names, value matching, and the tagged forms with their older versions
// and malformed documents.
#include "framework/scandata/mlaserprofilesettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/core/mexception.h"
#include "support/settingsfilers.h"

namespace {

using settings_test::Document;
using settings_test::OneLine;
using settings_test::T;
using settings_test::Utf8;
using settings_test::WrittenDocument;
using settings_test::XmlReader;

// Builds the profile through the public setters, so an empty name or a percentage outside 0 to 100
// raises here instead of giving a profile. The default arguments equal the values that "$DEFAULT"
// and "$CUSTOM" have in a new list; the value matching tests depend on that.
MLaserProfileSettings Profile(const char* name, double power = 20.0, double exposure = 1.0,
                              bool dlpc = true, bool rf = true) {
  MLaserProfileSettings p;
  p.SetProfileName(T(name));
  p.SetLaserPowerPercentage(power);
  p.SetExposurePercentage(exposure);
  p.SetDLPCEnabled(dlpc);
  p.SetRFEnabled(rf);
  return p;
}

// Reads the profiles by index, so the names come out in list order; the tests of the selection
// compare that order and not only the set of names.
std::vector<std::string> Names(const MLaserProfileSettingsList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetNumberOfProfiles(); ++i) {
    MLaserProfileSettings p;
    list.GetProfile(i, p);
    names.push_back(Utf8(p.GetProfileName()));
  }
  return names;
}

// The error name of the exception that call raises, or empty when it raises none.
template <class Call>
std::string RaisedError(Call call) {
  // Only MException is caught; any other exception goes on to the test framework and fails the
  // test there.
  try {
    call();
  } catch (const MException& e) {
    // The last error held by the exception is the one compared. A null error gives "(null)", which
    // cannot be mistaken for the empty text that stands for no exception.
    const MError* error = e.GetError(e.GetCount() - 1);
    return error != nullptr ? Utf8(error->GetName()) : std::string("(null)");
  }
  return std::string();
}

// Writes the group as plain text and not through the setters, so it can hold what they refuse: an
// empty name, a power of 150 or an unknown version. RFEnabled is 0 here because a new profile has
// it true, so a value that was really read can be told from one left alone.
std::string ProfileGroup(int version, const char* name, const char* power = "20",
                         bool withRf = true) {
  std::string g = "<Profile><Version type=\"int\">" + std::to_string(version) + "</Version>" +
                  "<ProfileName type=\"string\">" + name + "</ProfileName>" +
                  "<LaserPower type=\"float\">" + power + "</LaserPower>" +
                  "<ExposureTime type=\"float\">1</ExposureTime>" +
                  "<DLPCEnabled type=\"bool\">1</DLPCEnabled>";
  // Left out for the version 1 case, whose group has no such member.
  if (withRf) g += "<RFEnabled type=\"bool\">0</RFEnabled>";
  return g + "</Profile>";
}

int CountProfiles(const std::string& profiles) {
  int n = 0;
  // The closing bracket in the search text matters: without it "<ProfileName" would match too and
  // each group would count twice. "</Profile>" does not match because of its slash.
  for (std::size_t at = profiles.find("<Profile>"); at != std::string::npos;
       at = profiles.find("<Profile>", at + 1)) {
    ++n;
  }
  return n;
}

// A list document holding the profile groups; the count is theirs unless given.
std::string ListDocument(int version, const char* selected, const std::string& profiles,
                         int count = -1) {
  // The version of the list is a "uint" while the version inside each profile is an "int". Only a
  // negative count is replaced by the number of groups; a given count is written as it is, even
  // when it does not fit the text.
  std::string body = "<LaserProfiles><Version type=\"uint\">" + std::to_string(version) +
                     "</Version><SelectedProfileName type=\"string\">" + selected +
                     "</SelectedProfileName><NumberOfLaserProfileSettings type=\"int\">" +
                     std::to_string(count < 0 ? CountProfiles(profiles) : count) +
                     "</NumberOfLaserProfileSettings>";
  return Document(body + profiles + "</LaserProfiles>");
}

// The three names a list of version 3 must hold to be read with success. "$LASEROFF" has power 0
// but, unlike the one in a new list, DLPCEnabled 1, as every group from ProfileGroup has.
std::string ReservedProfiles() {
  return ProfileGroup(2, "$DEFAULT") + ProfileGroup(2, "$LASEROFF", "0") + ProfileGroup(2, "$CUSTOM");
}

TEST(LaserProfile, PercentageSetters) {
  MLaserProfileSettings p;
  // The setters return the value they replace, so these two lines also fix the power of 20 and the
  // exposure of 1 of a new profile. Both ends of the range, 0 and 100, are accepted.
  EXPECT_EQ(p.SetLaserPowerPercentage(100), 20.0);
  EXPECT_EQ(p.SetExposurePercentage(0), 1.0);
  // NaN compares false with both bounds, so a check for "below 0 or above 100" alone would let it
  // through; it must raise like the other two.
  for (double bad : {100.5, -1.0, std::nan("")}) {
    EXPECT_EQ(RaisedError([&] { p.SetLaserPowerPercentage(bad); }),
              "MLaserProfileSettings.SetLaserPowerPercentage:OutOfRange");
    EXPECT_EQ(RaisedError([&] { p.SetExposurePercentage(bad); }),
              "MLaserProfileSettings.SetExposurePercentage:OutOfRange");
  }
  // The refused values changed nothing: the 100 and the 0 set before the loop are still there.
  EXPECT_EQ(p.GetLaserPower(), 100.0);
  EXPECT_EQ(p.GetExposureTime(), 0.0);
  // The flag setters return the old flag as well: first true from the new profile, then the false
  // just set.
  EXPECT_TRUE(p.SetDLPCEnabled(false));
  EXPECT_FALSE(p.SetDLPCEnabled(true));
  EXPECT_TRUE(p.SetRFEnabled(false));
  EXPECT_FALSE(p.GetRFEnabled());
}

TEST(LaserProfile, NamesCompareWithoutCase) {
  MLaserProfileSettings p;
  EXPECT_TRUE(p.HasName(MString())) << "an empty name equals only the empty text";
  EXPECT_FALSE(p.HasName(T("x")));
  EXPECT_EQ(RaisedError([&] { p.SetProfileName(MString()); }),
            "MLaserProfileSettings.SetProfileName:ProfileNameEmpty");
  p.SetProfileName(T("Shiny"));
  EXPECT_TRUE(p.HasName(T("sHINY")));
  // The name comparison ignores the values (power 50 against 20), and the value comparison below
  // ignores the name. The last check differs in the RF flag alone, which is enough to make the
  // values unequal.
  EXPECT_TRUE(p.HasSameName(Profile("SHINY", 50)));
  EXPECT_TRUE(p.HasSameValues(Profile("other")));
  EXPECT_FALSE(p.HasSameValues(Profile("other", 20, 1, true, false)));
}

TEST(LaserProfile, GroupText) {
  // Fixes the exact text, including the order of the members and the number format: 55.5 becomes
  // 5.550000000000000e+001, with fifteen decimals and a three digit exponent. The two flags have
  // opposite values, so swapping them would show.
  const std::string text = OneLine(WrittenDocument(
      [](MFilerTagged& f) { return Profile("Dark", 55.5, 2, false, true).Write(f, T("Profile")); }));
  EXPECT_EQ(text, Document("<Profile><Version type=\"int\">2</Version>"
                           "<ProfileName type=\"string\">Dark</ProfileName>"
                           "<LaserPower type=\"float\">5.550000000000000e+001</LaserPower>"
                           "<ExposureTime type=\"float\">2.000000000000000e+000</ExposureTime>"
                           "<DLPCEnabled type=\"bool\">0</DLPCEnabled>"
                           "<RFEnabled type=\"bool\">1</RFEnabled></Profile>"));
}

TEST(LaserProfile, ReadVersions) {
  struct Case {
    std::string group;
    bool result;
    bool rfEnabled;
  };
  // Version 1 has no RFEnabled and gets true. Version 0 is accepted and takes the 0 from its
  // group. Version 3 is refused, and the flag stays at the true of the new profile.
  const Case cases[] = {
      {ProfileGroup(1, "Old", "20", false), true, true},
      {ProfileGroup(2, "New"), true, false},
      {ProfileGroup(0, "Zero"), true, false},
      {ProfileGroup(3, "Later"), false, true},
  };
  for (const Case& c : cases) {
    XmlReader reader(Document(c.group));
    MLaserProfileSettings p;
    // p is both the object read into and the third argument, so Read must work when the two are
    // the same object.
    EXPECT_EQ(p.Read(reader.Filer(), T("Profile"), p), c.result) << c.group;
    EXPECT_EQ(p.GetRFEnabled(), c.rfEnabled) << c.group;
  }
}

TEST(LaserProfile, ReadKeepsOutOfRangePercentages) {
  XmlReader reader(Document(ProfileGroup(2, "Hot", "150")));
  MLaserProfileSettings p;
  // Reading does not apply the range check of the setter: SetLaserPowerPercentage would raise for
  // 150, but here the read succeeds and the value is kept.
  ASSERT_TRUE(p.Read(reader.Filer(), T("Profile"), p));
  EXPECT_EQ(p.GetLaserPower(), 150.0);
}

TEST(LaserProfile, MissingGroupLeavesTheProfileUntouched) {
  XmlReader reader(Document("<Other/>"));
  MLaserProfileSettings p = Profile("Keep", 33);
  // The third argument is a new profile with power 20 and no name. Name and power of p stay at
  // "Keep" and 33, so nothing is copied from it when the group is missing.
  EXPECT_FALSE(p.Read(reader.Filer(), T("Profile"), MLaserProfileSettings()));
  EXPECT_EQ(Utf8(p.GetProfileName()), "Keep");
  EXPECT_EQ(p.GetLaserPower(), 33.0);
}

TEST(LaserProfile, FailedMemberReadStillClosesTheGroup) {
  // The first profile lacks its exposure; the value after the group must still be found.
  XmlReader reader(Document("<Profile><Version type=\"int\">2</Version>"
                            "<ProfileName type=\"string\">A</ProfileName>"
                            "<LaserPower type=\"float\">10</LaserPower></Profile>"
                            "<After type=\"int\">7</After>"));
  MLaserProfileSettings p;
  EXPECT_FALSE(p.Read(reader.Filer(), T("Profile"), p));
  // Starts at 0 so that the 7 can only come from the document.
  LONG after = 0;
  EXPECT_TRUE(reader.Filer().ReadLong(T("After"), &after, 0));
  EXPECT_EQ(after, 7);
}

TEST(LaserProfileList, NewListHoldsTheReservedProfiles) {
  MLaserProfileSettingsList list;
  EXPECT_EQ(Utf8(list.GetSelectedProfileName()), "$DEFAULT");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"$DEFAULT", "$LASEROFF", "$CUSTOM"}));
  MLaserProfileSettings off;
  // The lookup by name ignores case, and the profile found has the laser power at 0 and DLPC off
  // while RF stays on.
  list.GetProfile(T("$laseroff"), off);
  EXPECT_EQ(off.GetLaserPower(), 0.0);
  EXPECT_FALSE(off.GetDLPCEnabled());
  EXPECT_TRUE(off.GetRFEnabled());
}

TEST(LaserProfileList, NewListWritesADocumentThatReadsBack) {
  const MLaserProfileSettingsList list;
  bool ok = false;
  const std::string text =
      WrittenDocument([&](MFilerTagged& f) { return list.Write(f, T("LaserProfiles")); }, &ok);
  ASSERT_TRUE(ok);
  XmlReader reader(text);
  MLaserProfileSettingsList back;
  // A read moves the selected profile to the front. "$DEFAULT" is selected and already first, so
  // the order of the names survives the round trip.
  EXPECT_TRUE(back.Read(reader.Filer(), T("LaserProfiles"), MLaserProfileSettingsList()));
  EXPECT_EQ(Names(back), Names(list));
}

TEST(LaserProfileList, ListText) {
  MLaserProfileSettingsList list;
  // Clear removes the reserved profiles too, but the text below still names "$DEFAULT" as
  // selected. Write puts out the list as it stands and does not add the missing reserved profiles.
  list.Clear();
  list.AddProfile(Profile("$CUSTOM"), false);
  const std::string text = OneLine(
      WrittenDocument([&](MFilerTagged& f) { return list.Write(f, T("LaserProfiles")); }));
  EXPECT_EQ(text, Document("<LaserProfiles><Version type=\"uint\">3</Version>"
                           "<SelectedProfileName type=\"string\">$DEFAULT</SelectedProfileName>"
                           "<NumberOfLaserProfileSettings type=\"int\">1</NumberOfLaserProfileSettings>"
                           "<Profile><Version type=\"int\">2</Version>"
                           "<ProfileName type=\"string\">$CUSTOM</ProfileName>"
                           "<LaserPower type=\"float\">2.000000000000000e+001</LaserPower>"
                           "<ExposureTime type=\"float\">1.000000000000000e+000</ExposureTime>"
                           "<DLPCEnabled type=\"bool\">1</DLPCEnabled>"
                           "<RFEnabled type=\"bool\">1</RFEnabled></Profile></LaserProfiles>"));
}

TEST(LaserProfileList, SelectionMovesTheProfileFirst) {
  MLaserProfileSettingsList list;
  ASSERT_TRUE(list.AddProfile(Profile("Matt", 40), false));
  // The match ignores case, and the profile moves to the front while the others keep their order.
  // The selected name is stored as it was passed, "matt", and the profile keeps its own spelling
  // "Matt".
  list.SetSelectedProfileName(T("matt"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Matt", "$DEFAULT", "$LASEROFF", "$CUSTOM"}));
  EXPECT_EQ(Utf8(list.GetSelectedProfileName()), "matt");
  // A name that no profile has is accepted and stored; the order stays as the previous selection
  // left it.
  list.SetSelectedProfileName(T("nobody"));
  EXPECT_EQ(Utf8(list.GetSelectedProfileName()), "nobody");
  EXPECT_EQ(Names(list)[0], "Matt");
  // "$LASEROFF" can never be selected, in whatever case it is written.
  EXPECT_EQ(RaisedError([&] { list.SetSelectedProfileName(T("$LaserOff")); }),
            "MLaserProfileSettingsList.SetSelectedProfileName:InvalidSelection");
  EXPECT_EQ(Utf8(list.GetSelectedProfileName()), "nobody") << "a refused selection changes nothing";
}

TEST(LaserProfileList, AddUpdateRemove) {
  MLaserProfileSettingsList list;
  EXPECT_TRUE(list.AddProfile(Profile("Glossy", 10), false));
  // With false as second argument an existing name, in any case, makes AddProfile return false and
  // keeps the old power of 10. With true the profile is replaced and stays at index 3, behind the
  // three reserved ones.
  EXPECT_FALSE(list.AddProfile(Profile("GLOSSY", 90), false));
  MLaserProfileSettings p;
  list.GetProfile(T("glossy"), p);
  EXPECT_EQ(p.GetLaserPower(), 10.0);
  EXPECT_TRUE(list.AddProfile(Profile("GLOSSY", 90), true));
  list.GetProfile(3, p);
  EXPECT_EQ(p.GetLaserPower(), 90.0) << "replaced in place";
  // An unnamed profile raises an error, whereas a duplicate name only returns false.
  EXPECT_EQ(RaisedError([&] { list.AddProfile(MLaserProfileSettings(), false); }),
            "MLaserProfileSettingsList.AddProfile:EmptyName");
  EXPECT_EQ(RaisedError([&] { list.UpdateProfile(Profile("None")); }),
            "MLaserProfileSettingsList.UpdateProfile:NoSuchProfile");
  // UpdateProfile replaces without asking, but raises when the name is not in the list.
  list.UpdateProfile(Profile("glossy", 70));
  list.GetProfile(T("GLOSSY"), p);
  EXPECT_EQ(p.GetLaserPower(), 70.0);

  list.SetSelectedProfileName(T("Glossy"));
  // Removing the selected profile sets the selection back to "$DEFAULT", which is also first
  // again, so the list never names a removed profile here.
  list.RemoveProfile(T("GLOSSY"));
  EXPECT_FALSE(list.Contains(T("Glossy")));
  EXPECT_EQ(Utf8(list.GetSelectedProfileName()), "$DEFAULT");
  EXPECT_EQ(Names(list)[0], "$DEFAULT");
  // Removing a name that is not there is no error and leaves the three reserved profiles; removing
  // one of those raises.
  list.RemoveProfile(T("absent"));
  EXPECT_EQ(list.GetNumberOfProfiles(), 3);
  EXPECT_EQ(RaisedError([&] { list.RemoveProfile(T("$Custom")); }),
            "MLaserProfileSettingsList.RemoveProfile:Reserved");
}

TEST(LaserProfileList, GetProfileErrors) {
  MLaserProfileSettingsList list;
  MLaserProfileSettings p;
  // Index 3 is one past the last of the three reserved profiles.
  for (int index : {3, -1}) {
    EXPECT_EQ(RaisedError([&] { list.GetProfile(index, p); }),
              "MLaserProfileSettingsList.GetProfile:IndexOutOfRange");
  }
  // After Clear even index 0 and the name "$DEFAULT" fail, each with the error of its own
  // overload.
  list.Clear();
  EXPECT_EQ(RaisedError([&] { list.GetProfile(0, p); }),
            "MLaserProfileSettingsList.GetProfile:IndexOutOfRange");
  EXPECT_EQ(RaisedError([&] { list.GetProfile(T("$DEFAULT"), p); }),
            "MLaserProfileSettingsList.GetProfile:NoSuchProfile");
}

TEST(LaserProfileList, ReservedNames) {
  for (const char* name : {"$DEFAULT", "$default", "$LaserOff", "$CUSTOM"}) {
    EXPECT_TRUE(MLaserProfileSettingsList::IsReserved(T(name))) << name;
  }
  // The whole name must match apart from case: a missing dollar sign or a trailing blank makes it
  // an ordinary name.
  for (const char* name : {"DEFAULT", "$CUSTOM ", ""}) {
    EXPECT_FALSE(MLaserProfileSettingsList::IsReserved(T(name))) << name;
  }
}

TEST(LaserProfileList, FindProfileNameByValues) {
  MLaserProfileSettingsList list;
  list.AddProfile(Profile("Twin"), false);  // the values of "$DEFAULT"
  MString name;
  // "Twin" was added last, yet it is found before "$DEFAULT" with the same values: profiles with
  // ordinary names go before reserved ones.
  ASSERT_TRUE(list.FindProfileNameByValues(Profile("x"), name));
  EXPECT_EQ(Utf8(name), "Twin");

  list.RemoveProfile(T("Twin"));
  ASSERT_TRUE(list.FindProfileNameByValues(Profile("x"), name));
  EXPECT_EQ(Utf8(name), "$DEFAULT") << "before $CUSTOM, which has the same values";

  // Power 0, exposure 1, DLPC off and RF on are exactly the values of "$LASEROFF" in a new list.
  ASSERT_TRUE(list.FindProfileNameByValues(Profile("x", 0, 1, false), name));
  EXPECT_EQ(Utf8(name), "$LASEROFF");

  // When nothing matches, the output name must stay as the caller left it.
  name = T("unchanged");
  EXPECT_FALSE(list.FindProfileNameByValues(Profile("x", 42), name));
  EXPECT_EQ(Utf8(name), "unchanged");
}

TEST(LaserProfileList, Version2ListGainsTheReservedProfiles) {
  XmlReader reader(ListDocument(2, "$CUSTOM", ProfileGroup(2, "$CUSTOM")));
  MLaserProfileSettingsList list;
  ASSERT_TRUE(list.Read(reader.Filer(), T("LaserProfiles"), list));
  // "$CUSTOM" comes from the document and is selected, so it is first; the two missing reserved
  // profiles follow. A list of version 3 with a gap like this is refused instead.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"$CUSTOM", "$DEFAULT", "$LASEROFF"}));
  MLaserProfileSettings off;
  list.GetProfile(T("$LASEROFF"), off);
  EXPECT_EQ(off.GetLaserPower(), 0.0);
  EXPECT_FALSE(off.GetDLPCEnabled());
}

TEST(LaserProfileList, Version3ReadPutsTheSelectedProfileFirst) {
  // "Matt" is the last group in the document, so finding it at index 0 shows that the read moved
  // it.
  XmlReader reader(
      ListDocument(3, "Matt", ReservedProfiles() + ProfileGroup(2, "Matt", "35")));
  MLaserProfileSettingsList list;
  ASSERT_TRUE(list.Read(reader.Filer(), T("LaserProfiles"), list));
  MLaserProfileSettings first;
  list.GetProfile(0, first);
  EXPECT_EQ(Utf8(first.GetProfileName()), "Matt");
  EXPECT_EQ(first.GetLaserPower(), 35.0);
  EXPECT_EQ(list.GetNumberOfProfiles(), 4);
}

TEST(LaserProfileList, MalformedDocumentsReadFalse) {
  struct Case {
    const char* what;
    std::string document;
    std::vector<std::string> names;  // the profiles held after the read
  };
  // A failed read keeps what it had read up to the error. "a" equals "A", so that read stops there
  // and never reaches "$LASEROFF". A first profile of version 3 or a list of version 4 leaves
  // nothing, not even the reserved profiles of the new list. With the count of 2000000000 the read
  // ends after the three groups present.
  const Case cases[] = {
      {"no $LASEROFF",
       ListDocument(3, "$DEFAULT", ProfileGroup(2, "$DEFAULT") + ProfileGroup(2, "$CUSTOM")),
       {"$DEFAULT", "$CUSTOM"}},
      {"duplicate name",
       ListDocument(3, "$DEFAULT", ProfileGroup(2, "$DEFAULT") + ProfileGroup(2, "A") + ProfileGroup(2, "a") +
                     ProfileGroup(2, "$LASEROFF") + ProfileGroup(2, "$CUSTOM")),
       {"$DEFAULT", "A"}},
      {"profile of version 3",
       ListDocument(3, "$DEFAULT", ProfileGroup(3, "$DEFAULT") + ReservedProfiles()),
       {}},
      {"list of version 4", ListDocument(4, "$DEFAULT", ReservedProfiles()), {}},
      {"unnamed profile",
       ListDocument(3, "$DEFAULT", ReservedProfiles() + ProfileGroup(2, "")),
       {"$DEFAULT", "$LASEROFF", "$CUSTOM"}},
      {"$LASEROFF selected", ListDocument(3, "$laseroff", ReservedProfiles()),
       {"$DEFAULT", "$LASEROFF", "$CUSTOM"}},
      {"count beyond the profiles", ListDocument(3, "$DEFAULT", ReservedProfiles(), 2000000000),
       {"$DEFAULT", "$LASEROFF", "$CUSTOM"}},
  };
  for (const Case& c : cases) {
    XmlReader reader(c.document);
    MLaserProfileSettingsList list;
    // Starts true so that the false below must come from Read. The empty error name shows that a
    // malformed document is reported by the return value and not by an exception, even for an
    // unnamed profile, for which AddProfile raises.
    bool ok = true;
    EXPECT_EQ(RaisedError([&] { ok = list.Read(reader.Filer(), T("LaserProfiles"), list); }), "")
        << c.what;
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(Names(list), c.names) << c.what;
  }
}

TEST(LaserProfileList, UnknownSelectionIsAccepted) {
  XmlReader reader(ListDocument(3, "Gone", ReservedProfiles()));
  MLaserProfileSettingsList list;
  ASSERT_TRUE(list.Read(reader.Filer(), T("LaserProfiles"), list));
  EXPECT_EQ(Utf8(list.GetSelectedProfileName()), "Gone");
  MLaserProfileSettings p;
  // A selected name from a document need not belong to a profile, so code that looks it up must
  // expect this error.
  EXPECT_EQ(RaisedError([&] { list.GetProfile(list.GetSelectedProfileName(), p); }),
            "MLaserProfileSettingsList.GetProfile:NoSuchProfile");
}

TEST(LaserProfileList, BadProfileLeavesTheEnclosingDocumentReadable) {
  const std::string document =
      Document("<LaserProfiles><Version type=\"uint\">3</Version>"
               "<SelectedProfileName type=\"string\">$DEFAULT</SelectedProfileName>"
               "<NumberOfLaserProfileSettings type=\"int\">1</NumberOfLaserProfileSettings>"
               "<Profile><Version type=\"int\">2</Version></Profile></LaserProfiles>"
               "<After type=\"int\">5</After>");
  // The profile has only its version, so its read fails two groups deep. "After" is found only if
  // both the Profile and the LaserProfiles group are closed on that path.
  XmlReader reader(document);
  MLaserProfileSettingsList list;
  EXPECT_FALSE(list.Read(reader.Filer(), T("LaserProfiles"), list));
  LONG after = 0;
  EXPECT_TRUE(reader.Filer().ReadLong(T("After"), &after, 0));
  EXPECT_EQ(after, 5);
}

}  // namespace
