package standin

// The Go package against the stand-in d3d11.dll, run under Wine: frames checked pixel by pixel,
// the size negotiation, time-outs, a lost duplication and its recovery, an error of each action,
// both builds, one monitor per DLL, the list of monitors. Environment: VITRINE_TREE (the build
// tree, whose version1/ and version2/ hold this architecture's DLLs and diagnosis/
// VitrineDiagnosis.dll), VITRINE_STANDIN (the
// stand-in d3d11.dll), VITRINE_SCRATCH (a folder of the build tree this program fills).

import (
	"bytes"
	"errors"
	"fmt"
	"os"
	"path/filepath"
	"reflect"
	"strings"
	"syscall"
	"testing"
	"time"
	"unsafe"

	"vitrine"
)

// Fault codes the tests script, as the platform's headers define them.
const (
	eFail               = 0x80004005
	eNoInterface        = 0x80004002
	dxgiErrUnsupported  = 0x887a0004
	dxgiErrBusy         = 0x887a0022 // DXGI_ERROR_NOT_CURRENTLY_AVAILABLE
	eAccessDenied       = 0x80070005
	dxgiErrAccessLost   = 0x887a0026
	dxgiErrWaitTimeout  = 0x887a0027
	siMonitorBogus      = 1
	driverTypeHardware  = 1
	driverTypeReference = 2
	driverTypeWarp      = 5
)

// standIn is the stand-in's control API (doubles/standin/standin.h).
type standIn struct{ dll *syscall.DLL }

var standin standIn

// call runs the stand-in's function name with the arguments, giving its result.
func (s standIn) call(name string, args ...uintptr) uintptr {
	r, _, _ := s.dll.MustFindProc(name).Call(args...)
	return r
}

// named is the value whose name the stand-in's naming function gives as want.
func (s standIn) named(function, want string) uintptr {
	for value := uintptr(1); ; value++ {
		name := cString(s.call(function, value))
		if name == "?" {
			panic(fmt.Sprintf("the stand-in has no %s named %s", function, want))
		}
		if name == want {
			return value
		}
	}
}

func (s standIn) op(name string) uintptr    { return s.named("standin_op_name", name) }
func (s standIn) iface(name string) uintptr { return s.named("standin_iface_name", name) }
func (s standIn) held(iface string) int     { return int(int32(s.call("standin_held", s.iface(iface)))) }

// fail has the nth next call of the operation return hr.
func (s standIn) fail(op string, nth int, hr uint32) {
	s.call("standin_fail", s.op(op), uintptr(nth), uintptr(hr))
}

// monitorRect is the rectangle GetMonitorInfoA reports for output index.
func (s standIn) monitorRect(index int) vitrine.Rect {
	var monitor, work, desktop [4]int32
	s.call("standin_output_rects", uintptr(index), uintptr(unsafe.Pointer(&monitor[0])),
		uintptr(unsafe.Pointer(&work[0])), uintptr(unsafe.Pointer(&desktop[0])))
	return vitrine.Rect{Left: int(monitor[0]), Top: int(monitor[1]), Right: int(monitor[2]), Bottom: int(monitor[3])}
}

// violations are what the stand-in's ledger recorded against the library.
func (s standIn) violations() []string {
	var list []string
	for i := 0; i < int(int32(s.call("standin_violation_count"))); i++ {
		list = append(list, cString(s.call("standin_violation", uintptr(i))))
	}
	return list
}

// cString is the NUL-terminated string at p, memory the stand-in owns (not Go's heap).
func cString(p uintptr) string {
	start := *(*unsafe.Pointer)(unsafe.Pointer(&p))
	length := 0
	for *(*byte)(unsafe.Add(start, length)) != 0 {
		length++
	}
	return string(unsafe.Slice((*byte)(start), length))
}

var (
	tree    = os.Getenv("VITRINE_TREE")
	scratch = os.Getenv("VITRINE_SCRATCH")
	copies  = 0
)

// TestMain loads the stand-in by its full path before any Vitrine.dll, so that the library's
// import of d3d11.dll is this module (Wine, with d3d11=n, takes a loaded module of that name).
func TestMain(m *testing.M) {
	dll, err := syscall.LoadDLL(os.Getenv("VITRINE_STANDIN"))
	if err != nil {
		fmt.Fprintln(os.Stderr, "the stand-in:", err)
		os.Exit(2)
	}
	standin = standIn{dll}
	os.RemoveAll(scratch)
	os.Exit(m.Run())
}

