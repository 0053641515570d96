// Compress::LZF. Stored data depends on every byte of these formats.
//
// A *block* is the original length, coded like a character in the old 1-to-6-byte UTF-8, and then
// the LZF stream. compress() gives a block, or a zero byte and the original. A frozen scalar begins
// with a Tag, unless it is a plain value that is empty or begins with a byte above kLastTag.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>

#include "extensions/binding.h"

// lzf.h does not cover the build in which the caller supplies the hash table.
extern "C" {
unsigned lzf_compress(const void* in, unsigned in_size, void* out, unsigned out_size, void* table);
unsigned lzf_decompress(const void* in, unsigned in_size, void* out, unsigned out_size);
}

namespace {

using binding::Arguments;
using std::string_view;

enum Tag : unsigned char {
  kVerbatim = 0,             // then a string
  kCompressed = 1,           // then the block of a string
  kUndefOrImage = 2,         // alone, undef; else kReference or kValue, and then the whole image
  kCompressedReference = 3,  // then the block of a whole kReference form
  kReference = 4,            // the image of a reference, which begins with this byte by itself
  kCompressedValue = 5,      // then the block of a whole kValue form
  kValue = 6,                // the image of a reference to the value, its leading 4 made a 6
  kLastTag = 7,
};

constexpr std::size_t kMinCompressible = 11;
constexpr std::size_t kMaxLength = INT32_MAX;
constexpr std::size_t kMaxExpansion = 88;  // a back reference of 3 bytes stands for up to 264

unsigned char byte_at(string_view bytes, std::size_t i) { return bytes[i]; }
string_view view_of(SV* bytes) { return {SvPVX(bytes), SvCUR(bytes)}; }

SV* concatenate(std::initializer_list<unsigned char> tags, string_view bytes) {
  SV* result = binding::new_bytes(tags.size() + bytes.size());
  std::ranges::copy(bytes, std::ranges::copy(tags, SvPVX(result)).out);
  return result;
}

// Returns the end of what it wrote, at most 6 bytes on.
char* write_length(char* out, std::uint32_t length) {
  const int continuations = length < 0x80 ? 0 : (std::bit_width(length) - 2) / 5;
  const unsigned marker = continuations ? 0xff80 >> continuations : 0;
  *out++ = marker | length >> 6 * continuations;
  for (int i = continuations; i-- > 0;) *out++ = 0x80 | (length >> 6 * i & 0x3f);
  return out;
}

// Takes the length off the front of a block. Gives 0, which no block has, if it is malformed.
std::uint32_t take_length(string_view& block) {
  if (block.empty()) return 0;
  const int ones = std::countl_one(byte_at(block, 0));
  const std::size_t size = std::max(ones, 1);
  if (ones == 1 || ones > 6 || block.size() < size) return 0;

  std::uint32_t length = byte_at(block, 0) & 0x7f >> ones;
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte_at(block, i) & 0xc0) != 0x80) return 0;
    length = length << 6 | (byte_at(block, i) & 0x3f);
  }
  block.remove_prefix(size);
  return length;
}

// The tags and the block of `bytes`, or null if that takes more than `limit` bytes.
SV* try_compress(std::initializer_list<unsigned char> tags, string_view bytes, std::size_t limit) {
  if (bytes.size() < kMinCompressible || bytes.size() > kMaxLength) return nullptr;

  constexpr std::size_t kSlack = 4;  // liblzf gives up this far short of the end of its buffer
  SV* result = binding::new_bytes(limit + kSlack);
  char* stream = write_length(std::ranges::copy(tags, SvPVX(result)).out, bytes.size());

  static const void* table[1 << HLOG];
  std::ranges::fill(table, nullptr);  // so that equal inputs give equal streams
  const unsigned stream_size =
      lzf_compress(bytes.data(), bytes.size(), stream, SvEND(result) - stream, table);
  const std::size_t size = stream + stream_size - SvPVX(result);
  if (stream_size == 0 || size > limit) return nullptr;

  SvCUR_set(result, size);
  *SvEND(result) = '\0';
  SvPV_shrink_to_cur(result);
  return result;
}

