# Loaded into vornpack ahead of a program: prints what the compiler makes of that program, as Perl,
# with every sub and BEGIN block, and runs nothing.
package Decompile;

use strict;
use B::Deparse;
use O 'Deparse';

# B::Deparse gives up on a loop whose first statement was folded away, as "DEBUG and warn" is.
my $is_state = \&B::Deparse::is_state;
no warnings 'redefine';
*B::Deparse::is_state = sub {
    &$is_state || (caller 1)[3] eq 'B::Deparse::loop_common' && $_[0]->isa('B::COP');
};

1;
