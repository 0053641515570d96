#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "launcher/xs_init.h"
#include "perl_api.h"

static PerlInterpreter* my_perl;

int main(int argc, char** argv) {
  PERL_SYS_INIT3(&argc, &argv, &environ);

  my_perl = perl_alloc();
  if (!my_perl) {
    std::fputs("vornpack: cannot allocate the interpreter\n", stderr);
    return EXIT_FAILURE;
  }
  perl_construct(my_perl);

  // END blocks run in perl_destruct, and so also when the program never got to run.
  PL_exit_flags |= PERL_EXIT_DESTRUCT_END;

  // Null stands for environ as it is when %ENV is filled. Given today's array, the interpreter
  // would go back to it and lose the PERL5DB that it sets for -d:Module.
  if (perl_parse(my_perl, xs_init, argc, argv, nullptr) == 0) perl_run(my_perl);

  const int status = perl_destruct(my_perl);
  perl_free(my_perl);
  PERL_SYS_TERM();
  return status;
}
