# The sample web service, through plain sockets.
use v5.36;
use IO::Socket::INET;
use Test::More;
use Time::HiRes qw(sleep);
use Vornpack;

$SIG{PIPE} = 'IGNORE';

my %text   = embedded_texts;
my $notice = "AnyEvent::HTTPD listening on: http://localhost:9090/\n";

my $service = start args => ['-Mhttpd'];
END { kill TERM => $service->{pid} if $service }
sleep 0.05 until -s "$service->{files}/err";
is read_file("$service->{files}/err"), $notice, 'the notice' or BAIL_OUT 'the service did not start';

sub connection () { return IO::Socket::INET->new('127.0.0.1:9090') // die "cannot connect: $@" }

# The next answer on a connection, or an empty hash if that has ended.
sub answer ($socket, $with_body = 1) {
    my $head = do { local $/ = "\r\n\r\n"; <$socket> } // return {};
    my %answer = $head =~ /^([\w-]+): (.*)\r$/mg;
    ($answer{status}) = $head =~ m{\AHTTP/1\.0 (.*)\r\n};
    read $socket, $answer{body}, $with_body ? $answer{'Content-Length'} : 1;
    return \%answer;
}

sub ask ($request) {
    my $socket = connection;
    print {$socket} $request;
    return answer $socket, scalar $request !~ /\AHEAD/;
}

sub get ($target, $headers = '') { return "GET $target HTTP/1.1\r\n$headers\r\n" }

sub post ($body, $headers = '') {
    return "POST /B.pm HTTP/1.0\r\n${headers}Content-Length: " . length($body) . "\r\n\r\n$body";
}

sub summary ($answer) { return [ @$answer{qw(status Content-Type body)} ] }
sub file    ($path)   { return [ '200 OK', 'text/plain; charset=utf-8', $text{$path} // '' ] }
sub error   ($status) { return [ $status, 'text/plain', "$status\n" ] }

my %size = map { $_ => length $text{$_} } keys %text;
my $page = '<html><body><h1>files embedded in this vornpack</h1><table><tr><th align="left">by name</th>'
    . '<th align="left">by size</th></tr><tr><td>';
$page .= qq{<a href="$_">$_ $size{$_}</a><br />} for sort keys %size;
$page .= '</td><td>';
$page .= qq{<a href="$_">$size{$_} $_</a><br />}
    for map { substr $_, 4 } sort map { pack 'N a*', 1e9 - $size{$_}, $_ } keys %size;
$page .= '</tr></table></body></html>';

my $listing    = [ '200 OK', 'text/html', $page ];
my $bad        = error '400 bad request';
my $too_long   = error '414 request-uri too long';
my $keep_alive = "Connection: keep-alive\r\n";

my @cases = (
    (map { get($_) => $listing } qw(/ /?query ////x http://host/ HTTP://host//x)),
    (map { get("/$_") => file $_ } qw(httpd.pm IO/Handle.pm)),
    (map { get($_) => file 'B.pm' } qw("/B.pm" </B.pm> <URL:/B.pm>)),
    (map { get($_) => file 'absent' } qw(/absent /IO/ /B.pm?a;b /IO%2FHandle.pm /../B.pm http://host/B.pm)),
    (map { get($_) => $bad } qw(connect disconnect request B.pm * ?query)),
    (map { get($_) => $bad } qw(//host http://host /a;b </a ftp://host/)),
    "\r\n\r\n" . get('/B.pm')                  => file('B.pm'),
    "nonsense\r\n"                             => $bad,
    "PUT / HTTP/1.1\r\n"                       => error('501 not implemented'),
    "GET / HTTP/2.0\r\n"                       => error('506 http protocol version not supported'),
    get('/', "no colon\r\n")                   => error('599 garbled headers'),
    get('/a' x 4096)                           => file('absent'),
    get('/a' x 4096 . 'a')                     => $too_long,
    get('/a' x 70_000)                         => $too_long,
    get('/B.pm', 'X: ' . 'x' x 65_000 . "\r\n") => file('B.pm'),
    post('a=b', "Content-Type: application/x-www-form-urlencoded\r\n") => file('B.pm'),
    map({ post('x' x 65_537, "$_: application/x-www-form-urlencoded\r\n" x 2)
            => error('413 request entity too large') } 'content-TYPE', "\rContent-\rType\r"),
    post('x' x 65_536)                         => file('B.pm'),
    post('x' x 65_537)                         => error('413 request entity too large'),
);
while (my ($request, $want) = splice @cases, 0, 2) {
    is_deeply summary(ask $request), $want, substr($request =~ s/\s+/ /gr, 0, 50);
}

my %oversized = (
    'a header block just over the limit' => get('/', 'X: ' . 'x' x 65_532 . "\r\n"),
    'an endless header block'            => "GET / HTTP/1.0\r\n" . "X: x\r\n" x 100_000,
    'a body of 2 GB' => "POST / HTTP/1.0\r\nContent-Length: 2000000000\r\n\r\n" . 'x' x 1e6,
);
like ask($oversized{$_})->{status} // 'closed', qr/\A(4\d\d |closed)/, "$_ is refused"
    for sort keys %oversized;

my $head = ask "HEAD / HTTP/1.0\r\n\r\n";
is delete $head->{Expires}, $head->{Date}, 'an answer expires at once';
like delete $head->{Date}, qr/\A\w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d GMT\z/, 'and has a date';
is_deeply $head, {
    status => '200 OK', body => '', Connection => 'close',
    'Content-Type' => 'text/html', 'Content-Length' => length $page, 'Cache-Control' => 'max-age=0',
    }, 'HEAD gives the headers alone';

my $socket = connection;
print {$socket} map { get $_, $keep_alive } '/B.pm', 'connect', '/', '/a' x 5000;
is_deeply [ map { summary answer $socket } 1 .. 4 ], [ file('B.pm'), $bad, $listing, $too_long ],
    'every request on a kept-alive connection is screened';

$socket = connection;
my $asked = 2000;
print {$socket} get('/AnyEvent.pm', $keep_alive) x $asked;
ask get '/' for 1 .. 100;    # the service gets to all of the above in the meantime
my $answers = 0;
++$answers while $answers < $asked && (answer($socket)->{status} // '') eq '200 OK';
cmp_ok $answers, '<', $asked, 'answers are not piled up for a client that does not read';

print { connection() } get('/', $keep_alive) x 20 for 1 .. 5;
is_deeply summary(ask get '/'), $listing, 'clients that leave early do no harm';

check 'a port in use ends the load' => {
    args   => ['-Mhttpd'],
    err    => qr/\Atcp_bind: Address already in use at .*BEGIN failed--compilation aborted/s,
    status => qr/[1-9]/,
};

kill TERM => $service->{pid};
is_deeply finish($service), { status => 'signal 15', out => '', err => $notice },
    'the service ran to the end and wrote nothing else';
undef $service;

done_testing;
