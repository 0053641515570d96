# Exit statuses, END blocks and signals: what follows from the order of main's calls.
use v5.36;
use Test::More;
use Vornpack;

my $phases = 'BEGIN { print "B" } UNITCHECK { print "U" } CHECK { print "C" } INIT { print "I" }'
    . ' END { print "E" }';

check
    'a normal end'      => { code => "$phases print 'main'", out => 'BUCImainE' },
    'exit'              => { code => "$phases exit 3",       out => 'BUCIE', status => 3 },
    'exit 256'          => { code => 'exit 256' },
    'exit -1'           => { code => 'exit -1',                status => 255 },
    'END sets a status' => { code => 'END { $? = 4 }',         status => 4 },
    'die with $!'       => { code => '$! = 5; die "x\n"',      err => "x\n", status => 5 },
    'die with $?'       => { code => '$! = 0; $? = 7 << 8; die "x\n"', err => "x\n", status => 7 },
    'die with neither'  => { code => '$! = 0; die "x\n"',      err => "x\n", status => 255 },
    'exit 3 in BEGIN skips the run' =>
        { code => "$phases BEGIN { exit 3 } print 'main'", out => 'BUCE', status => 3 },
    'exit 0 in BEGIN still runs INIT' =>
        { code => "$phases BEGIN { exit 0 } print 'main'", out => 'BUCIE' },
    'END runs after a compile error' => {
        code   => 'END { warn "E\n" } 1 +* 2 3',
        err    => qr/aborted due to compilation errors\.\nE\n\z/,
        status => 255,
    },
    '-c' => { args => [ '-ce', $phases ], out => 'BUC', err => "-e syntax OK\n" },
    '-c with errors' => { args => [ '-ce', '1 +;' ], err => qr/had compilation errors/, status => 255 },
    'a missing script' =>
        { args => ['/no/such.pl'], err => qr/\ACan't open perl script/, status => 2 },
    '-v' => { args => ['-v'], out => qr/\(v5\.36\.0\) built for i686-linux\n/ },
    'exit in global destruction' =>
        { code => 'our $x = bless []; sub DESTROY { exit 6 }', status => 6 },
    'a program from standard input, with arguments and environment' => {
        stdin => 'print "@ARGV $ENV{WORD}"',
        args  => [ '-', 'a b', '-c' ],
        env   => { WORD => 'w' },
        out   => 'a b -c w',
    },
    'SIGFPE is ignored' => { code => 'kill FPE => $$; print "alive"', out => 'alive' },
    'SIGFPE can be handled' =>
        { code => '$SIG{FPE} = sub { print "caught" }; kill FPE => $$', out => 'caught' },
    'a child gets SIGFPE back' => {
        # The host's perl ignores the signal as well, so the disposition to restore is set here.
        command => [ qw(env --default-signal=FPE), $VORNPACK ],
        code    => 'system "sh", "-c", q{ulimit -c 0; kill -FPE $$}; print $? & 127',
        out     => 8,
    };

done_testing;
