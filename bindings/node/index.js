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
const { inspect } = require('node:util');
const { names, results, bounds } = require('./lib/header.js');
const { loadLibrary, packagedDll } = require('./lib/load.js');
const { diagnose: runDiagnosis, diagnoseAsync: runDiagnosisAsync } = require('./lib/diagnosis.js');
const clock = require('./lib/clock.js');
const { turn, cut, picture } = require('./lib/picture.js');
const { primaryMonitorName, physical } = require('./lib/desktop.js');

const RESULTS = new Map(results.map((result) => [result.code, result]));
const OK = 0;
const TIMEOUT = RESULTS.get(-1);
const SIZE_CHANGED = RESULTS.get(-4);
// A frame whose size changes at every call is not one to hand out; this many size answers in
// a row end the negotiation with the last one as an error.
const SIZE_ROUNDS = 4;
// What _outcome gives for a result that is an error, made by failure() or failureAsync().
const FAILED = Symbol('failed');
// How long screenshot() and captureAll() wait for a monitor's first frame by default (ms).
const FIRST_FRAME_WAIT = 2000;
const FORMATS = ['png', 'bgra', 'rgba'];

// A misuse of the package, as an Error (or the TypeError or RangeError `Kind`) whose `code`
// a program tests: 'VITRINE_CLOSED', 'VITRINE_OPEN_ALREADY', 'VITRINE_BUSY',
// 'VITRINE_BAD_ARGUMENT', or 'VITRINE_NO_FRAME' when no frame came in time.
function misuse(code, message, Kind = Error) {
  const error = new Kind(message);
  error.code = code;
  return error;
}

// An option's value that is not what it must be, quoted as given ('1' is not 1).
function badArgument(name, value, wanted, Kind = TypeError) {
  return misuse('VITRINE_BAD_ARGUMENT', `${name} must be ${wanted}, not ${inspect(value)}`, Kind);
}

function checkOutput(output) {
  if (!Number.isInteger(output) || output < 0 || output > 0x7fffffff) {
    throw badArgument('output', output, 'a non-negative 32-bit integer', typeof output === 'number' ? RangeError : TypeError);
  }
}

function checkBoolean(name, value) {
  if (value !== undefined && typeof value !== 'boolean') throw badArgument(name, value, 'true or false');
}

function checkWait(timeout) {
  if (!(typeof timeout === 'number' && timeout >= 0)) {
    throw badArgument('timeout', timeout, 'a number of milliseconds, 0 or more', typeof timeout === 'number' ? RangeError : TypeError);
  }
}

// `region` ({ left, top, width, height }, whole numbers) against a frame of `width` x `height`.
function checkRegion(region, width, height) {
  const { left, top, width: w, height: h } = region || {};
  const whole = [left, top, w, h].every((n) => Number.isInteger(n));
  if (!whole || left < 0 || top < 0 || w < 1 || h < 1 || left + w > width || top + h > height) {
    throw badArgument('region', region, `{ left, top, width, height } of whole numbers inside the ${width} x ${height} frame`,
      whole ? RangeError : TypeError);
  }
}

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
    return answered(runDiagnosis(file, output, entry.version), problem);
  } catch (error) {
    problem.text = error.message;
    return null;
  }
}

// diagnosisOf, made off the main thread: a promise of the diagnosis or null.
async function diagnosisOfAsync(file, entry, output, problem = {}) {
  entry.pause();
  try {
    return answered(await runDiagnosisAsync(file, output, entry.version), problem);
  } catch (error) {
    problem.text = error.message;
    return null;
  }
}

// `diagnosis`, with `problem` set when it is null: no VitrineDiagnosis.dll was found.
function answered(diagnosis, problem) {
  if (!diagnosis) problem.text = 'no VitrineDiagnosis.dll beside it or in the package';
  return diagnosis;
}

// Where a failed `operation` ('DXGI_Init' or 'DXGI_Capture') stands in its row of failures, for
// a result whose advice may end in giving up (else null): { row, exhausted, ask }. The row is
// diagnosed (`ask`) at its first failure, which gives up at once where capture cannot work
// here, and again once it has outlasted the header's bound for the operation, which gives up.
function rowOf(entry, operation, code) {
  const result = RESULTS.get(code);
  if (result && !result.actions.includes('give-up')) return null;
  const kind = operation === 'DXGI_Init' ? 'init' : 'capture';
  const now = clock.now();
  const row = entry.rows[kind] || (entry.rows[kind] = { since: now, diagnosis: undefined, gaveUp: false });
  const bound = kind === 'init' ? bounds.INIT_GIVE_UP : bounds.CAPTURE_GIVE_UP;
  const exhausted = row.gaveUp || now - row.since >= bound;
  return { row, exhausted, ask: row.diagnosis === undefined || (exhausted && !row.gaveUp) };
}

