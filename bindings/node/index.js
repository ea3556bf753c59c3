'use strict';
// Vitrine for Node.js: desktop duplication of one monitor into a Buffer, through Vitrine.dll
// and koffi. The package carries the version 2 and version 1 builds for ia32 and x64 and loads
// the one of this process's architecture, or the DLL the caller names.
//
// The library has one capture state per loaded module and no locks, so each loaded DLL serves
// one open Monitor at a time and the package makes one call into it at a time: asynchronous
// captures are queued, and a synchronous call made while one runs is refused. A DLL, once
// loaded, stays loaded for the process: unloading it would leave Direct3D's memory and threads
// behind at every close(), as the host guide warns.
const path = require('node:path');
const { names, results, bounds } = require('./lib/header.js');
const { loadLibrary, packagedDll } = require('./lib/load.js');
const { diagnose: runDiagnosis } = require('./lib/diagnosis.js');

const RESULTS = new Map(results.map((result) => [result.code, result]));
const OK = 0;
const TIMEOUT = RESULTS.get(-1);
const SIZE_CHANGED = RESULTS.get(-4);
// A frame whose size changes at every call is not one to hand out; this many size answers in
// a row end the negotiation with the last one as an error.
const SIZE_ROUNDS = 4;

// A result of DXGI_Init or DXGI_Capture that is neither success nor a time-out. `code` is the
// library's number, `resultName` the constant's name in vitrine.h, `actions` what a host does
// about it in the header's order ('retry', 'reinit': open again, 'give-up'), `action` the
// first of them, `advice` the header's words. A result that may end in giving up carries
// VitrineDiagnosis.dll's answer: `diagnosis` (the parsed JSON, null when there is none),
// `cause` (its stable id), `hresult` (the platform's, a number) and `remedy`. Where the
// diagnosis says capture cannot work here, or the failures in a row have outlasted the header's
// bound (`exhausted`), the only action is 'give-up'.
class VitrineError extends Error {
  constructor(operation, code, diagnosis = null, exhausted = false) {
    const result = RESULTS.get(code);
    const resultName = result ? result.name : null;
    const advice = result ? result.advice : 'not a Vitrine result code';
    const giveUp = exhausted || (diagnosis !== null && !diagnosis.canWorkHere);
    const why = diagnosis ? `; ${giveUp ? 'gave up: ' : ''}${diagnosis.cause}: ` +
      `${diagnosis.explanation}; what to do: ${diagnosis.remedy}` : '';
    super(`${operation} returned ${code} ${resultName || '(unknown)'}: ${advice}${why}`);
    this.name = 'VitrineError';
    this.operation = operation;
    this.code = code;
    this.resultName = resultName;
    this.actions = giveUp || !(result && result.actions.length) ? ['give-up'] : result.actions;
    this.action = this.actions[0];
    this.advice = advice;
    this.diagnosis = diagnosis;
    this.cause = diagnosis ? diagnosis.cause : null;
    this.hresult = diagnosis ? diagnosis.hresult : null;
    this.remedy = diagnosis ? diagnosis.remedy : null;
  }
}

// Loaded libraries by full path, kept for the process: { init, capture, pause, version, owner,
// queue }. Each path is a module of its own, with its own capture state.
const loaded = new Map();

// The library at `file`, loaded and bound once: version 2 when its DXGI_Init takes the output.
function library(file) {
  let entry = loaded.get(file);
  if (entry) return entry;
  const lib = loadLibrary(file);
  const find = (name, result, args) => {
    try {
      return lib.func('__stdcall', name, result, args);
    } catch {
      return null;
    }
  };
  const initV2 = find(names.INIT_V2, 'int32', ['int32 *', 'int32 *']);
  const initV1 = initV2 ? null : find(names.INIT_V1, 'int32', []);
  const capture = find(names.CAPTURE, 'int32', ['int32 *', 'int32 *', 'uint8 *']);
  const pause = find(names.PAUSE, 'void', []);
  if (!(initV2 || initV1) || !capture || !pause) {
    throw new Error(`${file} does not export Vitrine's DXGI_Init, DXGI_Capture and DXGI_Pause`);
  }
  // rows: the failures in a row of DXGI_Init and of DXGI_Capture, { since, diagnosis, gaveUp }.
  entry = { init: initV2 || initV1, capture, pause, version: initV2 ? 2 : 1, owner: null,
    queue: Promise.resolve(), rows: {} };
  loaded.set(file, entry);
  return entry;
}

