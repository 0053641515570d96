# What is defined at start-up, and how an extension's compiled part is reached.
use v5.36;
use Test::More;
use Vornpack;

my @extensions = read_file('../launcher/extensions.txt') =~ /^(\w.*)$/mg;
is scalar @extensions, 26, 'there are 26 extensions';
is_deeply \@extensions, [ sort @extensions ], 'in ASCII order';

check
    'these bootstrap functions exist and no others' => {
        code => q{
            sub walk { my $p = shift; defined &{"${p}bootstrap"} ? $p =~ s/::\z//r : (),
                map walk("$p$_"), grep /::\z/ && $_ ne "main::", keys %{ $p || "main::" } }
            print join " ", sort(walk(""))},
        out => "@extensions",
    },
    'they come from "bundle" and have no prototype' => {
        code => q{
            use B ();
            print B::svref_2object(\&$_)->FILE, ":", prototype($_) // "none", " "
                for "vorn::find", "vorn::list", map "${_}::bootstrap", @ARGV},
        args => \@extensions,
        out  => 'bundle:$ bundle: ' . 'bundle:none ' x 26,
    },
    'none has run' => {
        code => q{
            print map { my $p = $_; grep $_ ne "bootstrap" && !/::\z/, keys %{"${p}::"} } @ARGV;
            print %INC},
        args => [ grep { $_ ne 'PerlIO::scalar' } @extensions ],
    },
    'a Perl half boots its compiled part' => {
        code => q{
            require Scalar::Util; require B;
            print List::Util::sum(1, 2), B::svref_2object(\&Scalar::Util::blessed)->FILE},
        out => '3ListUtil.c',
    },
    'each checks the version that is asked for' => {
        code => q{
            for (@ARGV) {
                eval { $_->bootstrap("0.001") };
                $@ =~ /\A$_ object version \S+ does not match/ or print "$_: $@";
            }},
        args => \@extensions,
    },
    'the interpreter is the one we configure' => {
        code => q{
            print ~0, " ", crypt("secret", "ab"), " ";
            open my $file, "+>", undef or die; print sysseek $file, 2**33, 0},
        out => '4294967295 abNANd1rDfiNc 8589934592',
    };

my $no_loading = qr/\ACan't load module (?:Absent|EV), dynamic loading not available in this perl/;
check_errors '',
    'require XSLoader; XSLoader::load("Absent")'      => $no_loading,
    'require DynaLoader; DynaLoader::bootstrap("EV")' => $no_loading;

done_testing;
