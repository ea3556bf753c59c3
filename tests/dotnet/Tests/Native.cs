using System;
using System.Runtime.InteropServices;

namespace VitrineTests
{
    /// <summary>A test-side DLL (the stand-in, the provider) loaded by its full path, its C exports bound by name.</summary>
    internal sealed class Native
    {
        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern IntPtr LoadLibraryW(string path);

        [DllImport("kernel32.dll")]
        internal static extern bool FreeLibrary(IntPtr module);

        [DllImport("kernel32.dll", CharSet = CharSet.Ansi, ExactSpelling = true)]
        private static extern IntPtr GetProcAddress(IntPtr module, string name);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate int Int0();
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate int Int1(int a);
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate int Int2(int a, int b);
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate int Int3(int a, int b, int c);
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate IntPtr Text1(int a);
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate int Module1(IntPtr module);
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate int Rects(int index, int[] monitor, int[] work, int[] desktop);
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate int Why(byte[] why, int size);

        internal readonly IntPtr Module;

        internal Native(string path)
        {
            Module = LoadLibraryW(path);
            if (Module == IntPtr.Zero)
                throw new DllNotFoundException(path + ": error " + Marshal.GetLastWin32Error());
        }

        /// <summary>The export name as a delegate of type T.</summary>
        internal T Function<T>(string name) where T : class
        {
            IntPtr proc = GetProcAddress(Module, name);
            if (proc == IntPtr.Zero)
                throw new EntryPointNotFoundException(name);
            return (T)(object)Marshal.GetDelegateForFunctionPointer(proc, typeof(T));
        }
    }
}
