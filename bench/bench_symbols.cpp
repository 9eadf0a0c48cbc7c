// The symbol service on the helper's libc, next to its floor: the same symbol table read with
// libelf alone (every symbol and its name once).
#include "loaded_helper.h"
#include "tests/helpers/file_symbols.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <fstream>
#include <gelf.h>
#include <unistd.h>

#include <string>

namespace {

struct Libc {
    std::string path;
    ULONGLONG address = 0; // of malloc in the helper, plus a little
};

// The helper's libc and an address inside its malloc.
bool FindLibc(LoadedHelper& helper, Libc* libc) {
    std::shared_ptr<ProcessSymbols> symbols;
    LONG code = 0;
    symbols = helper.table.OpenSymbols(helper.index, &code);
    if (!symbols) {
        return false;
    }
    std::ifstream maps("/proc/" + std::to_string(helper.process.Pid()) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.find('/');
        if (slash != std::string::npos && line.find("/libc.so") != std::string::npos) {
            libc->path = line.substr(slash);
            break;
        }
    }
    const ULONGLONG malloc = NmValue(libc->path, "malloc", true);
    libc->address = MappedAt(helper.process.Pid(), libc->path) + malloc + 0x1a4;
    return malloc != 0;
}

LoadedHelper* HelperWithLibc(benchmark::State& state, Libc* libc) {
    LoadedHelper* helper = HelperOrSkip(state);
    if (helper != nullptr && !FindLibc(*helper, libc)) {
        state.SkipWithError("the helper's libc or its malloc cannot be found");
        return nullptr;
    }
    return helper;
}

// A fresh session each time, opened as the document opens one, from the mappings its scan
// found: nothing of libc is held, so the first lookup reads it whole.
void BM_WhereCold(benchmark::State& state) {
    Libc libc;
    LoadedHelper* helper = HelperWithLibc(state, &libc);
    if (helper == nullptr) {
        return;
    }
    AddressScan scan;
    helper->table.ScanAddressSpace(helper->index, &scan);
    for (auto _ : state) {
        LONG code = 0;
        auto symbols = helper->table.OpenSymbols(helper->index, &code, &scan.regions);
        benchmark::DoNotOptimize(symbols->Describe(libc.address));
    }
}
BENCHMARK(BM_WhereCold)->Unit(benchmark::kMillisecond);

// The same as --where opens one: the process's mappings are read first.
void BM_WhereColdListingMaps(benchmark::State& state) {
    Libc libc;
    LoadedHelper* helper = HelperWithLibc(state, &libc);
    if (helper == nullptr) {
        return;
    }
    for (auto _ : state) {
        LONG code = 0;
        auto symbols = helper->table.OpenSymbols(helper->index, &code);
        benchmark::DoNotOptimize(symbols->Describe(libc.address));
    }
}
BENCHMARK(BM_WhereColdListingMaps)->Unit(benchmark::kMillisecond);

// The table the service takes libc's symbols from (a debug file's or libc's own), read with
// libelf: every symbol and its name.
void BM_ReadSymbolsRaw(benchmark::State& state) {
    Libc libc;
    LoadedHelper* helper = HelperWithLibc(state, &libc);
    if (helper == nullptr) {
        return;
    }
    LONG code = 0;
    const std::string table =
        helper->table.OpenSymbols(helper->index, &code)->Describe(libc.address).SymbolTable;
    const std::string file = table.starts_with("/") ? table : libc.path;
    const GElf_Word wanted = table == ".dynsym" ? SHT_DYNSYM : SHT_SYMTAB;
    elf_version(EV_CURRENT);
    for (auto _ : state) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        Elf* elf = elf_begin(fd, ELF_C_READ_MMAP, nullptr);
        std::size_t named = 0;
        for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr;
             scn = elf_nextscn(elf, scn)) {
            GElf_Shdr header;
            if (gelf_getshdr(scn, &header) == nullptr || header.sh_type != wanted) {
                continue;
            }
            Elf_Data* data = elf_getdata(scn, nullptr);
            const std::size_t count =
                header.sh_entsize != 0 ? header.sh_size / header.sh_entsize : 0;
            for (std::size_t i = 0; data != nullptr && i < count; ++i) {
                GElf_Sym symbol;
                if (gelf_getsym(data, static_cast<int>(i), &symbol) != nullptr) {
                    const char* name = elf_strptr(elf, header.sh_link, symbol.st_name);
                    named += name != nullptr && *name != '\0';
                }
            }
        }
        benchmark::DoNotOptimize(named);
        elf_end(elf);
        close(fd);
    }
}
BENCHMARK(BM_ReadSymbolsRaw)->Unit(benchmark::kMillisecond);

// Once libc is held: a lookup is two binary searches.
void BM_WhereWarm(benchmark::State& state) {
    Libc libc;
    LoadedHelper* helper = HelperWithLibc(state, &libc);
    if (helper == nullptr) {
        return;
    }
    LONG code = 0;
    auto symbols = helper->table.OpenSymbols(helper->index, &code);
    symbols->Describe(libc.address);
    for (auto _ : state) {
        benchmark::DoNotOptimize(symbols->Describe(libc.address));
    }
}
BENCHMARK(BM_WhereWarm);

} // namespace
