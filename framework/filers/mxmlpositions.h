// Named cursor positions of an XML document: 7 buckets chosen by the sum of the name's
// character codes; an entry holds the name, a position and which part of the cursor it saved.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class MXmlPositions {
 public:
  enum Part : int { SavedParent = 1, SavedCurrent = 2, SavedChild = 4 };

  struct Entry {
    std::string name;
    std::uint32_t position = 0;
    Part part = SavedParent;
  };

  // Stores `position` under `name`, replacing an entry of the same name.
  void Save(std::string_view name, std::uint32_t position, Part part);
  // The entry saved under `name`, or null.
  const Entry* Find(std::string_view name) const;
  // Drops the entries whose position `dead` answers true for.
  void DropIf(const std::function<bool(std::uint32_t)>& dead);
  void Clear();

 private:
  static std::size_t Bucket(std::string_view name);

  std::array<std::vector<Entry>, 7> buckets_;
};
