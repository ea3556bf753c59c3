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

    /// <summary>A result of DXGI_Init or DXGI_Capture that is neither success nor a time-out.</summary>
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

        /// <summary>The exception of code as returned by operation.</summary>
        public VitrineException(string operation, int code) : this(operation, code, Find(code))
        {
        }

        private VitrineException(string operation, int code, ResultInfo info)
            : base(operation + " returned " + code + " " + (info?.Name ?? "(unknown)") + ": " +
                   (info?.Meaning ?? "not a Vitrine result code"))
        {
            Operation = operation;
            Code = code;
            ResultName = info?.Name;
            Meaning = info?.Meaning ?? "not a Vitrine result code";
            Advice = info?.Advice ?? "";
            var actions = ActionFlags.Where(a => info != null && (info.Flags & a.Flag) != 0).Select(a => a.Action).ToList();
            Actions = actions.Count > 0 ? actions : new List<VitrineAction> { VitrineAction.GiveUp };
        }

        private static ResultInfo Find(int code) => Table.TryGetValue((Result)code, out ResultInfo info) ? info : null;
    }
}
