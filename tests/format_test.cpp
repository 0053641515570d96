// Packing and searching, on small made-up sets.

#include "bundle/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "bundle/tools/packer.h"

namespace bundle {
namespace {

using namespace std::literals;

std::vector<std::uint32_t> words(const Packed& packed) {
  std::vector<std::uint32_t> result;
  for (const IndexEntry entry : packed.index) result.push_back(entry.word);
  return result;
}

std::string refusal(std::vector<File> files) {
  try {
    pack(std::move(files));
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "accepted";
}

TEST(Pack, GivesTheSameBytesForASetInAnyOrder) {
  std::vector<File> files = {{"Carp", "long"}, {"a\xe9", "\0\xff"sv}, {"az", ""}, {"z", "1"}};
  do {
    const Packed packed = pack(files);
    EXPECT_EQ(words(packed),
              (std::vector<std::uint32_t>{0x02000000, 0x04000002, 0x04000004, 0x08000008, 0x10}));
    EXPECT_EQ(packed.data,
              "z1aza\xe9\0\xff"
              "Carplong\0"s);
  } while (std::ranges::next_permutation(files, {}, &File::path).found);
}

TEST(Pack, RefusesWhatTheFormatCannotHold) {
  const std::string long_path(128, 'p');
  EXPECT_EQ(refusal({}), "there must be at least one file");
  EXPECT_EQ(refusal({{"", "x"}}), R"("": a path must have 1 to 127 bytes)");
  EXPECT_EQ(refusal({{long_path, "x"}}), '"' + long_path + "\": a path must have 1 to 127 bytes");
  EXPECT_EQ(refusal({{"a", "1"}, {"b", "2"}, {"a", "1"}}), R"("a": a path may occur only once)");
}

TEST(Pack, FillsTheOffsetFieldAndNoMore) {
  const std::string text(33'554'431 - 3, 't');
  EXPECT_EQ(pack({{"a", text}, {"b", "1"}}).index.back().word, 0x01ffffffu);
  EXPECT_EQ(refusal({{"a", text}, {"b", "12"}}),
            R"("b": paths and texts may total at most 33554431 bytes)");
}

TEST(Find, FindsEachFileAndNothingElseInSetsOfEverySize) {
  const std::vector<std::string> paths = {
      "b", "B.pm", "a\0b"s, "\x80", "\x7f", "b/c", std::string(64, 'x'), std::string(127, '\xff')};
  std::vector<std::string> texts = {""};
  for (std::size_t i = 1; i < paths.size(); ++i) texts.push_back("\0\xfe"s + std::to_string(i));

  std::vector<File> files;
  for (std::size_t count = 1; count <= paths.size(); ++count) {
    files.push_back({paths[count - 1], texts[count - 1]});
    const Packed packed = pack(files);
    const Reader reader(packed.index, packed.data.data());

    ASSERT_EQ(reader.file_count(), count);
    EXPECT_FALSE(reader.find(""));
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(reader.find(paths[i]), i < count ? std::optional(texts[i]) : std::nullopt);
      EXPECT_FALSE(reader.find(paths[i] + '\0'));
      EXPECT_FALSE(reader.find(paths[i].substr(0, paths[i].size() - 1)));
      EXPECT_FALSE(reader.find(paths[i] + std::string(128, 'x')));  // the same length, in 7 bits
    }
  }
}

}  // namespace
}  // namespace bundle
