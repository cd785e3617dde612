// Element names of the tagged XML filers. A tag that is an XML name and does not begin with
// "_" is its own element name. Any other tag (a leading digit, a space, a markup character, a
// leading "_", the empty tag) becomes "_" followed by the tag in which every character that
// cannot stand in an XML name, and every "_", is written as "_x", its code in upper-case hex
// (at least four digits) and "_"; a unit that is not part of a well-formed character (a stray
// UTF-8 byte in the narrow build, an unpaired surrogate in the wide build) is written the same
// way with its value (two digits for a byte). So "00" gives "_00", "Base GUID"
// "_Base_x0020_GUID", "_a" "__x005F_a" and "" "_". Only names of the second kind begin with
// "_" and inside them every "_" opens an escape, so the tag can be decoded from the name and two
// tags never share one.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/mstring.h"

// The UTF-8 element name of tag.
std::string MTaggedXmlElementName(const MString& tag);
// Whether elementName is the element name of tag, without building the name for a tag that
// is its own name.
bool MTaggedXmlNameIs(std::string_view elementName, const MString& tag);
