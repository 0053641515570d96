# Array::Heap.
use v5.36;
use Test::More;
use Vornpack;

# Random operations, mirrored on a list that is kept in order by sort.
my $against_sort = q{
    use Array::Heap;
    srand 1;
    my (@heap, @sorted);
    @heap = @sorted = map ELEMENT, 1 .. 50;
    make_heapFORM @heap;
    @sorted = sort { ORDER } @sorted;
    for my $step (1 .. 2000) {
        my ($choice, $i) = (rand 5, int rand @heap);
        if ($choice < 2 || !@heap) {
            my @new = map ELEMENT, 0 .. rand 2;
            push_heapFORM @heap, @new; push @sorted, @new;
        } elsif ($choice < 3) {
            my $least = pop_heapFORM @heap;
            ($a, $b) = ($least, shift @sorted); ORDER and die "wrong least at step $step";
        } else {
            my $old = $heap[$i];
            splice @sorted, (grep { ($a, $b) = ($old, $sorted[$_]); !(ORDER) } 0 .. $#sorted)[0], 1;
            if ($choice < 4) { $old eq splice_heapFORM @heap, $i or die "wrong element at step $step" }
            else             { push @sorted, $heap[$i] = ELEMENT; adjust_heapFORM @heap, $i }
        }
        @sorted = sort { ORDER } @sorted;
        for (1 .. $#heap) { ($a, $b) = @heap[($_ - 1) >> 1, $_]; (ORDER) > 0 and die "no heap at step $step" }
        @heap == @sorted or die "wrong size at step $step";
    }
    print "agrees"};

for (
    [ '',                 'int(rand 400) / 2 - 100', '$a <=> $b' ],
    [ '',                 '["" . int rand 200]',     '$a->[0] <=> $b->[0]' ],
    [ '_lex',             '"" . int rand 200',       '$a cmp $b' ],
    [ '_lex',             '[int rand 200]',          '$a->[0] cmp $b->[0]' ],
    [ '_cmp { $b - $a }', 'rand',                    '$b <=> $a' ],
    )
{
    my %part;
    @part{qw(FORM ELEMENT ORDER)} = ($_->[0], "scalar($_->[1])", $_->[2]);
    check "heap$_->[0] of $_->[1]" =>
        { code => $against_sort =~ s/(FORM|ELEMENT|ORDER)/$part{$1}/gr, out => 'agrees' };
}

check_programs 'use Array::Heap;',
    'nothing to remove gives undef' => [ q{
        @h = 1; print map $_ // "-", splice_heap(@h, 1), splice_heap(@h, 1e30);
        print map $_ // "-", pop_heap(@h), pop_heap(@h)}, '--1-' ],
    'pushing copies' => [ q{
        $x = 2; push_heap @h, $x, $x; $x = 3; push_heap @h, @h; print @h}, '2222' ],
    q{the calling package's $a and $b, restored afterwards} => [ q{
        package Other; ($a, @h) = qw(a 1 3 2); ::make_heap_cmp { $b <=> $a } @h; print $h[0], $a}, '3a' ],
    'making a heap is linear' => [ q{
        @h = reverse 1 .. 1000; make_heap_cmp { ++$n; $a <=> $b } @h; print $n <= 2000}, 1 ],
    'a sparse array' => [ q{
        $h[5] = -1; $h[2] = []; make_heap @h; print pop_heap(@h), scalar @h}, '-15' ],
    '@_' => [ q{
        sub { make_heap @_; print pop_heap @_ }->($x = 2, $y = 1) for 1, 2; print $x, $y}, '1121' ],
    'tied and overloaded elements' => [ q{
        use overload "0+" => sub { $_[0]{n} }, fallback => 1;
        sub TIESCALAR { bless { n => 9 } } sub FETCH { 5 }
        @h = (7, bless({ n => 6 }), 0); tie $h[2], "main";
        make_heap @h; print 0 + pop_heap @h for 1 .. 3}, '567' ],
    'a comparison that dies loses nothing' => [ q{
        for $limit (0 .. 5) {
            @h = 1 .. 9; $n = 0;
            eval { pop_heap_cmp { die if $n++ == $limit; $a <=> $b } @h };
            print $@ ? sort(@h) : "done", " ";
        }}, '123456789 ' x 5 . 'done ' ],
    'elements are freed' => [ q{
        sub DESTROY { ++$freed }
        { my @h; push_heap_cmp { 1 } @h, map bless([]), 1 .. 9; pop_heap @h;
          eval { push_heap_cmp { die } @h, bless [] } }
        print $freed}, 10 ];

my $changed = qr/the array changed during a comparison/;
check_errors 'use Array::Heap; @h = 1 .. 9; sub TIEARRAY { bless [] }',
    'splice_heap @h, -1'                      => qr/the index is negative/,
    'splice_heap @h, "x"'                     => qr/the index is not a number/,
    'adjust_heap @h, 9'                       => qr/the index is past the end/,
    'adjust_heap @h, 2**32'                   => qr/the index is past the end/,
    '&pop_heap({})'                           => qr/not an array reference/,
    '&pop_heap()'                             => qr/\AUsage: Array::Heap::pop_heap\(heap\)/,
    '&pop_heap_cmp(1, \@h)'                   => qr/not a code reference/,
    'tie @h, "main"; pop_heap @h'             => qr/a tied array/,
    'Internals::SvREADONLY @h, 1; pop_heap @h' => qr/read-only/,
    'make_heap_cmp { tie @h, "main" } @h'     => qr/a tied array/,
    'make_heap_cmp { undef @h; 1 } @h'        => $changed,
    'pop_heap_cmp { push @h, 1 .. 1000 } @h'  => $changed,
    'for (1) { make_heap_cmp { last } @h }'   => qr/Can't "last" outside a loop block/,
    '@h = ("x") x 9; $^W = 1; $SIG{__WARN__} = sub { undef @h }; make_heap @h' => $changed;

done_testing;
