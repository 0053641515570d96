# What the interpreter runs while its profile is taken: real programs from its own library, and
# everyday idioms. It must do exactly the same on every run, so it never uses the clock, a full path
# or an address.
use strict;
use warnings;
use JSON::PP;
use Math::BigFloat;
use Math::Trig qw(great_circle_distance deg2rad);
use Pod::Man;
use Pod::Text;
use Text::Balanced   qw(extract_multiple extract_bracketed extract_quotelike);
use Text::ParseWords qw(shellwords);
use Text::Wrap       qw(wrap);

my $text;
for my $formatter (Pod::Man->new(date => 'today'), Pod::Text->new) {
    $formatter->output_string(\($text = ''));
    $formatter->parse_file('pod/perlsyn.pod');
}

my (%lines_of, @records);
open my $in, '<', 'pod/perlfunc.pod' or die "pod/perlfunc.pod: $!";
while (my $line = <$in>) {
    chomp $line;
    push @{ $lines_of{ lc $1 } }, $. while $line =~ /(\w+)/g;
    my @fields = split ' ', $line or next;
    push @records, { first => ucfirst $fields[0], rest => join('|', @fields[ 1 .. $#fields ]) };
}
my @ranked = sort { @{ $lines_of{$b} } <=> @{ $lines_of{$a} } || $a cmp $b } keys %lines_of;
my @sizes  = sort { $a <=> $b } map { length $_->{rest} } @records;
my @firsts = sort map { $_->{first} } @records;
my $report = join "\n", map { sprintf '%-20s %5d', $_, scalar @{ delete $lines_of{$_} } } @ranked;

my $json = JSON::PP->new->canonical->pretty;
$json->decode($json->encode([ @records[ 0 .. 300 ] ]));
shellwords($_) for split /\n/, wrap('', '  ', substr $text, 0, 20_000);
extract_multiple(my $code = substr($text, 0, 5000), [ \&extract_quotelike, \&extract_bracketed ]);

Math::BigFloat->bpi(200)->bsqrt;
my ($mean, $variance) = (0.5, 0.5);
for my $i (1 .. 30_000) {
    my $value = $i % 10 ? $sizes[ $i % @sizes ] / 7.3 : great_circle_distance(0, 1, deg2rad($i / 9), 2);
    my $delta = $value - $mean;
    $mean += $delta / $i;
    $variance = 0.99 * $variance + 0.01 * $delta * $delta;
}
