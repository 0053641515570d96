// Perl mostly copies strings of a few bytes, and the static C library copies everything with the
// processor's string instructions, which are slow to start. The linker's --wrap sends memcpy and
// memmove here, where short copies take two loads and two stores.

#include <cstddef>
#include <cstdint>

namespace {

// Moves from one to two Words' worth of bytes as a first and a last word, which may overlap.
template <class Word>
[[gnu::always_inline]] inline void move_ends(char* to, const char* from, std::size_t size) {
  const std::size_t last_offset = size - sizeof(Word);
  Word first, last;
  __builtin_memcpy(&first, from, sizeof(Word));
  __builtin_memcpy(&last, from + last_offset, sizeof(Word));
  __builtin_memcpy(to, &first, sizeof(Word));
  __builtin_memcpy(to + last_offset, &last, sizeof(Word));
}

}  // namespace

extern "C" {

void* __real_memmove(void* to, const void* from, std::size_t size);

// The C library calls this before it has set up the stack protector's canary.
[[gnu::no_stack_protector]] void* __wrap_memmove(char* to, const char* from, std::size_t size) {
  if (size > 16) return __real_memmove(to, from, size);
  if (size >= 8) {
    move_ends<std::uint64_t>(to, from, size);
  } else if (size >= 4) {
    move_ends<std::uint32_t>(to, from, size);
  } else if (size >= 2) {
    move_ends<std::uint16_t>(to, from, size);
  } else if (size == 1) {
    *to = *from;
  }
  return to;
}

[[gnu::alias("__wrap_memmove")]] void* __wrap_memcpy(char* to, const char* from, std::size_t size);

}  // extern "C"
