/* cache-pressure: a neighbour that takes a share of the last-level cache, as another tenant's
 * work does, for as long as it runs. A Linux program: it rewrites every 64-byte line of a
 * working set of MIB MiB over and over (a load and a store a line, so the lines stay in the cache
 * as dirty ones), for SECONDS seconds.
 *
 *   gcc -O2 -o cache-pressure bench/cache_pressure.c && taskset -c 14 ./cache-pressure MIB SECONDS
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char **argv)
{
    if (argc != 3 || atoi(argv[1]) <= 0 || atoi(argv[2]) <= 0) {
        fprintf(stderr, "usage: cache-pressure MIB SECONDS\n");
        return 2;
    }
    const size_t bytes = (size_t)atoi(argv[1]) << 20;
    const time_t end = time(NULL) + atoi(argv[2]);
    volatile unsigned char *set = calloc(bytes, 1);
    if (!set)
        return 1;
    unsigned long passes = 0;
    while (time(NULL) < end) {
        for (size_t i = 0; i < bytes; i += 64)
            set[i] = (unsigned char)(set[i] + 1);
        ++passes;
    }
    printf("cache-pressure: %lu passes over %s MiB\n", passes, argv[1]);
    return 0;
}
