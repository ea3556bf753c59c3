using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using Vitrine;
using static VitrineTests.Check;

namespace VitrineTests
{
    /// <summary>
    /// The package against the stand-in d3d11.dll (doubles/standin/standin.h), loaded by its full
    /// path before any Vitrine.dll so that the library's import of d3d11.dll is this module: frames
    /// checked pixel by pixel, the size negotiation, time-outs, a lost duplication and its recovery,
    /// an error of each action and the diagnosis it carries, both builds, one monitor per DLL, the
    /// list of monitors.
    /// </summary>
    internal sealed class StandinTests
    {
        private const int EFail = unchecked((int)0x80004005);
        private const int EAccessDenied = unchecked((int)0x80070005);
        private const int ENoInterface = unchecked((int)0x80004002);
        private const int DxgiErrorUnsupported = unchecked((int)0x887a0004);
        private const int DxgiErrorNotCurrentlyAvailable = unchecked((int)0x887a0022);
        private const int DxgiErrorAccessLost = unchecked((int)0x887a0026);
        private const int DxgiErrorWaitTimeout = unchecked((int)0x887a0027);
        private const int MonitorScripted = 0, MonitorBogus = 1;
        private static readonly int[] DriverTypes = { 1, 5, 2 }; // hardware, WARP, reference

        private readonly Native _standin;
        private readonly string _tree, _scratch;
        private int _copies;

        internal StandinTests(string standin, string tree, string scratch)
        {
            _standin = new Native(standin);
            _tree = tree;
            _scratch = scratch;
            if (Directory.Exists(scratch))
                Directory.Delete(scratch, true);
        }

        private int Call(string name) => _standin.Function<Native.Int0>(name)();
        private int Call(string name, int a) => _standin.Function<Native.Int1>(name)(a);
        private int Call(string name, int a, int b) => _standin.Function<Native.Int2>(name)(a, b);
        private int Call(string name, int a, int b, int c) => _standin.Function<Native.Int3>(name)(a, b, c);

        // The value the stand-in's naming function gives as want: its operations and interfaces by name.
        private int Named(string function, string want)
        {
            var name = _standin.Function<Native.Text1>(function);
            for (int value = 1; ; ++value)
            {
                string text = Marshal.PtrToStringAnsi(name(value));
                if (text == want)
                    return value;
                if (text == "?")
                    throw new ArgumentException("the stand-in has no " + want);
            }
        }

        private void Fail(string op, int nth, int hr) => Call("standin_fail", Named("standin_op_name", op), nth, hr);
        private int Held(string iface) => Call("standin_held", Named("standin_iface_name", iface));

        private MonitorRect MonitorRectOf(int index)
        {
            int[] monitor = new int[4], work = new int[4], desktop = new int[4];
            _standin.Function<Native.Rects>("standin_output_rects")(index, monitor, work, desktop);
            return new MonitorRect { Left = monitor[0], Top = monitor[1], Right = monitor[2], Bottom = monitor[3] };
        }

        private string[] Violations()
        {
            var violation = _standin.Function<Native.Text1>("standin_violation");
            return Enumerable.Range(0, Call("standin_violation_count"))
                .Select(i => Marshal.PtrToStringAnsi(violation(i))).ToArray();
        }

        private string Built(int version) => Path.Combine(_tree, "version" + version, "Vitrine.dll");

        // The build copied to a path of its own, which the package loads as a module of its own: the
        // package keeps every module, and the stand-in's reset deletes what an earlier one holds.
        private string FreshDll(int version)
        {
            string file = Path.Combine(_scratch, "copy" + ++_copies, "Vitrine.dll");
            Directory.CreateDirectory(Path.GetDirectoryName(file));
            File.Copy(Built(version), file);
            return file;
        }

        // body with the GetMonitorInfoA of the DLL at file answered by the stand-in, which knows its
        // scripted monitors: loaded here first, redirected, used by body, this reference dropped.
        private T Interposed<T>(string file, Func<T> body)
        {
            var own = new Native(file);
            try
            {
                _standin.Function<Native.Module1>("standin_interpose_monitor_info")(own.Module);
                return body();
            }
            finally
            {
                Native.FreeLibrary(own.Module);
            }
        }

