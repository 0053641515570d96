#include "launcher/xs_init.h"

#include "bundle/bundle.h"
#include "perl_api.h"

#define EXTENSION(package, boot) XS_EXTERNAL(boot);
#include "extensions.inc"
#undef EXTENSION

namespace {

struct Bootstrap {
  const char* name;
  XSUBADDR_t function;
};

constexpr Bootstrap kBootstraps[] = {
#define EXTENSION(package, boot) {package "::bootstrap", boot},
#include "extensions.inc"
#undef EXTENSION
};

}  // namespace

void xs_init() {
  bundle::define_functions();
  for (const auto& [name, function] : kBootstraps) newXS(name, function, bundle::kSourceName);
  bundle::queue_boot_snippet();
}
