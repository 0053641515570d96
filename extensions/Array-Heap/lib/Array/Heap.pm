# Binary min-heaps in ordinary arrays: the children of index i are 2i+1 and 2i+2.
#
#   make_heap @heap             orders the array as a heap
#   push_heap @heap, @elements  adds copies of the elements
#   pop_heap @heap              removes and returns the least element
#   splice_heap @heap, $index   removes and returns that element
#   adjust_heap @heap, $index   repairs the heap after that element changed
#
# These compare numbers, and their _lex forms strings; an array reference counts as its first
# element. The _cmp forms take a block first, which returns more than zero if $a is the greater.
# After a comparison dies the array has all its elements, but needs make_heap.
package Array::Heap;

use strict;
use Exporter ();
use XSLoader ();

our $VERSION = '2.0';
our @ISA     = 'Exporter';
our @EXPORT  = map { ("${_}_heap", "${_}_heap_lex", "${_}_heap_cmp") } qw(make push pop splice adjust);

XSLoader::load __PACKAGE__, $VERSION;

1;