// builtDll is the tree's build of that version.
func builtDll(version int) string {
	return filepath.Join(tree, fmt.Sprintf("version%d", version), "Vitrine.dll")
}

// freshDll copies the build to a path of its own, which the package loads as a module of its
// own: the package keeps every module it loaded, and the stand-in's reset deletes the objects
// an earlier module still holds.
func freshDll(t *testing.T, version int) string {
	copies++
	file := filepath.Join(scratch, fmt.Sprintf("copy%d", copies), "Vitrine.dll")
	data, err := os.ReadFile(builtDll(version))
	if err == nil {
		if err = os.MkdirAll(filepath.Dir(file), 0o755); err == nil {
			err = os.WriteFile(file, data, 0o644)
		}
	}
	if err != nil {
		t.Fatal(err)
	}
	return file
}

// interposed runs body with the GetMonitorInfoA of the DLL at file answered by the stand-in,
// which knows its scripted monitors: loaded here first, redirected, then used by body (which
// has the package load it), and this reference dropped again.
func interposed[T any](t *testing.T, file string, body func() (T, error)) (T, error) {
	own, err := syscall.LoadDLL(file)
	if err != nil {
		t.Fatal(err)
	}
	defer own.Release()
	standin.call("standin_interpose_monitor_info", uintptr(own.Handle))
	return body()
}

// openOn opens the DLL at file with the options on the stand-in's monitors.
func openOn(t *testing.T, file string, options vitrine.Options) (*vitrine.Monitor, error) {
	options.DLL = file
	return interposed(t, file, func() (*vitrine.Monitor, error) { return vitrine.Open(options) })
}

// withMonitor runs body on a reset stand-in (then prepared) and a fresh copy of the build,
// opened with the options, and closes it after; the ledger must have seen no violation.
func withMonitor(t *testing.T, version int, options vitrine.Options, prepare func(), body func(*vitrine.Monitor)) {
	t.Helper()
	standin.call("standin_reset")
	if prepare != nil {
		prepare()
	}
	m, err := openOn(t, freshDll(t, version), options)
	if err != nil {
		t.Fatal(err)
	}
	body(m)
	m.Close()
	if v := standin.violations(); len(v) > 0 {
		t.Errorf("violations: %q", v)
	}
}

// assertPattern checks every pixel of frame against the stand-in's pattern of its last frame.
func assertPattern(t *testing.T, frame *vitrine.Frame, err error, width, height int) {
	t.Helper()
	if err != nil || frame == nil {
		t.Fatalf("capture: frame %v, error %v", frame, err)
	}
	if frame.Width != width || frame.Height != height || len(frame.Pix) != width*height*4 {
		t.Fatalf("frame %d x %d of %d bytes, not %d x %d", frame.Width, frame.Height, len(frame.Pix), width, height)
	}
	sequence := standin.call("standin_frame_sequence")
	for y := 0; y < height; y++ {
		for x := 0; x < width; x++ {
			i := (y*width + x) * 4
			got := uint32(frame.Pix[i]) | uint32(frame.Pix[i+1])<<8 | uint32(frame.Pix[i+2])<<16 | uint32(frame.Pix[i+3])<<24
			if want := uint32(standin.call("standin_pixel", uintptr(x), uintptr(y), sequence)); got != want {
				t.Fatalf("pixel (%d, %d) of frame %d: %08x, not %08x", x, y, sequence, got, want)
			}
		}
	}
}

// Sizes whose rows are tight and padded in the staging texture, taken on by negotiation (-4)
// from the monitor's 640 x 480; the frames share the buffer that the next capture overwrites, or
// with OwnPixels each has its own, which the next capture leaves as it was.
func TestFramesNegotiateTheSizeAndCopyEveryPixel(t *testing.T) {
	for _, c := range []struct {
		name          string
		width, height int
		align, extra  uintptr
	}{{"TightPitch", 64, 48, 4, 0}, {"PaddedPitch", 33, 17, 256, 256}, {"Monitor", 640, 480, 256, 0}} {
		for _, own := range []bool{false, true} {
			t.Run(fmt.Sprintf("%s/OwnPixels=%v", c.name, own), func(t *testing.T) {
				withMonitor(t, 2, vitrine.Options{OwnPixels: own}, nil, func(m *vitrine.Monitor) {
					standin.call("standin_set_pitch", c.align, c.extra)
					standin.call("standin_set_desktop", 0, uintptr(c.width), uintptr(c.height))
					first, err := m.Capture()
					assertPattern(t, first, err, c.width, c.height)
					kept := append([]byte(nil), first.Pix...)
					second, err := m.Capture()
					assertPattern(t, second, err, c.width, c.height)
					if shared := &first.Pix[0] == &second.Pix[0]; shared == own {
						t.Errorf("the frames share their pixels: %v", shared)
					}
					if own && !bytes.Equal(first.Pix, kept) {
						t.Error("the second capture changed the first frame")
					}
				})
			})
		}
	}
}

