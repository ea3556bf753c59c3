// Package vitrine captures one Windows monitor through Vitrine.dll, desktop duplication on a
// Direct3D 11 device, into BGRA frames. It loads the Vitrine.dll of the program's architecture
// (GOARCH 386 or amd64) with its dependencies from System32 only and calls its exports through
// package syscall; it needs nothing beyond the standard library and no cgo.
//
// The library has one capture state per loaded module and no locks: each DLL serves one open
// Monitor at a time, and the package makes one call into it at a time. A DLL, once loaded, stays
// loaded for the process, since unloading Direct3D's user leaves its memory and threads behind.
package vitrine

//go:generate go run ./tools/generate-header