// The diagnosis of `output` of the DLL at `file`, after DXGI_Pause: a process duplicates an
// output once only. Null, with `problem` set, when there is none to be had.
function diagnosisOf(file, entry, output, problem = {}) {
  entry.pause();
  try {
    const diagnosis = runDiagnosis(file, output, entry.version);
    if (!diagnosis) problem.text = 'no VitrineDiagnosis.dll beside it or in the package';
    return diagnosis;
  } catch (error) {
    problem.text = error.message;
    return null;
  }
}

// The error of a failed `operation` ('DXGI_Init' or 'DXGI_Capture') of `output`: a result whose
// advice may end in giving up is diagnosed at the first failure of a row, which gives up at once
// where capture cannot work here, and again once the row has outlasted the header's bound for
// the operation, which gives up.
function failure(file, entry, operation, code, output) {
  const result = RESULTS.get(code);
  if (result && !result.actions.includes('give-up')) return new VitrineError(operation, code);
  const kind = operation === 'DXGI_Init' ? 'init' : 'capture';
  const now = performance.now();
  const row = entry.rows[kind] || (entry.rows[kind] = { since: now, diagnosis: undefined, gaveUp: false });
  const bound = kind === 'init' ? bounds.INIT_GIVE_UP : bounds.CAPTURE_GIVE_UP;
  const exhausted = row.gaveUp || now - row.since >= bound;
  const problem = {};
  if (row.diagnosis === undefined || (exhausted && !row.gaveUp)) {
    row.diagnosis = diagnosisOf(file, entry, output, problem);
  }
  const error = new VitrineError(operation, code, row.diagnosis, exhausted);
  if (problem.text) error.message += ` (no diagnosis: ${problem.text})`;
  row.gaveUp = error.action === 'give-up';
  return error;
}

// One monitor, selected by DXGI_Init; see open().
class Monitor {
  constructor(file, entry, requested, reuseBuffer) {
    this.dll = file;
    this.version = entry.version;
    this._entry = entry;
    this._reuse = reuseBuffer;
    this._size = new Int32Array(2); // width, height: what the library reads and writes back
    this._buffer = Buffer.alloc(0); // laid out by _select
    this._pending = 0; // asynchronous calls queued or running
    this._closed = false;
    this._select(requested);
  }

  // DXGI_Init: output `requested` (version 2) or output 0 (version 1), then the monitor's facts.
  _select(requested) {
    this._requested = requested;
    if (this.version === 2) {
      const { output, rect } = this._initOutput(requested);
      this.output = output;
      this.fellBack = output !== requested;
      this.monitor = rect;
      this._layOut(rect.width, rect.height);
    } else {
      this._check('DXGI_Init', this._entry.init(), 0);
      this.output = 0;
      this.fellBack = requested !== 0;
      this.monitor = null; // version 1 reports no rectangle; the first capture gives the size
      this._layOut(0, 0);
    }
  }

  // Version 2's DXGI_Init of output `requested`: the output it selected (0 when `requested`
  // does not exist) and that monitor's rectangle.
  _initOutput(requested) {
    const index = Int32Array.of(requested);
    const rect = new Int32Array(4);
    this._check('DXGI_Init', this._entry.init(index, rect), requested);
    const [left, top, right, bottom] = rect;
    return { output: index[0], rect: { left, top, right, bottom, width: right - left, height: bottom - top } };
  }

  // The size the next capture expects, with a buffer of that size: the library writes
  // width * height * 4 bytes into it whenever the frame has that size.
  _layOut(width, height) {
    this._size.set([width, height]);
    if (this._buffer.length !== width * height * 4) {
      this._buffer = Buffer.allocUnsafeSlow(width * height * 4);
    }
  }