// A size that changes at every call ends the negotiation with -4 as an error; the size written
// back last is what the next capture expects.
func TestASizeThatKeepsChangingIsAnError(t *testing.T) {
	withMonitor(t, 2, vitrine.Options{}, func() {
		for i := uintptr(1); i <= 4; i++ {
			standin.call("standin_queue_frame", 100+i, 50+i)
		}
		standin.call("standin_queue_frame", 104, 54)
	}, func(m *vitrine.Monitor) {
		frame, err := m.Capture()
		var verr *vitrine.Error
		if frame != nil || !errors.As(err, &verr) || verr.Code != vitrine.CaptureSizeChanged {
			t.Fatalf("frame %v, error %v", frame, err)
		}
		frame, err = m.Capture()
		assertPattern(t, frame, err, 104, 54)
	})
}

func TestTimeOutIsANilFrameAndALostDuplicationRecovers(t *testing.T) {
	withMonitor(t, 2, vitrine.Options{}, nil, func(m *vitrine.Monitor) {
		standin.call("standin_queue_wait", dxgiErrWaitTimeout, 0)
		if frame, err := m.Capture(); frame != nil || err != nil {
			t.Fatalf("time-out: frame %v, error %v", frame, err)
		}
		standin.call("standin_queue_wait", dxgiErrAccessLost, 0)
		_, err := m.Capture()
		assertError(t, err, "DXGI_Capture", vitrine.CaptureWaitFailed, "VITRINE_CAPTURE_WAIT_FAILED", vitrine.Retry)
		if held := standin.held("IDXGIOutputDuplication"); held != 0 {
			t.Errorf("the lost duplication holds %d references", held)
		}
		frame, err := m.Capture()
		assertPattern(t, frame, err, 640, 480)
	})
}

// assertError checks that err is the *vitrine.Error of code from op, with its name and actions.
func assertError(t *testing.T, err error, op string, code vitrine.Result, name string, actions ...vitrine.Action) {
	t.Helper()
	var verr *vitrine.Error
	if !errors.As(err, &verr) {
		t.Fatalf("not a *vitrine.Error: %v", err)
	}
	if verr.Op != op || verr.Code != code || verr.Name != name || code.String() != name ||
		!reflect.DeepEqual(verr.Actions, actions) || verr.Action != actions[0] {
		t.Fatalf("%s %d %s %v %s, not %s %d %s %v", verr.Op, verr.Code, verr.Name, verr.Actions, verr.Action,
			op, code, name, actions)
	}
}

