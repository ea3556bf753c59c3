package vitrine

import (
	"encoding/json"
	"fmt"
	"path/filepath"
	"sync"
	"syscall"
	"unsafe"
)

// diagnoseName is VitrineDiagnosis.dll's export (VITRINE_NAME_DIAGNOSE), undecorated on both
// architectures.
const diagnoseName = "VitrineDiagnose"

// firstCapacity holds the JSON of any machine; a larger answer is asked for again at its size.
const firstCapacity = 65536

// Diagnosis is VitrineDiagnosis.dll's answer on why capture fails here (its docs/diagnosis.md),
// schema 1: the members a program acts on, and the whole text in JSON.
type Diagnosis struct {
	Schema      int    `json:"schema"`
	Cause       string `json:"cause"`       // the stable cause id, "no-duplication-here" for one
	CanWorkHere bool   `json:"canWorkHere"` // false: retrying cannot help on this machine
	Found       string `json:"found"`       // the failing step and its answer
	Explanation string `json:"explanation"` // the likely cause, a sentence
	Remedy      string `json:"remedy"`      // what the user can do
	FailedStep  string `json:"failedStep"`  // "device", "output", "duplicate", "wait", or ""
	HResult     int32  `json:"hresult"`     // the failing step's HRESULT; 0 when none fails
	Symbol      string `json:"symbol"`      // its name, "E_NOTIMPL" for one; "" when unnamed
	JSON        []byte `json:"-"`           // the whole answer: adapters, outputs, Windows, ...
}

var (
	diagnosersMu sync.Mutex
	diagnosers   = map[string]uintptr{} // VitrineDiagnose of each DLL path, bound for the process
)

// diagnosisDLL is the VitrineDiagnosis.dll the options name, or the one beside the Vitrine.dll
// at file, as the release package and the module's users lay them out.
func diagnosisDLL(o Options, file string) (string, error) {
	if o.DiagnosisDLL != "" {
		return filepath.Abs(o.DiagnosisDLL)
	}
	return filepath.Join(filepath.Dir(file), "VitrineDiagnosis.dll"), nil
}

// diagnoser is VitrineDiagnose of the DLL at the full path file, loaded once with its
// dependencies from System32 only, as Vitrine.dll is.
func diagnoser(file string) (uintptr, error) {
	diagnosersMu.Lock()
	defer diagnosersMu.Unlock()
	if proc := diagnosers[file]; proc != 0 {
		return proc, nil
	}
	module, err := loadModule(file)
	if err != nil {
		return 0, err
	}
	proc, err := syscall.GetProcAddress(module, diagnoseName)
	if err != nil {
		return 0, fmt.Errorf("vitrine: %s does not export %s", file, diagnoseName)
	}
	diagnosers[file] = proc
	return proc, nil
}

// diagnose runs VitrineDiagnose of output for the build version with the DLL at file. The
// caller's Vitrine.dll must hold no duplication meanwhile (DXGI_Pause): a process duplicates an
// output once only.
func diagnose(file string, output, version int) (*Diagnosis, error) {
	proc, err := diagnoser(file)
	if err != nil {
		return nil, err
	}
	text := make([]byte, firstCapacity)
	call := func() int {
		needed, _, _ := syscall.SyscallN(proc, uintptr(output), uintptr(version),
			uintptr(unsafe.Pointer(&text[0])), uintptr(len(text)))
		return int(int32(needed))
	}
	needed := call()
	if needed > len(text) {
		text = make([]byte, needed)
		needed = call()
	}
	if needed < 1 || needed > len(text) {
		return nil, fmt.Errorf("vitrine: %s: %s answered %d", file, diagnoseName, needed)
	}
	d := &Diagnosis{JSON: text[:needed-1]}
	if err := json.Unmarshal(d.JSON, d); err != nil {
		return nil, fmt.Errorf("vitrine: %s: %w", file, err)
	}
	return d, nil
}
