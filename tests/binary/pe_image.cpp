#include "pe_image.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pe {

namespace {

std::runtime_error fault(const std::string &what)
{
    return std::runtime_error("malformed image: " + what);
}

// Names past eight characters live in the COFF string table as "/<offset>".
const uint32_t kSymbolRecordSize = 18;

} // namespace

Image Image::fromFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    return Image(std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {}));
}

template <typename T> T Image::read(uint32_t offset) const
{
    // Testing offset first keeps the subtraction from wrapping. In a 100-byte file a 4-byte read
    // at 96 passes, while one at 98 has 2 bytes left and throws.
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T))
        throw fault("read of " + std::to_string(sizeof(T)) + " bytes at file offset " +
                    std::to_string(offset) + " past the end");
    T value;
    // Copied rather than cast, since an offset taken from the file need not be aligned for T; T
    // must therefore be trivially copyable.
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
}

Image::Image(std::vector<uint8_t> bytes) : bytes_(std::move(bytes))
{
    const auto dos = read<IMAGE_DOS_HEADER>(0);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE)
        throw fault("no MZ signature");
    // e_lfanew is signed: a negative value becomes a huge offset here, which the signature read
    // rejects as past the end.
    const uint32_t ntOffset = static_cast<uint32_t>(dos.e_lfanew);
    if (read<uint32_t>(ntOffset) != IMAGE_NT_SIGNATURE)
        throw fault("no PE signature");
    const auto file = read<IMAGE_FILE_HEADER>(ntOffset + 4);
    machine_ = file.Machine;
    fileCharacteristics_ = file.Characteristics;

    const uint32_t optionalOffset = ntOffset + 4 + sizeof(IMAGE_FILE_HEADER);
    optionalMagic_ = read<uint16_t>(optionalOffset);
    if (optionalMagic_ == IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        readOptional<IMAGE_OPTIONAL_HEADER32>(optionalOffset, file.SizeOfOptionalHeader);
    else if (optionalMagic_ == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        readOptional<IMAGE_OPTIONAL_HEADER64>(optionalOffset, file.SizeOfOptionalHeader);
    else
        throw fault("neither a PE32 nor a PE32+ optional header");

    // The string table directly follows the symbol records: 10 symbols at 0x1000 take 180 bytes,
    // so it starts at 0x10B4. The value means something only if the file has a symbol table.
    const uint32_t stringTable =
        file.PointerToSymbolTable + file.NumberOfSymbols * kSymbolRecordSize;
    // The section headers begin where SizeOfOptionalHeader says, not after the full structure,
    // because an optional header may hold fewer directories.
    uint32_t headerOffset = optionalOffset + file.SizeOfOptionalHeader;
    for (unsigned i = 0; i < file.NumberOfSections;
         ++i, headerOffset += sizeof(IMAGE_SECTION_HEADER)) {
        const auto header = read<IMAGE_SECTION_HEADER>(headerOffset);
        Section section;
        // A name of exactly eight characters fills the field without a terminator, so the length
        // is capped.
        section.name.assign(
            reinterpret_cast<const char *>(header.Name),
            strnlen(reinterpret_cast<const char *>(header.Name), IMAGE_SIZEOF_SHORT_NAME));
        // "/4" stands for the string at offset 4 of the string table. Without a symbol table the
        // name stays as stored.
        if (section.name.size() > 1 && section.name[0] == '/' && file.PointerToSymbolTable) {
            uint32_t at = stringTable + std::stoul(section.name.substr(1));
            section.name.clear();
            for (char c; (c = static_cast<char>(read<uint8_t>(at))) != 0; ++at)
                section.name += c;
        }
        section.virtualAddress = header.VirtualAddress;
        section.virtualSize = header.Misc.VirtualSize;
        section.characteristics = header.Characteristics;
        sections_.push_back(section);
        // Pushed in step with sections_, so that one index serves both lists; offsetOf relies on
        // this.
        raw_.push_back({header.PointerToRawData, header.SizeOfRawData});
    }
}

template <typename Optional> void Image::readOptional(uint32_t offset, uint32_t size)
{
    if (size < offsetof(Optional, DataDirectory))
        throw fault("optional header too short");
    const auto optional = read<Optional>(offset);
    entryPoint_ = optional.AddressOfEntryPoint;
    dllCharacteristics_ = optional.DllCharacteristics;
    subsystemVersion_ = optional.MajorSubsystemVersion * 100u + optional.MinorSubsystemVersion;
    sizeOfHeaders_ = optional.SizeOfHeaders;
    const uint32_t directoryRoom =
        (size - offsetof(Optional, DataDirectory)) / sizeof(IMAGE_DATA_DIRECTORY);
    const uint32_t directoryCount = std::min<uint32_t>(
        {optional.NumberOfRvaAndSizes, directoryRoom, IMAGE_NUMBEROF_DIRECTORY_ENTRIES});
    for (uint32_t i = 0; i < directoryCount; ++i)
        directories_.push_back(
            {optional.DataDirectory[i].VirtualAddress, optional.DataDirectory[i].Size});
}

DataDirectory Image::directory(unsigned index) const
{
    // Zeros for an index that was not stored let callers treat a missing directory and an empty
    // one alike.
    return index < directories_.size() ? directories_[index] : DataDirectory{};
}

// Goes by virtual size, so it also finds addresses in a zero-filled tail that has no bytes in the
// file; offsetOf goes by raw size and throws for those.
const Section *Image::sectionAt(uint32_t rva) const
{
    for (const Section &section : sections_)
        if (rva >= section.virtualAddress && rva - section.virtualAddress < section.virtualSize)
            return &section;
    return nullptr;
}

// Guarantees that all length bytes lie in the headers or in one section's file data. With a single
// section at RVA 0x1000 that stores 0x200 bytes at offset 0x400, RVA 0x1010 gives 0x410 and RVA
// 0x1200 throws.
uint32_t Image::offsetOf(uint32_t rva, uint32_t length) const
{
    // The headers are mapped unchanged at the image base, so RVA and file offset are equal there.
    if (rva < sizeOfHeaders_ && sizeOfHeaders_ - rva >= length)
        return rva;
    for (size_t i = 0; i < sections_.size(); ++i) {
        // This wraps when rva lies below the section; the first test of the condition discards
        // that case.
        const uint32_t into = rva - sections_[i].virtualAddress;
        if (rva >= sections_[i].virtualAddress && into < raw_[i].size &&
            raw_[i].size - into >= length)
            return raw_[i].offset + into;
    }
    throw fault("RVA 0x" + std::to_string(rva) + " is in no section's file data");
}

std::string Image::stringAt(uint32_t rva) const
{
    std::string text;
    // Each byte is translated separately, so a string without a terminator ends in a throw once
    // the file data runs out.
    for (char c; (c = static_cast<char>(readAt<uint8_t>(rva))) != 0; ++rva)
        text += c;
    return text;
}

ExportTable Image::exports() const
{
    ExportTable table;
    const DataDirectory where = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (!where.rva)
        return table;
    const auto dir = readAt<IMAGE_EXPORT_DIRECTORY>(where.rva);
    table.moduleName = stringAt(dir.Name);
    table.ordinalBase = dir.Base;
    table.functionCount = dir.NumberOfFunctions;
    table.nameCount = dir.NumberOfNames;

    // index is a position in the address table, without the base: with base 1, slot 2 is ordinal
    // 3. The range check matters for the name loop, whose slots come from the file.
    auto exportAt = [&](uint32_t index) {
        if (index >= dir.NumberOfFunctions)
            throw fault("name refers to function slot " + std::to_string(index) + " of " +
                        std::to_string(dir.NumberOfFunctions));
        Export entry;
        entry.ordinal = dir.Base + index;
        entry.rva = readAt<uint32_t>(dir.AddressOfFunctions + 4 * index);
        entry.forwarder = entry.rva >= where.rva && entry.rva - where.rva < where.size;
        return entry;
    };
    for (uint32_t i = 0; i < dir.NumberOfFunctions; ++i) {
        Export entry = exportAt(i);
        // A zero RVA marks an unused ordinal, so this list can be shorter than functionCount.
        if (entry.rva)
            table.all.push_back(entry);
    }
    for (uint32_t i = 0; i < dir.NumberOfNames; ++i) {
        // Names and name ordinals are parallel arrays: entry i of the 16-bit one gives the slot
        // that name i belongs to.
        Export entry = exportAt(readAt<uint16_t>(dir.AddressOfNameOrdinals + 2 * i));
        entry.name = stringAt(readAt<uint32_t>(dir.AddressOfNames + 4 * i));
        table.named.push_back(entry);
    }
    return table;
}

std::vector<ImportedModule> Image::imports() const
{
    std::vector<ImportedModule> modules;
    const DataDirectory where = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (!where.rva)
        return modules;
    for (uint32_t at = where.rva;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto descriptor = readAt<IMAGE_IMPORT_DESCRIPTOR>(at);
        // The descriptor array carries no count; a zeroed descriptor ends it.
        if (!descriptor.Name && !descriptor.FirstThunk)
            break;
        ImportedModule module;
        module.dll = stringAt(descriptor.Name);
        // The lookup table keeps the names after binding overwrote the address table. Its
        // entries are pointer-sized, the ordinal flag their top bit.
        uint32_t thunk =
            descriptor.OriginalFirstThunk ? descriptor.OriginalFirstThunk : descriptor.FirstThunk;
        const bool wide = optionalMagic_ == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
        for (;; thunk += wide ? 8 : 4) {
            const uint64_t entry = wide ? readAt<uint64_t>(thunk) : readAt<uint32_t>(thunk);
            if (!entry)
                break;
            // An ordinal sits in the low 16 bits: 0x80000005 in a PE32 image reads "#5". Otherwise
            // the entry is the RVA of a hint followed by the name, and the offset skips the hint.
            if (entry & (wide ? IMAGE_ORDINAL_FLAG64 : IMAGE_ORDINAL_FLAG32))
                module.functions.push_back("#" + std::to_string(entry & 0xFFFF));
            else
                module.functions.push_back(
                    stringAt(static_cast<uint32_t>(entry) + offsetof(IMAGE_IMPORT_BY_NAME, Name)));
        }
        modules.push_back(module);
    }
    return modules;
}

std::vector<RuntimeFunction> Image::runtimeFunctions() const
{
    std::vector<RuntimeFunction> functions;
    const DataDirectory where = directory(IMAGE_DIRECTORY_ENTRY_EXCEPTION);
    // Entries are 12 bytes: a size of 36 gives three, 40 is rejected, and the 0 of an absent
    // directory gives none.
    if (where.size % sizeof(RuntimeFunction))
        throw fault("exception directory of " + std::to_string(where.size) +
                    " bytes is no whole number of entries");
    // Comparing the distance covered avoids computing rva + size, which could wrap.
    for (uint32_t at = where.rva; at - where.rva < where.size; at += sizeof(RuntimeFunction))
        functions.push_back(readAt<RuntimeFunction>(at));
    return functions;
}

UnwindInfo Image::unwindInfo(uint32_t rva) const
{
    const uint8_t versionAndFlags = readAt<uint8_t>(rva);
    UnwindInfo info;
    // The low three bits are the version and the upper five the flags: 0x09 is version 1, flags 1.
    info.version = versionAndFlags & 7;
    info.flags = versionAndFlags >> 3;
    info.prologSize = readAt<uint8_t>(rva + 1);
    info.codeCount = readAt<uint8_t>(rva + 2);
    // Every unwind code of the prolog must be in the file too.
    offsetOf(rva + 4, 2u * info.codeCount);
    return info;
}

// Descends three directory levels, by type, id and language, to a data entry. A missing type or id
// gives an empty result, but an id without a data entry throws.
std::vector<uint8_t> Image::resource(uint16_t type, uint16_t id) const
{
    const DataDirectory root = directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
    if (!root.rva)
        return {};
    // The entry of this id in the directory at offset (from the root), or 0; offsets with the
    // high bit set name a directory, the others a data entry.
    auto find = [&](uint32_t offset, uint16_t wanted) -> uint32_t {
        const auto table = readAt<IMAGE_RESOURCE_DIRECTORY>(root.rva + offset);
        const uint32_t entries = root.rva + offset + sizeof(IMAGE_RESOURCE_DIRECTORY);
        for (unsigned i = 0; i < table.NumberOfNamedEntries + table.NumberOfIdEntries; ++i) {
            const auto entry = readAt<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
                entries + i * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY));
            // An id of 0xFFFF matches the first entry: any language.
            if (wanted == 0xFFFF || (!entry.NameIsString && entry.Id == wanted))
                return entry.OffsetToData;
        }
        return 0;
    };
    // The root directory is at offset 0. The 0 that find returns for no match lacks the directory
    // bit, so the test below covers that too.
    const uint32_t types = 0, ids = find(types, type);
    if (!(ids & IMAGE_RESOURCE_DATA_IS_DIRECTORY))
        return {};
    const uint32_t languages = find(ids & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY, id);
    if (!(languages & IMAGE_RESOURCE_DATA_IS_DIRECTORY))
        return {};
    const uint32_t data = find(languages & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY, 0xFFFF);
    if (!data || (data & IMAGE_RESOURCE_DATA_IS_DIRECTORY))
        throw fault("resource " + std::to_string(type) + "/" + std::to_string(id) +
                    " has no data entry");
    const auto entry = readAt<IMAGE_RESOURCE_DATA_ENTRY>(root.rva + data);
    // Unlike the offsets in the tree, this one is an RVA, not relative to the root. offsetOf also
    // checks that all Size bytes are present before the copy.
    const uint32_t start = offsetOf(entry.OffsetToData, entry.Size);
    return std::vector<uint8_t>(bytes_.begin() + start, bytes_.begin() + start + entry.Size);
}

} // namespace pe