// One error of each action, with the header's name; opening again (Reinit's way) after a failed
// DXGI_Init succeeds once the fault is gone, and capturing after a failed capture.
func TestAnErrorOfEachAction(t *testing.T) {
	for _, c := range []struct {
		name    string
		init    func()
		capture func(*vitrine.Monitor)
		code    vitrine.Result
		result  string
		actions []vitrine.Action
	}{
		// DXGI_Init starts a duplication; after a pause the next capture must make one.
		{name: "NoDuplication", capture: func(m *vitrine.Monitor) {
			m.Pause()
			standin.fail("DuplicateOutput", 1, eAccessDenied)
		}, code: vitrine.CaptureNoDuplication, result: "VITRINE_CAPTURE_NO_DUPLICATION",
			actions: []vitrine.Action{vitrine.Retry, vitrine.Reinit, vitrine.GiveUp}},
		{name: "MapFailed", capture: func(*vitrine.Monitor) { standin.fail("Map", 1, eFail) },
			code: vitrine.CaptureMapFailed, result: "VITRINE_CAPTURE_MAP_FAILED",
			actions: []vitrine.Action{vitrine.Retry, vitrine.Reinit}},
		{name: "NoDevice", init: func() {
			for _, driver := range []uintptr{driverTypeHardware, driverTypeWarp, driverTypeReference} {
				standin.call("standin_fail_driver", driver, eFail)
			}
		}, code: vitrine.InitNoDevice, result: "VITRINE_INIT_NO_DEVICE",
			actions: []vitrine.Action{vitrine.Reinit, vitrine.GiveUp}},
		{name: "NoOutput1", init: func() { standin.fail("QueryInterface(IDXGIOutput1)", 1, eFail) },
			code: vitrine.InitNoOutput1, result: "VITRINE_INIT_NO_OUTPUT1",
			actions: []vitrine.Action{vitrine.GiveUp}},
		{name: "NoMonitorInfo", init: func() { standin.call("standin_set_output_monitor", 0, siMonitorBogus) },
			code: vitrine.InitNoMonitorInfo, result: "VITRINE_INIT_NO_MONITOR_INFO",
			actions: []vitrine.Action{vitrine.Reinit, vitrine.GiveUp}},
	} {
		t.Run(c.name, func(t *testing.T) {
			standin.call("standin_reset")
			file := freshDll(t, 2)
			if c.init != nil {
				c.init()
				m, err := openOn(t, file, vitrine.Options{})
				if m != nil {
					t.Fatal("Open gave a monitor")
				}
				assertError(t, err, "DXGI_Init", c.code, c.result, c.actions...)
				// The library stays loaded with what it made: opening again continues.
				standin.call("standin_clear_faults")
				standin.call("standin_set_output_monitor", 0, 0)
			}
			m, err := openOn(t, file, vitrine.Options{})
			if err != nil {
				t.Fatal(err)
			}
			defer m.Close()
			if c.capture != nil {
				c.capture(m)
				frame, err := m.Capture()
				if frame != nil {
					t.Fatal("Capture gave a frame")
				}
				assertError(t, err, "DXGI_Capture", c.code, c.result, c.actions...)
			}
			frame, err := m.Capture()
			assertPattern(t, frame, err, 640, 480)
		})
	}
}

// diagnosisDll is the tree's VitrineDiagnosis.dll.
func diagnosisDll() string { return filepath.Join(tree, "diagnosis", "VitrineDiagnosis.dll") }

// A failure that may end in giving up carries the diagnosis of the fault the stand-in scripts:
// its cause and HRESULT, and only GiveUp where capture cannot work here; a result that never
// gives up is not diagnosed; without the diagnosis DLL the header's actions stay, and the
// message says why there is none.
func TestFailuresCarryTheDiagnosis(t *testing.T) {
	noDuplication := []vitrine.Action{vitrine.Retry, vitrine.Reinit, vitrine.GiveUp}
	duplicateFails := func(hr uint32) func(*vitrine.Monitor) {
		return func(m *vitrine.Monitor) {
			m.Pause() // the next capture makes a new duplication
			standin.call("standin_fail_always", standin.op("DuplicateOutput"), uintptr(hr))
		}
	}
	for _, c := range []struct {
		name      string
		diagnosis string
		init      func()
		capture   func(*vitrine.Monitor)
		code      vitrine.Result
		cause     string
		hresult   uint32
		actions   []vitrine.Action
	}{
		{name: "Busy", diagnosis: diagnosisDll(), capture: duplicateFails(dxgiErrBusy),
			code: vitrine.CaptureNoDuplication, cause: "duplication-busy", hresult: dxgiErrBusy, actions: noDuplication},
		{name: "UnsupportedOnTheOnlyAdapter", diagnosis: diagnosisDll(), capture: duplicateFails(dxgiErrUnsupported),
			code: vitrine.CaptureNoDuplication, cause: "no-duplication-here", hresult: dxgiErrUnsupported,
			actions: []vitrine.Action{vitrine.GiveUp}},
		{name: "NoOutput1", diagnosis: diagnosisDll(), init: func() {
			standin.call("standin_fail_always", standin.op("QueryInterface(IDXGIOutput1)"), eNoInterface)
		}, code: vitrine.InitNoOutput1, cause: "old-windows", hresult: eNoInterface, actions: []vitrine.Action{vitrine.GiveUp}},
		{name: "NeverGivesUp", diagnosis: diagnosisDll(), capture: func(*vitrine.Monitor) { standin.fail("Map", 1, eFail) },
			code: vitrine.CaptureMapFailed, actions: []vitrine.Action{vitrine.Retry, vitrine.Reinit}},
		{name: "NoDiagnosisDll", diagnosis: filepath.Join(scratch, "absent", "VitrineDiagnosis.dll"),
			capture: duplicateFails(dxgiErrUnsupported), code: vitrine.CaptureNoDuplication, actions: noDuplication},
	} {
		t.Run(c.name, func(t *testing.T) {
			standin.call("standin_reset")
			options := vitrine.Options{DiagnosisDLL: c.diagnosis}
			var err error
			if c.init != nil {
				c.init()
				_, err = openOn(t, freshDll(t, 2), options)
			} else {
				m, openErr := openOn(t, freshDll(t, 2), options)
				if openErr != nil {
					t.Fatal(openErr)
				}
				defer m.Close()
				c.capture(m)
				_, err = m.Capture()
			}
			var verr *vitrine.Error
			if !errors.As(err, &verr) || verr.Code != c.code || !reflect.DeepEqual(verr.Actions, c.actions) {
				t.Fatalf("not %v with %v: %v", c.code, c.actions, err)
			}
			if c.cause == "" {
				if verr.Diagnosis != nil || verr.Cause != "" || verr.HResult != 0 || verr.Remedy != "" {
					t.Fatalf("diagnosed: %+v", verr)
				}
				if wantWhy := c.code == vitrine.CaptureNoDuplication; strings.Contains(err.Error(), "(no diagnosis: ") != wantWhy {
					t.Fatalf("the message says why there is no diagnosis: %v", !wantWhy)
				}
				return
			}
			d := verr.Diagnosis
			if d == nil || verr.Cause != c.cause || d.Cause != c.cause || uint32(verr.HResult) != c.hresult ||
				verr.Remedy == "" || verr.Remedy != d.Remedy || !strings.Contains(err.Error(), c.cause+": "+d.Explanation) {
				t.Fatalf("not the diagnosis of %s: %+v", c.cause, verr)
			}
		})
	}
}

