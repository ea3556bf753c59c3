using System;
using System.Diagnostics;

namespace Vitrine
{
    /// <summary>
    /// A row of failures of one operation of a loaded Vitrine.dll, from its first; any success
    /// ends it. A result whose advice may end in giving up is diagnosed at the first failure of a
    /// row, which gives up at once where capture cannot work here, and again once the row has
    /// outlasted the header's bound for the operation, which gives up.
    /// </summary>
    internal sealed class FailureRow
    {
        private readonly Stopwatch _since = Stopwatch.StartNew();
        private bool _diagnosed, _gaveUp;
        private Diagnosis _diagnosis;
        private string _noDiagnosis; // why none came

        /// <summary>
        /// The exception of code returned by operation, its row in library's taken on; diagnose
        /// asks VitrineDiagnosis.dll (the library paused first) and throws when it cannot.
        /// </summary>
        internal static VitrineException Failure(NativeLibrary library, string operation, int code, Func<Diagnosis> diagnose)
        {
            var plain = new VitrineException(operation, code);
            if (plain.ResultName != null && !plain.CanGiveUp)
                return plain;
            if (!library.Rows.TryGetValue(operation, out FailureRow row))
                library.Rows.Add(operation, row = new FailureRow());
            int bound = operation == "DXGI_Init" ? Header.BoundInitGiveUpMs : Header.BoundCaptureGiveUpMs;
            bool exhausted = row._gaveUp || row._since.ElapsedMilliseconds >= bound;
            if (!row._diagnosed || (exhausted && !row._gaveUp))
            {
                row._diagnosed = true;
                row._diagnosis = null;
                row._noDiagnosis = null;
                try
                {
                    row._diagnosis = diagnose();
                }
                catch (Exception e) when (!(e is OutOfMemoryException))
                {
                    row._noDiagnosis = e.Message;
                }
            }
            var error = new VitrineException(operation, code, row._diagnosis, row._noDiagnosis, exhausted);
            row._gaveUp = error.Action == VitrineAction.GiveUp;
            return error;
        }
    }
}
