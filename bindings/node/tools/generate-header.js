#!/usr/bin/env node
'use strict';
// Writes lib/header.js, the package's copy of what include/vitrine.h defines: the exports'
// names and every result code with its name and the advice beside it. With --check it writes
// nothing and fails when lib/header.js is not what the header gives, so the two cannot drift.
//
//   node tools/generate-header.js [--check] [HEADER]    (default: ../../include/vitrine.h)
const fs = require('node:fs');
const path = require('node:path');

// The advice keywords of the header's comments, in the words the package uses.
const ACTIONS = { RETRY: 'retry', 'RE-INIT': 'reinit', 'GIVE UP': 'give-up' };

// parseHeader(text) -> { names, results }: the VITRINE_NAME_* strings and the members of
// enum VitrineResult, each { code, name, advice, actions } from its value and its comment.
function parseHeader(text) {
  const names = {};
  for (const [, key, value] of text.matchAll(/^#define VITRINE_NAME_(\w+) "([^"]+)"/gm)) {
    names[key] = value;
  }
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
  return { names, results };
}

// render(parsed) -> the text of lib/header.js.
function render({ names, results }) {
  return `'use strict';
// Generated from include/vitrine.h by tools/generate-header.js; do not edit.
exports.names = ${JSON.stringify(names, null, 2)};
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
