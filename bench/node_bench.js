'use strict';
// The Node.js package's cost per frame on the stand-in, to set against vitrine-host-loop's C
// host on the same stand-in (bench/node_bench.sh runs both, in turns). Per size it prints
//   node WIDTHxHEIGHT median p10 p90      microseconds per capture() that brought a frame
//   share WIDTHxHEIGHT direct MEDIAN package MEDIAN   the same, taking turns call by call with
//                                                    DXGI_Capture called straight through koffi
//   lag WIDTHxHEIGHT sync MAX P99 MEDIAN (TICKS) async ... idle ...
// the second line the lateness, in milliseconds, of a 1 ms timer chain while the same number of
// frames is captured with capture() (yielding to the event loop between calls) and with
// captureAsync(), and while nothing runs: how long the event loop is held.
//   node node_bench.js STANDIN-DLL PACKAGE-DIR REPETITIONS WIDTHxHEIGHT...
const path = require('node:path');
const { setImmediate: yieldToLoop } = require('node:timers/promises');
const koffi = require('koffi');
const standinModule = require('../tests/node/standin.js');

const [standinDll, packageDir, repetitionText, ...sizes] = process.argv.slice(2);
const repetitions = Number(repetitionText);
const standin = standinModule.load(path.resolve(standinDll));
const vitrine = require(path.resolve(packageDir));
const dll = path.join(path.resolve(packageDir), 'dll', process.arch, 'version2', 'Vitrine.dll');
const { names } = require(path.join(path.resolve(packageDir), 'lib', 'header.js'));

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

// Microseconds of DXGI_Capture called straight through koffi and of m.capture(), taking turns
// call by call in this process, so that the load of the machine falls on both alike.
function packageShare(m, width, height) {
  const lib = koffi.load(dll);
  const capture = lib.func('__stdcall', names.CAPTURE, 'int32', ['int32 *', 'int32 *', 'uint8 *']);
  const w = new Int32Array(1);
  const h = new Int32Array(1);
  const buffer = Buffer.allocUnsafeSlow(width * height * 4);
  const direct = [];
  const packaged = [];
  for (let i = 0; i < 2 * repetitions; ++i) {
    w[0] = width;
    h[0] = height;
    const before = process.hrtime.bigint();
    const ok = i % 2 ? m.capture() !== null : capture(w, h, buffer) === 0;
    const after = process.hrtime.bigint();
    if (!ok) throw new Error(`no ${width}x${height} frame`);
    (i % 2 ? packaged : direct).push(Number(after - before) / 1000);
  }
  lib.unload();
  return [sorted(direct), sorted(packaged)];
}

async function main() {
  // Reset once: the package keeps the DLL loaded from size to size, and a reset would delete
  // the device objects it holds.
  standin.reset();
  standin.setCopyPixels(0);
  standin.setUnwindCheck(0); // the stand-in's own check, which the platform does not make
  for (const size of sizes) {
    const [width, height] = size.split('x').map(Number);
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
    const [direct, packaged] = packageShare(m, width, height);
    console.log(`share ${size} direct ${at(direct, 0.5).toFixed(1)} package ${at(packaged, 0.5).toFixed(1)}`);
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
