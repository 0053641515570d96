# Usage: workloads.pl NAME
#
# One kind of interpreter work. Each prints a result, which must be the same on every perl.
use strict;
use warnings;

my $seed = 1;
sub random { return $seed = $seed * 75 % 65_537 }

sub words {
    return map { join '', map { chr(97 + random() % 26) } 0 .. 2 + random() % 6 } 1 .. shift;
}

sub fibonacci { my ($n) = @_; return $n < 2 ? $n : fibonacci($n - 1) + fibonacci($n - 2) }

package Account {
    sub new     { my ($class, %field) = @_; return bless {%field}, $class }
    sub balance { return $_[0]{balance} }
    sub deposit { my ($self, $amount) = @_; $self->{balance} += $amount; return $self }
}
@Savings::ISA = 'Account';

my %workload = (
    calls => sub { fibonacci(30) },

    methods => sub {
        my $total = 0;
        $total += Savings->new(balance => $_ % 10)->deposit(1)->deposit(2)->balance for 1 .. 400_000;
        return $total;
    },

    hashes => sub {
        my @words = words(20_000);
        my $left  = 0;
        for my $round (1 .. 40) {
            my %count;
            ++$count{$_} for @words;
            delete $count{$_} for grep { $count{$_} > 1 } keys %count;
            $left += keys %count;
        }
        return $left;
    },

    strings => sub {
        my $line  = join ' ', words(12);
        my $total = 0;
        for my $i (1 .. 200_000) {
            my $text = join ',', reverse split / /, $line;
            $text .= sprintf '%s=%d', uc substr($text, $i % 20, 5), $i;
            $total += length($text) + index $text, '=';
        }
        return $total;
    },

    regexes => sub {
        my @lines = map { "10.0.0.$_ - [12/Oct:$_] \"GET /" . join('/', words(3)) . '" 200' } 1 .. 200;
        my $total = 0;
        for (1 .. 600) {
            for my $line (@lines) {
                my ($host, $path) = $line =~ /^([\d.]+) .*"(?:GET|POST) (\S+)" \d+$/ or die;
                $total += length($host) + $path =~ s/[aeiou]+/_/g;
            }
        }
        return $total;
    },

    sorting => sub {
        my @words   = words(20_000);
        my @numbers = map { random() } @words;
        my $result;
        for (1 .. 15) {
            my @by_name   = sort @words;
            my @by_value  = sort { $a <=> $b } @numbers;
            my @by_length = sort { length $a <=> length $b or $a cmp $b } @words;
            $result = "$by_name[99] $by_value[99] $by_length[99]";
        }
        return $result;
    },

    floats => sub {
        my ($x, $y, $vx, $vy) = (1.1, 0.1, 0.1, 0.9);
        for (1 .. 1_500_000) {
            my $square = $x * $x + $y * $y;
            my $pull   = 0.0001 / ($square * sqrt $square);
            $x += 0.0001 * ($vx -= $x * $pull);
            $y += 0.0001 * ($vy -= $y * $pull);
        }
        return sprintf '%.4f %.4f', $x, $y;
    },

    json => sub {
        require JSON::XS;
        my $data  = [ map { { name => $_, id => random(), tags => [ words(3) ] } } words(200) ];
        my $total = 0;
        $total += @{ JSON::XS::decode_json(JSON::XS::encode_json($data)) } for 1 .. 2000;
        return $total;
    },
);

print @ARGV ? $workload{ $ARGV[0] }->() : join(' ', sort keys %workload), "\n";