// DXGI_Init failures that may work later (no device: a driver restarting) give up once their
// row has lasted the header's 10 s, and not before.
func TestInitFailuresGiveUpAtTheBound(t *testing.T) {
	standin.call("standin_reset")
	for _, driver := range []uintptr{driverTypeHardware, driverTypeWarp, driverTypeReference} {
		standin.call("standin_fail_driver", driver, eFail)
	}
	file := freshDll(t, 2)
	start := time.Now()
	for {
		_, err := openOn(t, file, vitrine.Options{DiagnosisDLL: diagnosisDll()})
		var verr *vitrine.Error
		if !errors.As(err, &verr) || verr.Code != vitrine.InitNoDevice || verr.Cause != "no-device" {
			t.Fatalf("not -11 diagnosed no-device: %v", err)
		}
		elapsed := time.Since(start)
		if verr.Action == vitrine.GiveUp {
			if elapsed < 10*time.Second {
				t.Fatalf("gave up after %v, before the bound", elapsed)
			}
			return
		}
		if !reflect.DeepEqual(verr.Actions, []vitrine.Action{vitrine.Reinit, vitrine.GiveUp}) || elapsed > 15*time.Second {
			t.Fatalf("%v after %v", verr.Actions, elapsed)
		}
		time.Sleep(500 * time.Millisecond)
	}
}

func TestOutputsAndTheFallBack(t *testing.T) {
	for _, c := range []struct{ requested, used int }{{1, 1}, {5, 0}} {
		t.Run(fmt.Sprint("output", c.requested), func(t *testing.T) {
			withMonitor(t, 2, vitrine.Options{Output: c.requested}, func() { standin.call("standin_set_outputs", 2) }, func(m *vitrine.Monitor) {
				rect := standin.monitorRect(c.used)
				if m.Output != c.used || m.FellBack != (c.requested != c.used) || m.Rect != rect || m.Version != 2 {
					t.Fatalf("output %d, fell back %v, %+v, version %d", m.Output, m.FellBack, m.Rect, m.Version)
				}
				frame, err := m.Capture()
				assertPattern(t, frame, err, rect.Width(), rect.Height())
			})
		})
	}
}

