# The stripper, and the form and the meaning of every embedded text.
use v5.36;
use List::Util qw(first);
use PPI;
use Test::More;
use Vornpack;

use lib '../bundle/tools';
use Stripper qw(strip);

for (
    [ "# comment\nmy \$x = 1;  # more\n\n=pod\n\n=cut\n\n1;\n__END__\nrest" => 'my $x=1;1;' ],
    [ "f( 'a  #b',\n   qw(c\n\td) );"      => "f('a  #b',qw(c\n\td));" ],
    [ 's,a,, while $c'                     => 's,a,, while $c' ],
    [ 'print $fh (1); print FH (2)'        => 'print $fh (1);print FH (2)' ],
    [ '$x = ~ $y - - 1 . 5'                => '$x= ~ $y - - 1 . 5' ],
    [ "f(<<A, <<'B');\na\nA\n b\nB\ng();\n" => "f(<<A,<<'B');g();\na\nA\n b\nB\n" ],
    [ "f(<<A);\na\nA\ng('x\ny');\n"         => "f(<<A);g(\na\nA\n'x\ny');" ],
    )
{
    is strip($_->[0]), $_->[1], 'strips ' . $_->[0] =~ s/\s+/ /gr;
}

my ($sources, $staged) = (scratch, scratch);
write_file "$sources/Zero.pm",  "0 # false\n";
write_file "$sources/Empty.pm", "# nothing\n";
write_file "$sources/Wide.pm",  "'\xe9'";
my %refusals = (
    'Absent.pm' => 'not found',
    'Zero.pm'   => 'the text is empty or "0"',
    'Empty.pm'  => 'the text is empty or "0"',
    'Wide.pm'   => 'the text holds the byte 0xe9',
    map { $_ => 'a path is' } qw(../Zero.pm A/../Zero.pm /Zero.pm A//B.pm A<b>.pm),
);
for (sort keys %refusals) {
    check "staging refuses $_" => {
        command => [ '../bundle/tools/stage', "$staged/files", $sources, $_ ],
        err     => qr/\Acannot embed \Q$_: $refusals{$_}/,
        status  => qr/[1-9]/,
    };
}
is_deeply [ glob "$staged/*" ], [], 'and stages nothing then';

my %text = embedded_texts;

sub breaches_of_form ($text) {
    my $document = PPI::Document->new(\$text);
    my @tokens   = $document->tokens;
    pop @tokens if grep { $_->isa('PPI::Token::HereDoc') } @tokens;    # the code line's end
    return map({ $_->content } grep { !$_->significant && $_->content ne ' ' } @tokens),
        $text =~ /([^\t\n -~]|\A\s|[ \t]\z)/g;
}
is_deeply +{ map { $_ => [ breaches_of_form $text{$_} ] } keys %text }, { map { $_ => [] } keys %text },
    'outside quotes, a text has only code and single blanks';

my @library_path = split /:/, $ENV{MODULE_DIRS};
my $core         = first { -e "$_/B/Deparse.pm" } @library_path;

sub start_deparsing ($program) {
    return start
        args  => [ "-M5;BEGIN { push \@INC, 'lib', '$core' }", '-MDecompile' ],
        stdin => $program,
        env   => { PERL_HASH_SEED => 0 };
}

my @paths = sort keys %text;
while (my @batch = splice @paths, 0, 4) {
    my %deparsing = map {
        my $path   = $_;
        my $source = read_file first { -e } map { "$_/$path" } @library_path;
        $path => [ map { start_deparsing $_ } $source, $text{$path} ];
    } @batch;
    for my $path (@batch) {
        my ($source, $stored) = map { finish $_ } @{ $deparsing{$path} };
        s/^__DATA__\n.*//ms for $source->{out};
        ok $source->{status} eq 0 && $source->{out} ne '', "$path compiles" or diag $source->{err};
        is_deeply [ split /\n/, $stored->{out} ], [ split /\n/, $source->{out} ],
            "$path compiles to the same when stripped";
    }
}

done_testing;
