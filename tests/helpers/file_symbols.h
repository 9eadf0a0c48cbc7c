// What nm says of a file's symbols and where a process maps a file: what tests compare the
// symbol service with.
#pragma once

#include <map>
#include <set>
#include <string>
#include <sys/types.h>

// The names nm gives each address of the file's defined symbols ("-D": the dynamic ones),
// without their version suffixes.
std::map<unsigned long long, std::set<std::string>> NmNames(const std::string& file, bool dynamic);
// The address nm gives the symbol, 0 when it names none.
unsigned long long NmValue(const std::string& file, const std::string& symbol, bool dynamic);
// The start of the process's mapping of the file at offset 0 (the load bias of a PIE or a
// library, whose first segment begins at address 0); 0 when it maps none.
unsigned long long MappedAt(pid_t pid, const std::string& path);
