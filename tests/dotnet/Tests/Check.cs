using System;
using System.Collections.Generic;
using System.Linq;
using Vitrine;

namespace VitrineTests
{
    /// <summary>The test program's cases and checks: each case runs, a failed check ends it.</summary>
    internal static class Check
    {
        internal sealed class Failure : Exception
        {
            internal Failure(string message) : base(message) { }
        }

        private static int _failures;

        /// <summary>Runs body as the case name and prints PASS or FAIL with why.</summary>
        internal static void Case(string name, Action body)
        {
            try
            {
                body();
                Console.WriteLine("PASS " + name);
            }
            catch (Exception e)
            {
                ++_failures;
                Console.WriteLine("FAIL " + name + ": " + (e is Failure ? e.Message : e.ToString()));
            }
        }

        /// <summary>The program's status: 0 when no case failed.</summary>
        internal static int Done()
        {
            Console.WriteLine(_failures + " failure(s)");
            return _failures == 0 ? 0 : 1;
        }

        internal static void That(bool condition, string what)
        {
            if (!condition)
                throw new Failure(what);
        }

        internal static void Equal<T>(T expected, T actual, string what)
        {
            if (!EqualityComparer<T>.Default.Equals(expected, actual))
                throw new Failure(what + ": " + actual + ", not " + expected);
        }

        /// <summary>body throws a T, which is returned.</summary>
        internal static T Throws<T>(Action body, string what) where T : Exception
        {
            try
            {
                body();
            }
            catch (T e)
            {
                return e;
            }
            catch (Exception e)
            {
                throw new Failure(what + ": threw " + e.GetType().Name + " (" + e.Message + "), not " + typeof(T).Name);
            }
            throw new Failure(what + ": threw nothing, not " + typeof(T).Name);
        }

        /// <summary>body throws the VitrineException of code from operation, with its name and actions; it is returned.</summary>
        internal static VitrineException ThrowsVitrine(Action body, string operation, Result code, string name, params VitrineAction[] actions)
        {
            VitrineException e = Throws<VitrineException>(body, operation);
            Equal(operation, e.Operation, "operation");
            Equal((int)code, e.Code, "code");
            Equal(name, e.ResultName, "name");
            Equal(string.Join(",", actions), string.Join(",", e.Actions), "actions");
            Equal(actions[0], e.Action, "action");
            return e;
        }

        /// <summary>Every pixel of frame is pixel(x, y) of a frame of width x height.</summary>
        internal static void Pattern(Frame frame, int width, int height, Func<int, int, uint> pixel)
        {
            That(frame != null, "no frame");
            Equal(width + " x " + height, frame.Width + " x " + frame.Height, "size");
            Equal(width * 4, frame.Stride, "stride");
            Equal(width * height * 4, frame.Pixels.Length, "bytes");
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    uint got = BitConverter.ToUInt32(frame.Pixels, (y * width + x) * 4), want = pixel(x, y);
                    if (got != want)
                        throw new Failure($"pixel ({x}, {y}): {got:x8}, not {want:x8}");
                }
        }

        /// <summary>The heads "left,top,right,bottom" as monitors, indexed in order.</summary>
        internal static List<MonitorInfo> Heads(IEnumerable<string> heads) => heads.Select((head, index) =>
        {
            int[] edges = head.Split(',').Select(int.Parse).ToArray();
            return new MonitorInfo { Index = index, Rect = new MonitorRect { Left = edges[0], Top = edges[1], Right = edges[2], Bottom = edges[3] } };
        }).ToList();

        internal static string Describe(IEnumerable<MonitorInfo> list) =>
            string.Join("; ", list.Select(m => m.Index + ": " + m.Rect));
    }
}