  // Runs DXGI_Init again, for results whose action is 'reinit'; version 2 keeps its device.
  reinit({ output = this.output } = {}) {
    this._idle('reinit');
    this._select(output);
  }

  // The newest frame as { width, height, data } (data: BGRA rows, top to bottom, no gap), or
  // null when nothing new came within 40 ms. A new frame size is taken on at once. With
  // reuseBuffer (the default), data is the same Buffer from call to call, overwritten by the
  // next capture; { copy: true } or reuseBuffer: false gives a Buffer of the frame's own.
  capture({ copy = !this._reuse } = {}) {
    this._idle('capture');
    const entry = this._entry;
    for (let round = 1; ; ++round) {
      const code = entry.capture(this._size.subarray(0, 1), this._size.subarray(1, 2), this._buffer);
      const frame = this._outcome(code, round, copy);
      if (frame !== SIZE_CHANGED) return frame;
    }
  }

  // capture() on one of koffi's worker threads, so the event loop runs during the wait. Calls
  // are queued and made one at a time, in order.
  captureAsync({ copy = !this._reuse } = {}) {
    if (this._closed) return Promise.reject(new Error('captureAsync: this monitor was closed'));
    const entry = this._entry;
    ++this._pending;
    const run = async () => {
      try {
        for (let round = 1; ; ++round) {
          const code = await new Promise((resolve, reject) => {
            entry.capture.async(this._size.subarray(0, 1), this._size.subarray(1, 2), this._buffer,
              (error, result) => (error ? reject(error) : resolve(result)));
          });
          const frame = this._outcome(code, round, copy);
          if (frame !== SIZE_CHANGED) return frame;
        }
      } finally {
        --this._pending;
      }
    };
    const done = entry.queue.then(run, run);
    entry.queue = done.catch(() => {});
    return done;
  }

  // Every output of the adapter (version 2) as { index, left, top, right, bottom, width,
  // height }, found by selecting each in turn until the library falls back to output 0; then
  // the output this monitor had is selected again.
  monitors() {
    this._idle('monitors');
    if (this.version !== 2) throw new Error('monitors(): the version 1 build knows output 0 only and no rectangle');
    const list = [];
    try {
      for (let index = 0; ; ++index) {
        const { output, rect } = this._initOutput(index);
        if (output !== index) break;
        list.push({ index, ...rect });
      }
    } finally {
      this._select(this._requested);
    }
    return list;
  }

  // Frames at most `fps` a second, captured with captureAsync; time-outs are skipped. Ends after
  // `count` frames, when `signal` aborts, or when the loop breaks; a VitrineError ends it by
  // being thrown.
  async *frames({ fps = 30, count = Infinity, signal, copy } = {}) {
    if (!(fps > 0)) throw new RangeError(`fps must be above 0, not ${fps}`);
    if (!(count === Infinity || (Number.isInteger(count) && count >= 0))) {
      throw new RangeError(`count must be a non-negative integer or Infinity, not ${count}`);
    }
    const period = 1000 / fps;
    const ended = () => signal?.aborted;
    for (let yielded = 0; yielded < count && !ended(); ) {
      const started = performance.now();
      const frame = await this.captureAsync({ copy });
      if (frame && !ended()) {
        yield frame;
        if (++yielded === count) break;
      }
      const rest = started + period - performance.now();
      if (rest > 0) await wait(rest, signal);
    }
  }

  // DXGI_Pause: the duplication is given up until the next capture.
  pause() {
    this._idle('pause');
    this._entry.pause();
  }

  // Pauses and leaves this Monitor unusable. The DLL stays loaded with its device: a later
  // open() of the same DLL continues on it.
  close() {
    if (this._closed) return;
    this._idle('close');
    this._entry.pause();
    this._closed = true;
    this._entry.owner = null;
  }

