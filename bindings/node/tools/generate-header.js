#!/usr/bin/env node
'use strict';
// Writes lib/header.js, the package's copy of what include/vitrine.h defines: the exports'
// names, the flags it loads the library with, and every result code with its name and the advice
// beside it. With --check it writes
// nothing and fails when lib/header.js is not what the header gives, so the two cannot drift.
//
//   node tools/generate-header.js [--check] [HEADER]    (default: ../../include/vitrine.h)
const fs = require('node:fs');
const path = require('node:path');

// The advice keywords of the header's comments, in the words the package uses.
const ACTIONS = { RETRY: 'retry', 'RE-INIT': 'reinit', 'GIVE UP': 'give-up' };

// The values of the LoadLibraryExW flags the header may name, as Windows' libloaderapi.h has them.
const LOAD_FLAGS = { LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR: 0x100, LOAD_LIBRARY_SEARCH_SYSTEM32: 0x800 };

// loadFlags(text) -> the number VITRINE_LOAD_FLAGS stands for: its flags' values, or'ed.
function loadFlags(text) {
  const define = /^#define VITRINE_LOAD_FLAGS (.+)$/m.exec(text);
  if (!define) throw new Error('no VITRINE_LOAD_FLAGS in the header');
  return define[1].split('|').reduce((flags, word) => {
    const value = LOAD_FLAGS[word.trim()];
    if (value === undefined) throw new Error(`VITRINE_LOAD_FLAGS: unknown flag ${word.trim()}`);
    return flags | value;
  }, 0);
}

// parseHeader(text) -> { names, loadFlags, bounds, results }: the VITRINE_NAME_* strings, the
// value of VITRINE_LOAD_FLAGS, the VITRINE_BOUND_*_MS milliseconds by their middle names and
// the members of enum VitrineResult, each { code, name, advice, actions } from its value and
// its comment.
function parseHeader(text) {
  const names = {};
  for (const [, key, value] of text.matchAll(/^#define VITRINE_NAME_(\w+) "([^"]+)"/gm)) {
    names[key] = value;
  }
  const bounds = {};
  for (const [, key, value] of text.matchAll(/^#define VITRINE_BOUND_(\w+)_MS (\d+)/gm)) {
    bounds[key] = Number(value);
  }
  if (!bounds.CAPTURE_GIVE_UP || !bounds.INIT_GIVE_UP) throw new Error('no VITRINE_BOUND_*_GIVE_UP_MS in the header');
  const body = /enum VitrineResult\s*\{([\s\S]*?)\};/.exec(text);
  if (!body) throw new Error('no enum VitrineResult in the header');
  const results = [];
  // A comment is the member's when it starts on the member's line; others head a group.
  const member = /(VITRINE_\w+)\s*=\s*(-?\d+)[ \t]*,?[ \t]*(?:\/\*([\s\S]*?)\*\/)?/g;
  for (const [, name, value, comment] of body[1].matchAll(member)) {
    const advice = (comment || '').replace(/\s+/g, ' ').trim();
    const actions = [...advice.matchAll(/RETRY|RE-INIT|GIVE UP/g)].map((m) => ACTIONS[m[0]]);
    results.push({ code: Number(value), name, advice, actions: [...new Set(actions)] });
  }
  for (const key of ['CAPTURE', 'INIT_V2', 'INIT_V1', 'PAUSE']) {
    if (!names[key]) throw new Error(`no VITRINE_NAME_${key} in the header`);
  }
  if (!results.some((r) => r.code === 0)) throw new Error('no VITRINE_OK in the header');
  return { names, loadFlags: loadFlags(text), bounds, results };
}

// render(parsed) -> the text of lib/header.js.
function render({ names, loadFlags: flags, bounds, results }) {
  return `'use strict';
// Generated from include/vitrine.h by tools/generate-header.js; do not edit.
exports.names = ${JSON.stringify(names, null, 2)};
exports.loadFlags = 0x${flags.toString(16)};
exports.bounds = ${JSON.stringify(bounds, null, 2)};
exports.results = ${JSON.stringify(results, null, 2)};
`;
}

function main(argv) {
  const check = argv.includes('--check');
  const header = argv.find((a) => a !== '--check') ||
    path.join(__dirname, '..', '..', '..', 'include', 'vitrine.h');
  const target = path.join(__dirname, '..', 'lib', 'header.js');
  const text = render(parseHeader(fs.readFileSync(header, 'utf8')));
  if (!check) {
    fs.writeFileSync(target, text);
    return 0;
  }
  if (fs.readFileSync(target, 'utf8') === text) return 0;
  console.error(`${target} differs from what ${header} gives: run node tools/generate-header.js`);
  return 1;
}

if (require.main === module) process.exitCode = main(process.argv.slice(2));
module.exports = { parseHeader, render };
