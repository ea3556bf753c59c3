'use strict';
// The Node.js package's memory over repeated open()/capture()/close() cycles, as a server that
// opens a capture per request does it. Every 20 cycles it prints
//   cycles N rss MiB frames F no-duplication D
// (rss: the process's working set, after a garbage collection when node runs with --expose-gc,
// so that the frame buffers waiting for one do not hide the trend), and at the end the growth
// from cycle 20 on. A capture that brings -2 (Wine's own Direct3D cannot duplicate) is counted,
// any other error ends the run.
//   node [--expose-gc] node_cycles.js PACKAGE-DIR CYCLES
const path = require('node:path');

const [packageDir, cycleText] = process.argv.slice(2);
const cycles = Number(cycleText);
const vitrine = require(path.resolve(packageDir));
const mib = () => {
  if (global.gc) global.gc();
  return process.memoryUsage().rss / 2 ** 20;
};

let frames = 0;
let noDuplication = 0;
let after20 = null;
for (let cycle = 1; cycle <= cycles; ++cycle) {
  const m = vitrine.open();
  try {
    let frame = null;
    for (let tries = 0; !frame && tries < 10; ++tries) frame = m.capture();
    if (frame) ++frames;
  } catch (error) {
    if (error.code !== -2) throw error;
    ++noDuplication;
  } finally {
    m.close();
  }
  if (cycle % 20 === 0) {
    const rss = mib();
    if (cycle === 20) after20 = rss;
    console.log(`cycles ${cycle} rss ${rss.toFixed(1)} MiB frames ${frames} no-duplication ${noDuplication}`);
  }
}
if (after20 !== null) console.log(`growth from cycle 20 to ${cycles}: ${(mib() - after20).toFixed(1)} MiB`);
