'use strict';
// The Node.js package's memory over repeated open()/capture()/close() cycles, as a server that
// opens a capture per request does it, each cycle capturing a frame. Every 50 cycles it prints
//   cycles N rss MiB frames F no-duplication D
// (rss: the process's working set, after a garbage collection when node runs with --expose-gc,
// so that the frame buffers waiting for one do not hide the trend), and at the end the growth
// from cycle 50 on. With VITRINE_PROVIDER naming tests/node's vitrine_provider.dll, the
// duplication provider is installed first, so that Wine's own Direct3D 11 delivers frames. A
// capture that brings -2 (Wine's own Direct3D cannot duplicate) is counted, any other error
// ends the run. Arguments after CYCLES (run-on-xvfb.sh's heads) are not used.
//   node [--expose-gc] node_cycles.js PACKAGE-DIR CYCLES
const path = require('node:path');

const [packageDir, cycleText] = process.argv.slice(2);
const provider = process.env.VITRINE_PROVIDER;
const cycles = Number(cycleText);
const vitrine = require(path.resolve(packageDir));
const mib = () => {
  if (global.gc) global.gc();
  return process.memoryUsage().rss / 2 ** 20;
};
if (provider) {
  const koffi = require('koffi');
  const install = koffi.load(path.resolve(provider)).func('int provider_install(_Out_ char *why, int size)');
  const why = Buffer.alloc(512);
  if (install(why, why.length) !== 0) throw new Error(`the provider is not installed: ${why.toString('latin1').replace(/\0.*$/s, '')}`);
}

let frames = 0;
let noDuplication = 0;
let after50 = null;
let rss = null;
let size = '';
for (let cycle = 1; cycle <= cycles; ++cycle) {
  const m = vitrine.open();
  try {
    let frame = null;
    for (let tries = 0; !frame && tries < 10; ++tries) frame = m.capture();
    if (frame) {
      ++frames;
      size = `${frame.width}x${frame.height}`;
    }
  } catch (error) {
    if (error.code !== -2) throw error;
    ++noDuplication;
  } finally {
    m.close();
  }
  if (cycle % 50 === 0) {
    rss = mib();
    if (cycle === 50) after50 = rss;
    console.log(`cycles ${cycle} rss ${rss.toFixed(1)} MiB frames ${frames} ${size} no-duplication ${noDuplication}`);
  }
}
if (after50 !== null) console.log(`growth from cycle 50 to ${cycles}: ${(rss - after50).toFixed(1)} MiB`);
