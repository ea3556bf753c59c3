// A desktop duplication for Wine's own Direct3D 11 (or DXVK's), for tests and test-side tools
// only.
//
// Wine implements the device, textures, copies and mapping that Vitrine uses, but its
// IDXGIOutput1::DuplicateOutput answers E_NOTIMPL. install() replaces that one vtable slot,
// which all of Wine's output objects share, with a function of ours; every duplication it makes
// hands out frames that are real ID3D11Texture2D objects of Wine's, created on the device the
// caller passed and filled with UpdateSubresource, either with a pattern whose every pixel
// tells its position and frame, or with the X screen read through GDI. Everything else the
// library touches stays Wine's.
//
// The duplications keep the platform's documented rules, the fake platform's
// (platform/duplication_rules.h), as the stand-in's do, and a wait that times out takes its
// time-out. Their reference counts are the provider's own: a Release past zero is recorded as a
// violation, not a crash.
//
// Beneath DXVK's Direct3D 11 (its d3d11.dll and dxgi.dll in the prefix), whose DuplicateOutput
// answers DXGI_ERROR_UNSUPPORTED, the same slot is replaced once its module's version resource
// shows it is DXVK's; and DXVK's IDXGISurface::Map, which refuses to map a staging texture for
// reading (a defect of DXVK 2.6.0's, see dxvk.cpp), is mended in this process for that one use.
//
// The patch is process-wide and must precede the library's DXGI_Init; dxgi.dll is pinned so the
// patched vtable stays. Not thread-safe: one test thread, as Vitrine's host protocol.
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>

#include <string>
#include <vector>

namespace provider {

// Patches DuplicateOutput of the IDXGIOutput1 vtable, found through output 0 of the default
// adapter, and on DXVK mends its surface's Map. Done also when it was installed before.
// Otherwise nothing is written and `why` says why: no output to reach (no display or no GL: the
// library cannot reach one either), or a slot that answers neither Wine's E_NOTIMPL nor, from a
// module of DXVK's, DXVK's DXGI_ERROR_UNSUPPORTED (another DXGI, or a header layout not theirs).
enum class Installation { Done, NoOutput, Refused };
Installation install(std::string *why);
// The check and patch on one output object's vtable; `device` is passed to the call that
// checks the slot. install() uses it on Wine's output, the tests on a fake one.
std::string installOn(IDXGIOutput1 *output, IUnknown *device);

// install() replaced DXVK's DuplicateOutput, and mended DXVK's IDXGISurface::Map.
bool onDxvk();
// DXVK's own IDXGISurface::Map as it was before the mend, so that a test can show its defect
// still stands (the day it does not, the mend goes); null when nothing was mended.
using SurfaceMap = HRESULT(STDMETHODCALLTYPE *)(IDXGISurface *, DXGI_MAPPED_RECT *, UINT);
SurfaceMap unmendedSurfaceMap();

// Where frames come from. Screen: the output's desktop rectangle read through GDI by the fake
// platform's reader (platform/screen_reader.h); a read that fails makes the wait fail with
// DXGI_ERROR_ACCESS_LOST and the duplication lost, so an unread screen is never delivered as a
// frame.
enum class Source { Pattern, Screen };
void setSource(Source source);

// The next waits fail, in order, with these results (DXGI_ERROR_WAIT_TIMEOUT after sleeping the
// caller's time-out, DXGI_ERROR_ACCESS_LOST leaving the duplication lost, any other failure as
// it is); with the queue empty every wait delivers a new frame at once.
void queueWait(HRESULT hr);
// The next `count` screen reads not yet scripted fail as if BitBlt had.
void failScreenReads(int count);

// Pixel (x, y) of pattern frame `sequence`: the fake platform's (platform/pattern.h).
UINT patternPixel(UINT x, UINT y, UINT sequence);
// Sequence number of the last frame delivered (1 for the first since reset).
UINT frameSequence();

// Duplications made since reset, and those whose references are not all released.
int duplicationsCreated();
int duplicationsLive();
// The objects of the newest DuplicateOutput call, for reading Wine's own reference counts; no
// reference is held for the caller. Null before the first call since reset.
IUnknown *lastDevice();
IUnknown *lastOutput();
ID3D11Texture2D *lastFrameTexture();
// The duplication the newest DuplicateOutput call handed out (a test program's 64-bit operator
// new places it above 4 GiB).
IDXGIOutputDuplication *lastDuplication();

// Release past zero, a call on a released duplication, a method the library is not to call.
std::vector<std::string> violations();

// Pattern source, no queued waits or read failures, counters and violations cleared. Live
// duplications stay live and are still counted.
void reset();

} // namespace provider
