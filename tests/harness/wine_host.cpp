#include "wine_host.h"

#include "crash_report.h"
#include "rect.h"

#include <high_memory.h>
#include <process_end.h>
#include <vitrine.h>

#include <cstdio>

namespace harness {

::testing::AssertionResult selects(ProbedBuild &lib, const std::vector<RECT> &heads, int requested,
                                   int selected)
{
    const RECT unwritten = {-7001, -7002, -7003, -7004};
    int outputIndex = requested;
    RECT monitorRect = unwritten;
    long result = lib.initV2(&outputIndex, &monitorRect);
    if (result == VITRINE_OK && outputIndex == selected && monitorRect == heads[selected])
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "DXGI_Init(" << requested << ") returned " << result << ", index " << outputIndex
           << ", rectangle " << ::testing::PrintToString(monitorRect) << "; expected output "
           << selected << ", " << ::testing::PrintToString(heads[selected]);
}

bool readHeads(int argc, char **argv, std::vector<RECT> *heads)
{
    for (int i = 1; i < argc; ++i) {
        RECT head;
        int end = 0;
        // %n is not counted in the result, so 4 means all the numbers were read; `end` then marks
        // the first character after them, which makes "0,0,800,600x" fail.
        if (std::sscanf(argv[i], "%ld,%ld,%ld,%ld%n", &head.left, &head.top, &head.right,
                        &head.bottom, &end) != 4 ||
            argv[i][end] != '\0') {
            std::fprintf(stderr, "not a head \"left,top,right,bottom\": %s\n", argv[i]);
            return false;
        }
        heads->push_back(head);
    }
    const std::vector<RECT> &h = *heads;
    // Sizes are compared, not positions: two 800x600 heads side by side are refused, 800x600 with
    // 1024x768 is accepted.
    if (h.size() == 2 && (h[0].right - h[0].left != h[1].right - h[1].left ||
                          h[0].bottom - h[0].top != h[1].bottom - h[1].top))
        return true;
    std::fprintf(stderr,
                 "usage: %s LEFT,TOP,RIGHT,BOTTOM LEFT,TOP,RIGHT,BOTTOM (two monitors "
                 "of different sizes, as the X server reports them)\n",
                 argv[0]);
    return false;
}

int runOnHeads(int argc, char **argv, std::vector<RECT> *heads, bool (*prepare)())
{
    reportCrashes();
    ::testing::InitGoogleTest(&argc, argv);
    if (!readHeads(argc, argv, heads))
        return 2;
    if (prepare && !prepare())
        return 1;
    const int status =
        high_memory::runAbove([] { return RUN_ALL_TESTS(); }, host::endWithoutExitHandlers);
    host::endWithoutExitHandlers(status);
    return status;
}

} // namespace harness
