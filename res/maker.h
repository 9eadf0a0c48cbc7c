// Who makes the program and how to reach them: the About and Usage boxes and
// the version block say the same. Macros, so that texts can splice them in.
#pragma once

#define MEMSCAPE_MAKER_NAME "the Memscape developers"
#define MEMSCAPE_CONTACT_ADDRESS "memscape@example.org"

inline constexpr char kMakerName[] = MEMSCAPE_MAKER_NAME;
// A contact block: the address, then the maker on a line of its own.
inline constexpr char kContactBlock[] = MEMSCAPE_CONTACT_ADDRESS "\n" MEMSCAPE_MAKER_NAME;
