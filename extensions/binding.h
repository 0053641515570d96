// What our extensions share in taking arguments from Perl and handing results back.
//
// Reading any argument may run Perl code (a tie, an overload, a warning handler) that dies, moves
// the stack or frees the other arguments.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "perl_api.h"

namespace binding {

// The arguments of one call. Each stays alive until the call returns, wherever the stack moves.
struct Arguments {
  I32 base;
  I32 count;

  SV*& operator[](I32 i) const { return PL_stack_base[base + i]; }
};

// A function for Perl to call. Its body returns a mortal, or null for the empty list.
struct Function {
  const char* name;
  const char* prototype;
  const char* parameters;  // for the usage message
  I32 min_arguments;
  I32 max_arguments;
  SV* (*body)(Arguments);
};

// Defines the functions in a package, from its bootstrap function. The table must be static.
void define(const char* package, std::span<const Function> functions);

// Keeps a value alive until the current scope, at the latest the XS call, ends.
template <class Value>
Value* retain(Value* value) {
  SAVEFREESV(SvREFCNT_inc_simple_NN(value));
  return value;
}

// A mortal copy, with the argument's get-magic run once.
inline SV* snapshot(SV* argument) { return sv_mortalcopy_flags(argument, SV_GMAGIC | SV_NOSTEAL); }

// The argument as bytes, valid until Perl code next runs. Dies on a wide character.
std::string_view bytes_of(SV* argument, const char* function);

// The argument's numeric value, if it is a number.
std::optional<NV> number_of(SV* argument);

// The package that a constructor was called on, by name or through one of its objects.
HV* class_of(SV* invocant);

// A mortal string of `size` bytes for the caller to fill. Where Perl's own allocator would end the
// process, this dies.
SV* new_bytes(std::size_t size);

// Calls Perl code in scalar context, on a stack of its own so that no `last` or `goto` can leave it
// through our frames.
SV* call(SV* code, std::initializer_list<SV*> arguments);

// Ties a C++ object to the Perl value that stands for it. Perl code can neither forge nor copy the
// tie, and the object is destroyed exactly when the value is freed.
template <class T>
class Attachment {
 public:
  // T's constructor must not die.
  template <class... Parameters>
  static T& attach(SV* value, Parameters... parameters) {
    char* storage;
    Newx(storage, sizeof(T), char);
    sv_magicext(value, nullptr, PERL_MAGIC_ext, &kTable, storage, 0)->mg_flags |= MGf_LOCAL;
    return *new (storage) T(parameters...);
  }

  // The object behind a method's invocant, retained.
  static T& of(SV* invocant, const char* package) {
    SvGETMAGIC(invocant);
    const MAGIC* magic = SvROK(invocant) && SvTYPE(SvRV(invocant)) >= SVt_PVMG
                             ? mg_findext(SvRV(invocant), PERL_MAGIC_ext, &kTable)
                             : nullptr;
    if (!magic) croak("object is not of type %s", package);
    retain(SvRV(invocant));
    return *reinterpret_cast<T*>(magic->mg_ptr);
  }

 private:
  static int on_free(SV*, MAGIC* magic) {
    reinterpret_cast<T*>(magic->mg_ptr)->~T();
    Safefree(magic->mg_ptr);
    return 0;
  }
  static int on_local(SV*, MAGIC*) { return 0; }

  static constexpr MGVTBL kTable = {nullptr, nullptr, nullptr, nullptr,
                                    on_free, nullptr, nullptr, on_local};
};

}  // namespace binding
