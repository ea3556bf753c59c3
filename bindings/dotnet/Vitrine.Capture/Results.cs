// Generated from include/vitrine.h by bindings/go/tools/generate-header; do not edit.
namespace Vitrine
{
    /// <summary>The result codes of DXGI_Init and DXGI_Capture, as vitrine.h names them.</summary>
    public enum Result
    {
        /// <summary>success</summary>
        Ok = 0,
        /// <summary>no new frame arrived within 40 ms</summary>
        CaptureTimeout = -1,
        /// <summary>no desktop duplication could be created for the selected output (yet)</summary>
        CaptureNoDuplication = -2,
        /// <summary>the frame has another size; width and height now hold it</summary>
        CaptureSizeChanged = -4,
        /// <summary>waiting for a frame failed (duplication lost); the next call creates a new one</summary>
        CaptureWaitFailed = -20,
        /// <summary>the acquired frame gave no ID3D11Texture2D</summary>
        CaptureNoFrameTexture = -21,
        /// <summary>creating the staging texture failed</summary>
        CaptureStagingFailed = -22,
        /// <summary>the staging texture gave no IDXGISurface</summary>
        CaptureNoStagingSurface = -23,
        /// <summary>mapping the staging surface for reading failed</summary>
        CaptureMapFailed = -24,
        /// <summary>no Direct3D 11 device could be created (hardware, WARP and reference all failed)</summary>
        InitNoDevice = -11,
        /// <summary>the device gave no IDXGIDevice</summary>
        InitNoDxgiDevice = -12,
        /// <summary>the device&#39;s adapter could not be obtained</summary>
        InitNoAdapter = -13,
        /// <summary>the adapter has no such output, nor an output 0</summary>
        InitNoOutput = -14,
        /// <summary>the output gave no IDXGIOutput1</summary>
        InitNoOutput1 = -15,
        /// <summary>the output&#39;s description could not be read</summary>
        InitNoOutputDesc = -16,
        /// <summary>the output&#39;s monitor information could not be read</summary>
        InitNoMonitorInfo = -17,
    }

    internal static partial class Header
    {
        internal const string NameCapture = "_DXGI_Capture@@YGHAAH0PAE@Z";
        internal const string NameInitV2 = "_DXGI_Init@@YGJAAHPAUtagRECT@@@Z";
        internal const string NameInitV1 = "_DXGI_Init@@YGJXZ";
        internal const string NamePause = "_DXGI_Pause@@YGXXZ";
        internal const uint LoadFlags = 0x800;

        // The bounds of a host's retries in milliseconds, counted from the first failure of a row.
        internal const int BoundRetryPauseMs = 250;
        internal const int BoundReinitMs = 2000;
        internal const int BoundCaptureGiveUpMs = 60000;
        internal const int BoundInitGiveUpMs = 10000;

        /// <summary>Each code's name, meaning, advice flags and the header's comment.</summary>
        internal static readonly ResultInfo[] Results =
        {
            new ResultInfo(Result.Ok, "VITRINE_OK", "success", 0,
                ""),
            new ResultInfo(Result.CaptureTimeout, "VITRINE_CAPTURE_TIMEOUT", "no new frame arrived within 40 ms", 1,
                "RETRY: nothing changed on the screen in 40 ms; a still desktop gives many"),
            new ResultInfo(Result.CaptureNoDuplication, "VITRINE_CAPTURE_NO_DUPLICATION", "no desktop duplication could be created for the selected output (yet)", 7,
                "RETRY after a pause: refused while the secure desktop (UAC prompt, lock screen) shows, and every call tries anew; RE-INIT if it lasts (mode change, monitor removed); GIVE UP at the bound, or at once where the diagnosis says it cannot work here"),
            new ResultInfo(Result.CaptureSizeChanged, "VITRINE_CAPTURE_SIZE_CHANGED", "the frame has another size; width and height now hold it", 1,
                "RETRY with a buffer of the size written back"),
            new ResultInfo(Result.CaptureWaitFailed, "VITRINE_CAPTURE_WAIT_FAILED", "waiting for a frame failed (duplication lost); the next call creates a new one", 1,
                "RETRY: the duplication was lost and dropped; the next call makes a new one"),
            new ResultInfo(Result.CaptureNoFrameTexture, "VITRINE_CAPTURE_NO_FRAME_TEXTURE", "the acquired frame gave no ID3D11Texture2D", 1,
                "RETRY: this frame only"),
            new ResultInfo(Result.CaptureStagingFailed, "VITRINE_CAPTURE_STAGING_FAILED", "creating the staging texture failed", 3,
                "RETRY; RE-INIT if it persists"),
            new ResultInfo(Result.CaptureNoStagingSurface, "VITRINE_CAPTURE_NO_STAGING_SURFACE", "the staging texture gave no IDXGISurface", 3,
                "RETRY; RE-INIT if it persists"),
            new ResultInfo(Result.CaptureMapFailed, "VITRINE_CAPTURE_MAP_FAILED", "mapping the staging surface for reading failed", 3,
                "RETRY; RE-INIT if it persists (device lost)"),
            new ResultInfo(Result.InitNoDevice, "VITRINE_INIT_NO_DEVICE", "no Direct3D 11 device could be created (hardware, WARP and reference all failed)", 6,
                "RE-INIT a few times (a driver restarting); GIVE UP"),
            new ResultInfo(Result.InitNoDxgiDevice, "VITRINE_INIT_NO_DXGI_DEVICE", "the device gave no IDXGIDevice", 6,
                "RE-INIT a few times; GIVE UP"),
            new ResultInfo(Result.InitNoAdapter, "VITRINE_INIT_NO_ADAPTER", "the device's adapter could not be obtained", 6,
                "RE-INIT a few times; GIVE UP"),
            new ResultInfo(Result.InitNoOutput, "VITRINE_INIT_NO_OUTPUT", "the adapter has no such output, nor an output 0", 6,
                "GIVE UP, or RE-INIT once a monitor is attached"),
            new ResultInfo(Result.InitNoOutput1, "VITRINE_INIT_NO_OUTPUT1", "the output gave no IDXGIOutput1", 4,
                "GIVE UP: no desktop duplication (before Windows 8)"),
            new ResultInfo(Result.InitNoOutputDesc, "VITRINE_INIT_NO_OUTPUT_DESC", "the output's description could not be read", 6,
                "version 2 only; RE-INIT a few times; GIVE UP"),
            new ResultInfo(Result.InitNoMonitorInfo, "VITRINE_INIT_NO_MONITOR_INFO", "the output's monitor information could not be read", 6,
                "version 2 only; RE-INIT (the monitor went away); GIVE UP at the bound"),
        };
    }
}
