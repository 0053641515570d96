#include "bundle/bundle.h"

#include <string_view>

#include "bundle/format.h"
#include "packed.h"
#include "perl_api.h"

namespace bundle {
namespace {

constexpr Reader kFiles(kPacked.index, kPacked.data);

// Replaces @INC by a hook that opens a module's text in memory. The "scalar" layer is booted by
// hand because the interpreter would otherwise ask the hook itself for it.
constexpr std::string_view kBootSnippet = R"( BEGIN{package vorn;our$inc_prefix;)"
                                          R"(my$perlio_inc=sub{)"
                                          R"(my$data=find"$_[1]"or return;)"
                                          R"($INC{$_[1]}="$inc_prefix$_[1]";)"
                                          R"(open my$fh,"<",\$data;$fh};)"
                                          R"(PerlIO::scalar->bootstrap;)"
                                          R"(@INC=$perlio_inc;})";
static_assert(kBootSnippet.size() == 184);

SV* mortal_copy(std::string_view bytes) { return sv_2mortal(newSVpvn(bytes.data(), bytes.size())); }

void xs_find(CV*) {
  dXSARGS;
  if (items != 1) croak("Usage: vorn::find ($path)");

  STRLEN length;
  const char* path = SvPV(ST(0), length);  // May run Perl code that moves the stack: ST only.
  const auto text = kFiles.find({path, length});
  if (!text) XSRETURN(0);

  ST(0) = mortal_copy(*text);
  XSRETURN(1);
}

void xs_list(CV*) {
  dXSARGS;
  if (items != 0) croak("Usage: vorn::list");

  EXTEND(SP, kEntryCount);
  for (int i = 0; i < kEntryCount; ++i) ST(i) = mortal_copy(kFiles.path(i));
  XSRETURN(kEntryCount);
}

}  // namespace

void define_functions() {
  newXS_flags("vorn::find", xs_find, kSourceName, "$", 0);
  newXS_flags("vorn::list", xs_list, kSourceName, "", 0);
}

void queue_boot_snippet() {
  Perl_av_create_and_unshift_one(&PL_preambleav, newSVpv(kBootSnippet.data(), kBootSnippet.size()));
}

}  // namespace bundle
