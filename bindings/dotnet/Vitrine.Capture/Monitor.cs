using System;
using System.Collections.Generic;

namespace Vitrine
{
    /// <summary>
    /// One monitor selected by DXGI_Init on a loaded Vitrine.dll. The library has one capture state
    /// per loaded DLL and no locks: one Monitor per DLL is open at a time, and its calls are made one
    /// at a time whatever thread makes them. Dispose pauses; the DLL stays loaded with its device,
    /// so that the next Open of it continues there.
    /// </summary>
    public sealed class Monitor : IDisposable
    {
        // A frame whose size changes at every call is not one to hand out: this many size answers
        // in a row end the negotiation with the last one as an exception.
        private const int SizeRounds = 4;

        private readonly NativeLibrary _library;
        private int _requested;
        private int _width, _height; // what the next capture expects; the library writes a new size back
        private byte[] _buffer; // _width * _height * 4 bytes, or null once handed out in a Frame of its own
        private readonly bool _reuseBuffer;
        private readonly string _diagnosisDll; // asked why, on a failure that may end in giving up
        private bool _disposed;

        /// <summary>The full path of the DLL.</summary>
        public string Dll => _library.Path;

        /// <summary>The build: 2 (any output, with its rectangle) or 1 (output 0 only).</summary>
        public int Version { get; }

        /// <summary>The output selected.</summary>
        public int Output { get; private set; }

        /// <summary>The output asked for does not exist: output 0 was taken instead.</summary>
        public bool FellBack { get; private set; }

        /// <summary>The monitor's rectangle (version 2); null for version 1, which reports none.</summary>
        public MonitorRect? Rect { get; private set; }

        private Monitor(NativeLibrary library, int output, bool reuseBuffer, string diagnosisDll)
        {
            _library = library;
            _reuseBuffer = reuseBuffer;
            _diagnosisDll = System.IO.Path.GetFullPath(diagnosisDll ??
                System.IO.Path.Combine(System.IO.Path.GetDirectoryName(library.Path), "VitrineDiagnosis.dll"));
            Version = library.InitV2 != null ? 2 : 1;
            Select(output);
        }

        /// <summary>
        /// Loads the DLL (the packaged one of this process's architecture, or <paramref name="dll"/>;
        /// once per process) and selects the monitor with DXGI_Init. Version 2 falls back to output 0
        /// when there is no such output (<see cref="FellBack"/>). A failing DXGI_Init throws a
        /// <see cref="VitrineException"/>; the DLL stays loaded, so that opening again continues.
        /// With <paramref name="reuseBuffer"/> (the default) every Frame shares one array, which
        /// the next Capture overwrites; without it each Frame has its own, a large-object
        /// allocation of Width * Height * 4 bytes a frame. <paramref name="diagnosisDll"/> is the
        /// VitrineDiagnosis.dll that tells why a capture fails; null: the one beside Vitrine.dll.
        /// </summary>
        public static Monitor Open(int output = 0, string dll = null, bool reuseBuffer = true, string diagnosisDll = null)
        {
            if (output < 0)
                throw new ArgumentOutOfRangeException(nameof(output), output, "an output index is not negative");
            NativeLibrary library = NativeLibrary.Load(dll ?? NativeLibrary.PackagedPath());
            lock (library.Gate)
            {
                if (library.Owner != null)
                    throw new InvalidOperationException(library.Path + " is open already; dispose that monitor first");
                var monitor = new Monitor(library, output, reuseBuffer, diagnosisDll);
                library.Owner = monitor;
                return monitor;
            }
        }

        /// <summary>
        /// Every output of the adapter (version 2) of the DLL Open would load, found by selecting
        /// each in turn: through its open Monitor, which keeps its output, or one opened for the purpose.
        /// </summary>
        public static IReadOnlyList<MonitorInfo> List(string dll = null)
        {
            NativeLibrary library = NativeLibrary.Load(dll ?? NativeLibrary.PackagedPath());
            Monitor owner;
            lock (library.Gate)
                owner = library.Owner;
            if (owner != null)
                return owner.Monitors();
            using (Monitor monitor = Open(0, library.Path))
                return monitor.Monitors();
        }

