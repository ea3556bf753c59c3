using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Json;
using System.Text;

namespace Vitrine
{
    /// <summary>
    /// VitrineDiagnosis.dll's answer on why capture fails here (its diagnosis.md), schema 1: the
    /// members a program acts on, and the whole answer as <see cref="Json"/>.
    /// </summary>
    [DataContract]
    public sealed class Diagnosis
    {
        /// <summary>The schema of the answer: 1.</summary>
        [DataMember(Name = "schema")] public int Schema { get; private set; }

        /// <summary>The stable cause id, "no-duplication-here" for one.</summary>
        [DataMember(Name = "cause")] public string Cause { get; private set; }

        /// <summary>False where capture cannot work on this machine however long a host retries.</summary>
        [DataMember(Name = "canWorkHere")] public bool CanWorkHere { get; private set; }

        /// <summary>The failing step and its answer.</summary>
        [DataMember(Name = "found")] public string Found { get; private set; }

        /// <summary>The likely cause, a sentence.</summary>
        [DataMember(Name = "explanation")] public string Explanation { get; private set; }

        /// <summary>What the user can do.</summary>
        [DataMember(Name = "remedy")] public string Remedy { get; private set; }

        /// <summary>"device", "output", "duplicate", "wait", or null when every step works now.</summary>
        [DataMember(Name = "failedStep")] public string FailedStep { get; private set; }

        /// <summary>The failing step's HRESULT; 0 when none fails.</summary>
        [DataMember(Name = "hresult")] public int PlatformResult { get; private set; }

        /// <summary>Its name, "E_NOTIMPL" for one; null for one without a name here.</summary>
        [DataMember(Name = "symbol")] public string Symbol { get; private set; }

        /// <summary>The whole answer: adapters, outputs, Windows, the session and more.</summary>
        public string Json { get; private set; }

        private const string DiagnoseName = "VitrineDiagnose"; // undecorated on both architectures

        // Holds the JSON of any machine; a larger answer is asked for again at its size.
        private const int FirstCapacity = 65536;

        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        private delegate int DiagnoseFunction(int output, int version, byte[] json, int capacity);

        private static readonly Dictionary<string, DiagnoseFunction> Bound =
            new Dictionary<string, DiagnoseFunction>(StringComparer.OrdinalIgnoreCase);

        /// <summary>
        /// VitrineDiagnose of output for the build version with the DLL at the full path dll,
        /// loaded once as Vitrine.dll is. The caller's Vitrine.dll must hold no duplication
        /// meanwhile (DXGI_Pause): a process duplicates an output once only.
        /// </summary>
        internal static Diagnosis Run(string dll, int output, int version)
        {
            DiagnoseFunction diagnose;
            lock (Bound)
            {
                if (!Bound.TryGetValue(dll, out diagnose))
                {
                    diagnose = NativeLibrary.Bind<DiagnoseFunction>(NativeLibrary.LoadModule(dll), DiagnoseName) ??
                               throw new EntryPointNotFoundException(dll + " does not export " + DiagnoseName);
                    Bound.Add(dll, diagnose);
                }
            }
            var text = new byte[FirstCapacity];
            int needed = diagnose(output, version, text, text.Length);
            if (needed > text.Length)
            {
                text = new byte[needed];
                needed = diagnose(output, version, text, text.Length);
            }
            if (needed < 1 || needed > text.Length)
                throw new InvalidOperationException(dll + ": " + DiagnoseName + " answered " + needed);
            using (var json = new MemoryStream(text, 0, needed - 1))
            {
                var diagnosis = (Diagnosis)new DataContractJsonSerializer(typeof(Diagnosis)).ReadObject(json);
                diagnosis.Json = Encoding.UTF8.GetString(text, 0, needed - 1);
                return diagnosis;
            }
        }
    }
}
