'use strict';
// VitrineDiagnosis.dll: why a capture fails here (include/vitrine_diagnosis.h). The package
// carries it beside each architecture's builds, dll/<arch>/VitrineDiagnosis.dll; a Vitrine.dll
// named by the caller takes the one beside it or one folder up (the release package's layout),
// else the packaged one. It is loaded as Vitrine.dll is, its dependencies from System32 only.
const fs = require('node:fs');
const path = require('node:path');
const { loadLibrary, packagedFolder } = require('./load.js');

const NAME = 'VitrineDiagnosis.dll';
// Holds the JSON of any machine; a larger answer is asked for again at its size.
const FIRST_CAPACITY = 65536;

// The bound VitrineDiagnose of each DLL path, kept for the process as Vitrine.dll is.
const bound = new Map();

// The VitrineDiagnosis.dll for the Vitrine.dll at `file`, or null when there is none.
function diagnosisDll(file) {
  const candidates = [path.join(path.dirname(file), NAME), path.join(path.dirname(file), '..', NAME)];
  try {
    candidates.push(path.join(packagedFolder(), NAME));
  } catch {
    // not a platform the package carries DLLs for: only the caller's folders
  }
  return candidates.find((candidate) => fs.existsSync(candidate)) || null;
}

function diagnoseFunction(dll) {
  let diagnose = bound.get(dll);
  if (!diagnose) {
    diagnose = loadLibrary(dll).func('__stdcall', 'VitrineDiagnose', 'int32',
      ['int32', 'int32', '_Out_ uint8 *', 'int32']);
    bound.set(dll, diagnose);
  }
  return diagnose;
}

// VitrineDiagnose of `output` for the build `version` of the Vitrine.dll at `file`, parsed; null
// when no VitrineDiagnosis.dll is found. The caller's DLL must hold no duplication (DXGI_Pause).
// `invoke(call, ...arguments)` makes the call: at once here, on a worker thread in diagnoseAsync.
function diagnoseWith(invoke, file, output, version) {
  const dll = diagnosisDll(file);
  if (!dll) return null;
  const call = diagnoseFunction(dll);
  const answer = (text, needed) => {
    if (needed > text.length) {
      const larger = Buffer.alloc(needed);
      return invoke(call, output, version, larger, larger.length, (again) => answer(larger, again));
    }
    if (needed < 1) throw new Error(`${dll}: VitrineDiagnose answered ${needed}`);
    return JSON.parse(text.toString('utf8', 0, needed - 1));
  };
  const text = Buffer.alloc(FIRST_CAPACITY);
  return invoke(call, output, version, text, text.length, (needed) => answer(text, needed));
}

// diagnoseWith's calls made on this thread: `then` takes the result at once.
const callNow = (call, ...args) => args.pop()(call(...args));

// diagnoseWith's calls made on one of koffi's worker threads, so that the event loop runs for the half second a
// diagnosis may take; `then` runs in a promise once the call has returned.
const callOnWorker = (call, ...args) => {
  const then = args.pop();
  return new Promise((resolve, reject) => {
    call.async(...args, (error, needed) => (error ? reject(error) : resolve(needed)));
  }).then(then);
};

// The diagnosis, blocking this thread for its time.
const diagnose = (file, output, version) => diagnoseWith(callNow, file, output, version);

// The diagnosis as a promise (of null when there is none), made off the main thread.
const diagnoseAsync = async (file, output, version) => diagnoseWith(callOnWorker, file, output, version);

module.exports = { diagnose, diagnoseAsync };
