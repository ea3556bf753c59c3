/*
 * Gathers a diagnosis of the machine, its displays and the given library builds in memory, and
 * writes it to a file in one go at the end. writeReport runs the sections in order, and each
 * helper appends its lines to the same Text; a step that fails leaves a line saying so and the
 * next one still runs. The builds are tried first, each giving up its duplication after every
 * output, and only then does the tool repeat the attempt on a device of its own.
 */
#include "report.h"

#include "desktop.h"
#include "list.h"
#include "stop.h"

#include <diagnosis_json.h>
#include <loaded_build.h>
#include <messages.h>
#include <platform.h>
#include <platform_names.h>
#include <probe.h>
#include <result_text.h>
#include <stopwatch.h>
#include <version_info.h>
#include <windows_facts.h>

#include <cstdarg>
#include <cstdio>

using host::narrow;

namespace {

// The report's text, UTF-8 as the diagnosis's is, gathered before it is written.
class Text {
public:
    // Cuts a line at 1023 bytes, the buffer less its terminator; text that may be longer goes
    // through text(). The arguments are untyped, so strings are passed as c_str() and must match
    // the format.
    void line(const char *format, ...)
    {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text_ += buffer;
        text_ += "\r\n";
    }
    void section(const char *title) { line("\r\n== %s ==", title); }
    void text(const std::string &whole) { text_ += whole + "\r\n"; } // of any length
    const std::string &text() const { return text_; }

private:
    std::string text_;
};

// The file version of a module's version resource, "1.2.0.0", or why none.
std::string fileVersion(const std::wstring &path)
{
    DWORD ignored = 0, size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::string data(size, '\0');
    VS_FIXEDFILEINFO *info = nullptr;
    UINT length = 0;
    // The size is tested first, so a file without the resource gets no further. info points into
    // data and is valid only while data lives.
    if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, &data[0]) ||
        !VerQueryValueW(&data[0], L"\\", reinterpret_cast<void **>(&info), &length) || !info)
        return "no version resource";
    // Each DWORD packs two 16-bit parts, the higher first: dwFileVersionMS 0x00010002 reads as
    // "1.2".
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionLS));
}

void machine(Text *report)
{
    BOOL wow64 = FALSE;
    // TRUE for a 32-bit process on 64-bit Windows, which the process's own machine name would not
    // reveal.
    IsWow64Process(GetCurrentProcess(), &wow64);
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    report->line("tool: vitrine-grab %s (%s), %s, file version %s", VITRINE_VERSION_TEXT,
                 VITRINE_ARCH_TEXT, utf8(program).c_str(), fileVersion(program).c_str());
    report->line("process: %s%s", host::machineName(host::ownMachine()).c_str(),
                 wow64 ? ", on 64-bit Windows (WoW64)" : "");
    const WindowsVersion version = windowsVersion();
    if (version.build)
        report->line("Windows: %s %s, %u.%u build %u (RtlGetVersion)", version.product.c_str(),
                     version.release.empty() ? "(release not told)" : version.release.c_str(),
                     version.major, version.minor, version.build);
    else
        report->line("Windows: RtlGetVersion cannot be called");
    const Facts session = sessionFacts();
    if (!session.wineVersion.empty())
        report->line("Wine: %s (ntdll's wine_get_version)", session.wineVersion.c_str());
    TOKEN_ELEVATION elevation = {};
    HANDLE token = nullptr;
    DWORD size = 0;
    // Either call may fail, so the token is closed by its own test below: it can be open although
    // the elevation was not told.
    const bool told =
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    if (token)
        CloseHandle(token);
    // told is tested before TokenIsElevated: the structure starts zeroed, and a failed query would
    // otherwise read as "not elevated".
    report->line("session: %s %lu (SM_REMOTESESSION, ProcessIdToSessionId)%s; input desktop "
                 "\"%s\"; %s",
                 session.remoteSession ? "remote desktop session" : "local session",
                 session.sessionId, session.sessionId == 0 ? ", the services' session" : "",
                 session.inputDesktop.c_str(),
                 !told                       ? "elevation not told"
                 : elevation.TokenIsElevated ? "elevated"
                                             : "not elevated");
    report->line("DPI awareness: %s", dpiAwareness().c_str());
    const std::string preference = gpuPreference(program);
    report->line("GPU preference stored for this program (UserGpuPreferences): %s",
                 preference.empty() ? "none" : preference.c_str());
}

