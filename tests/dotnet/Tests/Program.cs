using System;
using System.Linq;

namespace VitrineTests
{
    internal static class Program
    {
        /// <summary>
        ///   Tests standin STANDIN-DLL TREE SCRATCH
        ///   Tests real TREE PROVIDER-DLL HEAD...      (heads as "left,top,right,bottom")
        /// TREE holds version1/ and version2/ with this architecture's Vitrine.dll. The status is 0
        /// when every case passed.
        /// </summary>
        private static int Main(string[] args)
        {
            Console.WriteLine("process: " + (Environment.Is64BitProcess ? "64" : "32") + "-bit, " + System.Runtime.InteropServices.RuntimeInformation.FrameworkDescription);
            if (args.Length >= 4 && args[0] == "standin")
                new StandinTests(args[1], args[2], args[3]).Run();
            else if (args.Length >= 3 && args[0] == "real")
                new RealTests(args[1], args[2], args.Skip(3)).Run();
            else
            {
                Console.Error.WriteLine("usage: Tests standin STANDIN-DLL TREE SCRATCH | real TREE PROVIDER-DLL HEAD...");
                return 2;
            }
            return Check.Done();
        }
    }
}
