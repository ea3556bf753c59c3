'use strict';
// The Node.js package's cost per frame on the stand-in, to set against vitrine-host-loop's C
// host on the same stand-in (bench/node_bench.sh runs both, in turns). Per size it prints
//   node WIDTHxHEIGHT median p10 p90      microseconds per capture() that brought a frame
//   lag WIDTHxHEIGHT sync MAX P99 MEDIAN (TICKS) async ... idle ...
// the second line the lateness, in milliseconds, of a 1 ms timer chain while the same number of
// frames is captured with capture() (yielding to the event loop between calls) and with
// captureAsync(), and while nothing runs: how long the event loop is held.
//   node node_bench.js STANDIN-DLL PACKAGE-DIR REPETITIONS WIDTHxHEIGHT...
const path = require('node:path');
const { setImmediate: yieldToLoop } = require('node:timers/promises');
const standinModule = require('../tests/node/standin.js');

const [standinDll, packageDir, repetitionText, ...sizes] = process.argv.slice(2);
const repetitions = Number(repetitionText);
const standin = standinModule.load(path.resolve(standinDll));
const vitrine = require(path.resolve(packageDir));
const dll = path.join(path.resolve(packageDir), 'dll', process.arch, 'version2', 'Vitrine.dll');

const sorted = (values) => [...values].sort((a, b) => a - b);
const at = (values, fraction) => values[Math.min(values.length - 1, Math.floor(values.length * fraction))];

// The lateness of each tick of a 1 ms timer chain while `work` runs.
async function timerLag(work) {
  const lags = [];
  let running = true;
  let due = performance.now() + 1;
  const tick = () => {
    const now = performance.now();
    lags.push(now - due);
    due = now + 1;
    if (running) setTimeout(tick, 1);
  };
  setTimeout(tick, 1);
  await work();
  running = false;
  await new Promise((resolve) => setTimeout(resolve, 5));
  return sorted(lags);
}

async function main() {
  for (const size of sizes) {
    const [width, height] = size.split('x').map(Number);
    standin.reset();
    standin.setCopyPixels(0);
    standin.setDesktop(0, width, height);
    const m = standinModule.openOn(standin, vitrine, { dll }, dll);
    for (let i = 0; i < 5; ++i) m.capture();
    await m.captureAsync(); // koffi starts its worker thread at the first asynchronous call
    const times = [];
    for (let i = 0; i < repetitions; ++i) {
      const before = process.hrtime.bigint();
      const frame = m.capture();
      const after = process.hrtime.bigint();
      if (!frame || frame.width !== width) throw new Error(`no ${size} frame`);
      times.push(Number(after - before) / 1000);
    }
    const t = sorted(times);
    console.log(`node ${size} ${at(t, 0.5).toFixed(1)} ${at(t, 0.1).toFixed(1)} ${at(t, 0.9).toFixed(1)}`);
    const sync = await timerLag(async () => {
      for (let i = 0; i < repetitions; ++i) {
        m.capture();
        await yieldToLoop();
      }
    });
    const started = performance.now();
    const asynchronous = await timerLag(async () => {
      for (let i = 0; i < repetitions; ++i) await m.captureAsync();
    });
    // The same chain with nothing else to do, as long: what the timers cost on their own.
    const span = performance.now() - started;
    const idle = await timerLag(() => new Promise((resolve) => setTimeout(resolve, span)));
    const show = (lags) => `${lags[lags.length - 1].toFixed(2)} ${at(lags, 0.99).toFixed(2)} ${at(lags, 0.5).toFixed(2)} (${lags.length} ticks)`;
    console.log(`lag ${size} sync ${show(sync)} async ${show(asynchronous)} idle ${show(idle)}`);
    m.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
