/*
 * Encodes a captured frame to PNG in memory, then puts the bytes on disk in a separate step, so an
 * encoding failure touches no file. writePng opens COM around encodePng and hands the finished
 * bytes to writeAtomically, which writes a temporary file, checks for a stop and moves it over the
 * target. An empty byte vector is what tells writePng that encoding failed. Failures go to stderr
 * with their reason and come back as false.
 */
#include "png_file.h"

#include "stop.h"

#include <messages.h>

#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>
#include <vector>

using host::narrow;
using Microsoft::WRL::ComPtr;

namespace {

// True when the path names an existing folder.
bool isFolder(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The frame as PNG bytes in memory, or an empty vector with *error saying which step failed.
std::vector<unsigned char> encodePng(Frame &frame, std::string *error)
{
    // Alpha is the fourth byte of each BGRA pixel, at 3, 7, 11 and so on; this changes the
    // caller's frame in place.
    for (size_t i = 3; i < frame.pixels.size(); i += 4)
        frame.pixels[i] = 0xFF;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> encoderFrame;
    const UINT stride = static_cast<UINT>(frame.width) * 4;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // Keeps the name and text of the step that failed. The && chain below stops there, so no later
    // call uses an interface that was not created.
    auto ok = [&](HRESULT hr, const char *name) {
        if (FAILED(hr))
            *error =
                std::string("encoding the PNG failed at ") + name + ": " + host::hresultText(hr);
        return SUCCEEDED(hr);
    };
    // WIC needs this order: the encoder gets its stream before a frame is made, the frame is
    // initialised before its size and format are set, and the frame is committed before the
    // encoder, which finishes the file.
    bool done =
        ok(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IWICImagingFactory,
                            reinterpret_cast<void **>(factory.GetAddressOf())),
           "CoCreateInstance(CLSID_WICImagingFactory)") &&
        ok(CreateStreamOnHGlobal(nullptr, TRUE, &stream), "CreateStreamOnHGlobal") &&
        ok(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder), "CreateEncoder") &&
        ok(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache),
           "IWICBitmapEncoder::Initialize") &&
        ok(encoder->CreateNewFrame(&encoderFrame, nullptr), "CreateNewFrame") &&
        ok(encoderFrame->Initialize(nullptr), "IWICBitmapFrameEncode::Initialize") &&
        ok(encoderFrame->SetSize(frame.width, frame.height), "SetSize") &&
        ok(encoderFrame->SetPixelFormat(&format), "SetPixelFormat") &&
        // The encoder may offer another format instead; the pixels are BGRA only.
        ok(IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) ? S_OK
                                                             : WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT,
           "SetPixelFormat (BGRA refused)") &&
        ok(encoderFrame->WritePixels(frame.height, stride, stride * frame.height,
                                     frame.pixels.data()),
           "WritePixels") &&
        ok(encoderFrame->Commit(), "IWICBitmapFrameEncode::Commit") &&
        ok(encoder->Commit(), "IWICBitmapEncoder::Commit");
    std::vector<unsigned char> bytes;
    HGLOBAL memory = nullptr;
    if (done && ok(GetHGlobalFromStream(stream.Get(), &memory), "GetHGlobalFromStream")) {
        STATSTG stat = {};
        // The memory block can be larger than the PNG, so the length comes from the stream. The
        // block belongs to the stream and is freed with it, hence the copy.
        if (ok(stream->Stat(&stat, STATFLAG_NONAME), "IStream::Stat")) {
            const unsigned char *data = static_cast<const unsigned char *>(GlobalLock(memory));
            bytes.assign(data, data + stat.cbSize.QuadPart);
            GlobalUnlock(memory);
        }
    }
    return bytes;
}

// Writes the bytes to a new temporary file beside the target and moves it over the target
// once it is complete and flushed, so that any failure or a stop leaves the previous file as
// it was. The temporary file is removed on every path that does not move it.
bool writeAtomically(const std::wstring &target, const std::vector<unsigned char> &bytes)
{
    // The process id keeps two runs with the same target apart, and the target's own folder keeps
    // the final move on one volume.
    const std::wstring temporary =
        target + L"." + std::to_wstring(GetCurrentProcessId()) + L".vitrine-grab.tmp";
    // created is false when CREATE_NEW failed: a file of that name is then not this call's to
    // delete.
    auto failWith = [&](const std::string &what, DWORD error, bool created) {
        std::string cause = host::systemMessage(error, narrow(target));
        if (isFolder(target))
            cause = "it is a folder";
        std::fprintf(stderr, "vitrine-grab: %s: error %lu, %s; %s\n", what.c_str(), error,
                     cause.c_str(),
                     GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES
                         ? "nothing written"
                         : ("the existing " + narrow(target) + " is unchanged").c_str());
        if (created)
            DeleteFileW(temporary.c_str());
        return false;
    };
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failWith("cannot create " + narrow(temporary), GetLastError(), false);
    DWORD written = 0;
    bool complete =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file);
    // Read before CloseHandle can change it. A short write may leave no error code, which is why
    // the failure below falls back to ERROR_WRITE_FAULT.
    DWORD error = complete ? 0 : GetLastError();
    // Closing comes first in the test so that it happens after a failed write too; its own error
    // counts only when the writing had succeeded.
    if (!CloseHandle(file) && complete) {
        complete = false;
        error = GetLastError();
    }
    if (!complete)
        return failWith("writing " + narrow(temporary) + " failed",
                        error ? error : ERROR_WRITE_FAULT, true);
    // A stop while the file was written: the target stays as it was.
    if (stopped()) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failWith("cannot replace " + narrow(target) + " with " + narrow(temporary),
                        GetLastError(), true);
    return true;
}

} // namespace

bool writePng(const std::wstring &target, Frame &frame)
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string error;
    std::vector<unsigned char> bytes;
    if (FAILED(hr))
        error = "CoInitializeEx failed: " + host::hresultText(hr);
    else
        bytes = encodePng(frame, &error);
    // A successful CoInitializeEx, S_FALSE included, needs one CoUninitialize. encodePng has
    // released its COM pointers by returning, which must come before this.
    if (SUCCEEDED(hr))
        CoUninitialize();
    if (bytes.empty()) {
        std::fprintf(stderr, "vitrine-grab: %s; %s not written\n", error.c_str(),
                     narrow(target).c_str());
        return false;
    }
    return writeAtomically(target, bytes);
}

long long fileSize(const std::wstring &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    // Joins the two 32-bit halves: high 1 and low 5 give 4294967301.
    return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}
