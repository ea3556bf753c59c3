/*
 * Formats the run's results as fixed-width text on stdout. The preamble comes first, then for each
 * size a heading followed by its cells as they are measured, and after the last size the summary
 * and the first calls. The functions keep no state and measure nothing: they take finished
 * figures, and ask the library's linked-in code only for processor facts, the streaming threshold
 * and kernel names. Headings and rows are separate format strings, so a column's width has to be
 * changed in both.
 */
#include "report.h"

#include "session.h"

#include <cpuid_probe.h>
#include <kernel_choice.h>
#include <loaded_build.h>
#include <messages.h>

#include <cstdio>

namespace bench {

void printPreamble(const std::string &msvcrtPath, long long frequency, const CallCost &call,
                   Sources sources)
{
    // The temporary string from narrow lives until printf returns, so its c_str stays valid for
    // the call.
    std::printf("vitrine-bench: %s, baselines %s!memcpy, QueryPerformanceFrequency %lld Hz\n",
                host::narrow(host::treeLibrary(2)).c_str(), msvcrtPath.c_str(), frequency);
    const size_t cache = vitrine::detectLastLevelCache();
    // A size of 0 means that CPUID gave none; the sentence then ends differently but still leads
    // into the threshold printed next.
    if (cache)
        std::printf("Last-level cache from CPUID: %zu KiB; ", cache >> 10);
    else
        std::printf("CPUID reports no cache, the library assumes a default; ");
    vitrine::StringFeatures features = vitrine::detectStringFeatures();
    std::printf("frames of %zu KiB or more are streamed. CPUID: ERMS %s, FSRM %s.\n",
                vitrine::streamingThreshold() >> 10, features.erms ? "yes" : "no",
                features.fsrm ? "yes" : "no");
    // This prints the ring's minimum size. useSources rounds up to whole slots and takes at least
    // three: a 3840x2160 frame at tight pitch needs four, about 127 MiB. The line ends in
    // "Vitrine's: " so that the next sentence, on flushing, then applies to the library's call
    // alone.
    if (sources == Sources::Ring)
        std::printf("Sources but Vitrine's: slots of a %zu MiB ring in turn, never flushed; "
                    "Vitrine's: ",
                    kRingBytes >> 20);
    // The legend is itself a printf format with no arguments, so a percent sign added to it must
    // be doubled.
    std::printf("Source flushed with clflush before every call. Host buffer warm: left as the "
                "same method's previous call left it; consume: read by the host after the call,\n"
                "timed with it; cold: flushed before the call. Times in microseconds per frame, "
                "median (min-p90); kernels: the library's copy kernels linked in, each median / "
                "row memcpy's;\nV/row, V/blk: Vitrine's median / row and block memcpy's; V/best: "
                "Vitrine / the fastest of row memcpy and the string kernels (cold: and every "
                "kernel); chosen: the\nkernel the library's last call used; V/own: Vitrine / that "
                "kernel's median, the call's own cost beside the copy; net: the same with the "
                "call's cost below taken from Vitrine's median;\nus/Mpx is Vitrine's median per "
                "million pixels; src = the staging memory's address mod 64, dst = the host "
                "buffer's alignment. The stand-in's\nstack walk inside every platform call (its "
                "check of the library's unwind data, no cost of the platform's) is off in every "
                "figure but the second below.\n");
    // The unchecked median printed here is the callCost that figuresOf subtracts for net; the
    // checked one enters no ratio.
    std::printf("The call beside its copy, DXGI_Capture of a 16x16 frame (1 KiB) after a copy "
                "of 8 MiB elsewhere, %d platform calls: %.2f us median "
                "(%.2f-%.2f);\nwith the stand-in's stack walk %.2f us (%.2f-%.2f).\n",
                call.platformCalls, call.unchecked.median, call.unchecked.min, call.unchecked.p90,
                call.checked.median, call.checked.min, call.checked.p90);
}

void printSizeHeading(const Size &size, size_t cache)
{
    const size_t frameBytes = size_t(size.width) * 4 * size.height;
    std::printf("\n%s, %zu KiB, %.2f x the cache: %s\n", size.name, frameBytes >> 10,
                cache ? double(frameBytes) / double(cache) : 0,
                frameBytes >= vitrine::streamingThreshold()
                    ? "streamed"
                    : "below the threshold: the library times its candidates");
    // The widths here mirror those of the row format in printCell, and the four kernel names stand
    // in the order of the kernel indices 0 to 3.
    std::printf("%-7s %-6s %3s %-3s %4s | %-18s | %-18s | %-18s | %6s %6s %6s %6s | "
                "%5s %5s %6s | %-12s %5s %5s | %6s | %s\n",
                "regime", "pitch", "src", "dst", "reps", "Vitrine", "row memcpy", "block memcpy",
                "cached", "s.rows", "s.frm", "stream", "V/row", "V/blk", "V/best", "chosen",
                "V/own", "net", "us/Mpx", "per call: created refs");
}

// Texts of varying form, the times and the kernel ratios, are first built in small buffers, so
// that the row itself can pad them as plain strings.
void printCell(Regime regime, const Pitch &pitch, unsigned sourceAlignment, const Offset &offset,
               const Cell &cell, const CellFigures &f)
{
    char kernels[vitrine::KernelCount][16];
    for (int k = 0; k < vitrine::KernelCount; ++k) {
        // figuresOf leaves exactly 0 for a kernel that was not measured; a dash keeps that from
        // reading as a ratio.
        if (f.kernel[k] == 0)
            std::snprintf(kernels[k], sizeof kernels[k], "-");
        else
            std::snprintf(kernels[k], sizeof kernels[k], "%.2f", f.kernel[k]);
    }
    char times[3][40];
    // Covers the three methods that are not kernels. VitrineCall, RowMemcpy and BlockMemcpy index
    // this array below, so their values must stay under 3.
    for (int m = 0; m < 3; ++m)
        std::snprintf(times[m], sizeof times[m], "%.0f (%.0f-%.0f)", cell.stats[m].median,
                      cell.stats[m].min, cell.stats[m].p90);
    // The last two columns come from LedgerRange: a single number when every timed call agreed,
    // otherwise low-high, as in "0 2-3".
    std::printf("%-7s %-6s %3u %-3s %4d | %-18s | %-18s | %-18s | %6s %6s %6s %6s | %5.2f %5.2f "
                "%6.2f | %-12s %5.2f %5.2f | %6.0f | %s %s\n",
                kRegimeNames[regime], pitch.name, sourceAlignment, offset.name, cell.repetitions,
                times[VitrineCall], times[RowMemcpy], times[BlockMemcpy], kernels[0], kernels[1],
                kernels[2], kernels[3], f.row, f.block, f.best, vitrine::kernelName(cell.chosen),
                f.own, f.net, f.perMegapixel, cell.ledger.objects().c_str(),
                cell.ledger.references().c_str());
    // Redirected output is buffered in blocks; flushing shows each cell as soon as it is measured
    // and keeps it if the process later dies abruptly.
    std::fflush(stdout);
}

// Goes through the same vector twice, once per table, so both list sizes and pitches in the order
// main measured them.
void printSummary(const std::vector<Worst> &worst)
{
    // The word "three" is fixed text, not derived from kOffsets, and has to be edited if the
    // number of offsets changes.
    std::printf("\nWorst over the three host alignments, per regime: Vitrine / the fastest it is "
                "held to (V/best), cold also without the streaming kernel (no NT), and Vitrine /\n"
                "row memcpy (V/row); over every regime too, Vitrine / the kernel it chose (V/own) "
                "and the same net of the call's cost beside its copy (net); the kernels the "
                "library chose:\n");
    std::printf("%-9s %-6s | %-21s %5s | %-21s | %5s %5s | %s\n", "size", "pitch",
                "V/best warm cons cold", "no NT", "V/row warm cons cold", "V/own", "net", "chosen");
    for (const Worst &w : worst)
        std::printf("%-9s %-6s |       %4.2f %4.2f %4.2f  %4.2f |      %4.2f %4.2f %4.2f | %5.2f "
                    "%5.2f | %s\n",
                    w.size, w.pitch, w.best[Warm], w.best[Consume], w.best[Cold], w.coldCached,
                    w.row[Warm], w.row[Consume], w.row[Cold], w.own, w.net, w.chosen.c_str());

    std::printf("\nThe reading host's crossover: means over the three host alignments of the "
                "faster fast-string kernel's median (string) and the streaming kernel's\n"
                "(stream), each over row memcpy's, and stream / string; the frame in multiples "
                "of the last-level cache:\n");
    std::printf("%-9s %-6s %5s", "size", "pitch", "x LLC");
    // The heading follows kRegimeNames while the rows count up to RegimeCount, so the names must
    // match the Regime values in order and number.
    for (const char *name : kRegimeNames)
        std::printf(" | %-7s string stream  s/s", name);
    std::printf("\n");
    for (const Worst &w : worst) {
        std::printf("%-9s %-6s %5.2f", w.size, w.pitch, w.cacheMultiple);
        // The empty string padded to seven characters leaves the space under the regime's name.
        // The last number divides the two before it: string 1.00 and stream 0.80 give 0.80, and a
        // value below 1 means that the streaming kernel was faster.
        for (int regime = 0; regime < RegimeCount; ++regime)
            std::printf(" | %7s %6.2f %6.2f %4.2f", "", w.strings[regime], w.streaming[regime],
                        w.streaming[regime] / w.strings[regime]);
        std::printf("\n");
    }
}

void printFirstCalls(const std::vector<FirstCalls> &calls)
{
    // kTrialCalls counts the first capture too, so the mean named here covers kTrialCalls - 1
    // calls.
    std::printf("\nFirst DXGI_Capture after DXGI_Init and DXGI_Pause (creates the duplication "
                "and the staging texture; the stand-in fills new staging memory), then the mean "
                "of calls 2-%d,\nwhich hold the library's trial of its kernels below the "
                "threshold (the source flushed before each, the host buffer warm):\n",
                kTrialCalls);
    std::printf("%-9s %-6s | %10s | %7s %5s | %10s\n", "size", "pitch", "first us", "created",
                "refs", "trial us");
    // The created and refs columns belong to the first call alone; the ledger of the trial calls
    // is not kept.
    for (const FirstCalls &c : calls)
        std::printf("%-9s %-6s | %10.0f | %7d %5d | %10.0f\n", c.size, c.pitch, c.first, c.objects,
                    c.references, c.trial);
}

} // namespace bench
