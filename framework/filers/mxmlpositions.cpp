/*
 * Stores named positions in a small hash table. Save overwrites a matching entry or appends one,
 * so a name occurs at most once and Find can stop at its first match.
 */
#include "framework/filers/mxmlpositions.h"

#include <algorithm>

// "ab" gives 97 + 98 = 195 and bucket 6, as does "ba"; callers therefore compare whole names.
std::size_t MXmlPositions::Bucket(std::string_view name) {
  std::size_t sum = 0;
  for (char c : name) sum += static_cast<unsigned char>(c);
  return sum % 7;
}

void MXmlPositions::Save(std::string_view name, std::uint32_t position, Part part) {
  std::vector<Entry>& bucket = buckets_[Bucket(name)];
  for (Entry& e : bucket) {
    if (e.name == name) {
      e.position = position;
      e.part = part;
      return;
    }
  }
  // Requested capacities run 2, 14, 38 as a bucket fills.
  if (bucket.size() == bucket.capacity()) bucket.reserve(bucket.empty() ? 2 : bucket.size() * 2 + 10);
  bucket.push_back(Entry{std::string(name), position, part});
}

const MXmlPositions::Entry* MXmlPositions::Find(std::string_view name) const {
  for (const Entry& e : buckets_[Bucket(name)]) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

void MXmlPositions::DropIf(const std::function<bool(std::uint32_t)>& dead) {
  for (std::vector<Entry>& bucket : buckets_) {
    bucket.erase(std::remove_if(bucket.begin(), bucket.end(),
                                [&](const Entry& e) { return dead(e.position); }),
                 bucket.end());
  }
}

void MXmlPositions::Clear() {
  for (std::vector<Entry>& bucket : buckets_) bucket.clear();
}