// Three made-up monitors, output 1's frames of a size of their own, so that a capture tells
// which output is selected; the list leaves the monitor on its output.
func TestMonitorsListsEveryOutput(t *testing.T) {
	threeOutputs := func() {
		standin.call("standin_set_outputs", 3)
		standin.call("standin_set_desktop", 1, 320, 200)
	}
	expected := func() []vitrine.Output {
		var list []vitrine.Output
		for i := 0; i < 3; i++ {
			list = append(list, vitrine.Output{Index: i, Rect: standin.monitorRect(i)})
		}
		return list
	}
	withMonitor(t, 2, vitrine.Options{Output: 1}, threeOutputs, func(m *vitrine.Monitor) {
		list, err := m.Monitors()
		if err != nil || !reflect.DeepEqual(list, expected()) {
			t.Fatalf("%+v, %v", list, err)
		}
		list, err = vitrine.Monitors(vitrine.Options{DLL: m.DLL})
		if err != nil || !reflect.DeepEqual(list, expected()) {
			t.Fatalf("through the open monitor: %+v, %v", list, err)
		}
		frame, err := m.Capture()
		assertPattern(t, frame, err, 320, 200)
	})
	t.Run("NoMonitorOpen", func(t *testing.T) {
		standin.call("standin_reset")
		threeOutputs()
		file := freshDll(t, 2)
		list, err := interposed(t, file, func() ([]vitrine.Output, error) {
			return vitrine.Monitors(vitrine.Options{DLL: file})
		})
		if err != nil || !reflect.DeepEqual(list, expected()) {
			t.Fatalf("%+v, %v", list, err)
		}
		if held := standin.held("IDXGIOutputDuplication"); held != 0 {
			t.Errorf("the listing left a duplication of %d references", held)
		}
	})
}

func TestVersion1TakesOutput0AndTheFrameSize(t *testing.T) {
	withMonitor(t, 1, vitrine.Options{Output: 2}, nil, func(m *vitrine.Monitor) {
		if m.Version != 1 || m.Output != 0 || !m.FellBack || m.Rect != (vitrine.Rect{}) {
			t.Fatalf("version %d, output %d, fell back %v, %+v", m.Version, m.Output, m.FellBack, m.Rect)
		}
		frame, err := m.Capture()
		assertPattern(t, frame, err, 640, 480)
		if _, err := m.Monitors(); err == nil {
			t.Error("version 1 listed monitors")
		}
	})
}

// One Monitor per DLL; Close keeps the module, and opening again continues on its device.
func TestOneMonitorPerDllAndCloseKeepsTheLibrary(t *testing.T) {
	withMonitor(t, 2, vitrine.Options{}, nil, func(first *vitrine.Monitor) {
		if m, err := vitrine.Open(vitrine.Options{DLL: first.DLL}); m != nil || err == nil {
			t.Fatal("a second Open of the same DLL succeeded")
		}
		first.Capture()
		first.Close()
		if _, err := first.Capture(); err != vitrine.ErrClosed {
			t.Errorf("Capture after Close: %v", err)
		}
		if first.Close() != nil {
			t.Error("a second Close failed")
		}
		again, err := vitrine.Open(vitrine.Options{DLL: first.DLL})
		if err != nil {
			t.Fatal(err)
		}
		frame, err := again.Capture()
		assertPattern(t, frame, err, 640, 480)
		if devices := standin.held("ID3D11Device"); devices != 1 {
			t.Errorf("%d device references over both opens", devices)
		}
		again.Close()
		if held := standin.held("IDXGIOutputDuplication"); held != 0 {
			t.Errorf("Close left the duplication %d references", held)
		}
	})
}

// What Open refuses before calling the library: a DLL that is not a Vitrine build, a missing
// one, a negative output.
func TestOpenRefusals(t *testing.T) {
	for _, c := range []struct {
		name    string
		options vitrine.Options
	}{
		{"NotVitrine", vitrine.Options{DLL: os.Getenv("VITRINE_STANDIN")}},
		{"Missing", vitrine.Options{DLL: filepath.Join(scratch, "absent", "Vitrine.dll")}},
		{"NegativeOutput", vitrine.Options{DLL: builtDll(2), Output: -1}},
	} {
		t.Run(c.name, func(t *testing.T) {
			m, err := vitrine.Open(c.options)
			var verr *vitrine.Error
			if m != nil || err == nil || errors.As(err, &verr) {
				t.Fatalf("monitor %v, error %v", m, err)
			}
		})
	}
}
