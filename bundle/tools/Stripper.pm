# Reduces Perl source to one line that compiles to the same program: no documentation, no comments,
# nothing from __END__ on, and fewer blanks. Tokens are never changed, so whatever is quoted stays
# byte for byte, line breaks included.
package Stripper;

use v5.36;
use Exporter qw(import);
use PPI;

our @EXPORT_OK = qw(strip);

# Operators whose reading never depends on the blanks around them.
my %INERT = map { $_ => 1 } qw(= => == != =~ !~ || && ||= &&= .= += -= |=);

sub is ($token, @classes) {
    return scalar grep { $token->isa("PPI::Token::$_") } @classes;
}

sub is_inert ($token) { return is($token, 'Operator') && $INERT{ $token->content } }

# Perl looks at white space in many places, so a blank stays unless it is known to be idle.
sub can_join ($left, $right) {
    my ($before, $after) = ($left->content, $right->content);

    # A sigil would take the next token for its name.
    return 0 if is($left, 'Cast', 'Magic') && $before =~ /[\$\@%&*#^]\z/;

    return 1 if is($left, 'Structure') || $before eq ',';
    return 1 if is($right, 'Structure', 'Operator') && $after =~ /\A[,;)\]}]\z/;
    return $after  =~ /\A[\w\$\@"'\\(\[{]/ if is_inert($left);
    return $before =~ /[\w"']\z/           if is_inert($right);

    # Before a bracket a blank often matters: "print FH (1)", "f $x - (1)", "use Module 1.0 ()".
    return is($left, 'Word') && $after eq '{';
}

sub here_document ($token) {
    die "indented here-documents are not supported\n" if $token->content =~ /\A<<~/;
    return join '', $token->heredoc, $token->terminator, "\n";
}

sub strip ($source) {
    # PPI would read a carriage return in a string as a line feed.
    die "the source holds a carriage return\n" if $source =~ /\r/;
    my $document = PPI::Document->new(\$source) or die PPI::Document->errstr, "\n";

    my ($text, $bodies, $previous, $apart) = ('', '');
    for my $token ($document->tokens) {
        last if is($token, 'Separator');
        if (!$token->significant) {
            $apart = 1;
            next;
        }
        if ($bodies ne '' && $token->content =~ /\n/) {
            # Here-document bodies follow the next line break, which must not be one in a string.
            $text .= "\n$bodies";
            $bodies = '';
        }
        elsif ($apart && $previous && !can_join($previous, $token)) {
            $text .= ' ';
        }
        $text   .= $token->content;
        $bodies .= here_document($token) if is($token, 'HereDoc');
        ($previous, $apart) = ($token, 0);
    }
    return $bodies eq '' ? $text : "$text\n$bodies";
}

1;
