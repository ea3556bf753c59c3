using System;
using System.Collections.Generic;
using System.IO;
using Vitrine;
using static VitrineTests.Check;

namespace VitrineTests
{
    /// <summary>
    /// The package on Wine's own Direct3D 11 on a two-monitor Xvfb, whose heads the command line
    /// gives: first as Wine is (every monitor's rectangle the X server's, capturing -2 given up at
    /// once with the diagnosis of Wine's E_NOTIMPL, as Wine cannot duplicate), then with the test-side duplication provider loaded from its DLL and
    /// installed before the next DXGI_Init, its pattern frames through Wine's textures, each pixel checked.
    /// </summary>
    internal sealed class RealTests
    {
        private const int ENotImpl = unchecked((int)0x80004001);
        private const int DxgiErrorAccessLost = unchecked((int)0x887a0026);
        private const int DxgiErrorWaitTimeout = unchecked((int)0x887a0027);
        private readonly string _tree, _provider;
        private readonly List<MonitorInfo> _heads;

        internal RealTests(string tree, string provider, IEnumerable<string> heads)
        {
            _tree = tree;
            _provider = provider;
            _heads = Heads(heads);
        }

        private string Dll(int version) => Path.Combine(_tree, "version" + version, "Vitrine.dll");

        private void WithMonitor(int version, int output, Action<Monitor> body)
        {
            string diagnosis = Path.Combine(_tree, "diagnosis", "VitrineDiagnosis.dll");
            using (Monitor m = Monitor.Open(output, Dll(version), diagnosisDll: diagnosis))
                body(m);
        }

        // -2 given up at once with the diagnosis of Wine's own Direct3D 11, whose DuplicateOutput
        // answers E_NOTIMPL.
        private static void NoDuplication(Monitor m)
        {
            VitrineException e = ThrowsVitrine(() => m.Capture(), "DXGI_Capture", Result.CaptureNoDuplication,
                "VITRINE_CAPTURE_NO_DUPLICATION", VitrineAction.GiveUp);
            That(e.Diagnosis != null, "no diagnosis: " + e.Message);
            Equal("no-duplication-here", e.Cause, "cause");
            Equal(ENotImpl, e.PlatformResult, "platform result");
            Equal("E_NOTIMPL", e.Diagnosis.Symbol, "symbol");
            That(!e.Diagnosis.CanWorkHere, "can work here");
            That(!string.IsNullOrEmpty(e.Remedy) && e.Remedy == e.Diagnosis.Remedy, "remedy: " + e.Remedy);
            That(e.Diagnosis.Json.Contains("\"adapters\""), "the whole answer: " + e.Diagnosis.Json);
            foreach (string part in new[] { "gave up: no-duplication-here", "E_NOTIMPL", "what to do: " + e.Remedy })
                That(e.Message.Contains(part), "the message lacks \"" + part + "\": " + e.Message);
        }

        internal void Run()
        {
            var sinceOpen = System.Diagnostics.Stopwatch.StartNew();
            Case("the first capture gives up with Wine's diagnosis within 10 s of opening", () =>
            {
                WithMonitor(2, 0, NoDuplication);
                That(sinceOpen.ElapsedMilliseconds <= 10000, "gave up after " + sinceOpen.ElapsedMilliseconds + " ms");
            });
            Case("the X server reports two heads", () => Equal(2, _heads.Count, "heads"));
            foreach (MonitorInfo head in _heads)
                Case("output " + head.Index + " has the X server's rectangle, and capturing is -2", () =>
                    WithMonitor(2, head.Index, m =>
                    {
                        Equal(head.Index, m.Output, "output");
                        That(!m.FellBack, "fell back");
                        Equal(head.Rect, m.Rect.Value, "rectangle");
                        NoDuplication(m);
                    }));
            Case("Monitor.List gives the X server's heads", () => Equal(Describe(_heads), Describe(Monitor.List(Dll(2))), "List"));
            Case("a missing output falls back to output 0", () => WithMonitor(2, _heads.Count, m =>
            {
                That(m.FellBack && m.Output == 0, "fell back to output 0");
                Equal(_heads[0].Rect, m.Rect.Value, "rectangle");
            }));
            Case("the version 1 build cannot duplicate either", () => WithMonitor(1, 0, NoDuplication));

            var provider = new Native(_provider);
            var sequence = provider.Function<Native.Int0>("provider_frame_sequence");
            var pixel = provider.Function<Native.Int3>("provider_pattern_pixel");
            var queueWait = provider.Function<Native.Int1>("provider_queue_wait");
            Action<Frame, MonitorRect> assertPattern = (frame, rect) =>
            {
                int last = sequence();
                Pattern(frame, rect.Width, rect.Height, (x, y) => (uint)pixel(x, y, last));
            };
            byte[] why = new byte[256];
            Case("the provider installs", () =>
                Equal(0, provider.Function<Native.Why>("provider_install")(why, why.Length),
                    "provider_install (" + System.Text.Encoding.ASCII.GetString(why).TrimEnd('\0') + ")"));
            foreach (MonitorInfo head in _heads)
                Case("output " + head.Index + ": pattern frames, the list while capturing, a time-out, -20 and recovery", () =>
                    WithMonitor(2, head.Index, m =>
                    {
                        assertPattern(m.Capture(), head.Rect);
                        Equal(Describe(_heads), Describe(m.Monitors()), "Monitors()");
                        Equal(head.Index, m.Output, "output after the list");
                        assertPattern(m.Capture(), head.Rect);
                        queueWait(DxgiErrorWaitTimeout);
                        That(m.Capture() == null, "a time-out gave a frame");
                        queueWait(DxgiErrorAccessLost);
                        ThrowsVitrine(() => m.Capture(), "DXGI_Capture", Result.CaptureWaitFailed,
                            "VITRINE_CAPTURE_WAIT_FAILED", VitrineAction.Retry);
                        assertPattern(m.Capture(), head.Rect);
                    }));
            Case("the version 1 build captures output 0", () => WithMonitor(1, 0, m => assertPattern(m.Capture(), _heads[0].Rect)));
            Case("every duplication released, no rule of the provider broken", () =>
            {
                Equal(0, provider.Function<Native.Int0>("provider_duplications_live")(), "duplications live");
                Equal(0, provider.Function<Native.Int0>("provider_violation_count")(), "violations");
            });
        }
    }
}