SV* expand(string_view block) {
  const std::uint32_t length = take_length(block);
  if (length == 0 || (length - 1) / kMaxExpansion >= block.size()) {
    croak("compressed data corrupted (invalid length)");
  }
  SV* result = binding::new_bytes(length);
  if (lzf_decompress(block.data(), block.size(), SvPVX(result), length) != length) {
    croak("compressed data corrupted (size mismatch)");
  }
  return result;
}

SV* compress(Arguments arguments) {
  const string_view bytes = binding::bytes_of(arguments[0], "Compress::LZF::compress");
  if (bytes.empty()) return concatenate({}, bytes);
  SV* block = try_compress({}, bytes, bytes.size());
  return block ? block : concatenate({kVerbatim}, bytes);
}

SV* decompress(Arguments arguments) {
  const string_view bytes = binding::bytes_of(arguments[0], "Compress::LZF::decompress");
  if (bytes.empty()) return concatenate({}, bytes);
  return bytes[0] == kVerbatim ? concatenate({}, bytes.substr(1)) : expand(bytes);
}

struct {
  SV* package;
  SV* freeze;
  SV* thaw;
} serializer;  // names

SV* set_serializer(Arguments arguments) {
  for (I32 i = 0; i < arguments.count; ++i) {
    arguments[i] = binding::snapshot(arguments[i]);
    if (!SvPOK(arguments[i])) croak("Compress::LZF::set_serializer(): expected three names");
  }
  sv_setsv(serializer.package, arguments[0]);
  sv_setsv(serializer.freeze, arguments[1]);
  sv_setsv(serializer.thaw, arguments[2]);
  return nullptr;
}

// The function of that name, or null if it is unknown or only declared.
SV* defined_function(SV* name) {
  CV* code = get_cvn_flags(SvPVX(name), SvCUR(name), SvUTF8(name));
  return code && (CvROOT(code) || CvXSUB(code)) ? MUTABLE_SV(code) : nullptr;
}

SV* call_serializer(SV* name, SV* argument) {
  save_scalar(PL_errgv);  // loading clears $@, and so may the serializer
  SV* function = defined_function(name);
  if (!function) {
    load_module(PERL_LOADMOD_NOIMPORT, newSVsv(serializer.package), nullptr);
    function = defined_function(name);
  }
  if (!function) croak("Compress::LZF: the serializer has no function %" SVf, SVfARG(name));
  return binding::snapshot(binding::call(function, {argument}));
}

// What a variant of sfreeze compresses, besides what each one before it does.
enum class Compress { kEscapedStrings, kImages, kAllStrings };

SV* freeze_string(SV* value, Compress level) {
  const string_view bytes = view_of(value);
  const bool escaped = !bytes.empty() && byte_at(bytes, 0) <= kLastTag;
  if (escaped || level == Compress::kAllStrings) {
    if (SV* frozen = try_compress({kCompressed}, bytes, bytes.size() + escaped)) return frozen;
  }
  return escaped ? concatenate({kVerbatim}, bytes) : binding::snapshot(value);
}

SV* freeze_image(SV* value, Compress level) {
  const Tag tag = SvROK(value) ? kReference : kValue;
  SV* copy = binding::snapshot(value);
  SV* answer = call_serializer(serializer.freeze, tag == kValue ? sv_2mortal(newRV(copy)) : copy);
  if (!SvOK(answer)) croak("Compress::LZF::sfreeze(): the serializer returned nothing");

  const string_view image = binding::bytes_of(answer, "Compress::LZF::sfreeze");
  SV* form = image.starts_with(kReference) ? concatenate({tag}, image.substr(1))
                                           : concatenate({kUndefOrImage, tag}, image);
  if (level == Compress::kEscapedStrings) return form;
  const Tag outer = tag == kReference ? kCompressedReference : kCompressedValue;
  SV* compressed = try_compress({outer}, view_of(form), SvCUR(form));
  return compressed ? compressed : form;
}

