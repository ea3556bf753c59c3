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
	return fmt.Sprintf("%s returned %d %s: %s (%s)", e.Op, int32(e.Code), name, e.Meaning,
		strings.Join(actions, ", "))
}
