// The programs that capture carry an application manifest that Windows reads before their first
// instruction: per-monitor DPI awareness, so that the monitor rectangles they get are in the
// physical pixels of the frames, and the systems they were made for. The resource is read from
// each built file's bytes, then handed to the system's own manifest reader (an activation
// context), which is what rejects a manifest that is not well formed: on Windows such a program
// does not start at all. Their PE header names the oldest of those systems too.
#include "pe_image.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

struct Program {
    const char *name;
    const char *path; // from the tests' folder
};

const Program kPrograms[] = {
    {"Tool", "..\\grab\\vitrine-grab.exe"},
    {"ToolWithTheProvider", "..\\grab-wine\\vitrine-grab.exe"},
    {"ExampleHost", "..\\example\\vitrine-example.exe"},
};

// The resource id Windows reads a program's manifest from (CREATEPROCESS_MANIFEST_RESOURCE_ID),
// of type RT_MANIFEST.
const uint16_t kManifestId = 1, kManifestType = 24;
const wchar_t kSettings2005[] = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
const wchar_t kSettings2016[] = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";

std::string besideTests(const char *relative)
{
    char path[MAX_PATH];
    std::string folder(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    return folder.erase(folder.find_last_of("\\/") + 1) + relative;
}

std::string text(const GUID &id)
{
    wchar_t wide[40];
    StringFromGUID2(id, wide, 40);
    return std::string(wide, wide + wcslen(wide));
}

class Manifest : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override
    {
        path_ = besideTests(GetParam().path);
        // The path is in the ANSI code page (GetModuleFileNameA): widened byte for byte, a
        // letter beyond ASCII would name another file.
        std::wstring wide(MultiByteToWideChar(CP_ACP, 0, path_.c_str(), -1, nullptr, 0), L'\0');
        MultiByteToWideChar(CP_ACP, 0, path_.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
        ACTCTXW request = {};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = wide.c_str();
        request.lpResourceName = MAKEINTRESOURCEW(kManifestId);
        context_ = CreateActCtxW(&request);
    }
    void TearDown() override
    {
        if (context_ != INVALID_HANDLE_VALUE)
            ReleaseActCtx(context_);
    }

    // The setting as the system reads it, or why it cannot be read.
    std::string setting(const wchar_t *space, const wchar_t *name) const
    {
        wchar_t value[256];
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, context_, space, name, value, 256, &written))
            return "(not set: error " + std::to_string(GetLastError()) + ")";
        return std::string(value, value + wcslen(value));
    }

    std::string path_;
    HANDLE context_ = INVALID_HANDLE_VALUE;
};

TEST_P(Manifest, IsTheProcessManifestResource)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = pe::Image::fromFile(path_).resource(kManifestType, kManifestId);
    } catch (const std::exception &error) {
        FAIL() << path_ << ": " << error.what();
    }
    const std::string xml(bytes.begin(), bytes.end());
    EXPECT_EQ(0u, xml.rfind("<?xml", 0)) << path_ << ": no manifest resource of type 24, id 1";
}

TEST_P(Manifest, DeclaresPerMonitorAwarenessWithTheOlderSystemsFallback)
{
    ASSERT_NE(INVALID_HANDLE_VALUE, context_)
        << path_ << ": the system does not read its manifest, error " << GetLastError();
    // Windows 10 1607 and later take the first entry they know; 1607 knows PerMonitor only.
    EXPECT_EQ("PerMonitorV2, PerMonitor", setting(kSettings2016, L"dpiAwareness"));
    // Windows 8.1 to 10 1511: per-monitor; older systems read "true" as system aware.
    EXPECT_EQ("true/pm", setting(kSettings2005, L"dpiAware"));
}

TEST_P(Manifest, NamesWindows8To11AsSupported)
{
    ASSERT_NE(INVALID_HANDLE_VALUE, context_)
        << path_ << ": the system does not read its manifest, error " << GetLastError();
    // Two layouts are in use: an element of a GUID and a type (Windows 8 to 10 1809, the
    // toolchain's headers), and one with a ULONGLONG MaxVersionTested after them, which aligns
    // the array to 8 bytes (Windows 10 1903 and later, Wine). The size written tells which.
    struct Element {
        GUID id;
        DWORD type;
    };
    struct LongElement {
        GUID id;
        DWORD type;
        ULONGLONG maxVersionTested;
    };
    unsigned char buffer[1024] = {};
    SIZE_T needed = 0;
    ASSERT_TRUE(QueryActCtxW(0, context_, nullptr, CompatibilityInformationInActivationContext,
                             buffer, sizeof buffer, &needed))
        << "error " << GetLastError();
    DWORD count;
    std::memcpy(&count, buffer, sizeof count);
    std::set<std::string> systems;
    for (DWORD i = 0; i < count; ++i) {
        LongElement element = {};
        if (needed == 8 + count * sizeof(LongElement)) {
            std::memcpy(&element, buffer + 8 + i * sizeof(LongElement), sizeof element);
        } else {
            ASSERT_EQ(4 + count * sizeof(Element), needed)
                << "neither layout, " << count << " elements";
            std::memcpy(&element, buffer + 4 + i * sizeof(Element), sizeof(Element));
        }
        if (element.type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS)
            systems.insert(text(element.id));
    }
    const std::set<std::string> expected = {
        "{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}", // Windows 10 and 11
        "{1F676C76-80E1-4239-95BB-83D0F6D0DA78}", // Windows 8.1
        "{4A2F28E3-53B9-4441-BA9C-D69D4A4A6E38}", // Windows 8
    };
    EXPECT_EQ(expected, systems);
}

// The header says the same as the manifest's oldest system: Windows 8 (6.2).
TEST_P(Manifest, HeaderStatesWindows8AsTheSystemItNeeds)
{
    try {
        EXPECT_EQ(602u, pe::Image::fromFile(path_).subsystemVersion()) << path_;
    } catch (const std::exception &error) {
        FAIL() << path_ << ": " << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Manifest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program> &info) {
                             return info.param.name;
                         });

} // namespace
