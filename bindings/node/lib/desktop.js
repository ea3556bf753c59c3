'use strict';
// What user32 tells of the desktop beside the library's outputs: which monitor is the primary,
// and calls made with the thread per-monitor DPI aware. node.exe is DPI unaware: its monitor
// rectangles are scaled on a scaled monitor, its DPI always 96, while frames are physical pixels.
const koffi = require('koffi');

const MONITOR_DEFAULTTOPRIMARY = 1;
const DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 = -4;
// MONITORINFOEXW: cbSize, rcMonitor, rcWork, dwFlags, then szDevice (32 WCHARs).
const INFO_SIZE = 40 + 64;
const DEVICE_AT = 40;

let user32 = null;

// user32's functions, bound at the first use.
function bound() {
  if (!user32) {
    const lib = koffi.load('user32.dll');
    user32 = {
      MonitorFromWindow: lib.func('__stdcall', 'MonitorFromWindow', 'void *', ['void *', 'uint32']),
      GetMonitorInfoW: lib.func('__stdcall', 'GetMonitorInfoW', 'int', ['void *', '_Inout_ uint8 *']),
      // Windows 10 1607 and later.
      SetThreadDpiAwarenessContext: (() => {
        try {
          return lib.func('__stdcall', 'SetThreadDpiAwarenessContext', 'intptr_t', ['intptr_t']);
        } catch {
          return null;
        }
      })(),
    };
  }
  return user32;
}

// The GDI device name of the primary monitor ('\\.\DISPLAY1', as an output's description
// names it), or null when user32 tells none.
function primaryMonitorName() {
  const { MonitorFromWindow, GetMonitorInfoW } = bound();
  const monitor = MonitorFromWindow(null, MONITOR_DEFAULTTOPRIMARY);
  const info = Buffer.alloc(INFO_SIZE);
  info.writeUInt32LE(INFO_SIZE, 0);
  if (!monitor || !GetMonitorInfoW(monitor, info)) return null;
  const device = info.toString('utf16le', DEVICE_AT);
  return device.slice(0, device.indexOf('\0'));
}

// body() with this thread per-monitor DPI aware, where Windows knows it (1607 and later): the
// rectangles DXGI_Init reports are then physical pixels, as frames are, and a monitor's DPI is
// its own.
function physical(body) {
  const { SetThreadDpiAwarenessContext } = bound();
  const before = SetThreadDpiAwarenessContext ? SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) : 0;
  try {
    return body();
  } finally {
    if (before) SetThreadDpiAwarenessContext(before);
  }
}

module.exports = { primaryMonitorName, physical };
