'use strict';
// The Node.js package against the stand-in d3d11.dll, run by Windows node.exe under Wine:
// frames checked pixel by pixel, the size negotiation, time-outs, a lost duplication and its
// recovery, an error of each kind, asynchronous captures one at a time, both builds.
// Environment: VITRINE_PACKAGE (the staged package, holding this architecture's DLLs),
// VITRINE_STANDIN (the stand-in d3d11.dll).
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const standinModule = require('./standin.js');

const { OP, HRESULT } = standinModule;
const packageDir = process.env.VITRINE_PACKAGE;
const standin = standinModule.load(path.resolve(process.env.VITRINE_STANDIN));
const vitrine = require(packageDir);
const dll = (version) => path.join(packageDir, 'dll', process.arch, `version${version}`, 'Vitrine.dll');
const SI_DUPLICATION = 7; // StandInIface
const DRIVER_TYPES = [1, 2, 3, 5]; // hardware, reference, null, WARP: every one the library tries

// Each case on a reset stand-in (then `prepare`d) and a freshly loaded library, closed after
// it; the stand-in's ledger must have seen no violation.
function withMonitor(options, body, prepare = () => {}) {
  return async () => {
    standin.reset();
    prepare();
    const m = standinModule.openOn(standin, vitrine, { dll: dll(2), ...options }, options.dll || dll(2));
    try {
      await body(m);
    } finally {
      m.close();
    }
    assert.deepEqual(standin.violations(), []);
  };
}

// Every pixel of `frame` is the stand-in's pattern pixel of its last frame.
function assertPattern(frame, width, height) {
  assert.equal(frame.width, width);
  assert.equal(frame.height, height);
  assert.equal(frame.data.length, width * height * 4);
  const sequence = standin.frameSequence();
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const got = frame.data.readUInt32LE((y * width + x) * 4);
      const want = standin.pixel(x, y, sequence);
      if (got !== want) assert.fail(`pixel (${x}, ${y}) of frame ${sequence}: ${got.toString(16)}, not ${want.toString(16)}`);
    }
  }
}

test('the package loads the build of this process architecture', withMonitor({ dll: undefined }, (m) => {
  assert.equal(m.dll, dll(2));
  assert.equal(m.version, 2);
}));

// Sizes whose rows are tight and padded in the staging texture, taken on by negotiation (-4)
// from the monitor's 640 x 480, synchronously and asynchronously.
const patternCases = [
  { name: 'TightPitch', width: 64, height: 48, align: 4, extra: 0 },
  { name: 'PaddedPitch', width: 33, height: 17, align: 256, extra: 256 },
];
for (const c of patternCases) {
  for (const mode of ['capture', 'captureAsync']) {
    test(`${c.name}: ${mode} negotiates the size and copies every pixel`, withMonitor({}, async (m) => {
      standin.setPitch(c.align, c.extra);
      standin.setDesktop(0, c.width, c.height);
      const first = await m[mode]();
      assertPattern(first, c.width, c.height);
      const second = await m[mode]();
      assertPattern(second, c.width, c.height);
      assert.equal(second.data, first.data, 'the buffer is reused');
      const copy = await m[mode]({ copy: true });
      assertPattern(copy, c.width, c.height);
      assert.notEqual(copy.data, second.data);
    }));
  }
}

test('monitor, requested output and the fall-back to output 0', async (t) => {
  for (const [requested, used] of [[1, 1], [5, 0]]) {
    await t.test(`output ${requested}`, withMonitor({ output: requested }, (m) => {
      assert.equal(m.output, used);
      assert.equal(m.fellBack, requested !== used);
      const { left, top, right, bottom } = standin.monitorRect(used);
      assert.deepEqual(m.monitor, { left, top, right, bottom, width: right - left, height: bottom - top });
      assertPattern(m.capture(), right - left, bottom - top);
    }, () => standin.setOutputs(2)));
  }
});

test('a time-out is null, and a lost duplication a VitrineError after which capture recovers', async (t) => {
  for (const mode of ['capture', 'captureAsync']) {
    await t.test(mode, withMonitor({}, async (m) => {
      standin.queueWait(HRESULT.DXGI_ERROR_WAIT_TIMEOUT, 0);
      assert.equal(await m[mode](), null);
      standin.queueWait(HRESULT.DXGI_ERROR_ACCESS_LOST, 0);
      await assert.rejects(async () => m[mode](), { name: 'VitrineError', code: -20,
        resultName: 'VITRINE_CAPTURE_WAIT_FAILED', action: 'retry' });
      assert.equal(standin.held(SI_DUPLICATION), 0, 'the lost duplication is dropped');
      assertPattern(await m[mode](), 640, 480);
      assert.equal(standin.held(SI_DUPLICATION), 1);
    }));
  }
});