        private Monitor OpenOn(string file, int output = 0, bool reuseBuffer = true, string diagnosisDll = null) =>
            Interposed(file, () => Monitor.Open(output, file, reuseBuffer, diagnosisDll));

        private string DiagnosisDll => Path.Combine(_tree, "diagnosis", "VitrineDiagnosis.dll");

        private void FailAlways(string op, int hr) => Call("standin_fail_always", Named("standin_op_name", op), hr);

        // body on a reset (then prepared) stand-in and a fresh copy of the build; no violations after.
        private void WithMonitor(int version, int output, Action prepare, Action<Monitor> body, bool reuseBuffer = true)
        {
            Call("standin_reset");
            prepare?.Invoke();
            using (Monitor m = OpenOn(FreshDll(version), output, reuseBuffer))
                body(m);
            Equal("", string.Join("; ", Violations()), "violations");
        }

        private void AssertPattern(Frame frame, int width, int height)
        {
            uint sequence = (uint)Call("standin_frame_sequence");
            var pixel = _standin.Function<Native.Int3>("standin_pixel");
            Pattern(frame, width, height, (x, y) => (uint)pixel(x, y, (int)sequence));
        }

        internal void Run()
        {
            // Sizes whose rows are tight and padded in the staging texture, taken on by negotiation
            // (-4) from the monitor's 640 x 480; the frames share the array the next capture
            // overwrites, or with reuseBuffer: false each has its own, which the next leaves alone.
            foreach (var c in new[] { (Name: "tight pitch", Width: 64, Height: 48, Align: 4, Extra: 0),
                                      (Name: "padded pitch", Width: 33, Height: 17, Align: 256, Extra: 256),
                                      (Name: "the monitor's size", Width: 640, Height: 480, Align: 256, Extra: 0) })
                foreach (bool reuse in new[] { false, true })
                    Case("frames of " + c.Name + (reuse ? "" : ", each its own") + ": the size negotiated, every pixel copied", () =>
                        WithMonitor(2, 0, null, m =>
                        {
                            Call("standin_set_pitch", c.Align, c.Extra);
                            Call("standin_set_desktop", 0, c.Width, c.Height);
                            Frame first = m.Capture();
                            AssertPattern(first, c.Width, c.Height);
                            byte[] kept = (byte[])first.Pixels.Clone();
                            Frame second = m.Capture();
                            AssertPattern(second, c.Width, c.Height);
                            Equal(reuse, first.Pixels == second.Pixels, "the frames share their pixels");
                            That(reuse || first.Pixels.SequenceEqual(kept), "the second capture changed the first frame");
                        }, reuse));

            Case("a size that changes at every call ends as -4; the next capture takes the last size", () =>
                WithMonitor(2, 0, () =>
                {
                    for (int i = 1; i <= 4; ++i)
                        Call("standin_queue_frame", 100 + i, 50 + i);
                    Call("standin_queue_frame", 104, 54);
                }, m =>
                {
                    ThrowsVitrine(() => m.Capture(), "DXGI_Capture", Result.CaptureSizeChanged,
                        "VITRINE_CAPTURE_SIZE_CHANGED", VitrineAction.Retry);
                    AssertPattern(m.Capture(), 104, 54);
                }));

            Case("a time-out is null; a lost duplication is -20, dropped, and the next capture recovers", () =>
                WithMonitor(2, 0, null, m =>
                {
                    Call("standin_queue_wait", DxgiErrorWaitTimeout, 0);
                    That(m.Capture() == null, "a time-out gave a frame");
                    Call("standin_queue_wait", DxgiErrorAccessLost, 0);
                    ThrowsVitrine(() => m.Capture(), "DXGI_Capture", Result.CaptureWaitFailed,
                        "VITRINE_CAPTURE_WAIT_FAILED", VitrineAction.Retry);
                    Equal(0, Held("IDXGIOutputDuplication"), "duplication references after -20");
                    AssertPattern(m.Capture(), 640, 480);
                }));

            // One error of each action, with the header's name; opening again after a failed
            // DXGI_Init succeeds once the fault is gone, and capturing after a failed capture.
            var errors = new[]
            {
                (Name: "NoDuplication", Init: (Action)null,
                 Capture: (Action<Monitor>)(m => { m.Pause(); Fail("DuplicateOutput", 1, EAccessDenied); }),
                 Code: Result.CaptureNoDuplication, ResultName: "VITRINE_CAPTURE_NO_DUPLICATION",
                 Actions: new[] { VitrineAction.Retry, VitrineAction.Reinit, VitrineAction.GiveUp }),
                (Name: "MapFailed", Init: (Action)null, Capture: (Action<Monitor>)(m => Fail("Map", 1, EFail)),
                 Code: Result.CaptureMapFailed, ResultName: "VITRINE_CAPTURE_MAP_FAILED",
                 Actions: new[] { VitrineAction.Retry, VitrineAction.Reinit }),
                (Name: "NoDevice", Init: (Action)(() => { foreach (int type in DriverTypes) Call("standin_fail_driver", type, EFail); }),
                 Capture: (Action<Monitor>)null, Code: Result.InitNoDevice, ResultName: "VITRINE_INIT_NO_DEVICE",
                 Actions: new[] { VitrineAction.Reinit, VitrineAction.GiveUp }),
                (Name: "NoOutput1", Init: (Action)(() => Fail("QueryInterface(IDXGIOutput1)", 1, EFail)),
                 Capture: (Action<Monitor>)null, Code: Result.InitNoOutput1, ResultName: "VITRINE_INIT_NO_OUTPUT1",
                 Actions: new[] { VitrineAction.GiveUp }),
                (Name: "NoMonitorInfo", Init: (Action)(() => Call("standin_set_output_monitor", 0, MonitorBogus)),
                 Capture: (Action<Monitor>)null, Code: Result.InitNoMonitorInfo, ResultName: "VITRINE_INIT_NO_MONITOR_INFO",
                 Actions: new[] { VitrineAction.Reinit, VitrineAction.GiveUp }),
            };
            foreach (var c in errors)
                Case(c.Name + " as a VitrineException", () =>
                {
                    Call("standin_reset");
                    string file = FreshDll(2);
                    if (c.Init != null)
                    {
                        c.Init();
                        ThrowsVitrine(() => OpenOn(file), "DXGI_Init", c.Code, c.ResultName, c.Actions);
                        // The library stays loaded with what it made: opening again continues.
                        Call("standin_clear_faults");
                        Call("standin_set_output_monitor", 0, MonitorScripted);
                    }
                    using (Monitor m = OpenOn(file))
                    {
                        if (c.Capture != null)
                        {
                            c.Capture(m);
                            ThrowsVitrine(() => m.Capture(), "DXGI_Capture", c.Code, c.ResultName, c.Actions);
                        }
                        AssertPattern(m.Capture(), 640, 480);
                    }
                });

            // A failure that may end in giving up carries the diagnosis of the scripted fault: its
            // cause and HRESULT, and only GiveUp where capture cannot work here; a result that
            // never gives up is not diagnosed; without the diagnosis DLL the header's actions
            // stay, and the message says why there is none.
            var retryReinitGiveUp = new[] { VitrineAction.Retry, VitrineAction.Reinit, VitrineAction.GiveUp };
            Func<int, Action<Monitor>> duplicateFails = hr => m => { m.Pause(); FailAlways("DuplicateOutput", hr); };
            var diagnosed = new[]
            {
                (Name: "Busy", Diagnosis: DiagnosisDll, Init: (Action)null, Capture: duplicateFails(DxgiErrorNotCurrentlyAvailable),
                 Code: Result.CaptureNoDuplication, Cause: "duplication-busy", PlatformResult: DxgiErrorNotCurrentlyAvailable,
                 Actions: retryReinitGiveUp),
                (Name: "UnsupportedOnTheOnlyAdapter", Diagnosis: DiagnosisDll, Init: (Action)null, Capture: duplicateFails(DxgiErrorUnsupported),
                 Code: Result.CaptureNoDuplication, Cause: "no-duplication-here", PlatformResult: DxgiErrorUnsupported,
                 Actions: new[] { VitrineAction.GiveUp }),
                (Name: "NoOutput1", Diagnosis: DiagnosisDll, Init: (Action)(() => FailAlways("QueryInterface(IDXGIOutput1)", ENoInterface)),
                 Capture: (Action<Monitor>)null, Code: Result.InitNoOutput1, Cause: "old-windows", PlatformResult: ENoInterface,
                 Actions: new[] { VitrineAction.GiveUp }),
                (Name: "NeverGivesUp", Diagnosis: DiagnosisDll, Init: (Action)null, Capture: (Action<Monitor>)(m => Fail("Map", 1, EFail)),
                 Code: Result.CaptureMapFailed, Cause: (string)null, PlatformResult: 0, Actions: new[] { VitrineAction.Retry, VitrineAction.Reinit }),
                (Name: "NoDiagnosisDll", Diagnosis: Path.Combine(_scratch, "absent", "VitrineDiagnosis.dll"), Init: (Action)null,
                 Capture: duplicateFails(DxgiErrorUnsupported), Code: Result.CaptureNoDuplication, Cause: (string)null, PlatformResult: 0,
                 Actions: retryReinitGiveUp),
            };
            foreach (var c in diagnosed)
                Case(c.Name + ": the diagnosis in the VitrineException", () =>
                {
                    Call("standin_reset");
                    string file = FreshDll(2);
                    VitrineException e;
                    if (c.Init != null)
                    {
                        c.Init();
                        e = Throws<VitrineException>(() => OpenOn(file, diagnosisDll: c.Diagnosis), "Open");
                    }
                    else
                        using (Monitor m = OpenOn(file, diagnosisDll: c.Diagnosis))
                        {
                            c.Capture(m);
                            e = Throws<VitrineException>(() => m.Capture(), "Capture");
                        }
                    Equal((int)c.Code, e.Code, "code");
                    Equal(string.Join(",", c.Actions), string.Join(",", e.Actions), "actions");
                    if (c.Cause == null)
                    {
                        That(e.Diagnosis == null && e.Cause == null && e.PlatformResult == null && e.Remedy == null, "diagnosed: " + e.Message);
                        Equal(c.Code == Result.CaptureNoDuplication, e.Message.Contains("(no diagnosis: "), "the message says why there is none");
                        return;
                    }
                    That(e.Diagnosis != null, "no diagnosis: " + e.Message);
                    Equal(c.Cause, e.Cause, "cause");
                    Equal(c.PlatformResult, e.PlatformResult, "platform result");
                    That(!string.IsNullOrEmpty(e.Remedy) && e.Remedy == e.Diagnosis.Remedy, "remedy: " + e.Remedy);
                    That(e.Message.Contains(c.Cause + ": " + e.Diagnosis.Explanation), "the message: " + e.Message);
                });

            // DXGI_Init failures that may work later (no device: a driver restarting) give up once
            // their row has lasted the header's 10 s, and not before.
            Case("init failures give up at the bound", () =>
            {
                Call("standin_reset");
                foreach (int type in DriverTypes)
                    Call("standin_fail_driver", type, EFail);
                string file = FreshDll(2);
                var since = System.Diagnostics.Stopwatch.StartNew();
                for (;;)
                {
                    VitrineException e = Throws<VitrineException>(() => OpenOn(file, diagnosisDll: DiagnosisDll), "Open");
                    Equal((int)Result.InitNoDevice, e.Code, "code");
                    Equal("no-device", e.Cause, "cause");
                    long elapsed = since.ElapsedMilliseconds;
                    if (e.Action == VitrineAction.GiveUp)
                    {
                        That(elapsed >= 10000, "gave up after " + elapsed + " ms, before the bound");
                        return;
                    }
                    Equal("Reinit,GiveUp", string.Join(",", e.Actions), "actions");
                    That(elapsed <= 15000, "no give-up after " + elapsed + " ms");
                    System.Threading.Thread.Sleep(500);
                }
            });

            foreach (var (requested, used) in new[] { (1, 1), (5, 0) })
                Case("output " + requested + " selects output " + used, () =>
                    WithMonitor(2, requested, () => Call("standin_set_outputs", 2), m =>
                    {
                        MonitorRect rect = MonitorRectOf(used);
                        Equal(used, m.Output, "output");
                        Equal(requested != used, m.FellBack, "fell back");
                        Equal(rect, m.Rect.Value, "rectangle");
                        Equal(2, m.Version, "version");
                        AssertPattern(m.Capture(), rect.Width, rect.Height);
                    }));

            // Three made-up monitors, output 1's frames of a size of their own, so that a capture
            // tells which output is selected; the list leaves the monitor on its output.
            Action threeOutputs = () =>
            {
                Call("standin_set_outputs", 3);
                Call("standin_set_desktop", 1, 320, 200);
            };
            Func<string> expected = () => Describe(Enumerable.Range(0, 3).Select(i => new MonitorInfo { Index = i, Rect = MonitorRectOf(i) }));
            Case("Monitors() lists every output and leaves the monitor on its own", () =>
                WithMonitor(2, 1, threeOutputs, m =>
                {
                    Equal(expected(), Describe(m.Monitors()), "Monitors()");
                    Equal(expected(), Describe(Monitor.List(m.Dll)), "Monitor.List through the open monitor");
                    Equal(1, m.Output, "output");
                    AssertPattern(m.Capture(), 320, 200);
                }));
            Case("Monitor.List with no monitor open lists the outputs and leaves none", () =>
            {
                Call("standin_reset");
                threeOutputs();
                string file = FreshDll(2);
                Equal(expected(), Describe(Interposed(file, () => Monitor.List(file))), "Monitor.List");
                Equal(0, Held("IDXGIOutputDuplication"), "duplication references");
            });

            Case("the version 1 build: output 0, no rectangle, the size from the frame, no list", () =>
                WithMonitor(1, 2, null, m =>
                {
                    Equal(1, m.Version, "version");
                    Equal(0, m.Output, "output");
                    That(m.FellBack && m.Rect == null, "fell back, without a rectangle");
                    AssertPattern(m.Capture(), 640, 480);
                    Throws<InvalidOperationException>(() => m.Monitors(), "Monitors()");
                }));

            Case("one monitor per DLL; Dispose keeps the library, and Open continues on its device", () =>
                WithMonitor(2, 0, null, first =>
                {
                    Throws<InvalidOperationException>(() => Monitor.Open(0, first.Dll), "a second Open");
                    first.Capture();
                    first.Dispose();
                    Throws<ObjectDisposedException>(() => first.Capture(), "Capture after Dispose");
                    first.Dispose();
                    using (Monitor again = Monitor.Open(0, first.Dll))
                    {
                        AssertPattern(again.Capture(), 640, 480);
                        Equal(1, Held("ID3D11Device"), "device references over both opens");
                    }
                    Equal(0, Held("IDXGIOutputDuplication"), "duplication references after Dispose");
                }));

            Case("what Open refuses before any call: not a Vitrine build, a missing DLL, a negative output", () =>
            {
                Throws<ArgumentException>(() => Monitor.Open(0, Path.Combine(_tree, "tests", "d3d11.dll")), "the stand-in");
                Throws<DllNotFoundException>(() => Monitor.Open(0, Path.Combine(_scratch, "absent", "Vitrine.dll")), "a missing DLL");
                Throws<ArgumentOutOfRangeException>(() => Monitor.Open(-1, Built(2)), "output -1");
            });
        }
    }
}
