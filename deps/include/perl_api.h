// The interpreter's C interface. Include it last: its macros claim many plain names.
//
// Perl leaves a frame by longjmp whenever something dies, so no object with a destructor may be
// alive across a call that can die. Mortals and the save stack take their place.
#pragma once

// clang-format off
#include <EXTERN.h>
#include <perl.h>
#include <XSUB.h>
// clang-format on
