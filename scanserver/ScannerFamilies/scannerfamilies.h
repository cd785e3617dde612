// The seven scanner families of the type library ScannerFamiliesLib: their default interfaces
// (without methods), source interfaces (without events), coclass identifiers and registered
// driver ids.
#pragma once

#include "platform/com/typelib.h"
#include "scanserver/ScannerFamilies/cscannerfamily.h"

// The struct adds nothing to IUnknown; it gives the family an identifier of its own that objects
// can be queried for, and a type to pass to CScannerFamily. KeskD and KeskC objects both answer
// it, so holding this interface does not tell which of the two families an object belongs to.
struct ICoMKeskDScanner : IUnknown {};
// Registration writes this identifier under the Interface key, and the library's tests look for it
// there spelt out in full, so the two have to change together.
QUORIN_DEFINE_IID(ICoMKeskDScanner, 0x6824B267, 0xF9B3, 0x3BCB, 0x9C, 0xEC, 0x85, 0x0C, 0x18, 0x9A,
                  0x48, 0x57);
struct ICoMVintaDScanner : IUnknown {};
QUORIN_DEFINE_IID(ICoMVintaDScanner, 0xAB96E396, 0xB491, 0x3767, 0x9B, 0xDE, 0xB8, 0x12, 0x76, 0xDB,
                  0x82, 0xEF);
struct ICoMBriodScanner : IUnknown {};
QUORIN_DEFINE_IID(ICoMBriodScanner, 0xD4188EFD, 0x3B30, 0x3206, 0x96, 0x98, 0x14, 0xE1, 0xBE, 0xF3,
                  0xF6, 0x1E);
struct ICoMKeskDG2Scanner : IUnknown {};
QUORIN_DEFINE_IID(ICoMKeskDG2Scanner, 0x3190E3F2, 0x8853, 0x3033, 0x83, 0xB0, 0xF0, 0xF8, 0x94,
                  0xE3, 0x17, 0x96);
struct ICoMKeskCG2Scanner : IUnknown {};
QUORIN_DEFINE_IID(ICoMKeskCG2Scanner, 0xB7F42A10, 0x6E6A, 0x4E68, 0x90, 0x1B, 0x38, 0x3C, 0x67,
                  0x43, 0x76, 0x78);
struct ICoMNullScanner : IUnknown {};
QUORIN_DEFINE_IID(ICoMNullScanner, 0xA7C869EE, 0xA652, 0x3CAF, 0xAE, 0xB2, 0x11, 0xC1, 0xA0, 0x0F,
                  0x13, 0x67);

// The source interface identifiers reach CScannerFamily by address, as template arguments. Being
// inline, each has a single address in the whole program, so an alias such as CCoMKeskDScanner
// names the same type in every source file that includes this header.
inline constexpr IID DIID__ICoMKeskDScannerEvents = {
    0xFF082EE7, 0x5469, 0x31D5, {0x91, 0x35, 0xD6, 0x0F, 0xD1, 0x61, 0x1E, 0x0A}};
inline constexpr IID DIID__ICoMVintaDScannerEvents = {
    0x49510E00, 0x748F, 0x3939, {0xA2, 0x2A, 0xCA, 0xF4, 0x1F, 0xD6, 0xC5, 0x3A}};
inline constexpr IID DIID__ICoMBriodScannerEvents = {
    0xC611AEEE, 0x83AD, 0x3964, {0x80, 0x9B, 0xDD, 0xEF, 0x84, 0x0D, 0x8B, 0x7E}};
inline constexpr IID DIID__ICoMKeskDG2ScannerEvents = {
    0x6870DCCD, 0x3188, 0x396E, {0x99, 0x36, 0x69, 0xB9, 0xA4, 0x3F, 0x74, 0xDA}};
inline constexpr IID DIID__ICoMKeskCG2ScannerEvents = {
    0x337C8E42, 0xCEB2, 0x4834, {0xB5, 0xD9, 0x35, 0x63, 0x84, 0x01, 0xD0, 0x25}};
inline constexpr IID DIID__ICoMNullScannerEvents = {
    0x0FA8B9F1, 0xD732, 0x3B1B, {0x93, 0xA0, 0x4E, 0xC6, 0xE1, 0xBC, 0x2B, 0xB3}};

// Class objects are requested under these identifiers, not under the driver ids in the family
// records below. KeskD is served as 5DDB9105-... while its ProgIDs lead to 253AA646-...; asking
// the library for the driver id yields CLASS_E_CLASSNOTAVAILABLE.
inline constexpr CLSID CLSID_CoMKeskDScanner = {
    0x5DDB9105, 0x74C8, 0x3CF2, {0x85, 0x10, 0x3D, 0x75, 0xAA, 0x0C, 0x30, 0xEC}};
// KeskC has a class identifier of its own although it borrows its interfaces from KeskD; this and
// the family record are what keep the two classes apart.
inline constexpr CLSID CLSID_CoMKeskCScanner = {
    0xABDF07EC, 0x22A6, 0x4A0A, {0xAD, 0xB5, 0xEA, 0xCA, 0x3C, 0x98, 0xBB, 0xB8}};
inline constexpr CLSID CLSID_CoMVintaDScanner = {
    0xF3CB100B, 0x340D, 0x3EF5, {0xA5, 0x59, 0xDD, 0x06, 0x9E, 0xA6, 0x04, 0x6E}};