SV* without_magic(SV* argument) {
  return SvGMAGICAL(argument) ? binding::snapshot(argument) : argument;
}

bool is_number(SV* value) { return SvNIOK(value) && !SvPOK(value); }

template <Compress level>
SV* sfreeze(Arguments arguments) {
  SV* value = without_magic(arguments[0]);
  if (!SvOK(value)) return concatenate({kUndefOrImage}, {});
  if (is_number(value)) return binding::snapshot(value);
  if (SvPOK(value) && !SvUTF8(value)) return freeze_string(value, level);
  return freeze_image(value, level);
}

[[noreturn]] void refuse_frozen() { croak("Compress::LZF::sthaw(): invalid data"); }

// Thaws one of the uncompressed forms of an image, which must be of the kind `tag`.
SV* thaw_image(string_view form, Tag tag) {
  const bool prefixed = form.starts_with(kUndefOrImage);
  form.remove_prefix(prefixed);
  if (!form.starts_with(tag)) refuse_frozen();
  form.remove_prefix(1);

  SV* image = prefixed ? concatenate({}, form) : concatenate({kReference}, form);
  SV* reference = call_serializer(serializer.thaw, image);
  if (!SvROK(reference)) refuse_frozen();
  if (tag == kReference) return reference;
  if (SvTYPE(SvRV(reference)) >= SVt_PVAV) refuse_frozen();
  return binding::snapshot(binding::retain(SvRV(reference)));
}

SV* sthaw(Arguments arguments) {
  SV* value = without_magic(arguments[0]);
  if (!SvOK(value) || (SvROK(value) && !SvAMAGIC(value))) refuse_frozen();
  if (is_number(value)) return binding::snapshot(value);

  const string_view frozen = binding::bytes_of(value, "Compress::LZF::sthaw");
  if (frozen.empty() || byte_at(frozen, 0) > kLastTag) return concatenate({}, frozen);

  const string_view rest = frozen.substr(1);
  switch (frozen[0]) {
    case kVerbatim:
      return concatenate({}, rest);
    case kCompressed:
      return expand(rest);
    case kUndefOrImage:
      if (rest.empty()) return sv_newmortal();
      return thaw_image(frozen, rest[0] == kValue ? kValue : kReference);
    case kReference:
    case kValue:
      return thaw_image(frozen, Tag(frozen[0]));
    case kCompressedReference:
      return thaw_image(view_of(expand(rest)), kReference);
    case kCompressedValue:
      return thaw_image(view_of(expand(rest)), kValue);
  }
  refuse_frozen();
}

constexpr binding::Function kFunctions[] = {
    {"compress", "$", "data", 1, 1, compress},
    {"decompress", "$", "data", 1, 1, decompress},
    {"sfreeze", "$", "scalar", 1, 1, sfreeze<Compress::kEscapedStrings>},
    {"sfreeze_cr", "$", "scalar", 1, 1, sfreeze<Compress::kImages>},
    {"sfreeze_c", "$", "scalar", 1, 1, sfreeze<Compress::kAllStrings>},
    {"sthaw", "$", "data", 1, 1, sthaw},
    {"set_serializer", nullptr, "package, freeze, thaw", 3, 3, set_serializer},
};

}  // namespace

XS_EXTERNAL(boot_Compress__LZF) {
  const I32 ax = XS_BOTHVERSION_SETXSUBFN_POPMARK_BOOTCHECK;
  serializer = {newSVpvs("Storable"), newSVpvs("Storable::net_mstore"),
                newSVpvs("Storable::mretrieve")};
  binding::define("Compress::LZF", kFunctions);
  Perl_xs_boot_epilog(ax);
}
