# Fast, light compression, and freezing of any scalar into a string.
#
#   compress $bytes, decompress $compressed
#   sfreeze $scalar      compresses only what would otherwise need an escape
#   sfreeze_cr $scalar   also compresses references, which a serializer turns into bytes
#   sfreeze_c $scalar    compresses everything
#   sthaw $frozen        reverses all three
#
#   Compress::LZF::set_serializer $package, $freeze, $thaw
#       replaces "Storable", "Storable::net_mstore", "Storable::mretrieve"
package Compress::LZF;

use strict;
use DynaLoader ();
use Exporter   ();

our $VERSION = '3.43';
our @ISA     = qw(Exporter DynaLoader);
our %EXPORT_TAGS = (
    compress => [qw(compress decompress)],
    freeze   => [qw(sfreeze sfreeze_cr sfreeze_c sthaw)],
);
our @EXPORT    = @{ $EXPORT_TAGS{compress} };
our @EXPORT_OK = @{ $EXPORT_TAGS{freeze} };

__PACKAGE__->bootstrap($VERSION);

1;
