/* cache-probe: how much of the last-level cache this machine gives one thread, now. A Linux
 * program, not a Windows one: it asks for 2 MiB pages, so that the time of a load is the cache's
 * and not the page walk's, which Wine cannot give a Windows program.
 *
 * Per round it chases pointers through a random cycle of 64-byte lines over working sets from
 * 8 to 48 MiB and prints the mean time of a load for each. A set that fits the cache the thread
 * gets costs tens of nanoseconds a load; one that does not costs what memory does (about 110-150
 * ns here). Where that step falls moves when other tenants of a virtual machine's host share its
 * cache: run it beside vitrine-bench's runs to read their figures near the cache's size.
 *
 *   gcc -O2 -o cache-probe bench/cache_probe.c && taskset -c 4 ./cache-probe [ROUNDS [PAUSE_S]]
 */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

static const size_t kSetsMiB[] = {8, 16, 20, 24, 28, 32, 48};
enum { kSets = sizeof kSetsMiB / sizeof kSetsMiB[0], kLine = 64 };
static const size_t kLoads = 20000000;

static double seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* xorshift64: a fixed sequence, so that every round chases the same cycles. */
static uint64_t nextRandom(uint64_t *state)
{
    *state ^= *state << 13;
    *state ^= *state >> 7;
    *state ^= *state << 17;
    return *state;
}

/* Links the first `lines` lines of `memory` into one cycle in a random order (so that no
 * prefetcher guesses the next line) and returns its first line. */
static char *linkCycle(char *memory, size_t *order, size_t lines)
{
    uint64_t state = 88172645463325252ull;
    for (size_t i = 0; i < lines; ++i)
        order[i] = i;
    for (size_t i = lines - 1; i > 0; --i) {
        size_t j = (size_t)(nextRandom(&state) % (i + 1));
        size_t t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
    for (size_t i = 0; i < lines; ++i)
        *(char **)(memory + order[i] * kLine) = memory + order[(i + 1) % lines] * kLine;
    return memory + order[0] * kLine;
}

/* Nanoseconds a load over the cycle from `start`, after two laps that bring it in. */
static double nanosecondsPerLoad(char *start, size_t lines)
{
    char *p = start;
    for (size_t i = 0; i < 2 * lines; ++i)
        p = *(char **)p;
    double begin = seconds();
    for (size_t i = 0; i < kLoads; ++i)
        p = *(char **)p;
    double elapsed = seconds() - begin;
    if (!p) /* never: keeps the chase */
        abort();
    return elapsed / (double)kLoads * 1e9;
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    int pause = argc > 2 ? atoi(argv[2]) : 10;
    const size_t bytes = kSetsMiB[kSets - 1] << 20, huge = (size_t)2 << 20;
    char *memory = aligned_alloc(huge, bytes);
    size_t *order = malloc(bytes / kLine * sizeof *order);
    if (!memory || !order) {
        fprintf(stderr, "cache-probe: no memory for %zu MiB\n", bytes >> 20);
        return 1;
    }
    if (madvise(memory, bytes, MADV_HUGEPAGE))
        fprintf(stderr, "cache-probe: no 2 MiB pages (madvise failed): the figures include the "
                        "page walks\n");
    printf("ns a load, random 64-byte lines, per working set:\n");
    for (int round = 0; round < rounds; ++round) {
        if (round)
            sleep((unsigned)pause);
        printf("round %d:", round + 1);
        for (int s = 0; s < kSets; ++s) {
            size_t lines = (kSetsMiB[s] << 20) / kLine;
            double ns = nanosecondsPerLoad(linkCycle(memory, order, lines), lines);
            printf("  %zu MiB %5.1f", kSetsMiB[s], ns);
            fflush(stdout);
        }
        printf("\n");
    }
    free(order);
    free(memory);
    return 0;
}
