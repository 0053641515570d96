# EV::Loop::Async.
use v5.36;
use Test::More;
use Vornpack;

# No signal is handled in these programs, not even EV's SIGCHLD: on return from a handler, QEMU 7.2
# gives the interrupted thread the thread-local storage of the newest one.
my $preamble = <<'EOF';
use EV::Loop::Async;
$SIG{CHLD} = "DEFAULT";
$| = 1;
sub loop { EV::Loop::Async->new(@_) }
sub nap { select undef, undef, undef, shift // 0.05 }
sub entries { opendir my $dir, "/proc/self/$_[0]" or die; scalar(() = readdir $dir) }

# Adds a timer as the interface asks, with a lock and a notification.
sub timer { my $loop = shift; $loop->scope_lock; $loop->notify; $loop->timer(@_) }

$loop = loop;
EOF

check_programs $preamble,
    'callbacks interrupt a busy program and leave its state alone' => [ q{
        $w = timer $loop, 0, 0.001, sub { eval { die "inner" }; $! = 9; ++$count };
        eval { die "outer\n" }; $! = 2;
        @list = (1, 2, do { 1 until $count > 5; 3 }); print @list, 0 + $!, $@}, "1232outer\n" ],
    'I/O, on a loop with flags' => [ q{
        $loop = loop EV::BACKEND_POLL; pipe $r, $out;
        $loop->lock; $w = $loop->io($r, EV::READ, sub { sysread $r, $got, 9 }); $loop->unlock; $loop->notify;
        syswrite $out, "data"; 1 until $got; print $got, $loop->backend == EV::BACKEND_POLL}, 'data1' ],
    'locks nest and put callbacks off' => [ q{
        $loop->lock for 1, 2; $w = timer $loop, 0, 0, sub { print "fired"; $done = 1 };
        $loop->unlock; nap; print "held "; $loop->unlock; 1 until $done}, 'held fired' ],
    'an exception ends a scope_lock' => [ q{
        eval { $loop->scope_lock; $w = timer $loop, 0, 0, sub { print "fired"; $done = 1 };
               nap; print "held "; die };
        1 until $done}, 'held fired' ],
    'a timer counts from now, however long the loop was idle' => [ q{
        nap; $now = EV::time; $loop->lock; print $loop->now >= $now}, 1 ],
    'an idle loop does not spin' => [ q{
        $before = $loop->iteration; nap; print $loop->iteration - $before}, 0 ],
    'the interrupt object takes the options, and can be blocked' => [ q{
        $loop = loop 0, cb => sub { $told = 1 }; $loop->interrupt->block;
        $w = timer $loop, 0, 0, sub { $done = 1 }; nap; print $done // "blocked ";
        $loop->interrupt->unblock; 1 until $done && $told}, 'blocked ' ],
    'the default loop' => [ q{
        print EV::Loop::Async::default == $EV::Loop::Async::LOOP,
            EV::Loop::Async::default->interrupt == $EV::Loop::Async::INTERRUPT,
            $loop->isa("EV::Loop")}, '111' ],
    'foreground loops add rounds to one interruption' => [ q{
        $loop->interrupt->block; $w = $loop->idle(sub { ++$count }); $loop->notify;
        $loop->interrupt->handle until $count;
        for my $rounds (0, 4) {
            $loop->set_max_foreground_loops($rounds);
            $count = 0; $loop->interrupt->handle until $count; print $count;
        }}, '15' ],
    'a callback that dies' => [ q{
        $EV::DIED = sub { $error = $@ }; $w = timer $loop, 0, 0, sub { die "oops\n" };
        1 until $error; print $error}, "oops\n" ],
    'the thread blocks every signal' => [ q{
        use POSIX qw(:signal_h); sigprocmask SIG_BLOCK, $set = POSIX::SigSet->new(SIGUSR1);
        kill USR1 => $$; nap; sigpending $set; print $set->ismember(SIGUSR1)}, 1 ],
    'watchers changed without the lock' => [ q{
        $tick = timer $loop, 0, 0.0001, sub { ++$count };
        $w[rand 50] = $loop->timer(rand 0.001, 0, sub { }) until $count > 200}, '' ],
    'dropped loops leave nothing behind' => [ q{
        @before = map entries($_), qw(fd task);
        for my $n (1 .. 300) { my $loop = loop; my $w = timer $loop, 0, 0, sub { }; $loop->lock if $n % 2 }
        nap until entries("task") == $before[1];
        print entries("fd") - $before[0]}, 0 ],
    'a loop dropped with events pending, and its interrupt used afterwards' => [ q{
        $interrupt = $loop->interrupt; $interrupt->block; $w = timer $loop, 0, 0, sub { print "fired" }; nap;
        undef $w; undef $loop; $interrupt->unblock; $interrupt->signal}, '' ],
    'a loop dropped by its own callback' => [ q{
        $w = timer $loop, 0.01, 0, sub { undef $w; undef $loop }; 1 while $loop}, '' ],
    'the end of the program, with the loop running and locked' => [ q{
        my $w = timer $loop, 0, 0.0001, sub { }; $global = timer $loop, 0, 0.0001, sub { };
        nap; $loop->lock}, '' ],
    'exit from a callback' => [ q{
        my $w = timer $loop, 0, 0.001, sub { print "bye"; exit }; 1 while 1}, 'bye' ],
    'forked children may drop the loop, exit or go on using it' => [ q{
        $w = timer $loop, 0, 0.001, sub { ++$count };
        for $child (sub { undef $w; undef $loop }, sub { $loop->lock },
                    sub { $count = 0; $loop->notify; 1 until $count }) {
            fork or $child->(), exit 0;
            wait; print $?;
        }
        $count = 0; 1 until $count}, '000' ];

my $rescheduling = $preamble . <<'EOF';
sub soon { $_[1] + 0.001 }

# Adds a watcher whose reschedule function does some work, from its first call by the loop on.
sub periodic {
    my ($work, $started) = shift;
    $loop->scope_lock; $loop->notify;
    $loop->periodic(0, 0, sub { &$work if $started++; &soon }, sub { ++$count });
}

sub undisturbed_until {
    my $done = shift; "kept" =~ /(\w+)/; eval { die "outer\n" }; $! = 2;
    until ($done->()) {
        my @list = (1, 2, do { 1 for 1 .. 50; 3 });
        "@list $1 $@" eq "1 2 3 kept outer\n" && $! == 2 or die "disturbed";
    }
}
EOF

check_programs $rescheduling,
    'a reschedule function leaves the state of a busy program alone' => [ q{
        $w = periodic sub { @junk = map "x$_", 1 .. 99; "other" =~ /(.)/; eval { die }; $! = 9 };
        undisturbed_until sub { $count > 50 }}, '' ],
    'however its watcher was started' => [ q{
        for $start (sub { $w->start }, sub { $w->again },
                    sub { $w->set(0, 1); $w->start; $w->set(0, 0, \&soon) }) {
            $count = 0; $w = $loop->periodic_ns(0, 0, \&soon, sub { ++$count });
            $start->(); $loop->notify; undisturbed_until sub { $count > 20 }; $w->stop;
        }}, '' ],
    'and in coroutines' => [ q{
        use Coro; $w = periodic sub { eval { die } };
        sub done { local $!; cede; $count > 50 }
        $_->join for map { async { undisturbed_until \&done } } 1 .. 3}, '' ],
    'it may recurse deeply' => [ q{
        sub nest { my $n = shift or return 0; my @sorted = sort { nest($n - 1) } 1, 2; 0 }
        $w = periodic sub { nest 1500 }; 1 until $count}, '' ],
    'it may die, even where warnings are fatal' => [ q{
        $EV::DIED = sub { $error = $@ }; $w = periodic sub { die "oops\n" };
        use warnings FATAL => "uninitialized"; 1 until $error && $count; print $error}, "oops\n" ],
    'it may exit' => [ q{
        my @w = map periodic(sub { exit unless $left++ }), 1 .. 3; END { print "bye" } 1 while 1}, 'bye' ],
    'it may stop its watcher' => [ q{
        $w = periodic sub { $_[0]->stop; $done = 1 }; 1 until $done; nap; print $w->is_active + $count}, 0 ],
    'watchers that are due together each get their event and their next time' => [ q{
        $loop->lock; $due = $loop->now + 0.01;
        @w = map { my $calls; $loop->periodic(0, 0, sub { $due + 60 * $calls++ },
                                              sub { push @waits, int $_[0]->at - $due + 0.5 }) } 1 .. 3;
        $loop->notify; $loop->unlock; 1 until @waits == 3; print "@waits"}, '60 60 60' ];

check 'running out of descriptors is an exception' => {
    command => [ qw(prlimit --nofile=32), $VORNPACK ],
    code    => $preamble . 'eval { push @loops, loop while 1 }; print $@',
    out     => qr/cannot create a loop: Too many open files/,
};

my $foreign = qr/\Aobject is not of type EV::Loop::Async/;
check_errors $preamble,
    '$loop->unlock'                                  => qr/unlock without a lock/,
    '$loop->run'                                     => qr/the loop runs by itself/,
    '$loop->set_max_foreground_loops(-1)'            => qr/the count must be a number/,
    '$$loop = 0'                                     => qr/read-only/,
    'loop EV::BACKEND_KQUEUE'                        => qr/cannot create a loop/,
    'loop 0, "cb"'                                   => qr/must come in pairs/,
    'EV::Loop::Async::lock(EV::Loop->new)'           => $foreign,
    'bless(\(my $x = 1), "EV::Loop::Async")->notify' => $foreign;

done_testing;