  // A capture's result code as the frame, null, SIZE_CHANGED (call again) or a thrown error.
  _outcome(code, round, copy) {
    if (code === OK || code === TIMEOUT.code) delete this._entry.rows.capture;
    if (code === OK) {
      const [width, height] = this._size;
      return { width, height, data: copy ? Buffer.from(this._buffer) : this._buffer };
    }
    if (code === TIMEOUT.code) return null;
    if (code === SIZE_CHANGED.code && round < SIZE_ROUNDS) {
      const [width, height] = this._size;
      if (width > 0 && height > 0) {
        this._layOut(width, height);
        return SIZE_CHANGED;
      }
    }
    throw failure(this.dll, this._entry, 'DXGI_Capture', code, this.output);
  }

  // A DXGI_Init result: nothing on success, which ends a row of failures; else thrown.
  _check(operation, code, output) {
    if (code === OK) {
      delete this._entry.rows.init;
      return;
    }
    throw failure(this.dll, this._entry, operation, code, output);
  }

  _open(operation) {
    if (this._closed) throw new Error(`${operation}: this monitor was closed`);
  }

  // Synchronous calls only when no asynchronous one is queued: the library takes no locks.
  _idle(operation) {
    this._open(operation);
    if (this._pending) {
      const error = new Error(`${operation}: a captureAsync() call is still running`);
      error.code = 'VITRINE_BUSY';
      throw error;
    }
  }
}

// Resolves after `ms` milliseconds, or at once when `signal` aborts.
function wait(ms, signal) {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal?.addEventListener('abort', done, { once: true });
  });
}

// The full path of the DLL that `version` and `dll` name: `dll`, or the packaged build.
function dllPath(version, dll) {
  if (dll === undefined && version !== 1 && version !== 2) {
    throw new RangeError(`version must be 1 or 2, not ${version}`);
  }
  return path.resolve(dll === undefined ? packagedDll(version) : dll);
}

// Loads Vitrine.dll (once per process) and selects a monitor (DXGI_Init). Options: `output`
// (default 0; version 2 falls back to output 0 when it does not exist, and says so in
// `fellBack`), `version` (2 or 1: which packaged build, default 2), `dll` (a Vitrine.dll to
// load instead; its exports tell its build), `reuseBuffer` (default true). A failing DXGI_Init
// throws a VitrineError; the DLL stays loaded, so that opening again continues where it
// stopped, as the library's protocol has it. One Monitor per DLL may be open at a time.
function open({ output = 0, version = 2, dll, reuseBuffer = true } = {}) {
  if (!Number.isInteger(output) || output < 0 || output > 0x7fffffff) {
    throw new RangeError(`output must be a non-negative 32-bit integer, not ${output}`);
  }
  const file = dllPath(version, dll);
  const entry = library(file);
  if (entry.owner) throw new Error(`${file} is open already; close() that monitor first`);
  const monitor = new Monitor(file, entry, output, reuseBuffer);
  entry.owner = monitor;
  return monitor;
}

// The monitors of the version 2 build the options name (as open()'s `version` and `dll`), as
// Monitor.monitors() lists them: through the open Monitor of that DLL, which keeps its output,
// or else through one opened and closed for the purpose.
function monitors({ version = 2, dll } = {}) {
  const entry = library(dllPath(version, dll));
  if (entry.owner) return entry.owner.monitors();
  const m = open({ version, dll });
  try {
    return m.monitors();
  } finally {
    m.close();
  }
}

// Why `output` of the DLL the options name (as open()'s `version` and `dll`) cannot be captured,
// or that it can now: VitrineDiagnosis.dll's answer as a VitrineError gives it, { cause,
// hresult, remedy, diagnosis }. An open Monitor of that DLL is paused first; its next capture
// duplicates anew.
function diagnose({ output = 0, version = 2, dll } = {}) {
  const file = dllPath(version, dll);
  const entry = library(file);
  const problem = {};
  const diagnosis = diagnosisOf(file, entry, output, problem);
  if (!diagnosis) throw new Error(`cannot diagnose ${file}: ${problem.text}`);
  return { cause: diagnosis.cause, hresult: diagnosis.hresult, remedy: diagnosis.remedy, diagnosis };
}

module.exports = { open, monitors, diagnose, VitrineError, results, bounds, Monitor };
// The same object as the default export, as index.d.ts declares for both entries.
module.exports.default = module.exports;
