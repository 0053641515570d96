// Crypt::Twofish2, on Nettle.

#include <nettle/cbc.h>
#include <nettle/nettle-meta.h>
#include <nettle/twofish.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "extensions/binding.h"

namespace {

using binding::Arguments;
using std::uint8_t;

constexpr char kPackage[] = "Crypt::Twofish2";
constexpr std::size_t kBlockSize = TWOFISH_BLOCK_SIZE;

enum Mode { kEcb = 1, kCbc = 2, kCfb1 = 3 };
enum Direction { kEncrypt, kDecrypt };

const uint8_t* octets(std::string_view bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

class Cipher {
 public:
  Cipher(std::string_view key, Mode mode) : mode_(mode) {
    twofish_set_key(&schedule_, key.size(), octets(key));
  }
  ~Cipher() { explicit_bzero(this, sizeof *this); }

  // `size` is a multiple of the block size.
  void transform(Direction direction, std::size_t size, uint8_t* out, const uint8_t* in) {
    nettle_cipher_func* blocks =
        direction == kEncrypt ? nettle_twofish256.encrypt : nettle_twofish256.decrypt;
    switch (mode_) {
      case kEcb:
        return blocks(&schedule_, size, out, in);
      case kCbc:
        return (direction == kEncrypt ? cbc_encrypt : cbc_decrypt)(&schedule_, blocks, kBlockSize,
                                                                   vector_, size, out, in);
      case kCfb1:
        for (std::size_t i = 0; i < size; ++i) out[i] = feed_back(direction, in[i]);
    }
  }

 private:
  // 1-bit cipher feedback, which Nettle lacks. The vector holds the last 128 bits of ciphertext.
  uint8_t feed_back(Direction direction, uint8_t in) {
    uint8_t out = in;
    for (int bit = 7; bit >= 0; --bit) {
      uint8_t pad[kBlockSize];
      twofish_encrypt(&schedule_, kBlockSize, pad, vector_);
      out ^= (pad[0] >> 7) << bit;
      shift_in((direction == kEncrypt ? out : in) >> bit & 1);
    }
    return out;
  }

  void shift_in(unsigned carry) {
    for (std::size_t i = kBlockSize; i-- > 0; carry >>= 8) {
      carry |= vector_[i] << 1;
      vector_[i] = carry;
    }
  }

  twofish_ctx schedule_;
  uint8_t vector_[kBlockSize] = {};
  Mode mode_;
};

Mode mode_argument(SV* argument) {
  const std::optional<NV> number = binding::number_of(argument);
  for (const Mode mode : {kEcb, kCbc, kCfb1}) {
    if (number == NV(mode)) return mode;
  }
  croak("illegal mode: mode must be MODE_ECB, MODE_CBC or MODE_CFB1");
}

SV* create(Arguments arguments) {
  HV* package = binding::class_of(arguments[0]);
  const Mode mode = arguments.count > 2 ? mode_argument(arguments[2]) : kEcb;
  const std::string_view key = binding::bytes_of(arguments[1], kPackage);
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
    croak("wrong key length: key must be 128, 192 or 256 bits long");
  }
  SV* object = sv_bless(sv_2mortal(newRV_noinc(newSV(0))), package);
  binding::Attachment<Cipher>::attach(SvRV(object), key, mode);
  return object;
}

template <Direction direction>
SV* transform(Arguments arguments) {
  Cipher& cipher = binding::Attachment<Cipher>::of(arguments[0], kPackage);
  const std::string_view in = binding::bytes_of(arguments[1], kPackage);
  if (in.size() % kBlockSize != 0) {
    croak("wrong data length: data must be a multiple of the block size (16 bytes)");
  }
  SV* out = binding::new_bytes(in.size());
  cipher.transform(direction, in.size(), reinterpret_cast<uint8_t*>(SvPVX(out)), octets(in));
  return out;
}

constexpr binding::Function kFunctions[] = {
    {"new", nullptr, "class, key, mode = MODE_ECB", 2, 3, create},
    {"encrypt", nullptr, "self, data", 2, 2, transform<kEncrypt>},
    {"decrypt", nullptr, "self, data", 2, 2, transform<kDecrypt>},
};

constexpr struct {
  const char* name;
  IV value;
} kConstants[] = {
    {"keysize", TWOFISH_MAX_KEY_SIZE},
    {"blocksize", kBlockSize},
    {"MODE_ECB", kEcb},
    {"MODE_CBC", kCbc},
    {"MODE_CFB1", kCfb1},
};

}  // namespace

XS_EXTERNAL(boot_Crypt__Twofish2) {
  const I32 ax = XS_BOTHVERSION_SETXSUBFN_POPMARK_BOOTCHECK;
  binding::define(kPackage, kFunctions);
  HV* package = gv_stashpv(kPackage, GV_ADD);
  for (const auto& [name, value] : kConstants) newCONSTSUB(package, name, newSViv(value));
  Perl_xs_boot_epilog(ax);
}
