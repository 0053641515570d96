#include "extensions/binding.h"

namespace binding {
namespace {

void dispatch(CV* cv) {
  dXSARGS;
  const Function& function = *static_cast<const Function*>(XSANY.any_ptr);
  if (items < function.min_arguments || items > function.max_arguments) {
    croak_xs_usage(cv, function.parameters);
  }
  for (I32 i = 0; i < items; ++i) retain(ST(i));

  SV* result = function.body({ax, items});
  if (!result) XSRETURN_EMPTY;
  ST(0) = result;
  XSRETURN(1);
}

}  // namespace

void define(const char* package, std::span<const Function> functions) {
  for (const Function& function : functions) {
    SV* name = sv_2mortal(newSVpvf("%s::%s", package, function.name));
    CV* cv = newXSproto(SvPVX(name), dispatch, PL_xsubfilename, function.prototype);
    XSANY.any_ptr = const_cast<Function*>(&function);
  }
}

std::string_view bytes_of(SV* argument, const char* function) {
  STRLEN size;
  const char* data = SvPV_const(argument, size);
  if (!SvUTF8(argument)) return {data, size};

  SV* narrowed = newSVpvn_flags(data, size, SVf_UTF8 | SVs_TEMP);
  if (!sv_utf8_downgrade(narrowed, true)) croak("Wide character in %s", function);
  return {SvPVX(narrowed), SvCUR(narrowed)};
}

std::optional<NV> number_of(SV* argument) {
  SV* value = snapshot(argument);
  if (!SvAMAGIC(value) && !looks_like_number(value)) return std::nullopt;
  const NV number = SvNV(value);
  if (Perl_isnan(number)) return std::nullopt;
  return number;
}

HV* class_of(SV* invocant) {
  SV* value = snapshot(invocant);
  if (sv_isobject(value)) return retain(SvSTASH(SvRV(value)));
  if (!SvPOK(value)) croak("new must be called on a class or an object");
  return retain(gv_stashsv(value, GV_ADD));
}

SV* new_bytes(std::size_t size) {
  char* buffer = static_cast<char*>(PerlMem_malloc(size + 1));
  if (!buffer) croak("Not enough memory for a string of %zu bytes", size);
  buffer[size] = '\0';
  SV* bytes = sv_newmortal();
  sv_usepvn_flags(bytes, buffer, size, SV_HAS_TRAILING_NUL);
  return bytes;
}

SV* call(SV* code, std::initializer_list<SV*> arguments) {
  dSP;
  PUSHSTACK;
  PUSHMARK(SP);
  for (SV* argument : arguments) XPUSHs(argument);
  PUTBACK;
  call_sv(code, G_SCALAR);
  SV* result = *PL_stack_sp--;
  POPSTACK;
  return result;
}

}  // namespace binding