        /// <summary>Every output of the adapter, as <see cref="List"/>; this monitor's output is selected again after.</summary>
        public IReadOnlyList<MonitorInfo> Monitors()
        {
            lock (_library.Gate)
            {
                ThrowIfDisposed();
                if (Version != 2)
                    throw new InvalidOperationException("the version 1 build knows output 0 only and no rectangle");
                var list = new List<MonitorInfo>();
                try
                {
                    for (int index = 0; ; ++index)
                    {
                        int output = InitOutput(index, out MonitorRect rect);
                        if (output != index)
                            break;
                        list.Add(new MonitorInfo { Index = index, Rect = rect });
                    }
                }
                finally
                {
                    Select(_requested);
                }
                return list;
            }
        }

        /// <summary>
        /// The newest frame, or null when nothing new came within the library's 40 ms wait. A new
        /// frame size is taken on at once. Its pixels are the monitor's array, which the next
        /// Capture overwrites, unless it was opened with reuseBuffer: false. Any other result
        /// throws a <see cref="VitrineException"/>,
        /// whose Action says what to do.
        /// </summary>
        public Frame Capture()
        {
            lock (_library.Gate)
            {
                ThrowIfDisposed();
                for (int round = 1; ; ++round)
                {
                    int size = _width * _height * 4;
                    if (_buffer == null || _buffer.Length != size)
                        _buffer = new byte[size];
                    int code = _library.Capture(ref _width, ref _height, _buffer);
                    if (code == (int)Result.Ok || code == (int)Result.CaptureTimeout)
                        _library.Rows.Remove("DXGI_Capture");
                    if (code == (int)Result.Ok)
                    {
                        var frame = new Frame(_width, _height, _buffer);
                        if (!_reuseBuffer)
                            _buffer = null;
                        return frame;
                    }
                    if (code == (int)Result.CaptureTimeout)
                        return null;
                    if (code != (int)Result.CaptureSizeChanged || round == SizeRounds || _width <= 0 || _height <= 0)
                        throw Failure("DXGI_Capture", code, Output);
                }
            }
        }

        /// <summary>Runs DXGI_Init again for the output asked for, as a result whose Action is Reinit asks.</summary>
        public void Reinit()
        {
            lock (_library.Gate)
            {
                ThrowIfDisposed();
                Select(_requested);
            }
        }

        /// <summary>Gives the duplication up until the next capture (DXGI_Pause).</summary>
        public void Pause()
        {
            lock (_library.Gate)
            {
                ThrowIfDisposed();
                _library.Pause();
            }
        }

        /// <summary>Pauses and leaves this Monitor unusable; the DLL stays loaded. Disposing twice does nothing.</summary>
        public void Dispose()
        {
            lock (_library.Gate)
            {
                if (_disposed)
                    return;
                _library.Pause();
                _disposed = true;
                _library.Owner = null;
            }
        }

        // The exception of code from operation on output, diagnosed as its row asks; the
        // diagnosis duplicates the output itself, so the library is paused first.
        private VitrineException Failure(string operation, int code, int output) =>
            FailureRow.Failure(_library, operation, code, () =>
            {
                _library.Pause();
                return Diagnosis.Run(_diagnosisDll, output, Version);
            });

        private void ThrowIfDisposed()
        {
            if (_disposed)
                throw new ObjectDisposedException(nameof(Monitor));
        }

        // Version 2's DXGI_Init of output requested: the output selected and its rectangle.
        private int InitOutput(int requested, out MonitorRect rect)
        {
            int output = requested;
            int code = _library.InitV2(ref output, out NativeLibrary.NativeRect r);
            if (code != (int)Result.Ok)
                throw Failure("DXGI_Init", code, requested);
            _library.Rows.Remove("DXGI_Init");
            rect = new MonitorRect { Left = r.Left, Top = r.Top, Right = r.Right, Bottom = r.Bottom };
            return output;
        }

        // DXGI_Init for output requested, and the monitor it selected taken on.
        private void Select(int requested)
        {
            _requested = requested;
            if (Version == 1)
            {
                int code = _library.InitV1();
                if (code != (int)Result.Ok)
                    throw Failure("DXGI_Init", code, 0);
                _library.Rows.Remove("DXGI_Init");
                Output = 0;
                FellBack = requested != 0;
                Rect = null;
                _width = _height = 0; // the first capture tells the size
                return;
            }
            Output = InitOutput(requested, out MonitorRect rect);
            FellBack = Output != requested;
            Rect = rect;
            _width = rect.Width;
            _height = rect.Height;
        }
    }
}
