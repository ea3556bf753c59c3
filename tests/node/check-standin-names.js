'use strict';
// Fails when standin-names.js no longer lists the enumerators of the stand-in's header, in its
// order: a value the tests pass would then name another interface or operation.
//   node check-standin-names.js HEADER    (doubles/standin/standin.h)
const fs = require('node:fs');
const names = require('./standin-names.js');

const header = fs.readFileSync(process.argv[2], 'utf8');

// listed(macro, prefix) -> the enumerators of the X-macro list `macro`, without `prefix`: its
// lines up to the first that does not continue, comments left out.
function listed(macro, prefix) {
  const start = header.indexOf(`#define ${macro}(X)`);
  if (start < 0) throw new Error(`${process.argv[2]} defines no ${macro}`);
  const lines = header.slice(start).split('\n');
  const body = lines.slice(0, lines.findIndex((line) => !line.trimEnd().endsWith('\\')) + 1);
  const code = body.join('\n').replace(/\/\*[\s\S]*?\*\//g, '');
  return Array.from(code.matchAll(new RegExp(`\\bX\\(${prefix}(\\w+)`, 'g')), (m) => m[1]);
}

let drifted = false;
for (const [macro, prefix, ours] of [['STANDIN_IFACES', 'SI_', names.IFACES],
  ['STANDIN_OPS', 'SI_OP_', names.OPS]]) {
  const theirs = listed(macro, prefix);
  if (JSON.stringify(theirs) !== JSON.stringify(ours)) {
    console.error(`standin-names.js's list of ${macro} differs from the header's:\n` +
      `  header:           ${theirs.join(' ')}\n  standin-names.js: ${ours.join(' ')}`);
    drifted = true;
  }
}
process.exitCode = drifted ? 1 : 0;