// The VitrineError of a failure placed in its row (`place`, rowOf's answer), once its row's
// diagnosis is in.
function rowError(operation, code, { row, exhausted }, problem) {
  const error = new VitrineError(operation, code, row.diagnosis, exhausted);
  if (problem.text) error.message += ` (no diagnosis: ${problem.text})`;
  row.gaveUp = error.action === 'give-up';
  return error;
}

// The error of a failed `operation` of `output` (see rowOf), diagnosed on this thread.
function failure(file, entry, operation, code, output) {
  const place = rowOf(entry, operation, code);
  if (!place) return new VitrineError(operation, code);
  const problem = {};
  if (place.ask) place.row.diagnosis = diagnosisOf(file, entry, output, problem);
  return rowError(operation, code, place, problem);
}

// failure(), its diagnosis made off the main thread: a promise of the error.
async function failureAsync(file, entry, operation, code, output) {
  const place = rowOf(entry, operation, code);
  if (!place) return new VitrineError(operation, code);
  const problem = {};
  if (place.ask) place.row.diagnosis = await diagnosisOfAsync(file, entry, output, problem);
  return rowError(operation, code, place, problem);
}

// Each output's name, rotation and DPI scale by the index DXGI_Init (version 2) gives it, from
// VitrineDiagnosis.dll's answer: it looks through a device of its own, so the DLL is paused
// first. Empty when there is no answer to be had.
function outputFacts(file, entry) {
  return factsOf(physical(() => diagnosisOf(file, entry, 0)));
}

// The outputs of `diagnosis` (or of none: empty) by the index DXGI_Init gives them.
function factsOf(diagnosis) {
  const facts = new Map();
  for (const adapter of diagnosis ? diagnosis.adapters : []) {
    for (const output of adapter.outputs) {
      if (output.libraryIndex !== null) facts.set(output.libraryIndex, output);
    }
  }
  return facts;
}

// One output's entry of monitors(): `rect` as DXGI_Init reports it, with what `fact` (the
// diagnosis's output) tells; `primary` names the primary monitor's device.
function describe(index, rect, fact, primary) {
  return { index, name: fact ? fact.device : null, primary: Boolean(fact) && fact.device === primary,
    rotation: fact ? fact.rotation : 0, scale: fact && fact.scalePercent ? fact.scalePercent / 100 : null, ...rect };
}

// One monitor, selected by DXGI_Init; see open().
class Monitor {
  constructor(file, entry, requested, { reuseBuffer, upright }) {
    this.dll = file;
    this.version = entry.version;
    this._entry = entry;
    this._reuse = reuseBuffer;
    this._upright = upright;
    this._size = new Int32Array(2); // width, height: what the library reads and writes back
    this._buffer = Buffer.alloc(0); // laid out by _select
    this._turned = Buffer.alloc(0); // the reused Buffer of turned frames
    this._pending = 0; // asynchronous calls queued or running
    this._closed = false; // close() was called: nothing more is taken
    this._closing = null; // the promise of that close()
    this.rotation = null; // known once an upright frame is asked for
    this._select(requested);
  }

  // DXGI_Init: output `requested` (version 2) or output 0 (version 1), then the monitor's facts.
  _select(requested) {
    this._requested = requested;
    this.rotation = null;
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
    this._check('DXGI_Init', physical(() => this._entry.init(index, rect)), requested);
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
    checkOutput(output);
    this._idle('reinit');
    this._select(output);
  }

  // The newest frame as { width, height, data } (data: BGRA rows, top to bottom, no gap), or
  // null when nothing new came within 40 ms. A new frame size is taken on at once. With
  // reuseBuffer (the default), data is the same Buffer from call to call, overwritten by the
  // next capture; { copy: true } or reuseBuffer: false gives a Buffer of the frame's own.
  // { upright: true } (or open()'s) turns a turned monitor's frame as the screen shows it.
  capture({ copy = !this._reuse, upright = this._upright } = {}) {
    checkBoolean('upright', upright);
    this._idle('capture');
    const degrees = this._turnOf(upright, () => outputFacts(this.dll, this._entry));
    const entry = this._entry;
    for (let round = 1; ; ++round) {
      const code = entry.capture(this._size.subarray(0, 1), this._size.subarray(1, 2), this._buffer);
      const frame = this._outcome(code, round, copy, degrees);
      if (frame === FAILED) throw failure(this.dll, entry, 'DXGI_Capture', code, this.output);
      if (frame !== SIZE_CHANGED) return frame;
    }
  }

