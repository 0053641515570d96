// Usage: pack HEADER DIRECTORY PATH...
//
// Packs the files at those paths below DIRECTORY. On failure there is no HEADER, old or new.

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "bundle/tools/packer.h"

namespace {

namespace fs = std::filesystem;

// Stops once the text is too long for any bundle, which the packer will then say.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  while (in && text.size() <= bundle::kMaxOffset) {
    char block[1 << 16];
    in.read(block, sizeof block);
    text.append(block, in.gcount());
  }
  if (!in && !in.eof()) {
    throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
  }
  return text;
}

void write_file(const fs::path& path, std::string_view text) {
  const fs::path temporary = path.string() + ".tmp";
  std::ofstream out(temporary, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    const std::system_error error(errno, std::generic_category(), "cannot write " + path.string());
    fs::remove(temporary);
    throw error;
  }
  fs::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc < 3) throw std::invalid_argument("usage: pack HEADER DIRECTORY PATH...");
  const fs::path header = argv[1], directory = argv[2];
  fs::remove(header);

  std::deque<std::string> texts;
  std::vector<bundle::File> files;
  for (const char* path : std::span(argv + 3, argv + argc)) {
    files.push_back({path, texts.emplace_back(read_file(directory / path))});
  }
  write_file(header, bundle::to_header(bundle::pack(std::move(files))));
} catch (const std::exception& error) {
  std::cerr << "pack: " << error.what() << '\n';
  return EXIT_FAILURE;
}
