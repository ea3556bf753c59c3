// What a host does with each frame after DXGI_Capture, the part of its loop the copy's kernel
// affects: a checksum over the frame, a copy of it into a second buffer as an encoder's input,
// or a write of it to a pipe, as `vitrine-grab --raw` writes its stream, which a thread of its
// own drains as the reading end's process would.
#pragma once

#include <windows.h>

#include <stddef.h>
#include <vector>

namespace bench {

enum class Work { Checksum, CopyForEncoder, PipeWrite };
const Work kWorks[] = {Work::Checksum, Work::CopyForEncoder, Work::PipeWrite};

// A short name of the work, for the tables.
const char *workName(Work work);

class HostWork {
public:
    // Ready for frames of frameBytes; the pipe's reader runs on `readerCpu` (an affinity mask,
    // 0 for any). Ends the program when the pipe or its reader cannot be made.
    HostWork(size_t frameBytes, DWORD_PTR readerCpu);
    ~HostWork();
    HostWork(const HostWork &) = delete;
    HostWork &operator=(const HostWork &) = delete;

    // Does `work` with the frame just captured into `frame` (frameBytes long).
    void handle(Work work, const unsigned char *frame);

private:
    static DWORD WINAPI drain(void *pipe);

    size_t frameBytes_;
    std::vector<unsigned char> encoderInput_;
    HANDLE readEnd_ = nullptr, writeEnd_ = nullptr, reader_ = nullptr;
};

} // namespace bench
