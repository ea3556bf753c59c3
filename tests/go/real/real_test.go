package real

// The Go package on Wine's own Direct3D 11, run on a two-monitor Xvfb (scripts/wine/run-on-xvfb.sh
// appends the X server's heads as "left,top,right,bottom"). First as Wine is: every monitor's
// rectangle is the X server's and capturing is -2, since Wine cannot duplicate. Then with the
// test-side duplication provider loaded from its DLL (VITRINE_PROVIDER) and installed before
// the next DXGI_Init: Wine's device, textures, copy and mapping deliver the provider's pattern
// frames, each pixel checked. Go runs the tests of this file in order, so the first part never
// sees the provider. VITRINE_TREE is the build tree, whose version1/ and version2/ hold the DLLs
// and diagnosis/ VitrineDiagnosis.dll.

import (
	"errors"
	"flag"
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

const (
	eNotImpl           = -0x7fffbfff // 0x80004001 as an HRESULT
	dxgiErrAccessLost  = 0x887a0026
	dxgiErrWaitTimeout = 0x887a0027
)

// heads are the X server's monitors, in its order.
func heads(t *testing.T) []vitrine.Output {
	var list []vitrine.Output
	for i, head := range flag.Args() {
		var r vitrine.Rect
		if _, err := fmt.Sscanf(head, "%d,%d,%d,%d", &r.Left, &r.Top, &r.Right, &r.Bottom); err != nil {
			t.Fatalf("head %q: %v", head, err)
		}
		list = append(list, vitrine.Output{Index: i, Rect: r})
	}
	if len(list) != 2 {
		t.Fatalf("the X server reports %d heads, not 2", len(list))
	}
	return list
}

// dll is the tree's build of that version.
func dll(version int) string {
	return filepath.Join(os.Getenv("VITRINE_TREE"), fmt.Sprintf("version%d", version), "Vitrine.dll")
}

// withMonitor runs body on a freshly opened monitor, with the tree's diagnosis, and closes it.
func withMonitor(t *testing.T, version, output int, body func(*vitrine.Monitor)) {
	t.Helper()
	diagnosis := filepath.Join(os.Getenv("VITRINE_TREE"), "diagnosis", "VitrineDiagnosis.dll")
	m, err := vitrine.Open(vitrine.Options{DLL: dll(version), Output: output, DiagnosisDLL: diagnosis})
	if err != nil {
		t.Fatal(err)
	}
	defer m.Close()
	body(m)
}

// assertCode checks that err is the *vitrine.Error of code.
func assertCode(t *testing.T, err error, code vitrine.Result) {
	t.Helper()
	var verr *vitrine.Error
	if !errors.As(err, &verr) || verr.Code != code || verr.Op != "DXGI_Capture" {
		t.Fatalf("not the *vitrine.Error of %v from DXGI_Capture: %v", code, err)
	}
}

// assertGaveUpHere checks that err is -2 given up at once with the diagnosis of Wine's own
// Direct3D 11, which cannot duplicate: its DuplicateOutput answers E_NOTIMPL.
func assertGaveUpHere(t *testing.T, err error) {
	t.Helper()
	assertCode(t, err, vitrine.CaptureNoDuplication)
	verr := err.(*vitrine.Error)
	d := verr.Diagnosis
	if d == nil || verr.Cause != "no-duplication-here" || verr.HResult != eNotImpl || d.Symbol != "E_NOTIMPL" ||
		d.CanWorkHere || verr.Remedy != d.Remedy || verr.Remedy == "" || !reflect.DeepEqual(verr.Actions, []vitrine.Action{vitrine.GiveUp}) {
		t.Fatalf("not given up as Wine's: %+v", verr)
	}
	for _, part := range []string{"gave up: no-duplication-here", "E_NOTIMPL", "what to do: " + d.Remedy} {
		if !strings.Contains(err.Error(), part) {
			t.Errorf("the message lacks %q: %s", part, err)
		}
	}
}

func TestWithoutDuplicationEachOutputIsTheXServersAndCapturingGivesUp(t *testing.T) {
	start := time.Now()
	withMonitor(t, 2, 0, func(m *vitrine.Monitor) {
		_, err := m.Capture()
		assertGaveUpHere(t, err)
	})
	if elapsed := time.Since(start); elapsed > 10*time.Second {
		t.Errorf("gave up %v after Open, not within 10 s", elapsed)
	}
	for _, head := range heads(t) {
		withMonitor(t, 2, head.Index, func(m *vitrine.Monitor) {
			if m.Output != head.Index || m.FellBack || m.Rect != head.Rect {
				t.Fatalf("output %d, fell back %v, %+v, not %+v", m.Output, m.FellBack, m.Rect, head)
			}
			frame, err := m.Capture()
			if frame != nil {
				t.Fatal("a frame without duplication")
			}
			assertGaveUpHere(t, err)
		})
	}
	list, err := vitrine.Monitors(vitrine.Options{DLL: dll(2)})
	if err != nil || !reflect.DeepEqual(list, heads(t)) {
		t.Fatalf("Monitors: %+v, %v", list, err)
	}
	withMonitor(t, 2, 2, func(m *vitrine.Monitor) {
		if m.Output != 0 || !m.FellBack || m.Rect != heads(t)[0].Rect {
			t.Fatalf("a missing output: %d, fell back %v, %+v", m.Output, m.FellBack, m.Rect)
		}
	})
	withMonitor(t, 1, 0, func(m *vitrine.Monitor) {
		_, err := m.Capture()
		assertGaveUpHere(t, err)
	})
}

// provider is the duplication provider's DLL.
type provider struct{ dll *syscall.DLL }

func (p provider) call(name string, args ...uintptr) uintptr {
	r, _, _ := p.dll.MustFindProc(name).Call(args...)
	return r
}

// assertPattern checks every pixel of frame against the provider's pattern of its last frame.
func (p provider) assertPattern(t *testing.T, frame *vitrine.Frame, err error, head vitrine.Rect) {
	t.Helper()
	if err != nil || frame == nil {
		t.Fatalf("capture: frame %v, error %v", frame, err)
	}
	if frame.Width != head.Width() || frame.Height != head.Height() || len(frame.Pix) != frame.Width*frame.Height*4 {
		t.Fatalf("frame %d x %d of %d bytes, not %d x %d", frame.Width, frame.Height, len(frame.Pix), head.Width(), head.Height())
	}
	sequence := p.call("provider_frame_sequence")
	for y := 0; y < frame.Height; y++ {
		for x := 0; x < frame.Width; x++ {
			i := (y*frame.Width + x) * 4
			got := uint32(frame.Pix[i]) | uint32(frame.Pix[i+1])<<8 | uint32(frame.Pix[i+2])<<16 | uint32(frame.Pix[i+3])<<24
			if want := uint32(p.call("provider_pattern_pixel", uintptr(x), uintptr(y), sequence)); got != want {
				t.Fatalf("pixel (%d, %d) of frame %d: %08x, not %08x", x, y, sequence, got, want)
			}
		}
	}
}

func TestWithTheProviderWineDeliversPatternFrames(t *testing.T) {
	dll, err := syscall.LoadDLL(os.Getenv("VITRINE_PROVIDER"))
	if err != nil {
		t.Fatal(err)
	}
	p := provider{dll}
	why := make([]byte, 256)
	if p.call("provider_install", uintptr(unsafe.Pointer(&why[0])), uintptr(len(why))) != 0 {
		t.Fatalf("provider_install: %s", why)
	}
	for _, head := range heads(t) {
		t.Run(fmt.Sprint("output", head.Index), func(t *testing.T) {
			withMonitor(t, 2, head.Index, func(m *vitrine.Monitor) {
				frame, err := m.Capture()
				p.assertPattern(t, frame, err, head.Rect)
				if list, err := m.Monitors(); err != nil || !reflect.DeepEqual(list, heads(t)) || m.Output != head.Index {
					t.Fatalf("Monitors while capturing: %+v, %v; output %d", list, err, m.Output)
				}
				frame, err = m.Capture()
				p.assertPattern(t, frame, err, head.Rect)
				p.call("provider_queue_wait", dxgiErrWaitTimeout)
				if frame, err := m.Capture(); frame != nil || err != nil {
					t.Fatalf("a time-out: frame %v, error %v", frame, err)
				}
				p.call("provider_queue_wait", dxgiErrAccessLost)
				_, err = m.Capture()
				assertCode(t, err, vitrine.CaptureWaitFailed)
				frame, err = m.Capture()
				p.assertPattern(t, frame, err, head.Rect)
			})
		})
	}
	t.Run("version1", func(t *testing.T) {
		withMonitor(t, 1, 0, func(m *vitrine.Monitor) {
			frame, err := m.Capture()
			p.assertPattern(t, frame, err, heads(t)[0].Rect)
		})
	})
	if live := p.call("provider_duplications_live"); live != 0 {
		t.Errorf("%d duplications live: Close pauses", live)
	}
	if violations := p.call("provider_violation_count"); violations != 0 {
		t.Errorf("%d violations of the provider's rules", violations)
	}
}
