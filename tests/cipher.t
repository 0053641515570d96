# Crypt::Twofish2.
use v5.36;
use Test::More;
use Vornpack;

my $preamble = 'use Crypt::Twofish2; sub cipher { Crypt::Twofish2->new(@_) } $key = "\0" x 16;';

my %zeros_encrypt_to = (
    ECB  => '9f589f5cf6122c32b6bfec2f2ae8c35a' x 2,
    CBC  => '9f589f5cf6122c32b6bfec2f2ae8c35ad491db16e7b1c39e86cb086b789f5419',
    CFB1 => 'd8986d0763907185abf1aa2d2e1a6c9300558f89cb366dd27af1ee412436d64a',
);
for my $mode (sort keys %zeros_encrypt_to) {
    my $new = "cipher(\$key, Crypt::Twofish2::MODE_$mode)";
    check
        "$mode gives the recorded blocks, at once or one by one" => {
            code => "$preamble \$c = $new;"
                . " print unpack 'H*', \$_ for $new->encrypt(\$key x 2),"
                . " map \$c->encrypt(\$_), \$key, '', \$key",
            out => $zeros_encrypt_to{$mode} x 2,
        },
        "$mode decrypts what it encrypted" => {
            code => "$preamble \$key = 'k' x 24; \$text = join '', map chr, 0 .. 255; \$c = $new;"
                . " print \$text eq join '', map \$c->decrypt(\$_), unpack '(a32)*', $new->encrypt(\$text)",
            out => 1,
        };
}

check
    "the designers' vectors for longer keys, in the default mode" => {
        code => "$preamble print unpack 'H*', cipher(pack 'H*', \$_)->encrypt(\$key) for \@ARGV",
        args => [ map { "0123456789abcdeffedcba98765432100011223344556677$_" } '', '8899aabbccddeeff' ],
        out  => 'cfd1d2e5a9be9cdf501f13b892bd2248' . '37527be0052334b89f0cfccae87cfa20',
    },
    'constants, and a subclass' => {
        code => "$preamble \@ISA = 'Crypt::Twofish2'; \$c = main->new(\$key);"
            . ' print join " ", ref $c, map $c->$_, qw(keysize blocksize MODE_ECB MODE_CBC MODE_CFB1)',
        out => 'main 32 16 1 2 3',
    },
    'an argument may drop the object' => {
        code => "$preamble use overload '\"\"' => sub { undef \$c; \$key }; \$c = cipher(\$key);"
            . ' print unpack "H8", $c->encrypt(bless [])',
        out => '9f589f5c',
    };

my $foreign = qr/\Aobject is not of type Crypt::Twofish2/;
check_errors $preamble,
    'cipher("short")'                   => qr/\Awrong key length: key must be 128, 192 or 256 bits long at/,
    'cipher($key, 4)'                   => qr/\Aillegal mode/,
    'cipher($key, 3)->encrypt("x")'     => qr/\Awrong data length/,
    'cipher($key)->decrypt("x" x 17)'   => qr/\Awrong data length/,
    'cipher($key)->encrypt("\x{100}" x 16)' => qr/\AWide character/,
    'Crypt::Twofish2->encrypt($key)'    => $foreign,
    'bless(\(my $x = 1), "Crypt::Twofish2")->encrypt($key)' => $foreign,
    '*x = cipher($key); local $x; Crypt::Twofish2::encrypt(\$x, $key)' => $foreign;

done_testing;