  // capture() on one of koffi's worker threads, so the event loop runs during the wait. Calls
  // are queued and made one at a time, in order.
  captureAsync({ copy = !this._reuse, upright = this._upright } = {}) {
    try {
      checkBoolean('upright', upright);
    } catch (error) {
      return Promise.reject(error);
    }
    return this._enqueue('captureAsync', () => this._captureJob(copy, upright));
  }

  // The queued work of captureAsync(); a diagnosis it needs is made off the main thread too
  // (the rotation needs no DPI-aware thread).
  async _captureJob(copy, upright) {
    const entry = this._entry;
    const degrees = await this._turnOf(upright, async () => factsOf(await diagnosisOfAsync(this.dll, entry, 0)));
    for (let round = 1; ; ++round) {
      const code = await new Promise((resolve, reject) => {
        entry.capture.async(this._size.subarray(0, 1), this._size.subarray(1, 2), this._buffer,
          (error, result) => (error ? reject(error) : resolve(result)));
      });
      const frame = this._outcome(code, round, copy, degrees);
      if (frame === FAILED) throw await failureAsync(this.dll, entry, 'DXGI_Capture', code, this.output);
      if (frame !== SIZE_CHANGED) return frame;
    }
  }

  // `job` after every call queued before it, counted as pending while it waits and runs.
  _enqueue(operation, job) {
    if (this._closed) return Promise.reject(this._closedError(operation));
    const entry = this._entry;
    ++this._pending;
    const run = async () => {
      try {
        return await job();
      } finally {
        --this._pending;
      }
    };
    const done = entry.queue.then(run, run);
    entry.queue = done.catch(() => {});
    return done;
  }

  // The degrees an upright frame of this monitor is turned by, asked once per selected output
  // of `facts()` (outputFacts, or a promise of them): a number, or a promise of it where the
  // facts are asked for asynchronously.
  _turnOf(upright, facts) {
    if (!upright) return 0;
    if (this.rotation !== null) return this.rotation;
    const take = (known) => {
      const fact = known.get(this.output);
      this.rotation = fact ? fact.rotation : 0;
      return this.rotation;
    };
    const asked = facts();
    return asked instanceof Promise ? asked.then(take) : take(asked);
  }

  // The first frame within `timeout` ms, in a Buffer of its own: time-outs, and errors whose
  // action is to capture again, are retried until then.
  async _firstFrame(timeout, upright) {
    const until = performance.now() + timeout;
    for (;;) {
      let frame = null;
      try {
        frame = await this._captureJob(true, upright);
      } catch (error) {
        if (!(error instanceof VitrineError && error.action === 'retry') || performance.now() >= until) throw error;
      }
      if (frame) return frame;
      if (performance.now() >= until) {
        throw misuse('VITRINE_NO_FRAME', `no frame of output ${this.output} came within ${timeout} ms`);
      }
    }
  }

  // One picture of the monitor as a Buffer: format 'png' (default), 'bgra' or 'rgba' (raw rows
  // without a gap; `stride` is width * 4), with `width`, `height` and `format` on it; the alpha
  // byte is 255 in every form. `region` ({ left, top, width, height }) cuts it out of the
  // (upright) frame; the whole monitor is captured all the same. Waits up to `timeout` ms
  // (default 2000) for a frame.
  async screenshot({ format = 'png', region, upright = this._upright, timeout = FIRST_FRAME_WAIT } = {}) {
    if (!FORMATS.includes(format)) throw badArgument('format', format, `one of ${FORMATS.map((f) => `'${f}'`).join(', ')}`);
    checkBoolean('upright', upright);
    checkWait(timeout);
    if (region !== undefined && (region === null || typeof region !== 'object')) {
      throw badArgument('region', region, 'an object { left, top, width, height }');
    }
    let frame = await this._enqueue('screenshot', () => this._firstFrame(timeout, upright));
    if (region !== undefined) {
      checkRegion(region, frame.width, frame.height);
      frame = cut(frame, region);
    }
    return picture(frame, format);
  }

