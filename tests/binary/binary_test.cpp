// The shipped files' PE form, read from the bytes of each build: what a host and the loader see
// before any code of the library runs. The tree's own architecture decides which form: PE32 for
// x86, PE32+ for x64, read by the same reader.
#include "pe_image.h"

#include <harness.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

namespace {

using Imports = std::map<std::string, std::set<std::string>>;

struct Build {
    int version;
    const char *initName;
    Imports imports; // DLL names in lower case
};

const Build kBuilds[] = {
    {2,
     VITRINE_NAME_INIT_V2,
     {{"d3d11.dll", {"D3D11CreateDevice"}}, {"user32.dll", {"GetMonitorInfoA"}}}},
    {1, VITRINE_NAME_INIT_V1, {{"d3d11.dll", {"D3D11CreateDevice"}}}},
};

// What the two architectures' images differ in.
struct Flag {
    WORD flag;
    const char *name;
};
#ifdef _WIN64
const WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
const WORD kOptionalMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
// No NO_SEH: x64 exception handling is table-based, from the unwind data.
const Flag kHardening[] = {{IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, "DYNAMIC_BASE"},
                           {IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "NX_COMPAT"},
                           {IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA, "HIGH_ENTROPY_VA"}};
#else
const WORD kMachine = IMAGE_FILE_MACHINE_I386;
const WORD kOptionalMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
const Flag kHardening[] = {{IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, "DYNAMIC_BASE"},
                           {IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "NX_COMPAT"},
                           {IMAGE_DLLCHARACTERISTICS_NO_SEH, "NO_SEH"}};
#endif

void PrintTo(const Build &build, std::ostream *out) { *out << "version " << build.version; }

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string describe(const Imports &imports)
{
    std::string text;
    for (const auto &module : imports)
        for (const auto &function : module.second)
            text += module.first + "!" + function + " ";
    return text.empty() ? "(none)" : text;
}

class BinaryForm : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override
    {
        const std::string path = harness::libraryPath(GetParam().version);
        try {
            image_.reset(new pe::Image(pe::Image::fromFile(path)));
        } catch (const std::exception &error) {
            FAIL() << path << ": " << error.what();
        }
    }

    bool executable(uint32_t rva) const
    {
        const pe::Section *section = image_->sectionAt(rva);
        return section && (section->characteristics & IMAGE_SCN_MEM_EXECUTE);
    }

    std::unique_ptr<pe::Image> image_;
};

TEST_P(BinaryForm, IsADllOfTheTreesArchitecture)
{
    EXPECT_EQ(kMachine, image_->machine());
    EXPECT_EQ(kOptionalMagic, image_->optionalMagic());
    EXPECT_TRUE(image_->fileCharacteristics() & IMAGE_FILE_DLL);
}

// Windows refuses an image whose subsystem version is newer than itself; 6.2 is Windows 8, the
// first with desktop duplication.
TEST_P(BinaryForm, StatesWindows8AsTheSystemItNeeds)
{
    EXPECT_EQ(602u, image_->subsystemVersion());
}

TEST_P(BinaryForm, ExportsExactlyTheThreeDecoratedNamesAtOrdinalsOneToThree)
{
    const pe::ExportTable table = image_->exports();
    EXPECT_EQ("Vitrine.dll", table.moduleName);
    EXPECT_EQ(1u, table.ordinalBase);
    EXPECT_EQ(3u, table.functionCount);
    EXPECT_EQ(3u, table.nameCount);

    // The loader binary-searches the name table, so its order matters as well as its contents.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {VITRINE_NAME_CAPTURE, 1}, {GetParam().initName, 2}, {VITRINE_NAME_PAUSE, 3}};
    std::vector<std::pair<std::string, uint32_t>> named;
    for (const pe::Export &entry : table.named)
        named.push_back({entry.name, entry.ordinal});
    EXPECT_EQ(expected, named);

    ASSERT_EQ(3u, table.all.size()) << "every ordinal 1-3 has a function, and nothing more";
    for (const pe::Export &entry : table.all) {
        SCOPED_TRACE("ordinal " + std::to_string(entry.ordinal));
        EXPECT_FALSE(entry.forwarder);
        EXPECT_TRUE(executable(entry.rva)) << "exports code, not data";
    }
}

TEST_P(BinaryForm, ImportsOnlyWhatTheBuildCalls)
{
    Imports imports;
    for (const pe::ImportedModule &module : image_->imports()) {
        EXPECT_EQ(0u, imports.count(lower(module.dll))) << module.dll << " has two descriptors";
        imports[lower(module.dll)].insert(module.functions.begin(), module.functions.end());
    }
    EXPECT_EQ(GetParam().imports, imports)
        << "expected " << describe(GetParam().imports) << "\n     got " << describe(imports);
    // No import may hide from the table above by being delay-loaded.
    EXPECT_EQ(0u, image_->directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).rva);
}

