package vitrine

import (
	"errors"
	"fmt"
	"os"
	"path/filepath"
	"sync"
	"syscall"
	"time"
	"unsafe"
)

// sizeRounds bounds the size negotiation of one Capture: a frame whose size changes at every
// call is not one to hand out, and the last answer is returned as an error.
const sizeRounds = 4

// ErrClosed is returned by the methods of a Monitor after Close.
var ErrClosed = errors.New("vitrine: the monitor is closed")

// Options say which Vitrine.dll to load and which monitor to select.
type Options struct {
	// DLL is the path of a Vitrine.dll of the program's architecture (either build; its
	// exports tell which). Empty: Vitrine.dll beside the program's executable.
	DLL string
	// Output is the monitor's index on the adapter. The version 2 build falls back to output 0
	// when there is no such output (Monitor.FellBack); version 1 always takes output 0.
	Output int
	// OwnPixels gives each Frame a Pix of its own, an allocation of Width * Height * 4 bytes a
	// frame. Without it every Frame shares one buffer, which the next Capture overwrites.
	OwnPixels bool
	// DiagnosisDLL is the path of the VitrineDiagnosis.dll that tells why a capture fails, of the
	// same architecture. Empty: VitrineDiagnosis.dll beside the Vitrine.dll.
	DiagnosisDLL string
}

// Rect is a monitor's rectangle on the desktop; Right and Bottom are exclusive.
type Rect struct{ Left, Top, Right, Bottom int }

// Width is the rectangle's width in pixels.
func (r Rect) Width() int { return r.Right - r.Left }

// Height is the rectangle's height in pixels.
func (r Rect) Height() int { return r.Bottom - r.Top }

// Output is one monitor of the adapter, as Monitors lists them.
type Output struct {
	Index int
	Rect
}

// Frame is one captured image: BGRA pixels, rows top to bottom, Width * 4 bytes a row, no gap.
type Frame struct {
	Width, Height int
	Pix           []byte
}

// library is one loaded Vitrine.dll with its bound exports. Its mutex makes the calls into it
// one at a time; owner is the open Monitor, if any; rows are the failures in a row of
// DXGI_Init and of DXGI_Capture, by the operation's name, kept across Close as the module is.
type library struct {
	mu                   sync.Mutex
	version              int
	init, capture, pause uintptr
	owner                *Monitor
	rows                 map[string]*failureRow
}

// failureRow is a row of failures of one operation, from its first; any success ends it.
type failureRow struct {
	since       time.Time
	diagnosed   bool
	diagnosis   *Diagnosis // nil when none could be had: noDiagnosis says why
	noDiagnosis string
	gaveUp      bool
}

var (
	loadedMu sync.Mutex
	loaded   = map[string]*library{} // by full path, for the process
	kernel32 = syscall.NewLazyDLL("kernel32.dll")
	loadEx   = kernel32.NewProc("LoadLibraryExW")
)

// loadModule loads the DLL at the full path file with its dependencies from System32 only:
// d3d11.dll is not one of Windows' KnownDLLs, so a plain LoadLibrary would take a d3d11.dll
// from the program's folder or the current folder and run it in this process.
func loadModule(file string) (syscall.Handle, error) {
	path, err := syscall.UTF16PtrFromString(file)
	if err != nil {
		return 0, err
	}
	module, _, callErr := loadEx.Call(uintptr(unsafe.Pointer(path)), 0, loadFlags)
	if module == 0 {
		return 0, fmt.Errorf("vitrine: cannot load %s: %w", file, callErr)
	}
	return syscall.Handle(module), nil
}

// load returns the library at the full path file, loaded once (loadModule) and bound.
func load(file string) (*library, error) {
	loadedMu.Lock()
	defer loadedMu.Unlock()
	if lib := loaded[file]; lib != nil {
		return lib, nil
	}
	module, err := loadModule(file)
	if err != nil {
		return nil, err
	}
	find := func(name string) uintptr {
		proc, _ := syscall.GetProcAddress(module, name)
		return proc
	}
	lib := &library{version: 2, init: find(nameInitV2), capture: find(nameCapture), pause: find(namePause),
		rows: map[string]*failureRow{}}
	if lib.init == 0 {
		lib.version, lib.init = 1, find(nameInitV1)
	}
	if lib.init == 0 || lib.capture == 0 || lib.pause == 0 {
		return nil, fmt.Errorf("vitrine: %s does not export Vitrine's DXGI_Init, DXGI_Capture and DXGI_Pause", file)
	}
	loaded[file] = lib
	return lib, nil
}

