using System;
using System.Collections.Generic;
using System.Linq;

namespace Vitrine
{
    /// <summary>What a host does on a result, as vitrine.h advises.</summary>
    public enum VitrineAction
    {
        /// <summary>Capture again.</summary>
        Retry,
        /// <summary>Select the monitor again (<see cref="Monitor.Reinit"/>), then capture.</summary>
        Reinit,
        /// <summary>This machine or monitor cannot be captured.</summary>
        GiveUp,
    }

    /// <summary>A code's entry in the header's table, with the comment beside its constant.</summary>
    internal sealed class ResultInfo
    {
        internal readonly Result Code;
        internal readonly string Name, Meaning, Advice;
        internal readonly int Flags;

        internal ResultInfo(Result code, string name, string meaning, int flags, string advice)
        {
            Code = code;
            Name = name;
            Meaning = meaning;
            Flags = flags;
            Advice = advice;
        }
    }

    /// <summary>
    /// A result of DXGI_Init or DXGI_Capture that is neither success nor a time-out. A result whose
    /// advice may end in giving up carries VitrineDiagnosis.dll's answer; where it says capture
    /// cannot work here, or the failures in a row have outlasted the header's bound, the only
    /// action is GiveUp.
    /// </summary>
    public sealed class VitrineException : Exception
    {
        // The header's advice flags, in the order a host considers them.
        private static readonly (int Flag, VitrineAction Action)[] ActionFlags =
            { (1, VitrineAction.Retry), (2, VitrineAction.Reinit), (4, VitrineAction.GiveUp) };

        private static readonly Dictionary<Result, ResultInfo> Table = Header.Results.ToDictionary(r => r.Code);

        /// <summary>"DXGI_Init" or "DXGI_Capture".</summary>
        public string Operation { get; }

        /// <summary>The library's number.</summary>
        public int Code { get; }

        /// <summary>The constant's name in vitrine.h; null for a value the library never returns.</summary>
        public string ResultName { get; }

        /// <summary>One line from the header's table.</summary>
        public string Meaning { get; }

        /// <summary>The header's comment on the constant.</summary>
        public string Advice { get; }

        /// <summary>What a host does, in the order of <see cref="VitrineAction"/>; GiveUp for an unknown code.</summary>
        public IReadOnlyList<VitrineAction> Actions { get; }

        /// <summary>The first of <see cref="Actions"/>.</summary>
        public VitrineAction Action => Actions[0];

        /// <summary>VitrineDiagnosis.dll's answer; null when none was asked for or none could be had.</summary>
        public Diagnosis Diagnosis { get; }

        /// <summary>The diagnosis's stable cause id; null without one.</summary>
        public string Cause => Diagnosis?.Cause;

        /// <summary>The platform's HRESULT of the failing step, as the diagnosis found it; null without one.</summary>
        public int? PlatformResult => Diagnosis?.PlatformResult;

        /// <summary>What the user can do, from the diagnosis; null without one.</summary>
        public string Remedy => Diagnosis?.Remedy;

        internal bool CanGiveUp => Actions.Contains(VitrineAction.GiveUp);

        /// <summary>The exception of code as returned by operation.</summary>
        public VitrineException(string operation, int code) : this(operation, code, Find(code))
        {
        }

        /// <summary>
        /// The exception of code with the diagnosis (null, with why in noDiagnosis, when none
        /// came), which gives up where the row is exhausted or the diagnosis says it cannot work here.
        /// </summary>
        internal VitrineException(string operation, int code, Diagnosis diagnosis, string noDiagnosis, bool exhausted)
            : this(operation, code, Find(code), diagnosis, noDiagnosis, exhausted || (diagnosis != null && !diagnosis.CanWorkHere))
        {
        }

        private VitrineException(string operation, int code, ResultInfo info, Diagnosis diagnosis = null,
                                 string noDiagnosis = null, bool giveUp = false)
            : base(operation + " returned " + code + " " + (info?.Name ?? "(unknown)") + ": " +
                   (info?.Meaning ?? "not a Vitrine result code") + Why(diagnosis, noDiagnosis, giveUp))
        {
            Operation = operation;
            Code = code;
            ResultName = info?.Name;
            Meaning = info?.Meaning ?? "not a Vitrine result code";
            Advice = info?.Advice ?? "";
            var actions = ActionFlags.Where(a => info != null && (info.Flags & a.Flag) != 0).Select(a => a.Action).ToList();
            Actions = actions.Count > 0 && !giveUp ? actions : new List<VitrineAction> { VitrineAction.GiveUp };
            Diagnosis = diagnosis;
        }

        // The diagnosis's part of the message: the cause, what was found and what to do.
        private static string Why(Diagnosis diagnosis, string noDiagnosis, bool giveUp)
        {
            if (diagnosis != null)
                return "; " + (giveUp ? "gave up: " : "") + diagnosis.Cause + ": " + diagnosis.Explanation +
                       "; found: " + diagnosis.Found + "; what to do: " + diagnosis.Remedy;
            return noDiagnosis != null ? " (no diagnosis: " + noDiagnosis + ")" : "";
        }

        private static ResultInfo Find(int code) => Table.TryGetValue((Result)code, out ResultInfo info) ? info : null;
    }
}
