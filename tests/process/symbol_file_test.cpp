// One ELF file's symbol table as the symbol service keeps it, from files this test writes
// with libelf: which symbols name a place, the one name kept at an address shared by
// several, and the order of tables whose addresses differ in a few bits or in most of them.
#include "platform/process/linux_symbol_file.h"
#include "tests/helpers/temp_file.h"

#include <gelf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct TestSymbol {
    std::string name;
    std::uint64_t value;
    unsigned char bind;
    unsigned char type;
    GElf_Half section;
};

// The sections of the files written: code, a .bss that takes as much of the address space
// as the symbols need, and a section that is not loaded.
constexpr GElf_Half kText = 1;
constexpr GElf_Half kBss = 2;
constexpr GElf_Half kComment = 3;
constexpr std::uint64_t kTextAddress = 0x1000;
constexpr std::uint64_t kBssAddress = 0x2000;

#if defined(__x86_64__)
constexpr GElf_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr GElf_Half kMachine = EM_AARCH64;
#else
constexpr GElf_Half kMachine = EM_NONE;
#endif

class ElfFile {
public:
    const std::string& Path() const { return m_file.Path(); }

    // A shared object of the class with those symbols, in that order after the null one;
    // its .bss reaches bssEnd.
    bool Write(int elfClass, const std::vector<TestSymbol>& symbols, std::uint64_t bssEnd) {
        elf_version(EV_CURRENT);
        const int fd = open(Path().c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        Elf* elf = elf_begin(fd, ELF_C_WRITE, nullptr);
        const bool written = elf != nullptr && Fill(elf, elfClass, symbols, bssEnd);
        elf_end(elf);
        close(fd);
        return written;
    }

private:
    // Strings and symbols live until the file is written.
    bool Fill(Elf* elf, int elfClass, const std::vector<TestSymbol>& symbols,
              std::uint64_t bssEnd) {
        if (gelf_newehdr(elf, elfClass) == nullptr || gelf_newphdr(elf, 1) == nullptr) {
            return false;
        }
        m_names.assign(1, '\0');
        m_symbols.assign(1, GElf_Sym{});
        for (const TestSymbol& symbol : symbols) {
            GElf_Sym entry{};
            entry.st_name = static_cast<GElf_Word>(m_names.size());
            entry.st_value = symbol.value;
            entry.st_info = GELF_ST_INFO(symbol.bind, symbol.type);
            entry.st_shndx = symbol.section;
            m_names.insert(m_names.end(), symbol.name.begin(), symbol.name.end());
            m_names.push_back('\0');
            m_symbols.push_back(entry);
        }
        const char sectionNames[] = "\0.text\0.bss\0.comment\0.symtab\0.strtab\0.shstrtab";
        m_sectionNames.assign(sectionNames, sectionNames + sizeof sectionNames);
        m_code.assign(16, '\xc3');

        Elf_Scn* text = Section(elf, 1, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, kTextAddress,
                                m_code.data(), m_code.size(), ELF_T_BYTE);
        Elf_Scn* bss = Section(elf, 7, SHT_NOBITS, SHF_ALLOC | SHF_WRITE, kBssAddress, nullptr,
                               bssEnd - kBssAddress, ELF_T_BYTE);
        Elf_Scn* comment = Section(elf, 12, SHT_PROGBITS, 0, 0, m_code.data(), 4, ELF_T_BYTE);
        // The table in the file's form, made by libelf from the symbols.
        const std::size_t entry = gelf_fsize(elf, ELF_T_SYM, 1, EV_CURRENT);
        m_table.assign(entry * m_symbols.size(), '\0');
        Elf_Scn* symtab =
            Section(elf, 21, SHT_SYMTAB, 0, 0, m_table.data(), m_table.size(), ELF_T_SYM);
        Elf_Scn* strtab =
            Section(elf, 29, SHT_STRTAB, 0, 0, m_names.data(), m_names.size(), ELF_T_BYTE);
        Elf_Scn* shstrtab = Section(elf, 37, SHT_STRTAB, 0, 0, m_sectionNames.data(),
                                    m_sectionNames.size(), ELF_T_BYTE);
        if (text == nullptr || bss == nullptr || comment == nullptr || symtab == nullptr ||
            strtab == nullptr || shstrtab == nullptr || elf_ndxscn(comment) != kComment) {
            return false;
        }
        Elf_Data* symbolData = elf_getdata(symtab, nullptr);
        for (std::size_t i = 0; i < m_symbols.size(); ++i) {
            if (gelf_update_sym(symbolData, static_cast<int>(i), &m_symbols[i]) == 0) {
                return false;
            }
        }
        GElf_Shdr header;
        gelf_getshdr(symtab, &header);
        header.sh_link = static_cast<GElf_Word>(elf_ndxscn(strtab));
        header.sh_info = 1;
        header.sh_entsize = entry;
        gelf_update_shdr(symtab, &header);

        GElf_Ehdr file;
        gelf_getehdr(elf, &file);
        file.e_ident[EI_DATA] = ELFDATA2LSB;
        file.e_type = ET_DYN;
        file.e_machine = kMachine;
        file.e_version = EV_CURRENT;
        file.e_shstrndx = static_cast<GElf_Half>(elf_ndxscn(shstrtab));
        gelf_update_ehdr(elf, &file);
        if (elf_update(elf, ELF_C_NULL) < 0) {
            return false;
        }
        // One load segment over the code and the .bss, all of it memory.
        GElf_Phdr load{};
        load.p_type = PT_LOAD;
        load.p_flags = PF_R | PF_W | PF_X;
        load.p_memsz = bssEnd;
        load.p_align = 0x1000;
        return gelf_update_phdr(elf, 0, &load) != 0 && elf_update(elf, ELF_C_WRITE) >= 0;
    }

    static Elf_Scn* Section(Elf* elf, GElf_Word name, GElf_Word type, GElf_Xword flags,
                            GElf_Addr address, void* bytes, std::size_t size, Elf_Type kind) {
        Elf_Scn* scn = elf_newscn(elf);
        Elf_Data* data = scn != nullptr ? elf_newdata(scn) : nullptr;
        GElf_Shdr header;
        if (data == nullptr || gelf_getshdr(scn, &header) == nullptr) {
            return nullptr;
        }
        data->d_buf = bytes;
        data->d_size = size;
        data->d_type = kind;
        data->d_align = kind == ELF_T_SYM ? 8 : 1;
        header.sh_name = name;
        header.sh_type = type;
        header.sh_flags = flags;
        header.sh_addr = address;
        header.sh_addralign = data->d_align;
        if (type == SHT_NOBITS) {
            data->d_buf = nullptr;
            header.sh_size = size;
        }
        return gelf_update_shdr(scn, &header) != 0 ? scn : nullptr;
    }

    TempFile m_file{"memscape-symbol-file"};
    std::vector<char> m_names;
    std::vector<char> m_sectionNames;
    std::vector<char> m_code;
    std::vector<char> m_table;
    std::vector<GElf_Sym> m_symbols;
};

// What the table should keep, worked out the slow way: every symbol that names a place in
// a loaded section, one an address (global before weak before local, functions and objects
// before labels, the first in the table among equals), by address.
std::vector<std::pair<std::uint64_t, std::string>> Expected(const std::vector<TestSymbol>& all) {
    const auto rank = [](const TestSymbol& s) {
        const int byBind = s.bind == STB_GLOBAL ? 0 : s.bind == STB_WEAK ? 1 : 2;
        const int byType = s.type == STT_FUNC || s.type == STT_OBJECT ? 0 : 1;
        return byBind * 2 + byType;
    };
    std::vector<const TestSymbol*> kept;
    for (const TestSymbol& s : all) {
        const bool placed = (s.section == kText || s.section == kBss) && !s.name.empty() &&
                            s.type != STT_SECTION && s.type != STT_FILE && s.type != STT_TLS;
        if (placed) {
            kept.push_back(&s);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const TestSymbol* a, const TestSymbol* b) {
        return a->value != b->value ? a->value < b->value : rank(*a) < rank(*b);
    });
    std::vector<std::pair<std::uint64_t, std::string>> table;
    for (const TestSymbol* s : kept) {
        if (table.empty() || table.back().first != s->value) {
            table.emplace_back(s->value, s->name);
        }
    }
    return table;
}

std::vector<std::pair<std::uint64_t, std::string>> Kept(const SymbolFile& file) {
    std::vector<std::pair<std::uint64_t, std::string>> table;
    for (const SymbolFile::Symbol& symbol : file.m_symbols) {
        table.emplace_back(symbol.address, std::string(file.NameOf(symbol)));
    }
    return table;
}

// Symbols at a few places, with every kind the table leaves out among them.
std::vector<TestSymbol> Aliases() {
    return {
        {"label", kTextAddress, STB_LOCAL, STT_NOTYPE, kText},
        {"local_function", kTextAddress, STB_LOCAL, STT_FUNC, kText},
        {"weak_function", kTextAddress, STB_WEAK, STT_FUNC, kText},
        {"global_label", kTextAddress, STB_GLOBAL, STT_NOTYPE, kText},
        {"global_function", kTextAddress, STB_GLOBAL, STT_FUNC, kText},
        {"global_twin", kTextAddress, STB_GLOBAL, STT_FUNC, kText},
        {"second_local", kTextAddress + 4, STB_LOCAL, STT_FUNC, kText},
        {"second_weak", kTextAddress + 4, STB_WEAK, STT_NOTYPE, kText},
        {"weak_object", kBssAddress + 8, STB_WEAK, STT_OBJECT, kBss},
        {"local_object", kBssAddress + 8, STB_LOCAL, STT_OBJECT, kBss},
        {"file.c", 0, STB_LOCAL, STT_FILE, SHN_ABS},
        {"", kTextAddress + 8, STB_GLOBAL, STT_FUNC, kText},
        {"section", kTextAddress, STB_LOCAL, STT_SECTION, kText},
        {"thread_local", kBssAddress, STB_GLOBAL, STT_TLS, kBss},
        {"absolute", kTextAddress + 12, STB_GLOBAL, STT_OBJECT, SHN_ABS},
        {"undefined", 0, STB_GLOBAL, STT_FUNC, SHN_UNDEF},
        {"in_comment", 2, STB_GLOBAL, STT_OBJECT, kComment},
    };
}

// Many symbols in the .bss whose addresses differ in their lowest bits bits, in no order,
// some sharing an address, with every rank.
std::vector<TestSymbol> Spread(int bits, int count) {
    std::vector<TestSymbol> symbols;
    std::uint64_t state = 0x9e3779b97f4a7c15u ^ static_cast<std::uint64_t>(bits);
    const auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return state >> 11;
    };
    const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    for (int i = 0; i < count; ++i) {
        // Every fourth shares the address of one made before it.
        const std::uint64_t value =
            i % 4 == 3 ? symbols[next() % symbols.size()].value : kBssAddress + (next() & mask);
        const unsigned char binds[] = {STB_GLOBAL, STB_WEAK, STB_LOCAL};
        const unsigned char types[] = {STT_FUNC, STT_OBJECT, STT_NOTYPE};
        symbols.push_back(
            {"s" + std::to_string(i), value, binds[next() % 3], types[next() % 3], kBss});
    }
    return symbols;
}

