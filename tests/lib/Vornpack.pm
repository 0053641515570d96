# What the tests share: running the executable, and checking tables of runs.
package Vornpack;

use v5.36;
use autodie;
use Exporter   qw(import);
use File::Temp qw(tempdir);
use List::Util qw(pairmap);
use POSIX      ();
use Test::More;

our @EXPORT = qw($VORNPACK scratch read_file write_file start finish run check check_programs
    check_errors embedded_texts);

our $VORNPACK = $ENV{VORNPACK} // die "the tests are run by CTest: use script/test\n";

delete @ENV{ grep { /^(PERL|LC_|LANG)/ } keys %ENV };

sub scratch () { return tempdir(CLEANUP => 1) }

sub read_file ($path) {
    open my $in, '<:raw', $path;
    local $/;
    return scalar <$in>;
}

sub write_file ($path, $text) {
    open my $out, '>:raw', $path;
    print {$out} $text;
    close $out;
    return $path;
}

# Starts a process. `code` is a program for -e, `args` follow it, and `command` replaces vornpack
# itself. `stdin`, `env` and `dir` are what they say. One that hangs is ended by an alarm.
sub start (%how) {
    my $files = scratch;
    write_file "$files/$_", '' for qw(out err);
    write_file "$files/in", $how{stdin} // '';
    my @command = (
        @{ $how{command} // [$VORNPACK] },
        defined $how{code} ? ('-e', $how{code}) : (),
        @{ $how{args} // [] },
    );
    my $pid = fork;
    return { pid => $pid, files => $files } if $pid;

    open STDIN,  '<', "$files/in";
    open STDOUT, '>', "$files/out";
    open STDERR, '>', "$files/err";
    chdir $how{dir} if $how{dir};
    %ENV = (%ENV, %{ $how{env} // {} });
    alarm 300;
    CORE::exec { $command[0] } @command or warn "cannot run $command[0]: $!\n";
    POSIX::_exit(127);
}

sub finish ($process) {
    waitpid $process->{pid}, 0;
    return {
        status => $? & 127 ? 'signal ' . ($? & 127) : $? >> 8,
        map { $_ => read_file "$process->{files}/$_" } qw(out err),
    };
}

sub run (%how) { return finish start %how }

# Takes pairs of a name and a case: how to start a process, and the `out`, `err` and `status` that
# it must give, as strings or patterns. Unless the case says otherwise, that is a silent success.
sub check (@cases) {
    local $Test::Builder::Level = $Test::Builder::Level + 1;
    while (my ($name, $case) = splice @cases, 0, 2) {
        my $got  = run %$case;
        my %want = map { $_ => $case->{$_} // ($_ eq 'status' ? 0 : '') } keys %$got;
        $want{$_} = $got->{$_} for grep { ref $want{$_} && $got->{$_} =~ $want{$_} } keys %want;
        is_deeply $got, \%want, $name or diag explain $got;
    }
}

# Takes a preamble, then pairs of a name and [a program, what it must print].
sub check_programs ($preamble, @cases) {
    local $Test::Builder::Level = $Test::Builder::Level + 1;
    check pairmap { $a => { code => "$preamble $b->[0]", out => $b->[1] } } @cases;
}

# Takes a preamble, then pairs of a statement and a pattern for the exception that it must raise.
sub check_errors ($preamble, @cases) {
    local $Test::Builder::Level = $Test::Builder::Level + 1;
    while (my ($statement, $error) = splice @cases, 0, 2) {
        check $statement => {
            code => "$preamble; eval \$ARGV[0]; print \$@",
            args => [$statement],
            out  => $error,
        };
    }
}

# Pairs of path and text, in the order of vorn::list.
sub embedded_texts () {
    my $dump = run code => 'print pack "(N/a)*", map { $_, vorn::find $_ } vorn::list';
    $dump->{out} ne '' or BAIL_OUT "cannot list the embedded files: $dump->{err}";
    return unpack '(N/a)*', $dump->{out};
}

1;
