#pragma once

// Gives the interpreter everything that vornpack adds to it. perl_parse calls this once, after the
// switches and before it compiles any Perl.
void xs_init();
