#include "app/symbol_text.h"

#include "inventory/name_text.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace {

std::string Hex(ULONGLONG value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// The file's own name, without its folders: what a person knows a library by.
std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "libc.so.6: " for the mapping's path, printable, without the kernel's " (deleted)".
std::string FileLabel(std::string_view mapping) {
    std::string path(mapping);
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
    }
    return PrintableName(FileName(path)) + ": ";
}

// A C++ name as its source spells it ("(anonymous namespace)::kTable"), as a debugger
// shows it; other names as they are.
std::string Demangled(const std::string& name) {
    if (!name.starts_with("_Z")) {
        return name;
    }
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && plain != nullptr ? std::string(plain.get()) : name;
}

} // namespace

std::string SymbolNotYetLine(std::string_view mapping, bool refused) {
    return refused ? "" : FileLabel(mapping) + "(symbols loading)";
}

std::string SymbolProblem(const ADDRESS_SYMBOL& symbol) {
    switch (symbol.Status) {
    case SYMBOL_NO_SECTION:
        return "in no section of the file";
    case SYMBOL_FILE_DELETED:
        return "the file was deleted since it was mapped";
    case SYMBOL_FILE_REPLACED:
        return "the file on disk has changed since it was mapped (another build id)";
    case SYMBOL_FILE_UNREADABLE:
        return "the file cannot be read by this user";
    case SYMBOL_NOT_ELF:
        return "not an ELF file";
    default:
        return "";
    }
}

std::string SectionField(const ADDRESS_SYMBOL& symbol) {
    return PrintableName(symbol.Section);
}

std::string SymbolField(const ADDRESS_SYMBOL& symbol) {
    if (symbol.Symbol.empty()) {
        return "";
    }
    const std::string name = PrintableName(symbol.Symbol);
    return symbol.SymbolOffset == 0 ? name : name + "+" + Hex(symbol.SymbolOffset);
}

std::string SymbolLine(const ADDRESS_SYMBOL& symbol) {
    // A data file is no program's: that it has no sections goes without saying.
    if (symbol.Status == SYMBOL_NOT_MAPPED || symbol.Status == SYMBOL_NOT_FILE ||
        symbol.Status == SYMBOL_NOT_ELF) {
        return "";
    }
    const std::string file = FileLabel(symbol.Mapping);
    switch (symbol.Status) {
    case SYMBOL_FOUND:
        return file + SectionField(symbol) + ", " + PrintableName(Demangled(symbol.Symbol)) +
               (symbol.SymbolOffset != 0 ? " + " + Hex(symbol.SymbolOffset) : "");
    case SYMBOL_SECTION_ONLY:
        return file + SectionField(symbol) + ", no symbol names it";
    default:
        return file + SymbolProblem(symbol);
    }
}
