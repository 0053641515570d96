# Compress::LZF.
use v5.36;
use List::Util qw(pairmap);
use Test::More;
use Vornpack;

my $preamble = 'use Compress::LZF qw(:compress :freeze); sub bytes { pack "H*", shift }'
    . ' sub show { print unpack "H*", shift }';

# These programs are their own names.
sub check_outputs (@cases) {
    check_programs $preamble, pairmap { $a =~ s/\s+/ /gr => [ $a, $b ] } @cases;
}

# Stored data.
check_outputs
    'show compress ""'                                => '',
    'show compress "a"'                               => '0061',
    'show compress "a" x 10'                          => '00' . '61' x 10,
    'show compress "abcdefghijkl"'                    => '006162636465666768696a6b6c',
    'print decompress bytes "14016161e00700016161"'   => 'a' x 20,
    'show substr compress("a" x $_), 0, 4 for 127, 128, 2048, 65536, 2**21'
        => '7f016161' . 'c2800161' . 'e0a08001' . 'f0908080' . 'f8888080',
    'show sfreeze $_ for undef, "", "x", 12, "\1x"'   => '02' . '78' . '3132' . '000178',
    'show sfreeze [1]'                                => '0204050b02000000010881',
    'print sthaw bytes "011e016161e01100016161"'      => 'a' x 30,
    'print sthaw(bytes "0542080206050b173ce298bae02e020198ba") eq "\x{263a}" x 20' => 1,
    'for my $f (\&sfreeze, \&sfreeze_cr, \&sfreeze_c) {
        show substr $f->($_), 0, 1 for "\1" x 99, [("a") x 99], "\x{100}" x 99, "a" x 99 }'
        => '01020261' . '01030561' . '01030501';

# Round trips.
check_outputs
    'srand 1;
    for my $size (0 .. 300, 70_000) {
        for my $alphabet (1, 3, 256) {
            my $data = my $copy = join "", map chr rand $alphabet, 1 .. $size;
            decompress(compress $data) eq $copy && length(compress $data) <= $size + 1 or die;
            sthaw($_->($data)) eq $copy or die for \&sfreeze, \&sfreeze_c;
        }
    } print "same"' => 'same',
    'use Data::Dump "dump";
    for my $f (\&sfreeze, \&sfreeze_cr, \&sfreeze_c) {
        dump(sthaw $f->($_)) eq dump($_) or print dump $_
            for undef, "", -7, "\x{100}" x 50, \"x", \undef, bless { a => [ ("b") x 50 ] };
        print sthaw($f->(1 / 3)) == 1 / 3;
    }' => '111',
    'utf8::upgrade(my $text = "\xe9" x 20);
    print decompress(compress $text) eq $text, utf8::is_utf8 $text' => '11',
    'sub TIESCALAR { bless [] } sub FETCH { ++$n; "a" x 20 } tie $x, "main";
    $_->($x) for \&compress, \&sfreeze_c, \&sthaw; print $n' => 3,
    'use Coro; async { print length decompress compress "a" x 1000 }->join' => 1000,
    'compress "a"; sfreeze "a"; print exists $INC{"Storable.pm"} ? "loaded" : "not yet"' => 'not yet',
    'eval { die "keep\n" }; sfreeze [1]; print $@' => "keep\n",
    'eval { die "keep\n" }; sthaw bytes "0204050b0200000000"; print $@' => "keep\n",
    'sub freeze { "\4${$_[0]}" } sub thaw { \"<$_[0]>" }
    Compress::LZF::set_serializer "main", "main::freeze", "main::thaw";
    show $_ for sfreeze(\"r"), sfreeze *g; show ${ sthaw "\4r" }; show sthaw "\6v"'
        => '0472' . '06' . unpack('H*', '*main::g') . '3c04723e' . '3c04763e';

my $length   = qr/\Acompressed data corrupted \(invalid length\)/;
my $mismatch = qr/\Acompressed data corrupted \(size mismatch\)/;
my $invalid  = qr/\ACompress::LZF::sthaw\(\): invalid data/;
check_errors $preamble,
    'compress "\x{100}"'                          => qr/\AWide character/,
    'decompress bytes "14"'                       => $length,
    'decompress bytes "800061"'                   => $length,
    'decompress bytes "e0a0"'                     => $length,
    'decompress bytes "c2410061"'                 => $length,
    'decompress bytes "fdbfbfbfbfbf0061"'         => $length,
    'decompress bytes "14016161e007"'             => $mismatch,
    'decompress bytes "15016161e00700016161"'     => $mismatch,
    'decompress bytes "13016161e00700016161"'     => $mismatch,
    'decompress bytes "14016161e00709016161"'     => $mismatch,
    'decompress bytes("fdbfbfbfbfbf") . "\xff" x 25e6' => qr/\ANot enough memory|$mismatch/,
    'sthaw bytes "01"'                            => $length,
    'sthaw bytes "07"'                            => $invalid,
    'sthaw bytes "0205"'                          => $invalid,
    'sthaw bytes "03010002"'                      => $invalid,
    'sthaw bytes "0204050b0200"'                  => $invalid,
    'sthaw bytes "0206050b02000000010881"'        => $invalid,
    'sthaw undef'                                 => $invalid,
    'sfreeze sub { }'                             => qr/Can't store CODE items/,
    'Compress::LZF::set_serializer "Absent", "Absent::f", "Absent::t"; sfreeze []'
        => qr/\ACan't locate Absent\.pm/,
    'Compress::LZF::set_serializer "strict", "strict::f", "strict::t"; sfreeze []'
        => qr/no function strict::f/;

done_testing;
