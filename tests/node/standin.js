'use strict';
// The stand-in d3d11.dll's control API (doubles/standin/standin.h), bound with koffi. Loaded
// by its full path before any Vitrine.dll, so that the library's import of d3d11.dll is this
// module: Wine (with WINEDLLOVERRIDES=d3d11=n) takes a loaded module of that name before
// searching.
const koffi = require('koffi');
const { OP, IFACE } = require('./standin-names.js');

// Fault and frame codes the tests script, as the platform's headers define them.
const HRESULT = {
  E_FAIL: 0x80004005 | 0,
  E_ACCESSDENIED: 0x80070005 | 0,
  DXGI_ERROR_NOT_FOUND: 0x887a0002 | 0,
  DXGI_ERROR_UNSUPPORTED: 0x887a0004 | 0,
  DXGI_ERROR_ACCESS_LOST: 0x887a0026 | 0,
  DXGI_ERROR_WAIT_TIMEOUT: 0x887a0027 | 0,
};

// load(file) -> the control functions of the stand-in at `file`.
function load(file) {
  const lib = koffi.load(file);
  const f = (result, name, args) => lib.func(name, result, args);
  const api = {
    reset: f('void', 'standin_reset', []),
    fail: f('void', 'standin_fail', ['int', 'int', 'int32']),
    failAlways: f('void', 'standin_fail_always', ['int', 'int32']),
    setAdapters: f('void', 'standin_set_adapters', ['int', 'int', 'int']),
    failDriver: f('void', 'standin_fail_driver', ['int', 'int32']),
    clearFaults: f('void', 'standin_clear_faults', []),
    setOutputs: f('void', 'standin_set_outputs', ['int']),
    setOutputMonitor: f('void', 'standin_set_output_monitor', ['int', 'int']),
    setOutputRotation: f('void', 'standin_set_output_rotation', ['int', 'int']),
    outputRects: f('void', 'standin_output_rects', ['int', '_Out_ int32 *', '_Out_ int32 *', '_Out_ int32 *']),
    queueFrame: f('void', 'standin_queue_frame', ['uint32', 'uint32']),
    queueWait: f('void', 'standin_queue_wait', ['int32', 'int']),
    setDesktop: f('void', 'standin_set_desktop', ['int', 'uint32', 'uint32']),
    setPitch: f('void', 'standin_set_pitch', ['uint32', 'uint32']),
    setCopyPixels: f('void', 'standin_set_copy_pixels', ['int']),
    setUnwindCheck: f('void', 'standin_set_unwind_check', ['int']),
    frameSequence: f('uint32', 'standin_frame_sequence', []),
    pixel: f('uint32', 'standin_pixel', ['uint32', 'uint32', 'uint32']),
    violationCount: f('int', 'standin_violation_count', []),
    violation: f('str', 'standin_violation', ['int']),
    held: f('int', 'standin_held', ['int']),
    interposeMonitorInfo: f('int', 'standin_interpose_monitor_info', ['void *']),
  };
  // The monitor rectangle of output `index` as GetMonitorInfoA reports it.
  api.monitorRect = (index) => {
    const monitor = new Int32Array(4);
    api.outputRects(index, monitor, new Int32Array(4), new Int32Array(4));
    const [left, top, right, bottom] = monitor;
    return { left, top, right, bottom };
  };
  api.violations = () => Array.from({ length: api.violationCount() }, (_, i) => api.violation(i));
  return api;
}

const kernel32 = koffi.load('kernel32.dll');
const GetModuleHandleW = kernel32.func('__stdcall', 'GetModuleHandleW', 'void *', ['str16']);

// body() with the GetMonitorInfoA of the Vitrine.dll at `file` answered by the stand-in, which
// knows its scripted monitors: the DLL is loaded here first, redirected, used by body (which
// has the package load it), and this reference to it dropped again, so that only the package's
// own keeps the module.
function interposed(api, file, body) {
  const own = koffi.load(file);
  try {
    api.interposeMonitorInfo(GetModuleHandleW(require('node:path').resolve(file)));
    return body();
  } finally {
    own.unload();
  }
}

// vitrine.open(options) of the Vitrine.dll at `file` (the one the package is to load), its
// GetMonitorInfoA answered by the stand-in.
function openOn(api, vitrine, options, file = options.dll) {
  return interposed(api, file, () => vitrine.open(options));
}

module.exports = { load, interposed, openOn, OP, IFACE, HRESULT };
