using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using Vitrine;

/// <summary>
/// vitrine-dotnet-bench: what a .NET program pays per steady-state Monitor.Capture() on the
/// stand-in, for bench/bindings_bench.sh to set against vitrine-host-loop (the C host), made as
/// vitrine-go-bench makes it; prints per size "dotnet WIDTHxHEIGHT median p10 p90" (one array
/// reused, the default) and "dotnet-own ..." (reuseBuffer: false), in microseconds.
///   Bench STANDIN-DLL VITRINE-DLL SCRATCH REPETITIONS WIDTHxHEIGHT...
/// </summary>
internal static class Program
{
    [DllImport("kernel32.dll", CharSet = CharSet.Unicode)]
    private static extern IntPtr LoadLibraryW(string path);

    [DllImport("kernel32.dll", CharSet = CharSet.Ansi, ExactSpelling = true)]
    private static extern IntPtr GetProcAddress(IntPtr module, string name);

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    private delegate void Control(int a, int b, int c);

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    private delegate int Interpose(IntPtr module);

    private static int Main(string[] args)
    {
        IntPtr standin = LoadLibraryW(args[0]);
        Func<string, IntPtr> proc = name => GetProcAddress(standin, name);
        Action<string, int, int, int> call = (name, a, b, c) =>
            Marshal.GetDelegateForFunctionPointer<Control>(proc(name))(a, b, c);
        int repetitions = int.Parse(args[3]);
        int copies = 0;
        for (int i = 4; i < args.Length; ++i)
            foreach (bool reuse in new[] { true, false })
            {
                int[] size = args[i].Split('x').Select(int.Parse).ToArray();
                call("standin_reset", 0, 0, 0);
                call("standin_set_copy_pixels", 0, 0, 0);
                call("standin_set_unwind_check", 0, 0, 0);
                call("standin_set_desktop", 0, size[0], size[1]);
                // A module each time: the stand-in's reset deletes what an earlier module holds.
                string file = Path.Combine(args[2], "copy" + ++copies, "Vitrine.dll");
                Directory.CreateDirectory(Path.GetDirectoryName(file));
                File.Copy(args[1], file, true);
                Marshal.GetDelegateForFunctionPointer<Interpose>(proc("standin_interpose_monitor_info"))(LoadLibraryW(file));
                var times = new List<double>();
                using (Monitor monitor = Monitor.Open(0, file, reuse))
                    for (int r = -5; r < repetitions; ++r)
                    {
                        long before = Stopwatch.GetTimestamp();
                        Frame frame = monitor.Capture();
                        long after = Stopwatch.GetTimestamp();
                        if (frame == null)
                            return 1;
                        if (r >= 0)
                            times.Add(1e6 * (after - before) / Stopwatch.Frequency);
                    }
                times.Sort();
                Console.WriteLine($"{(reuse ? "dotnet" : "dotnet-own")} {size[0]}x{size[1]} {times[times.Count / 2]:F1} " +
                                  $"{times[times.Count / 10]:F1} {times[times.Count * 9 / 10]:F1}");
            }
        return 0;
    }
}