  // Every output of the adapter (version 2) as monitors() describes it, with `frame`: its
  // first frame within `timeout` ms each (a Buffer of its own, turned upright when asked). Each
  // output is selected in turn by DXGI_Init, then this monitor's own again: a new duplication
  // per output and call.
  captureAll({ upright = this._upright, timeout = FIRST_FRAME_WAIT } = {}) {
    try {
      checkBoolean('upright', upright);
      checkWait(timeout);
      this._version2('captureAll');
    } catch (error) {
      return Promise.reject(error);
    }
    return this._enqueue('captureAll', async () => {
      const list = this._list();
      const own = this._requested;
      const shots = [];
      try {
        for (const info of list) {
          this._select(info.index);
          this.rotation = info.rotation;
          shots.push({ ...info, frame: await this._firstFrame(timeout, upright) });
        }
      } finally {
        this._select(own);
      }
      return shots;
    });
  }

  // Every output of the adapter (version 2) as { index, name, primary, rotation, scale, left,
  // top, right, bottom, width, height }, found by selecting each in turn until the library falls
  // back to output 0; then the output this monitor had is selected again.
  monitors() {
    this._idle('monitors');
    this._version2('monitors()');
    return this._list();
  }

  _version2(operation) {
    if (this.version !== 2) throw new Error(`${operation}: the version 1 build knows output 0 only and no rectangle`);
  }

  _list() {
    const rects = [];
    try {
      for (let index = 0; ; ++index) {
        const { output, rect } = this._initOutput(index);
        if (output !== index) break;
        rects.push(rect);
      }
      const facts = outputFacts(this.dll, this._entry);
      const primary = primaryMonitorName();
      return rects.map((rect, index) => describe(index, rect, facts.get(index), primary));
    } finally {
      this._select(this._requested);
    }
  }