inline constexpr CLSID CLSID_CoMBriodScanner = {
    0xFE8E27EB, 0xD149, 0x3783, {0xA1, 0x18, 0x58, 0x0C, 0x43, 0xAD, 0xDD, 0xAF}};
inline constexpr CLSID CLSID_CoMKeskDG2Scanner = {
    0x916F2A82, 0x626D, 0x3D29, {0xA7, 0x41, 0xF0, 0xDC, 0x8A, 0x6F, 0xC2, 0x9F}};
inline constexpr CLSID CLSID_CoMKeskCG2Scanner = {
    0x34CFCBFA, 0x2F41, 0x4BEB, {0x9E, 0x14, 0x42, 0xE7, 0x09, 0x8D, 0x4F, 0x37}};
inline constexpr CLSID CLSID_CoMNullScanner = {
    0x71CD8B90, 0x1407, 0x3DB9, {0xB8, 0x2C, 0x2C, 0x7C, 0x09, 0x6C, 0x9B, 0x11}};

// In the order of their registration.
inline constexpr ScannerFamily kKeskDFamily{
    &CLSID_CoMKeskDScanner, u"ScannerFamilies.CoMKeskDScanner.1",
    u"ScannerFamilies.CoMKeskDScanner", u"{253AA646-9108-4BBB-8355-7E6CC7E239B9}",
    u"KeskD Scanner", true};
// The initializers go by position: class identifier, ProgID with version, ProgID without it,
// driver id, display name, category flag. The four in the middle are all UTF-16 literals, so their
// order needs care. The versioned ProgID has to be the plain one followed by ".1", the form CurVer
// is checked against.
inline constexpr ScannerFamily kVintaDFamily{
    &CLSID_CoMVintaDScanner, u"ScannerFamilies.CoMVintaDScanner.1",
    u"ScannerFamilies.CoMVintaDScanner", u"{035B47AB-E4F9-4956-96CB-AC8D0F124189}",
    u"Vinta-D Scanner", true};
// The one family with a false flag: it is registered like the others but gets no entry under
// Implemented Categories.
inline constexpr ScannerFamily kBriodFamily{
    &CLSID_CoMBriodScanner, u"ScannerFamilies.CoMBriodScanner.1",
    u"ScannerFamilies.CoMBriodScanner", u"{23B720B3-D6FD-45C5-95ED-4BB00B641A9B}",
    u"Brio-D Scanner", false};
inline constexpr ScannerFamily kKeskDG2Family{
    &CLSID_CoMKeskDG2Scanner, u"ScannerFamilies.CoMKeskDG2Scanner.1",
    u"ScannerFamilies.CoMKeskDG2Scanner", u"{7E1AF876-2841-4816-9E89-046522B24197}",
    u"KeskDx Scanner", true};
inline constexpr ScannerFamily kNullFamily{
    &CLSID_CoMNullScanner, u"ScannerFamilies.CoMNullScanner.1",
    u"ScannerFamilies.CoMNullScanner", u"{FEC5FDB7-D365-4BA6-949D-16973044B11F}",
    u"No Scanner", true};
// The lower-case "d" in "47d6" matters: the driver id is written to the registry as text exactly
// as spelt here and compared that way, although as a GUID either case means the same.
inline constexpr ScannerFamily kKeskCFamily{
    &CLSID_CoMKeskCScanner, u"ScannerFamilies.CoMKeskCScanner.1",
    u"ScannerFamilies.CoMKeskCScanner", u"{C31FE614-5D2A-47d6-A51B-6693B728DCEC}",
    u"KeskC Scanner", true};
inline constexpr ScannerFamily kKeskCG2Family{
    &CLSID_CoMKeskCG2Scanner, u"ScannerFamilies.CoMKeskCG2Scanner.1",
    u"ScannerFamilies.CoMKeskCG2Scanner", u"{503B0642-5E6E-4caf-BC81-51EAD9A30956}",
    u"KeskCx Scanner", true};

using CCoMKeskDScanner =
    CScannerFamily<kKeskDFamily, ICoMKeskDScanner, &DIID__ICoMKeskDScannerEvents>;
using CCoMVintaDScanner =
    CScannerFamily<kVintaDFamily, ICoMVintaDScanner, &DIID__ICoMVintaDScannerEvents>;
using CCoMBriodScanner =
    CScannerFamily<kBriodFamily, ICoMBriodScanner, &DIID__ICoMBriodScannerEvents>;
using CCoMKeskDG2Scanner =
    CScannerFamily<kKeskDG2Family, ICoMKeskDG2Scanner, &DIID__ICoMKeskDG2ScannerEvents>;
using CCoMNullScanner = CScannerFamily<kNullFamily, ICoMNullScanner, &DIID__ICoMNullScannerEvents>;
// The KeskC family shares the KeskD family's interfaces.
using CCoMKeskCScanner =
    CScannerFamily<kKeskCFamily, ICoMKeskDScanner, &DIID__ICoMKeskDScannerEvents>;
using CCoMKeskCG2Scanner =
    CScannerFamily<kKeskCG2Family, ICoMKeskCG2Scanner, &DIID__ICoMKeskCG2ScannerEvents>;
