// The packed form of the embedded files: two constant arrays that are used where they lie.
//
//   data   path 0, text 0, path 1, text 1, ... and one zero byte. No separators and no reserved
//          bytes: every length comes from the index.
//   index  one IndexEntry per file, in index order, and then the end entry, whose path length is 0
//          and whose offset is the size of the data without its zero byte.
//
// Index order puts shorter paths first, so most probes of a search are decided by the index word
// alone. Nothing is checked at run time: the packer guarantees that there is at least one file,
// that no path is empty and that the order is strict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace bundle {

inline constexpr int kOffsetBits = 25;
inline constexpr std::uint32_t kMaxOffset = (1u << kOffsetBits) - 1;
inline constexpr std::uint32_t kMaxPathLength = UINT32_MAX >> kOffsetBits;

// One word per file: the path's length in the top 7 bits, its offset in the low 25.
// A text runs from the end of its path to the next entry's offset.
struct IndexEntry {
  std::uint32_t word;

  static constexpr IndexEntry make(std::uint32_t path_length, std::uint32_t offset) {
    return {path_length << kOffsetBits | offset};
  }
  constexpr std::uint32_t path_length() const { return word >> kOffsetBits; }
  constexpr std::uint32_t offset() const { return word & kMaxOffset; }
};

// Index order: by length, then by unsigned bytes. Negative if `a` comes first, zero if equal.
constexpr int compare_paths(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

// A view of the two arrays.
class Reader {
 public:
  constexpr Reader(std::span<const IndexEntry> index, const char* data)
      : index_(index), data_(data) {}

  constexpr std::size_t file_count() const { return index_.size() - 1; }

  constexpr std::string_view path(std::size_t i) const {
    return {data_ + index_[i].offset(), index_[i].path_length()};
  }

  constexpr std::string_view text(std::size_t i) const {
    return {data_ + index_[i].offset() + index_[i].path_length(), data_ + index_[i + 1].offset()};
  }

  // The end entry lies inside the interval but never matches: only a path that sorts after every
  // file reaches it, and such a path is not empty.
  constexpr std::optional<std::string_view> find(std::string_view wanted) const {
    for (std::ptrdiff_t low = 0, high = file_count(); low <= high;) {
      const std::ptrdiff_t mid = (low + high) / 2;
      const int order = compare_paths(wanted, path(mid));
      if (order == 0) return text(mid);
      if (order < 0) {
        high = mid - 1;
      } else {
        low = mid + 1;
      }
    }
    return std::nullopt;
  }

 private:
  std::span<const IndexEntry> index_;
  const char* data_;
};

}  // namespace bundle
