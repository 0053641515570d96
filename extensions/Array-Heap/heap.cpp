// Array::Heap. A comparison can run Perl code that dies or changes the array, which rules out
// <algorithm>'s heaps: here elements only ever trade places, so that the array is whole at every
// comparison, and no pointer into it is kept across one.

#include <utility>

#include "extensions/binding.h"

namespace {

using binding::Arguments;
using binding::retain;

// The array that a value refers to, if it does.
AV* array_in(SV* value) {
  return SvROK(value) && SvTYPE(SvRV(value)) == SVt_PVAV ? MUTABLE_AV(SvRV(value)) : nullptr;
}

// Each of the three forms is an order: made from the first argument, of which it uses up
// kArguments, it tells whether one element is greater than another.

struct Numbers {
  static bool is_plain(SV* key) { return SvNIOK(key); }
  static NV value(SV* key) { return SvIOK_notUV(key) ? SvIVX(key) : SvNV(key); }
  static bool greater(SV* a, SV* b) { return value(a) > value(b); }
};

struct Strings {
  static bool is_plain(SV* key) { return SvPOK(key); }
  static bool greater(SV* a, SV* b) { return sv_cmp(a, b) > 0; }
};

// Compares elements as Kind, and array references by their first elements.
template <class Kind>
class KeyOrder {
 public:
  static constexpr int kArguments = 0;

  explicit KeyOrder(SV*) {}

  bool greater(SV* a, SV* b) const {
    if (SV* key_a = plain_key(a), *key_b = plain_key(b); key_a && key_b) {
      return Kind::greater(key_a, key_b);
    }
    ENTER;
    SAVETMPS;
    retain(b);
    SV* key_a = copied_key(retain(a));
    const bool result = Kind::greater(key_a, copied_key(b));
    FREETMPS;
    LEAVE;
    return result;
  }

 private:
  // The key, provided that no Perl code can run in getting at it or comparing it.
  static SV* plain_key(SV* element) {
    if (SvGMAGICAL(element)) return nullptr;
    SV* key = element;
    if (AV* array = array_in(element)) {
      key = SvRMAGICAL(array) || AvFILLp(array) < 0 ? nullptr : AvARRAY(array)[0];
    }
    return key && !SvGMAGICAL(key) && Kind::is_plain(key) ? key : nullptr;
  }

  static SV* copied_key(SV* element) {
    SV* copy = binding::snapshot(element);
    AV* array = array_in(copy);
    if (!array) return copy;
    SV** first = av_fetch(array, 0, false);
    return first ? binding::snapshot(retain(*first)) : &PL_sv_undef;
  }
};

// Asks a block, which sees the elements as the calling package's $a and $b.
class BlockOrder {
 public:
  static constexpr int kArguments = 1;

  explicit BlockOrder(SV* block)
      : block_(binding::snapshot(block)), a_(localize("a")), b_(localize("b")) {
    if (!SvROK(block_) || SvTYPE(SvRV(block_)) != SVt_PVCV) {
      croak("Array::Heap: the comparison is not a code reference");
    }
  }

  bool greater(SV* a, SV* b) const {
    ENTER;
    SAVETMPS;
    alias(a_, a);
    alias(b_, b);
    SV* verdict = binding::call(block_, {});
    const bool result = SvNV(verdict) > 0;
    FREETMPS;
    LEAVE;
    return result;
  }

 private:
  static GV* localize(const char* name) {
    GV* variable = gv_fetchpv(name, GV_ADDMULTI | GV_NOTQUAL, SVt_PV);
    save_scalar(variable);
    return variable;
  }

  static void alias(GV* variable, SV* element) {
    if (SV* old = std::exchange(GvSV(variable), SvREFCNT_inc_simple_NN(element))) SAVEFREESV(old);
  }

  SV* block_;
  GV* a_;
  GV* b_;
};

SSize_t length_of(AV* array) { return AvFILLp(array) + 1; }

void check_usable(AV* array) {
  if (SvTIED_mg(MUTABLE_SV(array), PERL_MAGIC_tied)) {
    croak("Array::Heap: a tied array cannot be a heap");
  }
  if (SvREADONLY(array)) croak_no_modify();
  if (!AvREAL(array)) Perl_av_reify(array);  // @_ does not own its elements until asked to
}

// The first `size` elements of an array, of which all but the one being repaired are a heap.
template <class Order>
class Heap {
 public:
  Heap(const Order& order, AV* array, SSize_t size)
      : order_(order), array_(array), length_(length_of(array)), size_(size) {}

  void swap(SSize_t i, SSize_t j) { std::swap(AvARRAY(array_)[i], AvARRAY(array_)[j]); }

  void sift_up(SSize_t i) {
    for (SSize_t parent; i > 0 && greater(parent = (i - 1) / 2, i); i = parent) swap(parent, i);
  }

  void sift_down(SSize_t i) {
    for (SSize_t child; (child = 2 * i + 1) < size_; i = child) {
      if (child + 1 < size_ && greater(child, child + 1)) ++child;
      if (!greater(i, child)) break;
      swap(i, child);
    }
  }

  void repair(SSize_t i) {
    sift_up(i);
    sift_down(i);
  }

