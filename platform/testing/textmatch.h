// Regular-expression checks for tests (ECMAScript syntax), compiled once into the test entry
// point's library so that test files need not instantiate <regex> themselves.
#pragma once

#include <string>
#include <vector>

namespace textmatch {

// The whole text matches the pattern.
bool Matches(const std::string& text, const std::string& pattern);

// Some part of the text matches the pattern.
bool Contains(const std::string& text, const std::string& pattern);

// The successive non-overlapping matches of the pattern in the text: for each, the whole match
// followed by its groups.
std::vector<std::vector<std::string>> AllMatches(const std::string& text, const std::string& pattern);

}  // namespace textmatch
