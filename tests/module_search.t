# The boot snippet and its hook in @INC.
use v5.36;
use Test::More;
use Vornpack;

my $modules = scratch;
mkdir "$modules/Devel";
write_file "$modules/Mine.pm",        'print "mine "; 1';
write_file "$modules/Symbol.pm",      'print "shadow "; 1';
write_file "$modules/Devel/Early.pm", 'package DB; sub DB { } print "early "; 1';

my $no_mine = qr/Can't locate Mine\.pm in \@INC .*\(\@INC contains: CODE\(0x[0-9a-f]+\)\)/;

check
    'the hook is all of @INC' => {
        args => [ "-I$modules", '-e', 'print map ref, @INC' ],
        env  => { PERL5LIB => $modules },
        out  => 'CODE',
    },
    'it is in place for -M and PERL5OPT' => {
        args => [ '-MIO::Handle', '-e', 'print "@INC{qw(IO/Handle.pm POSIX.pm)}"' ],
        env  => { PERL5OPT => '-MPOSIX' },
        out  => 'IO/Handle.pm POSIX.pm',
    },
    "a miss is the interpreter's own error" => {
        args   => [ '-MMine', '-e1' ],
        dir    => $modules,
        err    => qr/\A$no_mine\.\nBEGIN failed--compilation aborted\.\n\z/,
        status => qr/[1-9]/,
    },
    'a miss leaves no trace' =>
        { code => 'eval { require Mine }; print %INC, do("Mine.pm") // "undef"', out => 'undef' },
    'files on disk still load by path' =>
        { code => 'require "./Mine.pm"', dir => $modules, out => 'mine ' },
    'a directory behind the hook supplies only what is missing' =>
        { code => 'push @INC, @ARGV; require Symbol; require Mine', args => [$modules], out => 'mine ' },
    'one ahead of it comes first' =>
        { code => 'unshift @INC, @ARGV; require Symbol', args => [$modules], out => 'shadow ' },
    'the prefix names the modules loaded after it is set' => {
        code => q{
            require Symbol; $vorn::inc_prefix = "/in/"; require Time::Local;
            print "@INC{qw(Symbol.pm Time/Local.pm)} ";
            require vars; require Carp; $Carp::Verbose = 1;
            eval { vars->import("x") }; print $@ =~ /at (\S+ line \d+)/},
        out => 'Symbol.pm /in/Time/Local.pm /in/vars.pm line 1',
    },
    '-w warns of an undefined prefix' => {
        args => [ '-we', 'require strict; $vorn::inc_prefix = ""; require warnings' ],
        err  => "Use of uninitialized value \$vorn::inc_prefix in concatenation (.) or string.\n",
    },
    'in-memory files need no module' =>
        { code => 'open my $in, "<", \"text" or die; print <$in>, %INC', out => 'text' },
    "the program's package and line numbers are its own" =>
        { code => 'print __PACKAGE__, __LINE__', out => 'main1' },
    '-d loads its module before the hook exists' => {
        args => [ "-I$modules", '-d:Early', '-e', 'print map ref, @INC' ],
        out  => 'early CODE',
    };

my $trace = run
    command => [ qw(strace -f -e), 'trace=%file,write', $VORNPACK ],
    code    => 'syswrite STDOUT, "<"; require IO::Socket; require POSIX;
        eval { require Mine }; syswrite STDOUT, ">"';
like $trace->{err}, qr/write\(1, "<".*\n.*write\(1, ">"/, 'loading makes no file-system call';

done_testing;
