# The executable needs nothing beside it.
use v5.36;
use File::Copy qw(cp);
use Test::More;
use Vornpack;

my $elf = run(command => [ qw(i686-linux-gnu-readelf --file-header --segments --wide), $VORNPACK ])->{out};
like $elf,   qr/Type: +EXEC.*Machine: +Intel 80386/s, 'an i386 executable';
unlike $elf, qr/INTERP|DYNAMIC/,                      'that is static';
like $elf,   qr/GNU_STACK.* RW /,                     'and has no executable stack';

my %load_everything = (
    stdin => 'require $_ for grep /\.pm\z/ && $_ ne "httpd.pm", vorn::list;'
        . ' print Coro::async(sub { Digest::MD5::md5_hex(crypt 1.5 ** 2, "ab") })->join',
    out => qr/\A[0-9a-f]{32}\z/,
);
check 'on a Pentium II' =>
    { command => [ qw(qemu-i386-static -cpu pentium2), $VORNPACK ], %load_everything };

SKIP: {
    skip 'changing the root directory takes root', 4 if $> != 0;

    my $root = scratch;
    cp $VORNPACK, "$root/vornpack" or die "cannot copy the executable: $!";
    my @in_root = ('/usr/sbin/chroot', $root, '/vornpack');
    check 'alone in an empty root' => { command => \@in_root, %load_everything };

    skip 'no network namespace is to be had', 3 if run(command => [qw(unshare --net true)])->{status};

    mkdir "$root/etc";
    my %etc = (
        'nsswitch.conf' => "passwd: compat systemd\ngroup: sss files\nservices: db files\n"
            . "protocols: db files\nhosts: files mdns4_minimal [NOTFOUND=return] dns myhostname\n",
        passwd        => "ada:x:7:8::/:\n",
        group         => "staff:x:8:\n",
        services      => "gopher 70/tcp\n",
        protocols     => "tcp 6 TCP\n",
        hosts         => "192.0.2.1 listed\n",
        'resolv.conf' => "nameserver 127.0.0.1\n",
    );
    write_file "$root/etc/$_", $etc{$_} for keys %etc;

    # In a network of its own, where a child answers one DNS query with the address 192.0.2.2.
    my $look_ups = run
        command => [ qw(unshare --net strace -f -e trace=%file -o), "$root/trace", @in_root ],
        stdin   => q{
            use IO::Socket;
            socket my $any, AF_INET, SOCK_DGRAM, 0;
            my ($SIOCSIFFLAGS, $IFF_UP) = (0x8914, 1);
            ioctl $any, $SIOCSIFFLAGS, my $request = pack "Z16 S x14", "lo", $IFF_UP or die $!;
            my $dns = IO::Socket::INET->new(Proto => "udp", LocalAddr => "127.0.0.1:53") or die $@;
            fork or do {
                alarm 30;
                $dns->recv(my $query, 512);
                substr $query, 2, 6, pack "n3", 0x8180, 1, 1;
                $dns->send($query . pack "n3 N n/a", 0xc00c, 1, 1, 60, inet_aton "192.0.2.2");
                exit;
            };
            print join " ", scalar getpwuid 7, scalar getgrgid 8, scalar getpwnam "nobody",
                scalar getservbyname("gopher", "tcp"), scalar getprotobyname "tcp",
                map inet_ntoa(scalar gethostbyname $_), "listed", "far.example"};
    is_deeply $look_ups, { status => 0, err => '', out => 'ada staff  70 6 192.0.2.1 192.0.2.2' },
        'names resolve from files and DNS';

    my ($trace) = read_file("$root/trace") =~ m{execve\("/vornpack"(.*)}s;
    like $trace,   qr{/etc/nsswitch\.conf}, 'the configuration was read';
    unlike $trace, qr/\.so\b/,              'and no shared object was looked for';
}

done_testing;
