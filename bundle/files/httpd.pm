# A sample web service that shows what the executable carries. Loading this file starts it, and the
# load never returns.
use AnyEvent::HTTPD;
use common::sense;

my $MAX_TARGET = 8 << 10;
my $MAX_PIECE  = 64 << 10;    # a header block or a body
my $MAX_UNSENT = 1 << 20;     # answers that a client has asked for and does not read

# The server module drops every CR from a header block, even from within a name.
my $CONTENT_TYPE = join "", map "\r*$_", split //, "Content-Type:";

# The server module buffers without bound, and parses a request line and a form in quadratic time.
# This puts a screen in front of each of its two readers for the connection's next request. Like
# them, a screen returns false for as long as it needs more input.
my $screen_next_request = sub {
    my ($connection) = @_;
    Scalar::Util::weaken $connection;

    my $refuse = sub {
        @{ $connection->{hdl}{_queue} } = ();
        $connection->error(@_);
        return 1;
    };
    my $screen_headers = sub {
        my ($handle) = @_;
        $handle->{rbuf} =~ /^\r?\n/m or return 0;
        my $length = $-[0];
        return $refuse->(431, "request header fields too large") if $length > $MAX_PIECE;

        # No body is ever decoded once Content-Type is renamed.
        substr($handle->{rbuf}, 0, $length) =~ s/^$CONTENT_TYPE/Hidden:/gim;
        return 1;
    };
    $connection->{hdl}->unshift_read(sub {
        my ($handle) = @_;
        delete $connection->{keep_alive};    # so that an error ends the connection
        return $refuse->(429, "too many requests") if length $handle->{wbuf} > $MAX_UNSENT;

        $handle->{rbuf} =~ s/\A[\r\n]*\n//;
        my ($line, $complete) = $handle->{rbuf} =~ /\A(.*)(\n)?/;
        my $target = $line =~ s/\A\S{0,16} | \S{0,16}\r?\z//gr;
        return $refuse->(414, "request-uri too long") if length $target > $MAX_TARGET;
        return 0 unless $complete;

        shift(@{ $handle->{_queue} })->($handle);    # reads the line, and queues the header reader
        $handle->unshift_read($screen_headers) if @{ $handle->{_queue} };
        return 1;
    });
};

# The server module raises an event named after the path, whatever that is, and cannot handle other
# schemes or a ";" in the path. URI drops the <> or "" around a target.
my $is_plain_path = sub {
    my $target = $_[0] =~ s/\A<(?:URL:)?(.*)>\z/$1/r =~ s/\A"(.*)"\z/$1/r;
    return $target =~ m{\A (?:http:)?+ (?://[^/?\#]*)?+ / [^;?\#]*+ (?!;)}xi;
};

my $httpd = AnyEvent::HTTPD->new(port => 9090);

warn "AnyEvent::HTTPD listening on: http://localhost:9090/\n";

$httpd->reg_cb(
    "/" => sub {
        my (undef, $request) = @_;
        my %size    = map { $_ => length vorn::find $_ } vorn::list;
        my @by_name = sort keys %size;
        my @by_size = sort { $size{$b} <=> $size{$a} or $a cmp $b } @by_name;
        my $page    = join "",
            '<html><body><h1>files embedded in this vornpack</h1><table>',
            '<tr><th align="left">by name</th><th align="left">by size</th></tr><tr><td>',
            map(qq{<a href="$_">$_ $size{$_}</a><br />}, @by_name), '</td><td>',
            map(qq{<a href="$_">$size{$_} $_</a><br />}, @by_size), '</tr></table></body></html>';
        $request->respond([200, "OK", { "Content-Type" => "text/html" }, $page]);
    },

    # Raised last, for every path. Only a request's first answer counts.
    "" => sub {
        my (undef, $request) = @_;
        my $text = vorn::find substr $request->url, 1;
        $request->respond([200, "OK", { "Content-Type" => "text/plain; charset=utf-8" }, $text]);
    },

    connect => sub {
        my (undef, $connection) = @_;

        # Small reads, so that no client's pipelined requests hold the loop for long.
        $connection->{hdl}->rbuf_max($MAX_PIECE + 1);
        $connection->{hdl}{max_read_size} = $connection->{hdl}{read_size};

        $screen_next_request->($connection);
        $connection->reg_cb(before_request => sub {
            my ($connection, undef, $target, undef, $body) = @_;
            $screen_next_request->($connection) if $connection->{keep_alive};

            my @error = length $body > $MAX_PIECE ? (413, "request entity too large")
                      : !$is_plain_path->($target) ? (400, "bad request")
                      :                              return;
            $connection->stop_event;
            $connection->error(@error);
        });
    },
);

$httpd->run;
