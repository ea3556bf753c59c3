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
function diagnose(file, output, version) {
  const dll = diagnosisDll(file);
  if (!dll) return null;
  const call = diagnoseFunction(dll);
  let text = Buffer.alloc(FIRST_CAPACITY);
  let needed = call(output, version, text, text.length);
  if (needed > text.length) {
    text = Buffer.alloc(needed);
    needed = call(output, version, text, text.length);
  }
  if (needed < 1 || needed > text.length) throw new Error(`${dll}: VitrineDiagnose answered ${needed}`);
  return JSON.parse(text.toString('utf8', 0, needed - 1));
}

module.exports = { diagnose };
