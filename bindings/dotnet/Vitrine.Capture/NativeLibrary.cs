using System;
using System.Collections.Generic;
using System.ComponentModel;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Vitrine
{
    /// <summary>
    /// One loaded Vitrine.dll with its exports bound. A module is loaded once per process and kept:
    /// unloading Direct3D's user leaves its memory and threads behind. Each path is a module of its
    /// own, with its own capture state; Gate makes the calls into it one at a time.
    /// </summary>
    internal sealed class NativeLibrary
    {
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int InitV2Function(ref int output, out NativeRect rect);

        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int InitV1Function();

        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate int CaptureFunction(ref int width, ref int height, byte[] buffer);

        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate void PauseFunction();

        [StructLayout(LayoutKind.Sequential)]
        internal struct NativeRect
        {
            public int Left, Top, Right, Bottom;
        }

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        private static extern IntPtr LoadLibraryExW(string path, IntPtr file, uint flags);

        [DllImport("kernel32.dll", CharSet = CharSet.Ansi, ExactSpelling = true)]
        private static extern IntPtr GetProcAddress(IntPtr module, string name);

        private static readonly Dictionary<string, NativeLibrary> Loaded =
            new Dictionary<string, NativeLibrary>(StringComparer.OrdinalIgnoreCase);

        internal readonly string Path;
        internal readonly InitV2Function InitV2;
        internal readonly InitV1Function InitV1;
        internal readonly CaptureFunction Capture;
        internal readonly PauseFunction Pause;
        internal readonly object Gate = new object();
        internal Monitor Owner;
        // The failures in a row of DXGI_Init and of DXGI_Capture, by the operation's name; kept
        // across Dispose, as the module is.
        internal readonly Dictionary<string, FailureRow> Rows = new Dictionary<string, FailureRow>();

        private NativeLibrary(string path, IntPtr module)
        {
            Path = path;
            InitV2 = Bind<InitV2Function>(module, Header.NameInitV2);
            InitV1 = InitV2 == null ? Bind<InitV1Function>(module, Header.NameInitV1) : null;
            Capture = Bind<CaptureFunction>(module, Header.NameCapture);
            Pause = Bind<PauseFunction>(module, Header.NamePause);
            if ((InitV2 == null && InitV1 == null) || Capture == null || Pause == null)
                throw new ArgumentException(
                    path + " does not export Vitrine's DXGI_Init, DXGI_Capture and DXGI_Pause");
        }

        /// <summary>The export name of module as a delegate, or null when there is none.</summary>
        internal static T Bind<T>(IntPtr module, string name) where T : class
        {
            IntPtr proc = GetProcAddress(module, name);
            return proc == IntPtr.Zero ? null : (T)(object)Marshal.GetDelegateForFunctionPointer(proc, typeof(T));
        }

        /// <summary>
        /// The library at path (made full), loaded once with its dependencies from System32 only:
        /// d3d11.dll is not one of Windows' KnownDLLs, so a plain LoadLibrary would take a d3d11.dll
        /// from the program's folder or the current folder and run it in this process.
        /// </summary>
        internal static NativeLibrary Load(string path)
        {
            string full = System.IO.Path.GetFullPath(path);
            lock (Loaded)
            {
                if (Loaded.TryGetValue(full, out NativeLibrary library))
                    return library;
                library = new NativeLibrary(full, LoadModule(full));
                Loaded.Add(full, library);
                return library;
            }
        }

        /// <summary>The DLL at the full path with its dependencies from System32 only (see <see cref="Load"/>).</summary>
        internal static IntPtr LoadModule(string full)
        {
            IntPtr module = LoadLibraryExW(full, IntPtr.Zero, Header.LoadFlags);
            if (module != IntPtr.Zero)
                return module;
            int error = Marshal.GetLastWin32Error();
            throw new DllNotFoundException(
                "cannot load " + full + ": error " + error + " (" + new Win32Exception(error).Message + ")");
        }

        /// <summary>The package's native folder of this process's architecture: win-x86 or win-x64.</summary>
        internal static string RuntimeIdentifier()
        {
            if (!RuntimeInformation.IsOSPlatform(OSPlatform.Windows))
                throw new PlatformNotSupportedException("Vitrine captures Windows desktops only");
            switch (RuntimeInformation.ProcessArchitecture)
            {
                case Architecture.X86: return "win-x86";
                case Architecture.X64: return "win-x64";
                default:
                    throw new PlatformNotSupportedException(
                        "no Vitrine.dll for " + RuntimeInformation.ProcessArchitecture + " (x86 and x64 are packaged)");
            }
        }

        /// <summary>
        /// The packaged Vitrine.dll of this process's architecture: runtimes/RID/native/ below the
        /// application (a published or .NET Framework application), below the package that holds
        /// this assembly (lib/netstandard2.0/ beside runtimes/), or in a folder where the .NET host
        /// resolved the package's native assets.
        /// </summary>
        internal static string PackagedPath()
        {
            string rid = RuntimeIdentifier();
            string native = System.IO.Path.Combine("runtimes", rid, "native", "Vitrine.dll");
            string assembly = System.IO.Path.GetDirectoryName(typeof(NativeLibrary).GetTypeInfo().Assembly.Location);
            var candidates = new List<string>
            {
                System.IO.Path.Combine(AppContext.BaseDirectory, native),
                System.IO.Path.Combine(assembly, "..", "..", native),
            };
            if (AppContext.GetData("NATIVE_DLL_SEARCH_DIRECTORIES") is string folders)
                foreach (string folder in folders.Split(new[] { ';' }, StringSplitOptions.RemoveEmptyEntries))
                    if (folder.TrimEnd('\\', '/').EndsWith(System.IO.Path.Combine(rid, "native"), StringComparison.OrdinalIgnoreCase))
                        candidates.Add(System.IO.Path.Combine(folder, "Vitrine.dll"));
            foreach (string candidate in candidates)
                if (File.Exists(candidate))
                    return System.IO.Path.GetFullPath(candidate);
            throw new DllNotFoundException("no Vitrine.dll for " + rid + " in " + string.Join(", ", candidates));
        }
    }
}
