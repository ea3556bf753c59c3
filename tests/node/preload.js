'use strict';
// node --require preload.js PROGRAM: the stand-in d3d11.dll at VITRINE_STANDIN loaded before the
// program loads Vitrine.dll, its output 0 the machine's primary monitor, so that a program that
// knows nothing of the stand-in (docs/node.md's example) captures its frames.
const path = require('node:path');
const standin = require('./standin.js');

const api = standin.load(path.resolve(process.env.VITRINE_STANDIN));
api.reset();
api.setOutputMonitor(0, standin.SI_MONITOR_REAL);
