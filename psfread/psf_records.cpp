/*
 * Cuts input pieces into lines at each line feed and hands them to the sink one by one. A line may
 * span several feed() calls, so take() gathers it in members that feed() resets after delivery.
 */
#include "psfread/psf_records.h"

#include <algorithm>
#include <cstring>

namespace vornel::psfread {

// Part of the line being read: what of it is kept, its length, its last
// byte and its first CR.
void LineSplitter::take(const char *data, std::size_t size) {
  if (size == 0) return;
  if (kept_.size() < KEEP) kept_.append(data, std::min(size, KEEP - kept_.size()));
  // Must run before length_ grows: after "ab", the piece "c\rd" gives 2 + 1 + 1, column 4.
  if (first_cr_ == 0)
    if (const void *cr = std::memchr(data, '\r', size))
      first_cr_ = length_ + static_cast<std::size_t>(static_cast<const char *>(cr) - data) + 1;
  length_ += size;
  last_ = data[size - 1];
}

void LineSplitter::feed(const char *data, std::size_t size) {
  const char *end = data + size;
  while (data < end && !stopped_) {
    const auto rest = static_cast<std::size_t>(end - data);
    const char *lf = static_cast<const char *>(std::memchr(data, '\n', rest));
    const char *stop = lf != nullptr ? lf : end;
    // Searched only up to the line feed, so lines ahead of a NUL are delivered first.
    const char *nul = static_cast<const char *>(std::memchr(data, '\0', static_cast<std::size_t>(stop - data)));
    if (nul != nullptr) {
      take(data, static_cast<std::size_t>(nul - data));
      bytes_ += static_cast<std::size_t>(nul - data) + 1;
      stopped_ = true;
      sink_.nul(++number_, static_cast<std::int64_t>(length_) + 1);
      return;
    }
    take(data, static_cast<std::size_t>(stop - data));
    bytes_ += static_cast<std::size_t>(stop - data);
    if (lf == nullptr) return;
    ++bytes_;
    data = lf + 1;
    // The text views kept_, so it is valid only until the sink returns.
    const Line l{++number_, kept_, length_, last_, first_cr_, true};
    const bool go_on = sink_.line(l);
    kept_.clear();
    length_ = 0;
    last_ = 0;
    first_cr_ = 0;
    if (!go_on) stopped_ = true;
  }
}

void LineSplitter::finish() {
  if (stopped_) return;
  // Tests bytes_, since length_ is also 0 after a final line feed.
  if (bytes_ == 0) {
    sink_.empty();
  } else if (length_ > 0) {
    const Line l{++number_, kept_, length_, last_, first_cr_, false};
    if (!sink_.line(l)) stopped_ = true;
  }
}

}  // namespace vornel::psfread
