/*
 * Builds a std::regex from the pattern on each call and runs it over the text, so a malformed
 * pattern leaves the call as a std::regex_error exception.
 */
#include "platform/testing/textmatch.h"

#include <regex>

namespace textmatch {

bool Matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

bool Contains(const std::string& text, const std::string& pattern) {
  return std::regex_search(text, std::regex(pattern));
}

std::vector<std::vector<std::string>> AllMatches(const std::string& text, const std::string& pattern) {
  const std::regex expression(pattern);
  std::vector<std::vector<std::string>> matches;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
       it != std::sregex_iterator(); ++it) {
    std::vector<std::string>& groups = matches.emplace_back();
    // A group that took no part in the match is added as an empty string, so later groups keep
    // their index.
    for (const auto& group : *it) groups.push_back(group.str());
  }
  return matches;
}

}  // namespace textmatch