TEST_P(BinaryForm, EntryPointIsCodeAndNothingElseRunsAtLoad)
{
    // A wrong entry symbol only warns at link time and leaves the entry point 0.
    ASSERT_NE(0u, image_->entryPoint());
    const pe::Section *section = image_->sectionAt(image_->entryPoint());
    ASSERT_NE(nullptr, section);
    EXPECT_EQ(".text", section->name);
    EXPECT_TRUE(executable(image_->entryPoint()));
    EXPECT_EQ(0u, image_->directory(IMAGE_DIRECTORY_ENTRY_TLS).rva) << "TLS callbacks run at load";
    EXPECT_EQ(0u, image_->directory(IMAGE_DIRECTORY_ENTRY_TLS).size);
}

TEST_P(BinaryForm, HardenedAndRelocatable)
{
    for (const Flag &row : kHardening)
        EXPECT_TRUE(image_->dllCharacteristics() & row.flag) << row.name << " not set";
    // DYNAMIC_BASE means nothing if the loader cannot move the image.
    EXPECT_FALSE(image_->fileCharacteristics() & IMAGE_FILE_RELOCS_STRIPPED);
    EXPECT_NE(0u, image_->directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).rva);
    EXPECT_NE(0u, image_->directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).size);
}

TEST_P(BinaryForm, SectionsCarryNoRuntimeLeftoversAndNoWritableCode)
{
    // Section names are cut to eight characters when the linker keeps no string table.
    const std::string leftovers[] = {".eh_frame", ".CRT", ".tls"};
    ASSERT_FALSE(image_->sections().empty());
    for (const pe::Section &section : image_->sections()) {
        SCOPED_TRACE("section " + section.name);
        EXPECT_FALSE((section.characteristics & IMAGE_SCN_MEM_WRITE) &&
                     (section.characteristics & IMAGE_SCN_MEM_EXECUTE));
        for (const std::string &leftover : leftovers)
            EXPECT_FALSE(section.name == leftover || section.name == leftover.substr(0, 8) ||
                         section.name.rfind(leftover + "$", 0) == 0);
    }
}

#ifdef _WIN64
// Windows finds the unwind data of an x64 frame by its instruction pointer in .pdata: an
// exception or a stack walk through a function missing there goes wrong. So every exported
// function and the entry point must start an entry, and every entry must be well formed.
TEST_P(BinaryForm, UnwindDataCoversEveryExportedFunction)
{
    const std::vector<pe::RuntimeFunction> functions = image_->runtimeFunctions();
    ASSERT_FALSE(functions.empty()) << "no exception directory: built without unwind tables";
    for (size_t i = 0; i < functions.size(); ++i) {
        const pe::RuntimeFunction &entry = functions[i];
        SCOPED_TRACE("entry " + std::to_string(i) + " at RVA " + std::to_string(entry.begin));
        EXPECT_LT(entry.begin, entry.end);
        EXPECT_TRUE(executable(entry.begin) && executable(entry.end - 1));
        // The loader binary-searches the table.
        if (i > 0) {
            EXPECT_LE(functions[i - 1].end, entry.begin) << "unsorted or overlapping";
        }
        EXPECT_FALSE(executable(entry.unwindInfo)) << "the unwind record lies in code";
        pe::UnwindInfo info;
        try {
            info = image_->unwindInfo(entry.unwindInfo);
        } catch (const std::exception &error) {
            ADD_FAILURE() << error.what();
            continue;
        }
        EXPECT_TRUE(info.version == 1 || info.version == 2) << "version " << int(info.version);
        EXPECT_LE(info.prologSize, entry.end - entry.begin);
    }

    std::vector<std::pair<std::string, uint32_t>> starts;
    for (const pe::Export &entry : image_->exports().named)
        starts.push_back({entry.name, entry.rva});
    starts.push_back({"the entry point", image_->entryPoint()});
    for (const auto &start : starts) {
        const auto covering = std::find_if(functions.begin(), functions.end(), [&](const auto &f) {
            return f.begin <= start.second && start.second < f.end;
        });
        ASSERT_NE(functions.end(), covering) << start.first << " has no unwind data";
        EXPECT_EQ(start.second, covering->begin)
            << start.first << " starts inside another function";
    }
}
#else
// 32-bit Windows unwinds by frame chains and registered handlers, not by tables: the library
// carries none (no C runtime, no exceptions).
TEST_P(BinaryForm, CarriesNoUnwindTables)
{
    EXPECT_EQ(0u, image_->directory(IMAGE_DIRECTORY_ENTRY_EXCEPTION).rva);
}
#endif

INSTANTIATE_TEST_SUITE_P(Builds, BinaryForm, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<Build> &info) {
                             return "Version" + std::to_string(info.param.version);
                         });

} // namespace
