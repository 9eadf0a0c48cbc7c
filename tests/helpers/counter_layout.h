/* The counter helper: one 32-bit counter that the test moves between passes of a narrowing,
 * at a fixed place in a page of its own. */
#pragma once

#define COUNTER_PAGE 0x6c0000000ul
#define COUNTER_ADDRESS (COUNTER_PAGE + 0x40ul)
/* "set" takes the value exclusive-or this mask, so that the value itself is written only to
 * the counter, and never to the stack or a buffer of the helper where a search would find it
 * too. */
#define COUNTER_MASK 0x5a5a5a5au
