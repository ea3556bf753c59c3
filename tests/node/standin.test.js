'use strict';
// The Node.js package against the stand-in d3d11.dll, run by Windows node.exe under Wine:
// frames checked pixel by pixel, the size negotiation, time-outs, a lost duplication and its
// recovery, an error of each kind, asynchronous captures one at a time, both builds.
// Environment: VITRINE_PACKAGE (the staged package, holding this architecture's DLLs),
// VITRINE_STANDIN (the stand-in d3d11.dll), VITRINE_SCRATCH (a folder of the build tree this
// file fills).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const koffi = require('koffi');
const standinModule = require('./standin.js');

const { OP, IFACE, HRESULT } = standinModule;
const packageDir = process.env.VITRINE_PACKAGE;
const standin = standinModule.load(path.resolve(process.env.VITRINE_STANDIN));
const vitrine = require(packageDir);
const dll = (version) => path.join(packageDir, 'dll', process.arch, `version${version}`, 'Vitrine.dll');
const DRIVER_TYPES = [1, 5, 2]; // hardware, WARP, reference: every one the library tries

const scratch = path.resolve(process.env.VITRINE_SCRATCH);
fs.rmSync(scratch, { recursive: true, force: true });
let copies = 0;

// A copy of the packaged build `version` at a path of its own, which the package loads as a
// module of its own. The package keeps every module it loaded, and the stand-in's reset deletes
// the objects an earlier module still holds: each case takes a new one.
function freshDll(version = 2) {
  const file = path.join(scratch, `copy${++copies}`, 'Vitrine.dll');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.copyFileSync(dll(version), file);
  return file;
}