// libraryFor is the full path of the DLL the options name and that DLL, loaded (load).
func libraryFor(o Options) (string, *library, error) {
	file := o.DLL
	if file == "" {
		exe, err := os.Executable()
		if err != nil {
			return "", nil, err
		}
		file = filepath.Join(filepath.Dir(exe), "Vitrine.dll")
	}
	file, err := filepath.Abs(file)
	if err != nil {
		return "", nil, err
	}
	lib, err := load(file)
	return file, lib, err
}

// Monitor is one selected monitor of a loaded Vitrine.dll. Its methods may be called from any
// goroutine; they are made one at a time.
type Monitor struct {
	DLL      string // the full path of the DLL
	Version  int    // the build: 2 or 1
	Output   int    // the output selected
	FellBack bool   // the output asked for does not exist: output 0 was taken
	Rect     Rect   // the monitor's rectangle (version 2; zero for version 1)

	lib       *library
	diagnosis string // the VitrineDiagnosis.dll to ask on a failure
	requested int
	width     int32 // what the next capture expects; the library writes a new size back
	height    int32
	buffer    []byte // width * height * 4 bytes, or nil once handed out in a Frame of its own
	ownPixels bool
	closed    bool
}

// Open loads the DLL (once for the process) and selects the monitor with DXGI_Init. A failing
// DXGI_Init is an *Error; the DLL stays loaded, so that opening again continues where it
// stopped, and a row of failures goes on counting towards the header's bound. One Monitor per
// DLL may be open at a time.
func Open(o Options) (*Monitor, error) {
	if o.Output < 0 || o.Output > 0x7fffffff {
		return nil, fmt.Errorf("vitrine: output %d is not a non-negative 32-bit index", o.Output)
	}
	file, lib, err := libraryFor(o)
	if err != nil {
		return nil, err
	}
	lib.mu.Lock()
	defer lib.mu.Unlock()
	if lib.owner != nil {
		return nil, fmt.Errorf("vitrine: %s is open already; close that monitor first", file)
	}
	diagnosis, err := diagnosisDLL(o, file)
	if err != nil {
		return nil, err
	}
	m := &Monitor{DLL: file, Version: lib.version, lib: lib, diagnosis: diagnosis, ownPixels: o.OwnPixels}
	if err := m.selectOutput(o.Output); err != nil {
		return nil, err
	}
	lib.owner = m
	return m, nil
}

// initOutput runs version 2's DXGI_Init of output requested: the output selected and its rectangle.
func (m *Monitor) initOutput(requested int) (int, Rect, error) {
	index := int32(requested)
	var r [4]int32
	code, _, _ := syscall.SyscallN(m.lib.init, uintptr(unsafe.Pointer(&index)), uintptr(unsafe.Pointer(&r[0])))
	if result := Result(int32(code)); result != Ok {
		return 0, Rect{}, m.failure("DXGI_Init", result, requested)
	}
	delete(m.lib.rows, "DXGI_Init")
	return int(index), Rect{int(r[0]), int(r[1]), int(r[2]), int(r[3])}, nil
}

// selectOutput runs DXGI_Init for output requested and takes on the monitor it selected.
func (m *Monitor) selectOutput(requested int) error {
	m.requested = requested
	if m.Version == 1 {
		code, _, _ := syscall.SyscallN(m.lib.init)
		if result := Result(int32(code)); result != Ok {
			return m.failure("DXGI_Init", result, 0)
		}
		delete(m.lib.rows, "DXGI_Init")
		// Version 1 reports no rectangle: the first capture tells the size.
		m.Output, m.FellBack, m.Rect = 0, requested != 0, Rect{}
	} else {
		output, rect, err := m.initOutput(requested)
		if err != nil {
			return err
		}
		m.Output, m.FellBack, m.Rect = output, output != requested, rect
	}
	m.width, m.height = int32(m.Rect.Width()), int32(m.Rect.Height())
	return nil
}

// usable locks the library for one call; it fails on a closed Monitor.
func (m *Monitor) usable() error {
	m.lib.mu.Lock()
	if m.closed {
		m.lib.mu.Unlock()
		return ErrClosed
	}
	return nil
}

