// Command vitrine-go-bench: what a Go program pays per steady-state (*vitrine.Monitor).Capture on
// the stand-in, for bench/bindings_bench.sh to set against vitrine-host-loop (the C host). It
// loads the stand-in d3d11.dll by its full path, makes its GPU copy free and its stack walk off,
// as the C host does, opens a copy of the version 2 build per size and way of handing frames out
// and prints for each: "go WIDTHxHEIGHT median p10 p90" (one buffer reused, the default) and
// "go-own ..." (Options.OwnPixels: a Pix of its own each call), in microseconds per call.
//
//	vitrine-go-bench STANDIN-DLL VITRINE-DLL SCRATCH REPETITIONS WIDTHxHEIGHT...
package main

import (
	"fmt"
	"os"
	"path/filepath"
	"sort"
	"strconv"
	"syscall"
	"time"

	"vitrine"
)

func main() {
	if len(os.Args) < 6 {
		fmt.Fprintln(os.Stderr, "usage: vitrine-go-bench STANDIN-DLL VITRINE-DLL SCRATCH REPETITIONS WIDTHxHEIGHT...")
		os.Exit(2)
	}
	standin := syscall.MustLoadDLL(os.Args[1])
	call := func(name string, args ...uintptr) { standin.MustFindProc(name).Call(args...) }
	built, err := os.ReadFile(os.Args[2])
	repetitions, _ := strconv.Atoi(os.Args[4])
	if err != nil || repetitions < 10 {
		fmt.Fprintln(os.Stderr, "vitrine-go-bench:", err, "repetitions", repetitions)
		os.Exit(2)
	}
	copies := 0
	for _, size := range os.Args[5:] {
		var width, height int
		if _, err := fmt.Sscanf(size, "%dx%d", &width, &height); err != nil {
			os.Exit(2)
		}
		for _, ownPixels := range []bool{false, true} {
			call("standin_reset")
			call("standin_set_copy_pixels", 0)
			call("standin_set_unwind_check", 0)
			call("standin_set_desktop", 0, uintptr(width), uintptr(height))
			// A module each time: the stand-in's reset deletes what an earlier module holds.
			copies++
			file := filepath.Join(os.Args[3], fmt.Sprint("copy", copies), "Vitrine.dll")
			os.MkdirAll(filepath.Dir(file), 0o755)
			os.WriteFile(file, built, 0o644)
			own := syscall.MustLoadDLL(file)
			call("standin_interpose_monitor_info", uintptr(own.Handle))
			m, err := vitrine.Open(vitrine.Options{DLL: file, OwnPixels: ownPixels})
			if err != nil {
				fmt.Fprintln(os.Stderr, "vitrine-go-bench:", err)
				os.Exit(1)
			}
			var times []float64
			for r := -5; r < repetitions; r++ {
				before := time.Now()
				frame, err := m.Capture()
				took := time.Since(before)
				if frame == nil || err != nil {
					fmt.Fprintln(os.Stderr, "vitrine-go-bench: capture:", err)
					os.Exit(1)
				}
				if r >= 0 {
					times = append(times, float64(took.Nanoseconds())/1e3)
				}
			}
			m.Close()
			sort.Float64s(times)
			kind := "go"
			if ownPixels {
				kind = "go-own"
			}
			fmt.Printf("%s %dx%d %.1f %.1f %.1f\n", kind, width, height, times[len(times)/2],
				times[len(times)/10], times[len(times)*9/10])
		}
	}
}
