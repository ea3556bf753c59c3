// A reader for the parts of a PE32 or PE32+ image that the binary-form tests look at. It works on
// the file's bytes alone, so what it reports is what the file says, not what a loader made of it.
// Every read is bounds-checked; a malformed image throws std::runtime_error naming the fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

struct Section {
    std::string name;
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t characteristics = 0;
};

struct Export {
    std::string name;     // empty for an export by ordinal only
    uint32_t ordinal = 0; // biased by the ordinal base
    uint32_t rva = 0;
    bool forwarder = false; // the RVA points into the export directory: a "dll.name" string
};

struct ExportTable {
    std::string moduleName;
    uint32_t ordinalBase = 0;
    uint32_t functionCount = 0;
    uint32_t nameCount = 0;
    std::vector<Export> named; // in the order of the name pointer table
    std::vector<Export> all;   // every non-empty slot of the address table, by ordinal
};

struct ImportedModule {
    std::string dll;
    std::vector<std::string> functions; // by name; an import by ordinal reads "#<ordinal>"
};

struct DataDirectory {
    uint32_t rva = 0;
    uint32_t size = 0;
};

// One entry of an x64 image's exception directory (.pdata): a function's code range and its
// unwind information (.xdata), all RVAs.
struct RuntimeFunction {
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t unwindInfo = 0;
};

// The fixed head of an x64 UNWIND_INFO record.
struct UnwindInfo {
    uint8_t version = 0;
    uint8_t flags = 0;
    uint8_t prologSize = 0;
    uint8_t codeCount = 0;
};

class Image {
public:
    explicit Image(std::vector<uint8_t> bytes);
    static Image fromFile(const std::string &path);

    uint16_t machine() const { return machine_; }
    uint16_t fileCharacteristics() const { return fileCharacteristics_; }
    uint16_t optionalMagic() const { return optionalMagic_; }
    uint32_t entryPoint() const { return entryPoint_; }
    uint16_t dllCharacteristics() const { return dllCharacteristics_; }
    // The oldest Windows the image says it runs on, as major * 100 + minor (602: Windows 8).
    unsigned subsystemVersion() const { return subsystemVersion_; }
    DataDirectory directory(unsigned index) const;
    const std::vector<Section> &sections() const { return sections_; }

    // The section whose virtual range holds rva, or null.
    const Section *sectionAt(uint32_t rva) const;
    ExportTable exports() const;
    std::vector<ImportedModule> imports() const;
    // The exception directory's entries in file order; none if the image has no directory.
    std::vector<RuntimeFunction> runtimeFunctions() const;
    // The unwind record at rva; throws unless it and its unwind codes lie in the file.
    UnwindInfo unwindInfo(uint32_t rva) const;
    // The bytes of the resource of this numeric type and id, in its first language; empty when
    // the image has no such resource.
    std::vector<uint8_t> resource(uint16_t type, uint16_t id) const;

private:
    template <typename T> T read(uint32_t offset) const;
    template <typename Optional> void readOptional(uint32_t offset, uint32_t size);
    uint32_t offsetOf(uint32_t rva, uint32_t length) const;
    template <typename T> T readAt(uint32_t rva) const { return read<T>(offsetOf(rva, sizeof(T))); }
    std::string stringAt(uint32_t rva) const;

    std::vector<uint8_t> bytes_;
    uint16_t machine_ = 0;
    uint16_t fileCharacteristics_ = 0;
    uint16_t optionalMagic_ = 0;
    uint32_t entryPoint_ = 0;
    uint16_t dllCharacteristics_ = 0;
    unsigned subsystemVersion_ = 0;
    uint32_t sizeOfHeaders_ = 0;
    std::vector<DataDirectory> directories_;
    struct Raw {
        uint32_t offset, size;
    };
    std::vector<Raw> raw_; // file extent of each section, parallel to sections_
    std::vector<Section> sections_;
};

} // namespace pe