// Capture returns the newest frame, or a nil Frame and nil error when nothing new came within
// the library's 40 ms wait. A new frame size is taken on at once. The Frame's Pix is the
// Monitor's buffer, which the next Capture overwrites, or with Options.OwnPixels its own. Any
// other result is an *Error, whose Action says what to do.
func (m *Monitor) Capture() (*Frame, error) {
	if err := m.usable(); err != nil {
		return nil, err
	}
	defer m.lib.mu.Unlock()
	for round := 1; ; round++ {
		size := int(m.width) * int(m.height) * 4
		if len(m.buffer) != size {
			m.buffer = make([]byte, size)
		}
		var pixels uintptr
		if size > 0 {
			pixels = uintptr(unsafe.Pointer(&m.buffer[0]))
		}
		code, _, _ := syscall.SyscallN(m.lib.capture, uintptr(unsafe.Pointer(&m.width)),
			uintptr(unsafe.Pointer(&m.height)), pixels)
		result := Result(int32(code))
		if result == Ok || result == CaptureTimeout {
			delete(m.lib.rows, "DXGI_Capture")
		}
		switch {
		case result == Ok:
			frame := &Frame{Width: int(m.width), Height: int(m.height), Pix: m.buffer}
			if m.ownPixels {
				m.buffer = nil
			}
			return frame, nil
		case result == CaptureTimeout:
			return nil, nil
		case result == CaptureSizeChanged && round < sizeRounds && m.width > 0 && m.height > 0:
			continue
		default:
			return nil, m.failure("DXGI_Capture", result, m.Output)
		}
	}
}

// failure is the *Error of code returned by op for output, the library locked. A result whose
// advice may end in giving up is diagnosed at the first failure of a row, which gives up at
// once where capture cannot work here, and again once the row has outlasted the header's bound
// for op, which gives up.
func (m *Monitor) failure(op string, code Result, output int) *Error {
	e := newError(op, code)
	if _, known := results[code]; known && !e.may(GiveUp) {
		return e
	}
	now := time.Now()
	row := m.lib.rows[op]
	if row == nil {
		row = &failureRow{since: now}
		m.lib.rows[op] = row
	}
	bound := time.Duration(boundCaptureGiveUpMs)
	if op == "DXGI_Init" {
		bound = boundInitGiveUpMs
	}
	exhausted := row.gaveUp || now.Sub(row.since) >= bound*time.Millisecond
	if !row.diagnosed || (exhausted && !row.gaveUp) {
		// The diagnosis duplicates the output itself: the library must hold no duplication.
		syscall.SyscallN(m.lib.pause)
		row.diagnosis, row.noDiagnosis, row.diagnosed = nil, "", true
		d, err := diagnose(m.diagnosis, output, m.Version)
		if err != nil {
			row.noDiagnosis = err.Error()
		} else {
			row.diagnosis = d
		}
	}
	e.diagnosed(row.diagnosis, row.noDiagnosis, exhausted)
	row.gaveUp = e.Action == GiveUp
	return e
}

// Reinit runs DXGI_Init again for the output asked for at Open, as a result whose Action is
// Reinit asks; version 2 keeps its device.
func (m *Monitor) Reinit() error {
	if err := m.usable(); err != nil {
		return err
	}
	defer m.lib.mu.Unlock()
	return m.selectOutput(m.requested)
}

// Pause gives the duplication up until the next capture (DXGI_Pause).
func (m *Monitor) Pause() error {
	if err := m.usable(); err != nil {
		return err
	}
	defer m.lib.mu.Unlock()
	syscall.SyscallN(m.lib.pause)
	return nil
}

// Close pauses and leaves the Monitor unusable. The DLL stays loaded with its device: a later
// Open of the same DLL continues on it. Closing twice does nothing.
func (m *Monitor) Close() error {
	m.lib.mu.Lock()
	defer m.lib.mu.Unlock()
	if !m.closed {
		syscall.SyscallN(m.lib.pause)
		m.closed, m.lib.owner = true, nil
	}
	return nil
}

// Monitors lists the adapter's outputs (version 2) by selecting each in turn until the library
// falls back to output 0; then the output this Monitor had is selected again.
func (m *Monitor) Monitors() ([]Output, error) {
	if err := m.usable(); err != nil {
		return nil, err
	}
	defer m.lib.mu.Unlock()
	if m.Version != 2 {
		return nil, errors.New("vitrine: the version 1 build knows output 0 only and no rectangle")
	}
	var list []Output
	for index := 0; ; index++ {
		output, rect, err := m.initOutput(index)
		if err != nil {
			m.selectOutput(m.requested)
			return nil, err
		}
		if output != index {
			break
		}
		list = append(list, Output{Index: index, Rect: rect})
	}
	return list, m.selectOutput(m.requested)
}

// Monitors lists the outputs of the version 2 DLL the options name (Output is not used):
// through its open Monitor, which keeps its output, or else one opened for the purpose.
func Monitors(o Options) ([]Output, error) {
	file, lib, err := libraryFor(o)
	if err != nil {
		return nil, err
	}
	lib.mu.Lock()
	owner := lib.owner
	lib.mu.Unlock()
	if owner != nil {
		return owner.Monitors()
	}
	m, err := Open(Options{DLL: file})
	if err != nil {
		return nil, err
	}
	defer m.Close()
	return m.Monitors()
}