// One error of each action, with the header's name; opening again (the 'reinit' action) after
// a failed DXGI_Init succeeds once the fault is gone.
const errorCases = [
  // DXGI_Init starts a duplication; after a pause the next capture must make one.
  { name: 'NoDuplication', capture: (m) => { m.pause(); standin.fail(OP.DUPLICATE_OUTPUT, 1, HRESULT.E_ACCESSDENIED); },
    code: -2, resultName: 'VITRINE_CAPTURE_NO_DUPLICATION', actions: ['retry', 'reinit', 'give-up'] },
  { name: 'MapFailed', capture: () => standin.fail(OP.MAP, 1, HRESULT.E_FAIL),
    code: -24, resultName: 'VITRINE_CAPTURE_MAP_FAILED', actions: ['retry', 'reinit'] },
  { name: 'NoDevice', init: () => DRIVER_TYPES.forEach((type) => standin.failDriver(type, HRESULT.E_FAIL)),
    code: -11, resultName: 'VITRINE_INIT_NO_DEVICE', actions: ['reinit', 'give-up'] },
  { name: 'NoOutput1', init: () => standin.fail(OP.QUERY_OUTPUT1, 1, HRESULT.E_FAIL),
    code: -15, resultName: 'VITRINE_INIT_NO_OUTPUT1', actions: ['give-up'] },
];
for (const c of errorCases) {
  test(`${c.name}: ${c.resultName} as a VitrineError`, async () => {
    standin.reset();
    const expected = { name: 'VitrineError', code: c.code, resultName: c.resultName,
      actions: c.actions, action: c.actions[0] };
    if (c.init) {
      c.init();
      assert.throws(() => standinModule.openOn(standin, vitrine, { dll: dll(2) }),
        { ...expected, operation: 'DXGI_Init' });
      standin.clearFaults(); // the library stays loaded with what it made: open continues
    }
    const m = standinModule.openOn(standin, vitrine, { dll: dll(2) });
    try {
      if (c.capture) {
        c.capture(m);
        assert.throws(() => m.capture(), { ...expected, operation: 'DXGI_Capture' });
      }
      assertPattern(m.capture(), 640, 480);
    } finally {
      m.close();
    }
    assert.deepEqual(standin.violations(), []);
  });
}

test('pause gives the duplication up until the next capture', withMonitor({}, (m) => {
  m.capture();
  m.pause();
  assert.equal(standin.held(SI_DUPLICATION), 0);
  assertPattern(m.capture(), 640, 480);
  assert.equal(standin.held(SI_DUPLICATION), 1);
}));

test('asynchronous captures run one at a time, in order; synchronous calls wait their turn', withMonitor({}, async (m) => {
  const pending = [m.captureAsync({ copy: true }), m.captureAsync({ copy: true }), m.captureAsync({ copy: true })];
  assert.throws(() => m.capture(), { code: 'VITRINE_BUSY' });
  assert.throws(() => m.pause(), { code: 'VITRINE_BUSY' });
  const frames = await Promise.all(pending);
  const sequences = frames.map((frame) => frame.data[3]); // alpha: the frame's sequence number
  assert.deepEqual(sequences, [sequences[0], sequences[0] + 1, sequences[0] + 2]);
  assert.ok(m.capture());
}));

test('frames() yields frames at the target rate until aborted', withMonitor({}, async (m) => {
  const controller = new AbortController();
  const started = performance.now();
  const sequences = [];
  for await (const frame of m.frames({ fps: 50, signal: controller.signal })) {
    sequences.push(frame.data[3]);
    if (sequences.length === 5) controller.abort();
  }
  assert.equal(sequences.length, 5);
  assert.ok(performance.now() - started >= 4 * 20 - 2, 'five frames at 50 a second take 80 ms');
  assert.deepEqual(sequences, sequences.map((_, i) => sequences[0] + i));
}));

test('the version 1 build: output 0, no rectangle, the size taken from the frame', withMonitor({ dll: dll(1), output: 2 }, (m) => {
  assert.equal(m.version, 1);
  assert.equal(m.output, 0);
  assert.equal(m.fellBack, true);
  assert.equal(m.monitor, null);
  assertPattern(m.capture(), 640, 480);
}));

test('the ES module entry exports the same API, and both a default export', async () => {
  const esm = await import(require('node:url').pathToFileURL(path.join(packageDir, 'index.mjs')));
  assert.equal(esm.open, vitrine.open);
  assert.equal(esm.default.VitrineError, vitrine.VitrineError);
  assert.equal(vitrine.default, vitrine);
});

test('one open monitor per DLL', withMonitor({}, () => {
  assert.throws(() => vitrine.open({ dll: dll(2) }), /open already/);
}));