  // Frames at most `fps` a second, captured with captureAsync; time-outs are skipped. Ends after
  // `count` frames, at close(), when `signal` aborts, or when the loop breaks; a VitrineError
  // ends it by being thrown. With throwOnAbort, an abort throws signal.reason instead.
  async *frames({ fps = 30, count = Infinity, signal, copy, upright, throwOnAbort = false } = {}) {
    if (typeof fps !== 'number') throw badArgument('fps', fps, 'a number above 0');
    if (!(fps > 0)) throw badArgument('fps', fps, 'above 0', RangeError);
    if (!(count === Infinity || (Number.isInteger(count) && count >= 0))) {
      throw badArgument('count', count, 'a non-negative integer or Infinity', typeof count === 'number' ? RangeError : TypeError);
    }
    checkBoolean('throwOnAbort', throwOnAbort);
    const period = 1000 / fps;
    const ended = () => {
      if (throwOnAbort && signal?.aborted) throw signal.reason;
      return signal?.aborted || this._closed;
    };
    for (let yielded = 0; yielded < count && !ended(); ) {
      const started = performance.now();
      const frame = await this.captureAsync({ copy, upright });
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

  // Pauses and leaves this Monitor unusable, once the calls queued before have ended: the
  // promise resolves then (at once when none is). The DLL stays loaded with its device: a
  // later open() of the same DLL continues on it.
  close() {
    if (this._closing) return this._closing;
    this._closed = true;
    const finish = () => {
      this._entry.pause();
      this._entry.owner = null;
    };
    if (this._pending) {
      this._closing = this._entry.queue.then(finish);
      this._entry.queue = this._closing;
    } else {
      finish();
      this._closing = Promise.resolve();
    }
    return this._closing;
  }

  // A capture's result code as the frame, null, SIZE_CHANGED (call again) or FAILED (an error
  // the caller makes).
  _outcome(code, round, copy, degrees) {
    if (code === OK || code === TIMEOUT.code) delete this._entry.rows.capture;
    if (code === OK) {
      const [width, height] = this._size;
      if (degrees) {
        if (!copy) this._turned = this._sized(this._turned);
        return turn({ width, height, data: this._buffer }, degrees, copy ? undefined : this._turned);
      }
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
    return FAILED;
  }

  // `buffer` if it has the capture buffer's size, else a new one that has.
  _sized(buffer) {
    return buffer.length === this._buffer.length ? buffer : Buffer.allocUnsafeSlow(this._buffer.length);
  }

  // A DXGI_Init result: nothing on success, which ends a row of failures; else thrown.
  _check(operation, code, output) {
    if (code === OK) {
      delete this._entry.rows.init;
      return;
    }
    throw failure(this.dll, this._entry, operation, code, output);
  }

  _closedError(operation) {
    return misuse('VITRINE_CLOSED', `${operation}: this monitor was closed`);
  }

  // Synchronous calls only when no asynchronous one is queued: the library takes no locks.
  _idle(operation) {
    if (this._closed) throw this._closedError(operation);
    if (this._pending) {
      throw misuse('VITRINE_BUSY', `${operation}: a captureAsync() call is still running`);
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
  if (dll !== undefined && typeof dll !== 'string') throw badArgument('dll', dll, 'a path');
  if (dll === undefined && version !== 1 && version !== 2) {
    throw badArgument('version', version, '1 or 2', typeof version === 'number' ? RangeError : TypeError);
  }
  return path.resolve(dll === undefined ? packagedDll(version) : dll);
}

// Loads Vitrine.dll (once per process) and selects a monitor (DXGI_Init). Options: `output`
// (default 0; version 2 falls back to output 0 when it does not exist, and says so in
// `fellBack`), `version` (2 or 1: which packaged build, default 2), `dll` (a Vitrine.dll to
// load instead; its exports tell its build), `reuseBuffer` (default true), `upright` (default
// false: frames turned as a turned monitor shows them). A failing DXGI_Init throws a
// VitrineError; the DLL stays loaded, so that opening again continues where it stopped, as the
// library's protocol has it. One Monitor per DLL may be open at a time.
function open({ output = 0, version = 2, dll, reuseBuffer = true, upright = false } = {}) {
  checkOutput(output);
  checkBoolean('reuseBuffer', reuseBuffer);
  checkBoolean('upright', upright);
  const file = dllPath(version, dll);
  const entry = library(file);
  if (entry.owner) {
    throw misuse('VITRINE_OPEN_ALREADY', `${file} is open already (output ${entry.owner.output}); ` +
      'close() that monitor first, or capture through it');
  }
  const monitor = new Monitor(file, entry, output, { reuseBuffer, upright });
  entry.owner = monitor;
  return monitor;
}

// body(monitor) on the open Monitor of the DLL the options name, or on one opened for it and
// closed after.
async function throughMonitor({ version = 2, dll, output = 0, upright = false }, body) {
  const entry = library(dllPath(version, dll));
  if (entry.owner) return body(entry.owner);
  const m = open({ version, dll, output, upright });
  try {
    return await body(m);
  } finally {
    await m.close();
  }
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

// One picture of `output` (Monitor.screenshot's options besides open()'s): the monitor is
// opened for it and closed after. An output that does not exist is refused, not replaced by
// output 0.
function screenshot({ output = 0, version = 2, dll, upright = false, ...options } = {}) {
  return throughMonitor({ output, version, dll, upright }, async (m) => {
    if (m.output !== output) {
      const why = m.fellBack ? 'an output of this adapter (output 0 was selected in its place)' : `the open monitor's, ${m.output}`;
      throw badArgument('output', output, why, RangeError);
    }
    return m.screenshot({ upright, ...options });
  });
}

// Every monitor's first frame, as Monitor.captureAll() gives them, through the DLL's open
// Monitor or one opened for it.
function captureAll({ version = 2, dll, ...options } = {}) {
  return throughMonitor({ version, dll }, (m) => m.captureAll(options));
}

// Why `output` of the DLL the options name (as open()'s `version` and `dll`) cannot be captured,
// or that it can now: VitrineDiagnosis.dll's answer as a VitrineError gives it, { cause,
// hresult, remedy, diagnosis }. An open Monitor of that DLL is paused first; its next capture
// duplicates anew. Refused (VITRINE_BUSY) while that Monitor has an asynchronous call queued.
function diagnose({ output = 0, version = 2, dll } = {}) {
  const file = dllPath(version, dll);
  const entry = library(file);
  // Its pause must not meet a call the open Monitor has running on a worker thread.
  if (entry.owner && entry.owner._pending) {
    throw misuse('VITRINE_BUSY', 'diagnose: a captureAsync() call of the open monitor is still running');
  }
  const problem = {};
  const diagnosis = diagnosisOf(file, entry, output, problem);
  if (!diagnosis) throw new Error(`cannot diagnose ${file}: ${problem.text}`);
  return { cause: diagnosis.cause, hresult: diagnosis.hresult, remedy: diagnosis.remedy, diagnosis };
}

module.exports = { open, monitors, screenshot, captureAll, diagnose, VitrineError, results, bounds, Monitor };
// The same object as the default export, as index.d.ts declares for both entries.
module.exports.default = module.exports;