 private:
  SV* at(SSize_t i) const { return AvARRAY(array_)[i] ? AvARRAY(array_)[i] : &PL_sv_undef; }

  bool greater(SSize_t i, SSize_t j) const {
    const bool result = order_.greater(at(i), at(j));
    check_usable(array_);
    if (length_of(array_) != length_) croak("Array::Heap: the array changed during a comparison");
    return result;
  }

  const Order& order_;
  AV* array_;
  SSize_t length_;
  SSize_t size_;
};

// Take this argument last: no Perl code may run between its checks and its use.
AV* array_argument(SV* argument) {
  SvGETMAGIC(argument);
  AV* array = array_in(argument);
  if (!array) croak("Array::Heap: the heap is not an array reference");
  check_usable(retain(array));
  return array;
}

NV index_argument(SV* argument) {
  const std::optional<NV> index = binding::number_of(argument);
  if (!index) croak("Array::Heap: the index is not a number");
  if (*index < 0) croak("Array::Heap: the index is negative");
  return *index;
}

template <class Order>
SV* remove(const Order& order, AV* array, NV index) {
  if (index >= length_of(array)) return &PL_sv_undef;
  const SSize_t i = index, last = length_of(array) - 1;
  if (i < last) {
    Heap heap(order, array, last);
    heap.swap(i, last);
    heap.repair(i);
  }
  return sv_2mortal(av_pop(array));
}

template <class Order>
SV* make(Arguments arguments) {
  const Order order(arguments[0]);
  AV* array = array_argument(arguments[Order::kArguments]);
  Heap heap(order, array, length_of(array));
  for (SSize_t i = length_of(array) / 2; i-- > 0;) heap.sift_down(i);
  return nullptr;
}

template <class Order>
SV* push(Arguments arguments) {
  const Order order(arguments[0]);
  const I32 first = Order::kArguments + 1;
  for (I32 i = first; i < arguments.count; ++i) arguments[i] = binding::snapshot(arguments[i]);

  AV* array = array_argument(arguments[Order::kArguments]);
  const SSize_t old_length = length_of(array);
  for (I32 i = first; i < arguments.count; ++i) {
    SvTEMP_off(arguments[i]);
    av_push(array, SvREFCNT_inc_simple_NN(arguments[i]));
  }
  Heap heap(order, array, length_of(array));
  for (SSize_t i = old_length; i < length_of(array); ++i) heap.sift_up(i);
  return nullptr;
}

template <class Order>
SV* pop(Arguments arguments) {
  const Order order(arguments[0]);
  return remove(order, array_argument(arguments[Order::kArguments]), 0);
}

template <class Order>
SV* splice(Arguments arguments) {
  const Order order(arguments[0]);
  const NV index = index_argument(arguments[Order::kArguments + 1]);
  return remove(order, array_argument(arguments[Order::kArguments]), index);
}

template <class Order>
SV* adjust(Arguments arguments) {
  const Order order(arguments[0]);
  const NV index = index_argument(arguments[Order::kArguments + 1]);
  AV* array = array_argument(arguments[Order::kArguments]);
  if (index >= length_of(array)) croak("Array::Heap: the index is past the end of the heap");
  Heap(order, array, length_of(array)).repair(index);
  return nullptr;
}

constexpr binding::Function kFunctions[] = {
    {"make_heap", "\\@", "heap", 1, 1, make<KeyOrder<Numbers>>},
    {"make_heap_lex", "\\@", "heap", 1, 1, make<KeyOrder<Strings>>},
    {"make_heap_cmp", "&\\@", "block, heap", 2, 2, make<BlockOrder>},
    {"push_heap", "\\@@", "heap, ...", 1, I32_MAX, push<KeyOrder<Numbers>>},
    {"push_heap_lex", "\\@@", "heap, ...", 1, I32_MAX, push<KeyOrder<Strings>>},
    {"push_heap_cmp", "&\\@@", "block, heap, ...", 2, I32_MAX, push<BlockOrder>},
    {"pop_heap", "\\@", "heap", 1, 1, pop<KeyOrder<Numbers>>},
    {"pop_heap_lex", "\\@", "heap", 1, 1, pop<KeyOrder<Strings>>},
    {"pop_heap_cmp", "&\\@", "block, heap", 2, 2, pop<BlockOrder>},
    {"splice_heap", "\\@$", "heap, index", 2, 2, splice<KeyOrder<Numbers>>},
    {"splice_heap_lex", "\\@$", "heap, index", 2, 2, splice<KeyOrder<Strings>>},
    {"splice_heap_cmp", "&\\@$", "block, heap, index", 3, 3, splice<BlockOrder>},
    {"adjust_heap", "\\@$", "heap, index", 2, 2, adjust<KeyOrder<Numbers>>},
    {"adjust_heap_lex", "\\@$", "heap, index", 2, 2, adjust<KeyOrder<Strings>>},
    {"adjust_heap_cmp", "&\\@$", "block, heap, index", 3, 3, adjust<BlockOrder>},
};

}  // namespace

XS_EXTERNAL(boot_Array__Heap) {
  const I32 ax = XS_BOTHVERSION_SETXSUBFN_POPMARK_BOOTCHECK;
  binding::define("Array::Heap", kFunctions);
  Perl_xs_boot_epilog(ax);
}