// Each case on a reset stand-in (then `prepare`d) and a fresh copy of the build
// `options.version` (default 2), closed after it; the stand-in's ledger must have seen no
// violation.
function withMonitor(options, body, prepare = () => {}) {
  return async () => {
    standin.reset();
    prepare();
    const m = standinModule.openOn(standin, vitrine, { ...options, dll: freshDll(options.version) });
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

test('the package loads the build of this process architecture', () => {
  standin.reset();
  const m = standinModule.openOn(standin, vitrine, {}, dll(2));
  m.close();
  assert.equal(m.dll, dll(2));
  assert.equal(m.version, 2);
});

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
      assert.equal(standin.held(IFACE.DUPLICATION), 0, 'the lost duplication is dropped');
      assertPattern(await m[mode](), 640, 480);
      assert.equal(standin.held(IFACE.DUPLICATION), 1);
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
    const file = freshDll();
    const expected = { name: 'VitrineError', code: c.code, resultName: c.resultName,
      actions: c.actions, action: c.actions[0] };
    if (c.init) {
      c.init();
      assert.throws(() => standinModule.openOn(standin, vitrine, { dll: file }),
        { ...expected, operation: 'DXGI_Init' });
      standin.clearFaults(); // the library stays loaded with what it made: open continues
    }
    const m = standinModule.openOn(standin, vitrine, { dll: file });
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

// Where VitrineDiagnosis.dll finds that capture cannot work here, the error gives up at once with
// its cause: the monitors on a second adapter (DXGI_Init's -14), a duplication that the only
// adapter does not support (-2). Once the platform changes, the package goes on.
const giveUpCases = [
  { name: 'OtherAdapter', init: () => standin.setAdapters(2, 1, 0), code: -14,
    cause: 'other-adapter', hresult: HRESULT.DXGI_ERROR_NOT_FOUND, failedStep: 'output' },
  { name: 'UnsupportedOnTheOnlyAdapter',
    capture: (m) => { m.pause(); standin.failAlways(OP.DUPLICATE_OUTPUT, HRESULT.DXGI_ERROR_UNSUPPORTED); },
    code: -2, cause: 'no-duplication-here', hresult: HRESULT.DXGI_ERROR_UNSUPPORTED, failedStep: 'duplicate' },
];
for (const c of giveUpCases) {
  test(`${c.name}: gives up at once with the diagnosis's ${c.cause}`, async () => {
    standin.reset();
    const file = freshDll();
    const expected = { name: 'VitrineError', code: c.code, action: 'give-up', actions: ['give-up'],
      cause: c.cause, hresult: c.hresult };
    const assertGivenUp = (error) => {
      for (const [key, value] of Object.entries(expected)) assert.deepEqual(error[key], value, key);
      assert.equal(error.diagnosis.failedStep, c.failedStep);
      assert.equal(error.diagnosis.canWorkHere, false);
      assert.equal(error.remedy, error.diagnosis.remedy);
      assert.match(error.message, new RegExp(`gave up: ${c.cause}: `));
      return true;
    };
    if (c.init) {
      c.init();
      assert.throws(() => standinModule.openOn(standin, vitrine, { dll: file }), assertGivenUp);
      standin.setAdapters(1, 0, 0); // the program moved to the GPU that drives the monitors
    }
    const m = standinModule.openOn(standin, vitrine, { dll: file });
    try {
      if (c.capture) {
        c.capture(m);
        assert.throws(() => m.capture(), assertGivenUp);
        await assert.rejects(m.captureAsync(), assertGivenUp);
        standin.clearFaults();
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
  assert.equal(standin.held(IFACE.DUPLICATION), 0);
  assertPattern(m.capture(), 640, 480);
  assert.equal(standin.held(IFACE.DUPLICATION), 1);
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

test('the version 1 build: output 0, no rectangle, the size taken from the frame, no list of monitors', withMonitor({ version: 1, output: 2 }, (m) => {
  assert.equal(m.version, 1);
  assert.equal(m.output, 0);
  assert.equal(m.fellBack, true);
  assert.equal(m.monitor, null);
  assertPattern(m.capture(), 640, 480);
  assert.throws(() => m.monitors(), /version 1 build/);
}));

test('the ES module entry exports the same API, and both a default export', async () => {
  const esm = await import(require('node:url').pathToFileURL(path.join(packageDir, 'index.mjs')));
  assert.equal(esm.open, vitrine.open);
  assert.equal(esm.default.VitrineError, vitrine.VitrineError);
  assert.equal(vitrine.default, vitrine);
});

test('one open monitor per DLL', withMonitor({}, (m) => {
  assert.throws(() => vitrine.open({ dll: m.dll }), /open already/);
}));

// The DLL stays loaded after close(): unloading it left Direct3D's memory and threads behind at
// every cycle. The module is the same one after close(), and opening again continues on its
// device instead of creating another.
test('close() keeps the library: open() again continues on the same module and device', withMonitor({}, (first) => {
  const GetModuleHandleW = koffi.load('kernel32.dll').func('__stdcall', 'GetModuleHandleW', 'void *', ['str16']);
  const module = koffi.address(GetModuleHandleW(first.dll));
  first.capture();
  first.close();
  assert.equal(koffi.address(GetModuleHandleW(first.dll)), module);
  const again = vitrine.open({ dll: first.dll });
  try {
    assertPattern(again.capture(), 640, 480);
    assert.equal(standin.held(IFACE.DEVICE), 1, 'one device over both opens');
    assert.equal(standin.held(IFACE.DUPLICATION), 1);
  } finally {
    again.close();
  }
  assert.equal(standin.held(IFACE.DUPLICATION), 0, 'close() gives the duplication up');
}));

// Three made-up monitors, output 1's frames of a size of their own, so that a capture tells
// which output is selected.
const threeOutputs = () => {
  standin.setOutputs(3);
  standin.setDesktop(1, 320, 200);
};
const expectedMonitors = () => [0, 1, 2].map((index) => {
  const { left, top, right, bottom } = standin.monitorRect(index);
  return { index, left, top, right, bottom, width: right - left, height: bottom - top };
});

test('monitors() lists every output and leaves the monitor on its own', withMonitor({ output: 1 }, (m) => {
  assert.deepEqual(m.monitors(), expectedMonitors());
  assert.equal(m.output, 1);
  assert.equal(m.fellBack, false);
  const { index, ...rect } = expectedMonitors()[1];
  assert.deepEqual(m.monitor, rect);
  assertPattern(m.capture(), 320, 200);
  assert.deepEqual(vitrine.monitors({ dll: m.dll }), expectedMonitors(), 'the module-level list, through the open monitor');
  assertPattern(m.capture(), 320, 200);
}, threeOutputs));

test('vitrine.monitors() with no monitor open lists the outputs and leaves the DLL closed', () => {
  standin.reset();
  threeOutputs();
  const file = freshDll();
  assert.deepEqual(standinModule.interposed(standin, file, () => vitrine.monitors({ dll: file })), expectedMonitors());
  assert.equal(standin.held(IFACE.DUPLICATION), 0);
  vitrine.open({ dll: file }).close();
  assert.deepEqual(standin.violations(), []);
});

// frames() ends by itself: after `count` frames, on a break (leaving no capture running), and at
// once when its signal aborts during the wait between frames.
test('frames() ends after count, on break, and on an abort during its wait', withMonitor({}, async (m) => {
  const counted = [];
  for await (const frame of m.frames({ count: 3 })) counted.push(frame.data[3]);
  assert.equal(counted.length, 3);

  for await (const frame of m.frames()) {
    assert.ok(frame);
    break;
  }
  assert.ok(m.capture(), 'no capture left running after the break');

  const controller = new AbortController();
  const started = performance.now();
  for await (const frame of m.frames({ fps: 0.5, signal: controller.signal })) {
    assert.ok(frame);
    setTimeout(() => controller.abort(), 20);
  }
  assert.ok(performance.now() - started < 1000, 'the 2 s wait ends with the abort');

  for (const options of [{ fps: 0 }, { count: -1 }, { count: 1.5 }]) {
    await assert.rejects(m.frames(options).next(), RangeError, JSON.stringify(options));
  }
}));

// An Electron app's files are read from its asar archive, its DLLs shipped unpacked beside it:
// the package, at app.asar/node_modules/vitrine, loads its DLL from app.asar.unpacked/.
test('inside an asar archive, the DLL comes from app.asar.unpacked', () => {
  const app = path.join(scratch, 'resources', 'app.asar', 'node_modules', 'vitrine');
  const unpacked = path.join(scratch, 'resources', 'app.asar.unpacked', 'node_modules', 'vitrine');
  fs.cpSync(packageDir, app, { recursive: true, filter: (from) => from !== path.join(packageDir, 'dll') });
  // Only the DLL the case loads, file by file: under Wine, a recursive cpSync of the dll folder
  // crashes node.exe when the build's path holds a letter beyond ASCII.
  const file = path.join(unpacked, 'dll', process.arch, 'version2', 'Vitrine.dll');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.copyFileSync(path.join(packageDir, 'dll', process.arch, 'version2', 'Vitrine.dll'), file);
  standin.reset();
  const m = standinModule.openOn(standin, require(app), {}, file);
  try {
    assert.equal(m.dll, file);
    assertPattern(m.capture(), 640, 480);
  } finally {
    m.close();
  }
});