struct TableCase {
    const char* name;
    int elfClass;
    std::vector<TestSymbol> symbols;
};

void PrintTo(const TableCase& c, std::ostream* out) {
    *out << c.name;
}

class SymbolTableTest : public testing::TestWithParam<TableCase> {};

TEST_P(SymbolTableTest, KeepsTheBestNameOfEachPlaceInAddressOrder) {
    const TableCase& c = GetParam();
    std::uint64_t highest = kBssAddress + 0x1000;
    for (const TestSymbol& symbol : c.symbols) {
        highest = std::max(highest, symbol.value + 1);
    }
    ElfFile elf;
    ASSERT_FALSE(elf.Path().empty());
    ASSERT_TRUE(elf.Write(c.elfClass, c.symbols, highest)) << elf_errmsg(-1);
    SymbolFile::OpenStatus status = SymbolFile::OpenStatus::Ok;
    SymbolFile::Identity opened;
    const auto file = SymbolFile::Open(elf.Path(), &status, &opened);
    ASSERT_NE(file, nullptr) << static_cast<int>(status);
    EXPECT_EQ(file->SymbolTable(), ".symtab");
    EXPECT_EQ(Kept(*file), Expected(c.symbols));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, SymbolTableTest,
    testing::Values(TableCase{"Aliases64", ELFCLASS64, Aliases()},
                    TableCase{"Aliases32", ELFCLASS32, Aliases()},
                    // How far the addresses differ sets how many passes the sort takes.
                    TableCase{"Within16Bytes", ELFCLASS64, Spread(4, 40)},
                    TableCase{"Within1KB", ELFCLASS64, Spread(10, 600)},
                    TableCase{"Within2KB", ELFCLASS64, Spread(11, 600)},
                    TableCase{"Within4MB", ELFCLASS64, Spread(22, 5000)},
                    TableCase{"Within8MB", ELFCLASS64, Spread(23, 5000)},
                    TableCase{"Within16GB", ELFCLASS64, Spread(34, 3000)},
                    TableCase{"Within128TB", ELFCLASS64, Spread(47, 3000)},
                    TableCase{"Within2GB32", ELFCLASS32, Spread(31, 3000)}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

} // namespace
