package vitrine

import (
	"fmt"
	"strings"
)

// Result is a result code of DXGI_Init or DXGI_Capture, as include/vitrine.h lists them.
type Result int32

// resultInfo is a code's entry in the header's table, with the comment beside its constant.
type resultInfo struct {
	name, meaning string
	flags         int
	advice        string
}

// The advice flags of the header's table, in the order a host considers them.
var actionFlags = []struct {
	flag   int
	action Action
}{{1, Retry}, {2, Reinit}, {4, GiveUp}}

// String is the constant's name in vitrine.h, or the number for a value the library never returns.
func (r Result) String() string {
	if info, ok := results[r]; ok {
		return info.name
	}
	return fmt.Sprintf("Result(%d)", int32(r))
}

// Action is what a host does on a result.
type Action string

const (
	Retry  Action = "retry"   // capture again
	Reinit Action = "reinit"  // (*Monitor).Reinit, then capture
	GiveUp Action = "give-up" // this machine or monitor cannot be captured
)

// Error is a result of DXGI_Init or DXGI_Capture that is neither success nor a time-out.
type Error struct {
	Op      string   // "DXGI_Init" or "DXGI_Capture"
	Code    Result   // the library's number
	Name    string   // the constant's name in vitrine.h, "" for an unknown code
	Meaning string   // one line, from the header's table
	Advice  string   // the header's comment on the constant
	Actions []Action // what a host does, in the order above; GiveUp for an unknown code
	Action  Action   // the first of Actions

	// A result whose advice may end in giving up carries VitrineDiagnosis.dll's answer. Where
	// it says capture cannot work here, or the failures in a row have outlasted the header's
	// bound (VITRINE_BOUND_*_GIVE_UP_MS), the only action is GiveUp.
	Diagnosis *Diagnosis // nil when none was asked for or none could be had
	Cause     string     // Diagnosis.Cause, the stable cause id; "" without one
	HResult   int32      // Diagnosis.HResult, the platform's answer to the failing step
	Remedy    string     // Diagnosis.Remedy

	noDiagnosis string // why a diagnosis was asked for and none came
}

// newError is the Error of code returned by op.
func newError(op string, code Result) *Error {
	e := &Error{Op: op, Code: code, Meaning: "not a Vitrine result code"}
	if info, ok := results[code]; ok {
		e.Name, e.Meaning, e.Advice = info.name, info.meaning, info.advice
		for _, a := range actionFlags {
			if info.flags&a.flag != 0 {
				e.Actions = append(e.Actions, a.action)
			}
		}
	}
	if len(e.Actions) == 0 {
		e.Actions = []Action{GiveUp}
	}
	e.Action = e.Actions[0]
	return e
}

// may tells whether action is among the error's.
func (e *Error) may(action Action) bool {
	for _, a := range e.Actions {
		if a == action {
			return true
		}
	}
	return false
}

// diagnosed takes on the diagnosis of the failure (nil, with problem, when none came) and
// whether its row is exhausted, which decide whether the only action is GiveUp.
func (e *Error) diagnosed(d *Diagnosis, problem string, exhausted bool) {
	e.Diagnosis, e.noDiagnosis = d, problem
	if d != nil {
		e.Cause, e.HResult, e.Remedy = d.Cause, d.HResult, d.Remedy
	}
	if exhausted || (d != nil && !d.CanWorkHere) {
		e.Actions, e.Action = []Action{GiveUp}, GiveUp
	}
}

// Error says which call returned which code, what it means and what to do.
func (e *Error) Error() string {
	name := e.Name
	if name == "" {
		name = "(unknown)"
	}
	actions := make([]string, len(e.Actions))
	for i, a := range e.Actions {
		actions[i] = string(a)
	}
	text := fmt.Sprintf("%s returned %d %s: %s (%s)", e.Op, int32(e.Code), name, e.Meaning,
		strings.Join(actions, ", "))
	if d := e.Diagnosis; d != nil {
		gaveUp := ""
		if e.Action == GiveUp {
			gaveUp = "gave up: "
		}
		text += fmt.Sprintf("; %s%s: %s; found: %s; what to do: %s", gaveUp, d.Cause, d.Explanation, d.Found, d.Remedy)
	} else if e.noDiagnosis != "" {
		text += " (no diagnosis: " + e.noDiagnosis + ")"
	}
	return text
}
