'use strict';
// What the Node.js package's pictures and frames cost, on the stand-in, at 1080p and 4K:
//   png WIDTHxHEIGHT screenshot MEDIAN zlib MEDIAN bytes SIZE BASELINE-SIZE     ms each
// one m.screenshot({ format: 'png' }) against the plain zlib baseline: zlib.deflateSync of the
// same frame's BGRA bytes as they are (the compression a PNG encoder cannot do without, with no
// PNG of its own), each the median of REPETITIONS, taking turns; the frame is the stand-in's
// pattern (its GPU copy drawn), and
//   frames WIDTHxHEIGHT CPU-MS-PER-FRAME over N frames in WALL s
// the process's CPU time (every thread: koffi's worker too) per frame of m.frames() at no rate
// limit, the stand-in's GPU copy free, as bench_node has it. Wine's GetProcessTimes counts in
// steps of 10 ms, so N is hundreds. Between the two,
//   all WIDTHxHEIGHT monitors N captureAll MEDIAN per-monitor MEDIAN/N capture MEDIAN   ms
// one m.captureAll() of N monitors of that size against one m.captureAsync({ copy: true }) of
// the open monitor, each the median of REPETITIONS, taking turns.
//   node node_picture.js STANDIN-DLL PACKAGE-DIR REPETITIONS FRAMES WIDTHxHEIGHT...
const path = require('node:path');
const zlib = require('node:zlib');
const standinModule = require('../tests/node/standin.js');

const [standinDll, packageDir, repetitionText, frameText, ...sizes] = process.argv.slice(2);
const repetitions = Number(repetitionText);
const frameCount = Number(frameText);
const standin = standinModule.load(path.resolve(standinDll));
const vitrine = require(path.resolve(packageDir));
const dll = path.join(path.resolve(packageDir), 'dll', process.arch, 'version2', 'Vitrine.dll');

const MONITORS = 2; // captureAll()'s, each of the size measured
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const cpuMs = () => {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
};

async function main() {
  // Reset once: the package keeps the DLL loaded from size to size, and a reset would delete
  // the device objects it holds.
  standin.reset();
  standin.setUnwindCheck(0); // the stand-in's own check, which the platform does not make
  standin.setOutputs(MONITORS);
  for (const size of sizes) {
    const [width, height] = size.split('x').map(Number);
    for (let output = 0; output < MONITORS; ++output) standin.setDesktop(output, width, height);
    standin.setCopyPixels(1);
    const m = standinModule.openOn(standin, vitrine, { dll }, dll);
    try {
      const frame = await m.captureAsync({ copy: true });
      const png = [];
      const baseline = [];
      let bytes = 0;
      let baselineBytes = 0;
      for (let i = 0; i < repetitions; ++i) {
        let started = performance.now();
        bytes = (await m.screenshot({ format: 'png' })).length;
        png.push(performance.now() - started);
        started = performance.now();
        baselineBytes = zlib.deflateSync(frame.data).length;
        baseline.push(performance.now() - started);
      }
      console.log(`png ${size} screenshot ${median(png).toFixed(1)} zlib ${median(baseline).toFixed(1)} bytes ${bytes} ${baselineBytes}`);

      const all = [];
      const one = [];
      for (let i = 0; i < repetitions; ++i) {
        let started = performance.now();
        const shots = await m.captureAll();
        all.push(performance.now() - started);
        if (shots.length !== MONITORS) throw new Error(`captureAll() gave ${shots.length} monitors`);
        started = performance.now();
        await m.captureAsync({ copy: true });
        one.push(performance.now() - started);
      }
      console.log(`all ${size} monitors ${MONITORS} captureAll ${median(all).toFixed(1)} per-monitor ` +
        `${(median(all) / MONITORS).toFixed(1)} capture ${median(one).toFixed(1)}`);

      standin.setCopyPixels(0);
      let frames = 0;
      const wall = performance.now();
      const cpu = cpuMs();
      for await (const f of m.frames({ fps: 1e6, count: frameCount })) frames += f.width === width ? 1 : 0;
      const perFrame = (cpuMs() - cpu) / frames;
      console.log(`frames ${size} ${perFrame.toFixed(2)} over ${frames} frames in ${((performance.now() - wall) / 1000).toFixed(1)} s`);
    } finally {
      m.close();
    }
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
