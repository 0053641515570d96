# An EV::Loop that polls in a thread of its own and interrupts the program to run its callbacks.
#
#   my $loop = EV::Loop::Async->new($flags, @interrupt_options);    # or EV::Loop::Async::default
#   {
#       $loop->scope_lock;    # or lock ... unlock, around every change to the watchers
#       $timer = $loop->timer(1, 0, sub { $done = 1 });
#       $loop->notify;        # the thread is to look at its watchers again
#   }
#   1 until $done;
#
#   $loop->interrupt                       its Async::Interrupt
#   $loop->set_max_foreground_loops($n)    after callbacks, poll up to $n more times right away
#
# Callbacks wait while the program blocks (sleep, EV::run, AnyEvent's recv), unless it watches
# $loop->interrupt->pipe_fileno.
package EV::Loop::Async;

use strict;
use Async::Interrupt ();
use EV               ();
use XSLoader         ();

our $VERSION = '1.01';
our @ISA     = 'EV::Loop';
our ($LOOP, $INTERRUPT);

XSLoader::load __PACKAGE__, $VERSION;

sub default {
    $LOOP ||= __PACKAGE__->new;
    $INTERRUPT = $LOOP->interrupt;
    return $LOOP;
}

# Not EV::Loop's. The loop goes when its value is freed, which is always after its last watcher.
sub DESTROY { }

1;
