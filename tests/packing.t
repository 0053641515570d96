# The packer as a program. The format itself is tested in format_test.cpp.
use v5.36;
use Test::More;
use Vornpack;

my ($in, $out) = (scratch, scratch);
my $header = "$out/packed.h";
my @pack   = (command => [ $ENV{PACK}, $header, $in ]);

my $bytes = join('', map { chr . '7' } 0 .. 255) . '??/';
write_file "$in/bytes", $bytes;
write_file "$in/e",     '';
write_file "$out/show.cpp", <<'EOF';
#include <cstdio>
#include "packed.h"
using namespace bundle;
int main() { std::fwrite(&kPacked, 1, 4 * kEntryCount + 4 + sizeof kPacked.data, stdout); }
EOF

check
    'packs'               => { @pack, args => [qw(bytes e)] },
    'the header compiles' => {
        command => [ qw(i686-linux-gnu-g++ -std=c++20 -static -Wall -I.. -o), "$out/show", "$out/show.cpp" ],
    },
    'to the index, then the data' => {
        command => ["$out/show"],
        out     => pack('V*', 1 << 25, 5 << 25 | 1, 6 + length $bytes) . "ebytes$bytes\0",
    };
unlink "$out/show", "$out/show.cpp";

mkdir "$in/directory";
symlink '/dev/zero', "$in/endless";
for (
    [ [qw(e absent)]  => qr/absent: No such file/ ],
    [ [qw(directory)] => qr/directory: Is a directory/ ],
    [ [qw(endless)]   => qr/"endless": .* at most 33554431 bytes/ ],
    [ [qw(e e)]       => qr/"e": a path may occur only once/ ],
    )
{
    my ($paths, $error) = @$_;
    write_file $header, 'from an earlier run';
    check "refuses @$paths" => { @pack, args => $paths, err => $error, status => 1 };
    is_deeply [ glob "$out/*" ], [], 'and leaves no output';
}

done_testing;
