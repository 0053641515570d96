# The benchmark proper; see ./run. Both programs run in turn on one core, and the best times count:
# anything less careful makes the ratios wander.
use v5.36;
use autodie;
use List::Util  qw(max min product);
use Time::HiRes qw(time);

my @ours   = 'build/vornpack';
my @theirs = '/usr/bin/perl';
my $rounds = 7;

if (system('deps/with-i386', '--native') != 0) {
    say "This kernel runs no i386 programs, so both run under QEMU. Times and memory are then";
    say "mostly the emulator's own, and say little about real hardware.\n";
    unshift @ours,   'qemu-i386-static';
    unshift @theirs, 'qemu-x86_64-static';
    $rounds = 2;
}

sub output_of (@command) {
    open my $pipe, '-|', @command;
    my $output = join '', <$pipe>;
    close $pipe;
    return $output;
}

sub pin_to ($cpus) { return output_of qw(taskset --cpu-list --pid), $cpus, $$ }

sub peak_kib ($status) { return $status =~ /^VmHWM:\s*(\d+)/m ? $1 : die "no VmHWM in: $status" }

sub report ($measure, $ours, $theirs, $unit) {
    printf "%-22s %9.1f %9.1f %-4s %6.2f\n", $measure, $ours, $theirs, $unit, $ours / $theirs;
    return $ours / $theirs;
}

sub compare_times ($measure, $count, @arguments) {
    my (%times, %outputs);
    for (1 .. $count) {
        for my $perl (\@ours, \@theirs) {
            my $start = time;
            $outputs{ output_of @$perl, @arguments } = 1;
            push @{ $times{$perl} }, 1000 * (time - $start);
        }
    }
    keys %outputs == 1 or die "$measure: the results differ\n";
    return report $measure, (map { min @{ $times{$_} } } \@ours, \@theirs), 'ms';
}

sub compare_interpreters () {
    printf "%-22s %9s %9s %-4s %6s\n", '', 'vornpack', 'perl', '', 'ratio';
    compare_times '-e1', 30 * $rounds, '-e1';

    my @modules = map { "-M$_" } qw(AnyEvent::HTTPD AnyEvent::HTTP Coro JSON::XS POSIX);
    my @status  = ('-e', 'open STATUS, "/proc/self/status"; print <STATUS>');
    compare_times 'loading modules', 5 * $rounds, @modules, '-e1';
    my @peaks = map { peak_kib(output_of @$_, @modules, @status) / 1024 } \@ours, \@theirs;
    report '  peak memory', $peaks[0], $peaks[1], 'MiB';

    my $workloads = 'bench/workloads.pl';
    my @ratios = map { compare_times $_, $rounds, $workloads, $_ } split ' ', output_of @theirs, $workloads;
    printf "%-47s %6.2f\n", 'geometric mean', product(@ratios)**(1 / @ratios);
    printf "%-47s %6.2f\n", 'worst',          max @ratios;
}

sub measure_web_service () {
    my $pid = open my $service, '-|', 'sh', '-c', 'exec "$@" -Mhttpd 2>&1', 'sh', @ours;
    my $notice = <$service>;
    $notice =~ /listening/ or die "the web service did not start: $notice";

    my $load = eval {
        output_of qw(wrk -t1 -c16 -d5s -H), 'Connection: keep-alive', 'http://127.0.0.1:9090/strict.pm';
    } // $@;
    my $peak = peak_kib output_of 'cat', "/proc/$pid/status";
    kill TERM => $pid;

    my ($rate) = $load =~ m{^Requests/sec:\s*(\S+)}m;
    $rate && $load !~ /errors|Non-2xx/ or die "the web service failed under load:\n$load";
    printf "\nweb service: %d requests a second in %.1f MiB\n", $rate, $peak / 1024;
}

$| = 1;
my ($cpus) = output_of('cat', '/proc/self/status') =~ /^Cpus_allowed_list:\s*(\S+)/m;
pin_to $cpus =~ /(\d+)\z/;
compare_interpreters;
pin_to $cpus;
measure_web_service;
printf "executable: %d bytes\n", -s $ours[-1];
