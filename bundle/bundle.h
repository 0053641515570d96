// What the launcher needs of the embedded files.
#pragma once

namespace bundle {

// The source file that the interpreter reports for every function defined at start-up.
inline constexpr char kSourceName[] = "bundle";

// Defines vorn::find and vorn::list.
void define_functions();

// Has the interpreter begin by making the embedded files its only source of modules. The snippet
// calls vorn::find and PerlIO::scalar::bootstrap, which must be defined by then.
void queue_boot_snippet();

}  // namespace bundle
