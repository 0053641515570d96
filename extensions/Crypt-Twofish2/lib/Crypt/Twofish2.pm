# The Twofish block cipher.
#
#   my $cipher = Crypt::Twofish2->new($key, Crypt::Twofish2::MODE_CBC);
#   $cipher->encrypt($data), $cipher->decrypt($data)
#
# The key has 16, 24 or 32 bytes and the data a multiple of 16; there is no padding. The mode is
# MODE_ECB (the default), MODE_CBC or MODE_CFB1. The last two start from a zero vector and carry
# their state from call to call.
package Crypt::Twofish2;

use strict;
use XSLoader ();

our $VERSION = '1.02';

XSLoader::load __PACKAGE__, $VERSION;

1;