// The displays, as --list prints them.
void displays(const Platform &platform, Text *report)
{
    // printPlatform writes to a FILE, so its text is caught in a temporary file, which the C
    // library removes when it is closed, and read back from there.
    std::FILE *scratch = std::tmpfile();
    if (!scratch) {
        report->line("cannot list the adapters: no temporary file");
        return;
    }
    printPlatform(platform, scratch);
    // Goes back to the start; C also requires a repositioning or a flush between writing a stream
    // and reading it.
    std::rewind(scratch);
    char line[1024];
    // A line of more than 1023 bytes arrives in pieces, each of which becomes a line of the
    // report.
    while (std::fgets(line, sizeof line, scratch)) {
        std::string text = line;
        // The line end is stripped because line() adds its own.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // Passed through "%s" so that a percent sign in the text is not taken for a format.
        report->line("%s", text.c_str());
    }
    std::fclose(scratch);
}

// About 3 s of captures on the output: the time to the first frame, frames and time-outs, other
// results, and frames of one colour only (a black or empty frame of a new duplication).
void captureProbe(const VitrineExports &vitrine, int output, Text *report)
{
    const host::Stopwatch elapsed;
    // Negative until a frame arrives, which also tells the summary whether there was one.
    double first = -1;
    int width = 0, height = 0, frames = 0, timeouts = 0, others = 0, plain = 0;
    long other = 0;
    std::vector<unsigned char> pixels;
    while (elapsed.seconds() < 3.0) {
        // The first call has no buffer to offer. A size-changed answer then brings the dimensions,
        // the buffer is made to fit, and the next call can fill it; such answers are not counted.
        const long result =
            vitrine.capture(&width, &height, pixels.empty() ? nullptr : pixels.data());
        if (result == VITRINE_CAPTURE_SIZE_CHANGED && width > 0 && height > 0) {
            // Four bytes a pixel: 1920 x 1080 takes 8,294,400 bytes.
            pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        } else if (result == VITRINE_OK) {
            if (first < 0)
                first = elapsed.seconds();
            ++frames;
            bool one = true;
            // Compares the first three bytes of each pixel with those of the first pixel and
            // ignores the fourth. It ends at the first difference, so the whole frame is read only
            // when it is of one colour or nearly so.
            for (size_t i = 4; one && i < pixels.size(); i += 4)
                one = pixels[i] == pixels[0] && pixels[i + 1] == pixels[1] &&
                      pixels[i + 2] == pixels[2];
            plain += one;
        } else if (result == VITRINE_CAPTURE_TIMEOUT) {
            ++timeouts;
        } else {
            ++others;
            other = result;
            // Keeps a failure that returns at once from spinning: at 20 ms each, at most about 150
            // of them fit into the 3 s.
            Sleep(20);
        }
    }
    vitrine.pause();
    if (first >= 0)
        report->line("output %d: first frame after %.0f ms, %d x %d", output, first * 1000, width,
                     height);
    else
        report->line("output %d: no frame in 3 s", output);
    // The temporary string behind c_str() lives until the end of the whole statement, so it
    // outlasts the call to line().
    report->line("%d frames, %d time-outs in %.1f s; %d frames of one colour only%s", frames,
                 timeouts, elapsed.seconds(), plain,
                 others ? (", " + std::to_string(others) + " other results, the last " +
                           host::resultName(other))
                              .c_str()
                        : "");
}

