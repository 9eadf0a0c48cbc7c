// How what an address is in its file is written: one line for the windows, fields for the
// command line.
#pragma once

#include "platform/process/address_symbols.h"

#include <string>
#include <string_view>

// "libc.so.6: .text, malloc + 0x1a4", "libc.so.6: .bss", "libc.so.6: deleted since it was
// mapped"; "" for memory that is no file's and for a file that is not ELF. C++ names are
// demangled, names made printable. Names are made printable.
std::string SymbolLine(const ADDRESS_SYMBOL& symbol);
// The same line for the file mapped as mapping while nothing is known of it yet:
// "libc.so.6: (symbols loading)"; "" when the process may not be read, whose files are
// not known.
std::string SymbolNotYetLine(std::string_view mapping, bool refused);
// The section and the symbol with its offset as the command line prints them, printable:
// ".text" and "malloc+0x1a4" ("malloc" at its first byte); "" for what is not known.
std::string SectionField(const ADDRESS_SYMBOL& symbol);
std::string SymbolField(const ADDRESS_SYMBOL& symbol);
// Why nothing is known of an address in a file, as words: "the file was deleted since it
// was mapped"; "" when something is known or the memory is no file's.
std::string SymbolProblem(const ADDRESS_SYMBOL& symbol);
