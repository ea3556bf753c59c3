/*
 * Puts each captured frame to one of three uses and keeps what they need, a second buffer and a
 * pipe with its own reader thread, for the object's life. The constructor starts the reader,
 * handle feeds it only for pipe writes, and the destructor ends it by closing the writing end.
 */
#include "host_work.h"

#include <timing.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

[[noreturn]] void failWith(const char *what)
{
    std::fprintf(stderr, "vitrine-reading-host: %s (error %lu)\n", what, GetLastError());
    std::exit(1);
}

} // namespace

const char *workName(Work work)
{
    switch (work) {
    case Work::Checksum:
        return "checksum";
    case Work::CopyForEncoder:
        return "copy";
    default:
        return "pipe";
    }
}

HostWork::HostWork(size_t frameBytes, DWORD_PTR readerCpu)
    : frameBytes_(frameBytes), encoderInput_(frameBytes, 1)
{
    // A pipe buffer of 1 MiB, as a stream's consumer reads in large pieces.
    if (!CreatePipe(&readEnd_, &writeEnd_, nullptr, 1 << 20))
        failWith("cannot create the pipe");
    // Starts suspended so that the affinity is set before the thread runs.
    reader_ = CreateThread(nullptr, 0, drain, readEnd_, CREATE_SUSPENDED, nullptr);
    if (!reader_)
        failWith("cannot start the pipe's reader");
    if (readerCpu)
        SetThreadAffinityMask(reader_, readerCpu);
    ResumeThread(reader_);
}

HostWork::~HostWork()
{
    CloseHandle(writeEnd_); // the reader sees the end of the stream and returns
    // The reading end stays open until the thread has finished, since drain still reads from it.
    WaitForSingleObject(reader_, INFINITE);
    CloseHandle(reader_);
    CloseHandle(readEnd_);
}

void HostWork::handle(Work work, const unsigned char *frame)
{
    switch (work) {
    case Work::Checksum:
        readFrame(frame, frameBytes_);
        break;
    case Work::CopyForEncoder:
        std::memcpy(encoderInput_.data(), frame, frameBytes_);
        break;
    case Work::PipeWrite: {
        DWORD written = 0;
        // The write blocks: a frame larger than the pipe's buffer returns only once the reader has
        // taken the excess.
        if (!WriteFile(writeEnd_, frame, static_cast<DWORD>(frameBytes_), &written, nullptr) ||
            written != frameBytes_)
            failWith("the write to the pipe failed");
        break;
    }
    }
}

// Reads the pipe into one buffer until the writing end is closed.
DWORD WINAPI HostWork::drain(void *pipe)
{
    std::vector<unsigned char> piece(1 << 20);
    DWORD read = 0;
    while (ReadFile(static_cast<HANDLE>(pipe), piece.data(), static_cast<DWORD>(piece.size()),
                    &read, nullptr) &&
           read)
        ;
    return 0;
}

} // namespace bench
