# vorn::find and vorn::list.
use v5.36;
use List::Util qw(pairkeys);
use Test::More;
use Vornpack;

my @listed = read_file('../bundle/files.txt') =~ /^(\w.*)$/mg;
my @index  = sort { length $a <=> length $b or $a cmp $b } @listed;
is_deeply [ pairkeys embedded_texts ], \@index, 'the list holds the listed paths, in index order';

check
    'near misses give the empty list, or undef' => {
        code => q{
            for ("", "B", "b.pm", "B.pm\0", "./B.pm", "B.pm" . "x" x 128, "z" x 32, 42, [], "\x{100}.pm") {
                print scalar(() = vorn::find $_), defined vorn::find $_;
            }},
        out => '0' x 10,
    },
    'undef is a miss with a warning' =>
        { code => 'use warnings; vorn::find undef', err => qr/\AUse of uninitialized value/ },
    'results are fresh byte strings' => {
        code => q{
            $_ = "changed" for vorn::find("B.pm"), vorn::list;
            print substr(vorn::find("B.pm"), 0, 10), (vorn::list)[0];
            print grep utf8::is_utf8($_), vorn::find("B.pm"), vorn::list},
        out => 'package B;B.pm',
    },
    'a fetch runs once, and may move the stack and look files up' => {
        code => q{
            sub TIESCALAR { bless [] }
            sub FETCH { ++$fetches; my @moved = (1) x 1e6; vorn::find "EV.pm"; "B.pm" }
            tie my $path, "main";
            print "<", substr(vorn::find($path), 0, 10), ">"; print $fetches},
        out => '<package B;>1',
    },
    'the list grows the stack' => {
        code => 'my @all = map vorn::list, 1 .. 500; print scalar @all, " ", scalar vorn::list',
        out  => 500 * @index . " $index[-1]",
    };

check_errors '',
    '&vorn::find()'    => qr/\AUsage: vorn::find \(\$path\) at /,
    'vorn->find(1)'    => qr/\AUsage: vorn::find \(\$path\) at /,
    'vorn->list'       => qr/\AUsage: vorn::list at /,
    'vorn::find()'     => qr/\ANot enough arguments for vorn::find/,
    'vorn::find(1, 2)' => qr/\AToo many arguments for vorn::find/,
    'vorn::list(1)'    => qr/\AToo many arguments for vorn::list/;

done_testing;
