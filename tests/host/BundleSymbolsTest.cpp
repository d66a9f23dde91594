// The bundle's dynamic symbol table, read from the module file itself. Everything of ours beyond the three VST3
// entry points must stay hidden: exported engine code is called through the PLT and never inlined, can clash with
// another plug-in's names in the same host process, and unique symbols keep the library from ever unloading.

#include "FactoryInfo.h"
#include "HostFixture.h"

#include <elf.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
using namespace zarnak;

struct DynamicSymbols
{
    std::set<std::string> defined;  // global and weak symbols the module provides to others
    int uniqueCount = 0;            // STB_GNU_UNIQUE bindings, defined or not
};

bool readDynamicSymbols (const juce::MemoryBlock& file, DynamicSymbols& symbols)
{
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto size = file.getSize();

    Elf64_Ehdr header;
    if (size < sizeof (header))
        return false;
    std::memcpy (&header, bytes, sizeof (header));
    if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_shentsize != sizeof (Elf64_Shdr) || header.e_shoff + header.e_shnum * sizeof (Elf64_Shdr) > size)
        return false;

    const auto section = [&] (size_t index)
    {
        Elf64_Shdr s;
        std::memcpy (&s, bytes + header.e_shoff + index * sizeof (Elf64_Shdr), sizeof (s));
        return s;
    };

    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const Elf64_Shdr table = section (i);
        if (table.sh_type != SHT_DYNSYM)
            continue;

        if (table.sh_link >= header.e_shnum || table.sh_offset + table.sh_size > size)
            return false;
        const Elf64_Shdr strings = section (table.sh_link);
        if (strings.sh_offset + strings.sh_size > size)
            return false;

        for (size_t offset = 0; offset + sizeof (Elf64_Sym) <= table.sh_size; offset += sizeof (Elf64_Sym))
        {
            Elf64_Sym symbol;
            std::memcpy (&symbol, bytes + table.sh_offset + offset, sizeof (symbol));
            if (symbol.st_name >= strings.sh_size)
                return false;

            const auto binding = ELF64_ST_BIND (symbol.st_info);
            if (binding == STB_GNU_UNIQUE)
                ++symbols.uniqueCount;

            if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL)
                continue;

            const char* name = bytes + strings.sh_offset + symbol.st_name;
            symbols.defined.insert (std::string (name, strnlen (name, strings.sh_size - symbol.st_name)));
        }
        return true;
    }
    return false;
}

TEST (BundleSymbols, OnlyTheThreeEntryPointsAreExported)
{
    const auto module = host::moduleFileOf (test::builtBundle());
    juce::MemoryBlock contents;
    ASSERT_TRUE (module.loadFileAsData (contents)) << module.getFullPathName();

    DynamicSymbols symbols;
    ASSERT_TRUE (readDynamicSymbols (contents, symbols));

    // Markers some linkers add to every shared object; not ours.
    for (const char* marker : { "_edata", "_end", "__bss_start", "_init", "_fini" })
        symbols.defined.erase (marker);

    const std::set<std::string> expected { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    EXPECT_EQ (symbols.defined, expected);
    EXPECT_EQ (symbols.uniqueCount, 0);
}

}  // namespace
