#include "high_memory.h"

#include <windows.h>

#include <cstdio>
#include <new>

namespace high_memory {

#ifdef _WIN64
namespace {

const uintptr_t kFourGiB = uintptr_t(1) << 32;
const uintptr_t kGranularity = 0x10000; // VirtualAlloc's allocation granularity

HANDLE highHeap;

// A heap made after the low 4 GiB is taken, so that all its segments lie above.
HANDLE heap()
{
    if (!highHeap) {
        reserveLow();
        highHeap = HeapCreate(0, 0, 0);
    }
    return highHeap;
}

struct Run {
    int (*body)();
    void (*end)(int status);
};

DWORD WINAPI runBody(void *argument)
{
    const Run *run = static_cast<const Run *>(argument);
    const int status = run->body();
    run->end(status);
    return static_cast<DWORD>(status);
}

} // namespace

void reserveLow()
{
    uintptr_t at = kGranularity;
    MEMORY_BASIC_INFORMATION region;
    while (at < kFourGiB && VirtualQuery(reinterpret_cast<void *>(at), &region, sizeof region)) {
        const uintptr_t end = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
        const uintptr_t from = (at + kGranularity - 1) & ~(kGranularity - 1);
        const uintptr_t to = end < kFourGiB ? end : kFourGiB;
        if (region.State == MEM_FREE && to > from)
            VirtualAlloc(reinterpret_cast<void *>(from), to - from, MEM_RESERVE, PAGE_NOACCESS);
        at = end;
    }
}

bool above(const void *pointer) { return reinterpret_cast<uintptr_t>(pointer) >= kFourGiB; }

int runAbove(int (*body)(), void (*end)(int status))
{
    reserveLow();
    const SIZE_T stack = 16 << 20;
    Run run = {body, end};
    HANDLE thread = CreateThread(nullptr, stack, runBody, &run,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION | CREATE_SUSPENDED, nullptr);
    if (!thread) {
        std::fprintf(stderr, "cannot create a thread: error %lu\n", GetLastError());
        return 1;
    }
    // The new stack is a fresh allocation; where it lies tells whether the reservation worked.
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    void *probe = ::operator new(1);
    const bool high = GetThreadContext(thread, &context) &&
                      above(reinterpret_cast<void *>(context.Rsp)) && above(probe);
    ::operator delete(probe);
    if (!high) {
        std::fprintf(stderr, "the test thread's stack (%p) or heap is not above 4 GiB\n",
                     reinterpret_cast<void *>(context.Rsp));
        TerminateThread(thread, 1);
        CloseHandle(thread);
        return 1;
    }
    ResumeThread(thread);
    WaitForSingleObject(thread, INFINITE);
    DWORD status = 1;
    GetExitCodeThread(thread, &status);
    CloseHandle(thread);
    return static_cast<int>(status);
}

#else

void reserveLow() {}
bool above(const void *) { return true; }
int runAbove(int (*body)(), void (*end)(int status))
{
    const int status = body();
    end(status);
    return status;
}

#endif

} // namespace high_memory

#ifdef _WIN64
// Every operator new of the module from the heap above 4 GiB, from the first call on, so that
// every delete finds its block there.
void *operator new(std::size_t size)
{
    void *block = HeapAlloc(high_memory::heap(), 0, size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}
void *operator new[](std::size_t size) { return ::operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return HeapAlloc(high_memory::heap(), 0, size ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept
{
    return ::operator new(size, tag);
}
void operator delete(void *block) noexcept
{
    if (block)
        HeapFree(high_memory::heap(), 0, block);
}
void operator delete[](void *block) noexcept { ::operator delete(block); }
void operator delete(void *block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void *block, std::size_t) noexcept { ::operator delete(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { ::operator delete(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { ::operator delete(block); }
#endif
