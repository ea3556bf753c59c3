// Code generated from include/vitrine.h by tools/generate-header; DO NOT EDIT.

package vitrine

// The exports' names.
const (
	nameCapture = "_DXGI_Capture@@YGHAAH0PAE@Z"
	nameInitV2  = "_DXGI_Init@@YGJAAHPAUtagRECT@@@Z"
	nameInitV1  = "_DXGI_Init@@YGJXZ"
	namePause   = "_DXGI_Pause@@YGXXZ"
)

// loadFlags is VITRINE_LOAD_FLAGS: the library's dependencies from System32 only.
const loadFlags = 0x800

// The bounds of a host's retries in milliseconds, counted from the first failure of a row.
const (
	boundRetryPauseMs    = 250
	boundReinitMs        = 2000
	boundCaptureGiveUpMs = 60000
	boundInitGiveUpMs    = 10000
)

// The result codes of DXGI_Init and DXGI_Capture.
const (
	Ok                      Result = 0
	CaptureTimeout          Result = -1
	CaptureNoDuplication    Result = -2
	CaptureSizeChanged      Result = -4
	CaptureWaitFailed       Result = -20
	CaptureNoFrameTexture   Result = -21
	CaptureStagingFailed    Result = -22
	CaptureNoStagingSurface Result = -23
	CaptureMapFailed        Result = -24
	InitNoDevice            Result = -11
	InitNoDxgiDevice        Result = -12
	InitNoAdapter           Result = -13
	InitNoOutput            Result = -14
	InitNoOutput1           Result = -15
	InitNoOutputDesc        Result = -16
	InitNoMonitorInfo       Result = -17
)

// results holds each code's name, meaning, advice flags and the header's comment.
var results = map[Result]resultInfo{
	Ok:                      {"VITRINE_OK", "success", 0, ""},
	CaptureTimeout:          {"VITRINE_CAPTURE_TIMEOUT", "no new frame arrived within 40 ms", 1, "RETRY: nothing changed on the screen in 40 ms; a still desktop gives many"},
	CaptureNoDuplication:    {"VITRINE_CAPTURE_NO_DUPLICATION", "no desktop duplication could be created for the selected output (yet)", 7, "RETRY after a pause: refused while the secure desktop (UAC prompt, lock screen) shows, and every call tries anew; RE-INIT if it lasts (mode change, monitor removed); GIVE UP at the bound, or at once where the diagnosis says it cannot work here"},
	CaptureSizeChanged:      {"VITRINE_CAPTURE_SIZE_CHANGED", "the frame has another size; width and height now hold it", 1, "RETRY with a buffer of the size written back"},
	CaptureWaitFailed:       {"VITRINE_CAPTURE_WAIT_FAILED", "waiting for a frame failed (duplication lost); the next call creates a new one", 1, "RETRY: the duplication was lost and dropped; the next call makes a new one"},
	CaptureNoFrameTexture:   {"VITRINE_CAPTURE_NO_FRAME_TEXTURE", "the acquired frame gave no ID3D11Texture2D", 1, "RETRY: this frame only"},
	CaptureStagingFailed:    {"VITRINE_CAPTURE_STAGING_FAILED", "creating the staging texture failed", 3, "RETRY; RE-INIT if it persists"},
	CaptureNoStagingSurface: {"VITRINE_CAPTURE_NO_STAGING_SURFACE", "the staging texture gave no IDXGISurface", 3, "RETRY; RE-INIT if it persists"},
	CaptureMapFailed:        {"VITRINE_CAPTURE_MAP_FAILED", "mapping the staging surface for reading failed", 3, "RETRY; RE-INIT if it persists (device lost)"},
	InitNoDevice:            {"VITRINE_INIT_NO_DEVICE", "no Direct3D 11 device could be created (hardware, WARP and reference all failed)", 6, "RE-INIT a few times (a driver restarting); GIVE UP"},
	InitNoDxgiDevice:        {"VITRINE_INIT_NO_DXGI_DEVICE", "the device gave no IDXGIDevice", 6, "RE-INIT a few times; GIVE UP"},
	InitNoAdapter:           {"VITRINE_INIT_NO_ADAPTER", "the device's adapter could not be obtained", 6, "RE-INIT a few times; GIVE UP"},
	InitNoOutput:            {"VITRINE_INIT_NO_OUTPUT", "the adapter has no such output, nor an output 0", 6, "GIVE UP, or RE-INIT once a monitor is attached"},
	InitNoOutput1:           {"VITRINE_INIT_NO_OUTPUT1", "the output gave no IDXGIOutput1", 4, "GIVE UP: no desktop duplication (before Windows 8)"},
	InitNoOutputDesc:        {"VITRINE_INIT_NO_OUTPUT_DESC", "the output's description could not be read", 6, "version 2 only; RE-INIT a few times; GIVE UP"},
	InitNoMonitorInfo:       {"VITRINE_INIT_NO_MONITOR_INFO", "the output's monitor information could not be read", 6, "version 2 only; RE-INIT (the monitor went away); GIVE UP at the bound"},
}
