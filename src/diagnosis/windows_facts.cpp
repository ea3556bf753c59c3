/*
 * Reads the Windows version and a program's stored GPU preference. The version numbers come from
 * ntdll; the product name is worked out from them, and the release name comes from a table by
 * build, with the registry asked only for builds the table lacks. Whatever cannot be read is left
 * empty or zero, with no error reported.
 */
#include "windows_facts.h"

#include "platform_names.h"

#include <system_function.h>

#include <windows.h>

namespace {

// The release names of the builds that have one, from Microsoft's release information; a
// build that is not here takes the registry's DisplayVersion or ReleaseId.
struct Release {
    unsigned build;
    const char *name;
};
// Release names repeat across products: 19044 and 22000 are both "21H2". Only the build number
// identifies an entry.
const Release kReleases[] = {
    {10240, "1507"}, {10586, "1511"}, {14393, "1607"}, {15063, "1703"}, {16299, "1709"},
    {17134, "1803"}, {17763, "1809"}, {18362, "1903"}, {18363, "1909"}, {19041, "2004"},
    {19042, "20H2"}, {19043, "21H1"}, {19044, "21H2"}, {19045, "22H2"}, {22000, "21H2"},
    {22621, "22H2"}, {22631, "23H2"}, {26100, "24H2"},
};

// Gives empty text when the value is missing, is not a plain string or does not fit the buffer, so
// callers cannot tell these apart.
std::wstring registryText(HKEY root, const wchar_t *key, const wchar_t *name)
{
    wchar_t value[512] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"";
    return value;
}

std::string product(const WindowsVersion &version)
{
    // Windows 11 still reports major version 10, so the build decides: 22000 gives Windows 11,
    // 19045 Windows 10. This test must stay ahead of the plain check for 10.
    if (version.major == 10 && version.build >= 22000)
        return "Windows 11";
    if (version.major == 10)
        return "Windows 10";
    if (version.major == 6 && version.minor == 3)
        return "Windows 8.1";
    if (version.major == 6 && version.minor == 2)
        return "Windows 8";
    if (version.major == 6 && version.minor == 1)
        return "Windows 7";
    return "Windows " + std::to_string(version.major) + "." + std::to_string(version.minor);
}

} // namespace

WindowsVersion windowsVersion()
{
    WindowsVersion version;
    // RtlGetVersion, unlike GetVersionEx, tells the truth to a program without a manifest.
    typedef LONG(WINAPI * GetVersion)(OSVERSIONINFOW *);
    const GetVersion rtlGetVersion =
        host::systemFunction<GetVersion>(L"ntdll.dll", "RtlGetVersion");
    OSVERSIONINFOW info = {};
    // RtlGetVersion expects the structure's size to be filled in before the call.
    info.dwOSVersionInfoSize = sizeof info;
    // Zero is the success status. On failure the numbers stay 0 and both names empty.
    if (!rtlGetVersion || rtlGetVersion(&info) != 0)
        return version;
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    version.build = info.dwBuildNumber;
    version.product = product(version);
    for (const Release &release : kReleases)
        if (release.build == version.build)
            version.release = release.name;
    const wchar_t *key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    // DisplayVersion goes first because ReleaseId stopped at 2009 while later releases went on;
    // older builds have only ReleaseId.
    if (version.release.empty())
        version.release = utf8(registryText(HKEY_LOCAL_MACHINE, key, L"DisplayVersion").c_str());
    if (version.release.empty())
        version.release = utf8(registryText(HKEY_LOCAL_MACHINE, key, L"ReleaseId").c_str());
    return version;
}

std::string gpuPreference(const std::wstring &program)
{
    // The program's full path is the name of the value, not of a subkey, and the key belongs to
    // the current user, so another account may get a different answer.
    return utf8(registryText(HKEY_CURRENT_USER, L"Software\\Microsoft\\DirectX\\UserGpuPreferences",
                             program.c_str())
                    .c_str());
}
