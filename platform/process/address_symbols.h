// What an address of a process is in the file mapped there: the file (its build id and
// where it was loaded), the ELF section that holds the address and the nearest symbol
// before it.
#pragma once

#include "platform/win_types.h"

#include <memory>
#include <string>
#include <vector>

struct PROCESS_MAPPING;

// How much is known of an address.
enum SYMBOL_STATUS : DWORD {
    SYMBOL_FOUND = 0,       // its section and a symbol at or before it in that section
    SYMBOL_SECTION_ONLY,    // its section; no symbol table of the file names anything there
    SYMBOL_NO_SECTION,      // in the file's image but in no section (headers, padding)
    SYMBOL_NOT_MAPPED,      // in no mapping
    SYMBOL_NOT_FILE,        // anonymous memory or the kernel's pages ([heap], [vdso], ...)
    SYMBOL_FILE_DELETED,    // the file was deleted since it was mapped
    SYMBOL_FILE_REPLACED,   // the file on disk now is not the one mapped (another build id)
    SYMBOL_FILE_UNREADABLE, // the file cannot be opened by this user
    SYMBOL_NOT_ELF,         // the file is not an ELF file (data, a device)
};

struct ADDRESS_SYMBOL {
    DWORD Status = SYMBOL_NOT_MAPPED;
    std::string Mapping;    // the mapping's name as the kernel gives it; "" when anonymous
    std::string BuildId;    // of the file, in hexadecimal; "" when it has none
    ULONGLONG LoadBias = 0; // what was added to the file's addresses to place it
    std::string Section;    // ".text"
    std::string Symbol;     // "malloc"
    ULONGLONG SymbolOffset = 0;
    std::string SymbolTable; // where the symbol came from: ".symtab", ".dynsym", or the path
                             // of the separate debug file

    bool operator==(const ADDRESS_SYMBOL&) const = default;
};

// The symbol tables of one process's files, read the first time an address in each is
// described and kept while this object lives (files shared by several processes are read
// once for all of them). Safe to use from any thread.
class ProcessSymbols {
public:
    virtual ~ProcessSymbols() = default;
    // What the address (in full) is. The first address in a file reads that file (and its
    // build id from the process's memory), which can take a while for a large one.
    virtual ADDRESS_SYMBOL Describe(ULONGLONG address) = 0;
    // Whether Describe answers the address without reading anything.
    virtual bool Ready(ULONGLONG address) const = 0;
};

// The symbols of the process, from these mappings of it (rising, as a scan listed them: their
// start, end, access, offset, device, inode and name are taken), or where there are none or
// they do not rise, from its mappings as the handle read them. A core's symbols come from its own
// mappings. Needs the query and the read rights; null without them.
std::shared_ptr<ProcessSymbols>
OpenProcessSymbols(HANDLE process, const std::vector<PROCESS_MAPPING>* mappings = nullptr);
