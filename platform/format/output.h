// The destination of the formatter: a bounded buffer (which may be absent, for counting) or a
// growing string. It counts every unit the output needs, also those that did not fit.
#pragma once

#include <climits>
#include <cstddef>
#include <string>

namespace platform::format_detail {

template <class C>
class Output {
 public:
  // Stores at most `limit` units into buf.
  Output(C* buf, std::size_t limit) : buf_(buf), limit_(limit) {}
  explicit Output(std::basic_string<C>* str) : str_(str) {}

  void Put(const C* s, std::size_t n) {
    if (!Reserve(n)) return;
    if (str_) {
      str_->append(s, n);
    } else {
      for (std::size_t i = 0; i < n && count_ + i < limit_; ++i) buf_[count_ + i] = s[i];
    }
    count_ += n;
  }
  void Put(C c) { Put(&c, 1); }
  void Fill(C c, std::size_t n) {
    if (!Reserve(n)) return;
    if (str_) {
      str_->append(n, c);
    } else {
      for (std::size_t i = 0; i < n && count_ + i < limit_; ++i) buf_[count_ + i] = c;
    }
    count_ += n;
  }

  std::size_t Count() const { return count_; }
  // True when the output grew past INT_MAX units, which no result can report.
  bool Overflow() const { return overflow_; }

 private:
  bool Reserve(std::size_t n) {
    if (overflow_ || n > static_cast<std::size_t>(INT_MAX) - count_) overflow_ = true;
    return !overflow_;
  }

  C* buf_ = nullptr;
  std::size_t limit_ = 0;
  std::basic_string<C>* str_ = nullptr;
  std::size_t count_ = 0;
  bool overflow_ = false;
};

}  // namespace platform::format_detail
