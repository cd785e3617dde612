// Record table of the XML document: fixed-size records in blocks of 65,536, so that a position
// is a shift and a mask and records in full blocks never move when the table grows. Only a
// lone first block grows by copying, up to the full block size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

template <class T>
class MXmlRecords {
 public:
  static constexpr std::size_t BlockSize = 65536;

  MXmlRecords() = default;
  MXmlRecords(const MXmlRecords& other) { *this = other; }
  MXmlRecords& operator=(const MXmlRecords& other) {
    if (this == &other) return *this;
    blocks_.clear();
    capacity_ = size_ = 0;
    Reserve(std::max<std::size_t>(other.size_, 8));
    for (std::size_t i = 0; i < other.size_; ++i) (*this)[static_cast<std::uint32_t>(i)] = other[static_cast<std::uint32_t>(i)];
    size_ = other.size_;
    return *this;
  }

  T& operator[](std::uint32_t pos) { return blocks_[pos >> 16][pos & 0xFFFF]; }
  const T& operator[](std::uint32_t pos) const { return blocks_[pos >> 16][pos & 0xFFFF]; }
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  // Forgets every record; the memory is kept.
  void Clear() { size_ = 0; }

  // Appends a cleared record and returns its position.
  std::uint32_t Add() {
    if (size_ == capacity_) Reserve(size_ + size_ / 2 + 8);
    const auto pos = static_cast<std::uint32_t>(size_++);
    (*this)[pos] = T{};
    return pos;
  }

  void Reserve(std::size_t count) {
    if (count <= capacity_) return;
    if (blocks_.size() <= 1 && capacity_ < BlockSize) {
      // grow the lone first block
      const std::size_t first = std::min(BlockSize, std::max(count, capacity_ * 2));
      auto block = std::make_unique_for_overwrite<T[]>(first);
      std::copy(blocks_.empty() ? nullptr : blocks_[0].get(),
                blocks_.empty() ? nullptr : blocks_[0].get() + size_, block.get());
      blocks_.clear();
      blocks_.push_back(std::move(block));
      capacity_ = first;
    }
    while (capacity_ < count) {
      blocks_.push_back(std::make_unique_for_overwrite<T[]>(BlockSize));
      capacity_ = blocks_.size() * BlockSize;
    }
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};