// Each build's DXGI_Init on each output, timed; the first build that initialises is probed.
void builds(const std::vector<std::wstring> &paths, int outputs, int output, Text *report)
{
    // Points into a LoadedBuild that is not deleted, so it stays valid; only whether it is null is
    // ever asked.
    const VitrineExports *probed = nullptr;
    for (const std::wstring &path : paths) {
        // Never freed, as the tool's own library: each keeps its device for the process's life.
        host::LoadedBuild *build = new host::LoadedBuild;
        const std::string problem = build->load(path, host::Dependencies::System32);
        if (!problem.empty()) {
            report->line("%s", problem.c_str());
            continue;
        }
        // load refuses a DLL of another architecture, so the program's own machine is the build's
        // too.
        report->line("%s: version %d build, file version %s, %s", utf8(path.c_str()).c_str(),
                     build->version(), fileVersion(path).c_str(),
                     host::machineName(host::ownMachine()).c_str());
        const VitrineExports &vitrine = build->exports();
        // Output 0 at least: DXGI_Init's answer where the default adapter lists none is news.
        for (int index = 0; index < (vitrine.initV2 && outputs > 1 ? outputs : 1); ++index) {
            // Passed by address to initV2, so the output reported afterwards is read from here and
            // not from index. initV1 takes no output and leaves it at 0.
            int used = index;
            RECT r = {};
            const host::Stopwatch call;
            const long result = vitrine.initV2 ? vitrine.initV2(&used, &r) : vitrine.initV1();
            const double took = call.seconds() * 1000;
            if (vitrine.initV2)
                report->line(
                    "  DXGI_Init output %d: %s in %.1f ms, output %d, (%ld, %ld)-(%ld, %ld)", index,
                    host::resultName(result).c_str(), took, used, r.left, r.top, r.right, r.bottom);
            else
                report->line("  DXGI_Init (output 0): %s in %.1f ms",
                             host::resultName(result).c_str(), took);
            // Compares the output in use, not the one asked for. A version 1 build therefore
            // qualifies only when output 0 is wanted. The probe has to run before the pause below,
            // while this initialisation still holds.
            if (!probed && result == VITRINE_OK && used == output) {
                report->line("  capture probe of output %d through this build:", output);
                captureProbe(vitrine, output, report);
                probed = &vitrine;
            }
            // Gives the duplication up before the next output or build is initialised; for a
            // probed output captureProbe has already done so.
            vitrine.pause();
        }
    }
    if (!probed)
        report->line("no build initialised output %d: no capture probe", output);
}

} // namespace

int writeReport(const std::wstring &file, int output, const std::vector<std::wstring> &paths)
{
    Text report;
    SYSTEMTIME now;
    GetSystemTime(&now);
    report.line("vitrine-grab report, %04u-%02u-%02u %02u:%02u UTC; no picture is written",
                now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    report.section("machine");
    machine(&report);
    // Read once for the list, the builds' outputs, the repeat and the JSON.
    const Platform platform = readPlatform();
    report.section("adapters and outputs (vitrine-grab --list)");
    displays(platform, &report);
    report.section("DXGI_Init of each build, and a capture probe");
    const AdapterFacts *adapter = platform.defaultAdapter();
    // Without a default adapter the count is 1, so DXGI_Init is still tried once for each build.
    builds(paths, adapter ? static_cast<int>(adapter->outputs.size()) : 1, output, &report);
    report.section("repeated on the tool's own device");
    const Facts facts = probe(output, platform);
    const Verdict verdict = diagnose(facts);
    report.line("%s", verdict.found.c_str());
    for (const StepResult &step : facts.steps)
        report.line("  %s: %s", step.call.c_str(), hresultName(step.hr).c_str());
    report.line("verdict (%s): %s\r\nwhat to do: %s", verdict.id.c_str(), verdict.cause.c_str(),
                verdict.remedy.c_str());
    report.section("VitrineDiagnose's answer (JSON)");
    // Added whole, since JSON can exceed what line() holds.
    report.text(diagnosisJson(output, 2, platform));
    // Opened only now because CREATE_ALWAYS empties an existing file: until every section is
    // gathered, an earlier report stays as it was.
    HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD wrote = 0;
    const DWORD size = static_cast<DWORD>(report.text().size());
    // A write that stores fewer bytes than asked counts as a failure too.
    const bool written = out != INVALID_HANDLE_VALUE &&
                         WriteFile(out, report.text().data(), size, &wrote, nullptr) &&
                         wrote == size;
    // Taken before CloseHandle, which may replace the error code.
    const DWORD error = GetLastError();
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    if (!written) {
        std::fprintf(stderr, "vitrine-grab: cannot write the report to %s: error %lu, %s\n",
                     narrow(file).c_str(), error, host::systemMessage(error).c_str());
        return kFailed;
    }
    std::printf("wrote the report to %s\n", narrow(file).c_str());
    return kWritten;
}
