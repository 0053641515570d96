# The embedded modules load and do real work, and what is left out fails cleanly.
use v5.36;
use Cwd qw(abs_path);
use Test::More;
use Vornpack;

my %text = embedded_texts;

check "$_ loads on its own" => { code => 'require $ARGV[0]', args => [$_] }
    for grep { $_ ne 'httpd.pm' } sort keys %text;

my $checkout = abs_path '..';
is_deeply [ grep { $text{$_} =~ /\Q$checkout\E\// } keys %text ], [], 'no text names the checkout';

my %config = (
    (map { $_ => '/usr/lib/vornpack' } qw(archlibexp privlibexp sitearchexp sitelibexp)),
    (map { $_ => 'undef' } qw(dont_use_nlink useithreads usevendorprefix)),
    qw(archname i686-linux cc i686-linux-gnu-gcc d_readlink define d_symlink define dlext none
        dlsrc dl_none.xs intsize 4 ldlibpthname LD_LIBRARY_PATH osname linux osvers 3.2.0-4-amd64
        path_sep : scriptdir /usr/bin so so version 5.36.0),
    exe_ext => '', inc_version_list => ' ', libpth => '/lib /usr/lib',
);

my $http = q{
    use AnyEvent::HTTP; use AnyEvent::HTTPD;
    my $server = AnyEvent::HTTPD->new(host => "127.0.0.1", port => 0);
    $server->reg_cb("/echo" => sub { $_[1]->respond({ content => ["text/plain", $_[1]->parm("q")] }) });
    http_get "http://127.0.0.1:" . $server->port . "/echo?q=a+b", proxy => undef, my $done = AE::cv;
    my ($body, $headers) = $done->recv;
    print "$AnyEvent::MODEL $headers->{Status} $body"};

check
    Config => {
        code => 'use Config; print map { "$_=" . ($Config{$_} // "undef") . "\n" }
            sort keys %{ tied %Config }',
        out  => join('', map { "$_=$config{$_}\n" } sort keys %config),
    },
    'HTTP on EV'          => { code => $http, out => 'AnyEvent::Impl::EV 200 a b' },
    "HTTP on AnyEvent's loop" =>
        { code => $http, env => { PERL_ANYEVENT_MODEL => 'Perl' }, out => 'AnyEvent::Impl::Perl 200 a b' },
    "signals on AnyEvent's loop" => {
        code => 'use AnyEvent; my $w = AE::signal USR1 => my $cv = AE::cv;
            kill USR1 => $$; $cv->recv; print 1',
        env  => { PERL_ANYEVENT_MODEL => 'Perl' },
        out  => 1,
    },
    'Coro with its JIT, EV and AIO' => {
        code => q{
            use Coro; use Coro::EV; use Coro::AIO; use Coro::AnyEvent;
            my $channel = Coro::Channel->new(1);
            async { Coro::AnyEvent::sleep 0.01; eval { cede; die "timer\n" }; $channel->put($@) };
            print $channel->get;
            async { aio_stat "/"; $channel->put(-d _) };
            print $channel->get, " ", $INC{"Coro/jit-x86-unix.pl"}},
        out => "timer\n1 Coro/jit-x86-unix.pl",
    },
    inotify => {
        code => q{
            use Linux::Inotify2;
            my $inotify = Linux::Inotify2->new; $inotify->watch(".", IN_CREATE);
            mkdir "made"; print map $_->name, $inotify->read},
        dir => scratch,
        out => 'made',
    },
    JSON => {
        code => q{use JSON::XS;
            print JSON::XS->new->ascii->canonical->encode(decode_json '{"b":[true,null,1.5],"a":"é"}')},
        out  => '{"a":"\u00e9","b":[true,null,1.5]}',
    },
    Storable => {
        code => 'use Storable qw(lock_store retrieve dclone);
            lock_store { a => [1] }, "f"; print dclone(retrieve "f")->{a}[0]',
        dir  => scratch,
        out  => 1,
    },
    Encode => {
        code => 'use Encode;
            print unpack "H*", encode($_, decode "UTF-8", "\xc3\xa9") for "UTF-16LE", "latin1"',
        out  => 'e900e9',
    },
    POSIX => {
        code => q{
            use POSIX;
            print join " ", POSIX::abs(-3), floor(2.5), tolower("AB"), toupper("cd"), strerror(ENOENT),
                strftime("%Y", gmtime 0), POSIX::SigAction->new("h")->handler, scalar(%SIGRT) > 0},
        out => '3 2 ab CD No such file or directory 1970 h 1',
    },
    'Time::HiRes' => {
        code => 'use Time::HiRes qw(clock_gettime CLOCK_MONOTONIC); print clock_gettime(CLOCK_MONOTONIC) > 0',
        out  => 1,
    },
    '%!' => { code => 'open my $f, "<", "/no/such"; print "$!{ENOENT} $!{EACCES}"', out => '2 0' },
    'attributes, overloading and handles' => {
        code => q{
            use overload '""' => sub { "text" }; use IO qw(Handle Socket);
            sub MODIFY_CODE_ATTRIBUTES { print $_[2]; () } sub f :Marked { }
            STDOUT->print(" ", bless([]), " ", overload::StrVal(bless []) =~ /^(main=ARRAY)/);
            @Child::ISA = "main"; print map overload::Overloaded($_) ? 1 : 0, bless([], "Child"), "IO", []},
        out => 'Marked text main=ARRAY100',
    },
    'the small utilities' => {
        code => q{
            use Data::Dump "dump"; use Digest::MD5 "md5_base64"; use Convert::Scalar "refcnt"; use Guard;
            use Time::Local; use URI; use Benchmark;
            scope_guard { print "." };
            print join " ", dump({ a => [1] }), md5_base64(""), refcnt($x), timegm(0, 0, 0, 2, 0, 1970),
                URI->new("../c")->abs("http://h/a/b/"), timestr(timeit 1, "1") =~ /(wallclock)/},
        out => '{ a => [1] } 1B2M2Y8AsgTpgAmY7PhCfg 1 86400 http://h/a/c wallclock.',
    };

sub absent ($file) { return qr/\ACan't locate \Q$file\E in \@INC/ }

check_errors '',
    'use Config; $Config{ivsize}'                 => absent('Config_heavy.pl'),
    'use feature "say"'                           => absent('feature.pm'),
    'use lib "."'                                 => absent('lib.pm'),
    'require IO::File'                            => absent('IO/File.pm'),
    'binmode STDIN, ":encoding(UTF-8)"'           => absent('PerlIO.pm'),
    'use URI; URI->new("mailto:x")'               => absent('URI/_foreign.pm'),
    'use AnyEvent::Socket; tcp_connect "host.invalid", 80, sub { }; AE::cv->recv' => absent('AnyEvent/IO.pm'),
    'use Encode; encode "iso-8859-2", "a"'        => qr/\AUnknown encoding 'iso-8859-2'/;

done_testing;
