// Packs a set of files into the arrays of bundle/format.h. Does no I/O.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bundle/format.h"

namespace bundle {

struct File {
  std::string_view path;
  std::string_view text;
};

struct Packed {
  std::vector<IndexEntry> index;
  std::string data;
};

// The result depends on the set alone, not on its order. Throws std::invalid_argument, naming the
// file and the rule, for a set that the format cannot hold.
Packed pack(std::vector<File> files);

// A C++ header that defines kEntryCount and the constant kPacked, with members index and data.
std::string to_header(const Packed& packed);

}  // namespace bundle
