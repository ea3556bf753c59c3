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
  assert.throws(() => vitrine.diagnose({ dll: m.dll }), { code: 'VITRINE_BUSY' });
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
  // Wine's primary monitor is its first display, as the made-up output 0 is named.
  return { index, name: `\\\\.\\DISPLAY${index + 1}`, primary: index === 0, rotation: 0, scale: null,
    left, top, right, bottom, width: right - left, height: bottom - top };
});

test('monitors() lists every output and leaves the monitor on its own', withMonitor({ output: 1 }, (m) => {
  assert.deepEqual(m.monitors(), expectedMonitors());
  assert.equal(m.output, 1);
  assert.equal(m.fellBack, false);
  const { index, name, primary, rotation, scale, ...rect } = expectedMonitors()[1];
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

// Every pixel of `picture` ({ width, height, pixel(x, y) } as 0xAARRGGBB) is the stand-in's
// last frame's pixel `source(x, y)` gives, its alpha made opaque.
function assertPicture(picture, width, height, source = (x, y) => [x, y]) {
  assert.equal(picture.width, width);
  assert.equal(picture.height, height);
  const sequence = standin.frameSequence();
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const want = (standin.pixel(...source(x, y), sequence) | 0xff000000) >>> 0;
      const got = picture.pixel(x, y);
      if (got !== want) assert.fail(`pixel (${x}, ${y}): ${got.toString(16)}, not ${want.toString(16)}`);
    }
  }
}

// A PNG read back: its chunks' CRCs, the IHDR, and rows of filter 0 (what the package writes).
function readPng(file) {
  const zlib = require('node:zlib');
  assert.deepEqual(file.subarray(0, 8), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  const chunks = {};
  for (let at = 8; at < file.length; ) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    assert.equal(file.readUInt32BE(at + 8 + length), zlib.crc32(file.subarray(at + 4, at + 8 + length)), `${type}'s CRC`);
    chunks[type] = Buffer.concat([chunks[type] || Buffer.alloc(0), file.subarray(at + 8, at + 8 + length)]);
    at += 12 + length;
  }
  const width = chunks.IHDR.readUInt32BE(0), height = chunks.IHDR.readUInt32BE(4);
  assert.deepEqual([...chunks.IHDR.subarray(8)], [8, 2, 0, 0, 0], 'RGB, 8 bits, not interlaced');
  assert.ok('IEND' in chunks);
  const raw = zlib.inflateSync(chunks.IDAT);
  const row = width * 3 + 1;
  assert.equal(raw.length, row * height);
  for (let y = 0; y < height; ++y) assert.equal(raw[y * row], 0, `row ${y}'s filter`);
  return { width, height, pixel: (x, y) => (0xff000000 | raw.readUIntBE(y * row + 1 + x * 3, 3)) >>> 0 };
}

// Each form of a screenshot read as a picture.
const readers = {
  png: readPng,
  bgra: (b) => ({ width: b.width, height: b.height, pixel: (x, y) => b.readUInt32LE(y * b.stride + x * 4) }),
  rgba: (b) => ({ width: b.width, height: b.height,
    pixel: (x, y) => b.readUInt8(y * b.stride + x * 4 + 3) * 2 ** 24 + b.readUIntBE(y * b.stride + x * 4, 3) }),
};

test('screenshot() of each format: the frame\'s pixels with an opaque alpha byte', async (t) => {
  for (const format of ['png', 'bgra', 'rgba']) {
    await t.test(format, async () => {
      standin.reset();
      standin.setDesktop(0, 33, 17);
      const file = freshDll();
      const picture = await standinModule.interposed(standin, file, () => vitrine.screenshot({ dll: file, format }));
      assert.ok(Buffer.isBuffer(picture));
      assert.equal(picture.format, format);
      if (format !== 'png') {
        assert.equal(picture.stride, 33 * 4);
        assert.equal(picture.length, 33 * 4 * 17);
      }
      assertPicture(readers[format](picture), 33, 17);
      assert.equal(standin.held(IFACE.DUPLICATION), 0, 'the monitor opened for it is closed');
      vitrine.open({ dll: file }).close(); // and the DLL free again
      assert.deepEqual(standin.violations(), []);
    });
  }
});

test('screenshot() waits for the first frame within its bound, and a region is cut from it', withMonitor({}, async (m) => {
  standin.setDesktop(0, 64, 48);
  for (let i = 0; i < 5; ++i) standin.queueWait(HRESULT.DXGI_ERROR_WAIT_TIMEOUT, 0);
  assertPicture(readers.bgra(await m.screenshot({ format: 'bgra' })), 64, 48);

  standin.queueWait(HRESULT.DXGI_ERROR_WAIT_TIMEOUT, 0);
  await assert.rejects(m.screenshot({ timeout: 0 }), { code: 'VITRINE_NO_FRAME' });

  const cut = await m.screenshot({ format: 'rgba', region: { left: 10, top: 7, width: 20, height: 5 } });
  assert.equal(cut.stride, 20 * 4);
  assertPicture(readers.rgba(cut), 20, 5, (x, y) => [x + 10, y + 7]);
  for (const bad of [{ left: 50, top: 0, width: 20, height: 5 }, { left: 0, top: 0, width: 0, height: 1 },
    { left: '0', top: 0, width: 1, height: 1 }, null]) {
    await assert.rejects(m.screenshot({ region: bad }), { code: 'VITRINE_BAD_ARGUMENT' }, JSON.stringify(bad));
  }
}));

// A monitor turned by 90, 180 or 270 degrees (DXGI_MODE_ROTATION 2, 3, 4) shows a 64 x 48
// picture from frames of its panel, 48 x 64 when sideways; upright, the picture's pixel (x, y)
// is the frame's pixel `source` gives.
const turns = [
  { degrees: 90, rotation: 2, frame: [48, 64], source: (x, y) => [y, 64 - 1 - x] },
  { degrees: 180, rotation: 3, frame: [64, 48], source: (x, y) => [64 - 1 - x, 48 - 1 - y] },
  { degrees: 270, rotation: 4, frame: [48, 64], source: (x, y) => [48 - 1 - y, x] },
];
test('upright frames of a turned monitor, and its rotation in monitors()', async (t) => {
  for (const c of turns) {
    await t.test(`${c.degrees} degrees`, withMonitor({ upright: true }, async (m) => {
      assert.equal(m.monitors()[0].rotation, c.degrees);
      const frame = m.capture();
      assert.equal(m.rotation, c.degrees);
      assertPicture({ width: frame.width, height: frame.height,
        pixel: (x, y) => (frame.data.readUInt32LE((y * frame.width + x) * 4) | 0xff000000) >>> 0 }, 64, 48, c.source);
      assertPicture(readers.bgra(await m.screenshot({ format: 'bgra' })), 64, 48, c.source);
      const [raw] = await Array.fromAsync(m.frames({ count: 1, upright: false }));
      assert.deepEqual([raw.width, raw.height], c.frame, 'upright: false gives the panel\'s frame');
    }, () => {
      standin.setDesktop(0, ...c.frame);
      standin.setOutputRotation(0, c.rotation);
    }));
  }
});

// Every misuse is an error with a code, and its message quotes the value given.
test('misuses throw errors with a code that quote what was given', withMonitor({}, async (m) => {
  const cases = [
    [() => vitrine.open({ dll: m.dll }), 'VITRINE_OPEN_ALREADY', /open already \(output 0\)/],
    [() => vitrine.open({ output: '1' }), 'VITRINE_BAD_ARGUMENT', /not '1'/],
    [() => vitrine.open({ version: 3 }), 'VITRINE_BAD_ARGUMENT', /1 or 2, not 3/],
    [() => vitrine.open({ dll: m.dll, upright: 'yes' }), 'VITRINE_BAD_ARGUMENT', /not 'yes'/],
    [() => m.reinit({ output: -1 }), 'VITRINE_BAD_ARGUMENT', /not -1/],
    [() => m.screenshot({ format: 'jpeg' }), 'VITRINE_BAD_ARGUMENT', /'png', 'bgra', 'rgba', not 'jpeg'/],
    [() => m.screenshot({ timeout: '5' }), 'VITRINE_BAD_ARGUMENT', /not '5'/],
    [() => m.frames({ fps: '30' }).next(), 'VITRINE_BAD_ARGUMENT', /not '30'/],
    [() => vitrine.screenshot({ dll: m.dll, output: 4 }), 'VITRINE_BAD_ARGUMENT', /not 4/],
  ];
  for (const [call, code, message] of cases) {
    await assert.rejects(async () => call(), { code, message }, String(call));
  }
}));

test('close() waits for pending captures, after which every call is VITRINE_CLOSED', async () => {
  standin.reset();
  const file = freshDll();
  const m = standinModule.openOn(standin, vitrine, { dll: file });
  const pending = [m.captureAsync({ copy: true }), m.captureAsync({ copy: true })];
  const closed = m.close();
  assert.equal(m.close(), closed, 'a second close() is the same');
  await assert.rejects(m.captureAsync(), { code: 'VITRINE_CLOSED' });
  assert.throws(() => vitrine.open({ dll: file }), { code: 'VITRINE_OPEN_ALREADY' }, 'still closing');
  assert.deepEqual((await Promise.all(pending)).map((frame) => frame.width), [640, 640]);
  await closed;
  assert.equal(standin.held(IFACE.DUPLICATION), 0, 'paused once the captures ended');
  for (const call of [() => m.capture(), () => m.pause(), () => m.monitors(), () => m.reinit()]) {
    assert.throws(call, { code: 'VITRINE_CLOSED' });
  }
  await assert.rejects(m.screenshot(), { code: 'VITRINE_CLOSED' });
  await assert.rejects(m.captureAll(), { code: 'VITRINE_CLOSED' });
  assert.deepEqual(await m.frames().next(), { done: true, value: undefined }, 'frames() of a closed monitor end');
  vitrine.open({ dll: file }).close();
  assert.deepEqual(standin.violations(), []);
});

test('frames() with throwOnAbort rejects with the signal\'s reason', withMonitor({}, async (m) => {
  const controller = new AbortController();
  const reason = new Error('enough');
  let seen = 0;
  await assert.rejects(async () => {
    for await (const frame of m.frames({ fps: 100, signal: controller.signal, throwOnAbort: true })) {
      assert.ok(frame);
      ++seen;
      controller.abort(reason);
    }
  }, (error) => error === reason);
  assert.equal(seen, 1);
  await assert.rejects(async () => {
    for await (const frame of m.frames({ fps: 0.5, signal: AbortSignal.timeout(20), throwOnAbort: true })) assert.ok(frame);
  }, { name: 'TimeoutError' });
}));

test('captureAll() gives every monitor\'s frame with its rectangle, and keeps the output', withMonitor({ output: 2 }, async (m) => {
  const shots = await m.captureAll();
  assert.deepEqual(shots.map(({ frame, ...info }) => info), expectedMonitors());
  const sizes = expectedMonitors().map(({ width, height }, index) => (index === 1 ? [320, 200] : [width, height]));
  assert.deepEqual(shots.map(({ frame }) => [frame.width, frame.height]), sizes);
  assert.notEqual(shots[0].frame.data, shots[2].frame.data, 'a Buffer each');
  assert.equal(m.output, 2);
  assertPattern(m.capture(), ...sizes[2]);
  assert.equal((await vitrine.captureAll({ dll: m.dll })).length, 3, 'through the open monitor');
  const v1 = vitrine.open({ version: 1, dll: freshDll(1) });
  try {
    await assert.rejects(v1.captureAll(), /version 1 build/);
  } finally {
    v1.close();
  }
}, threeOutputs));

// A failure that lasts past the header's bound ends in giving up, with the diagnosis's cause, and
// not before: its diagnosis says capture may work here ('no-device', 'access-denied'), so only
// the bound ends the row.
const bounds = vitrine.bounds;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const assertLasting = (error, code, cause, action) => {
  assert.equal(error.code, code);
  assert.equal(error.action, action);
  assert.equal(error.cause, cause);
  assert.equal(error.diagnosis.canWorkHere, true);
  assert.equal(typeof error.hresult, 'number');
};

test('a DXGI_Init failure that lasts gives up at the 10 s bound, in real time', async () => {
  standin.reset();
  const file = freshDll();
  DRIVER_TYPES.forEach((type) => standin.failDriver(type, HRESULT.E_FAIL));
  // Each try's start and end: the package reads its clock somewhere between the two, the row's
  // start within the first try, so the bound is checked against what those spans allow.
  const tries = [];
  for (;;) {
    const start = performance.now();
    const error = (() => {
      try {
        standinModule.openOn(standin, vitrine, { dll: file }).close();
      } catch (thrown) {
        return thrown;
      }
      return assert.fail('DXGI_Init succeeded with every driver type refused');
    })();
    tries.push({ start, end: performance.now(), error });
    if (error.action === 'give-up') break;
    assertLasting(error, -11, 'no-device', 'reinit');
    await sleep(bounds.RETRY_PAUSE);
  }
  const [first, before, last] = [tries[0], tries.at(-2), tries.at(-1)];
  assertLasting(last.error, -11, 'no-device', 'give-up');
  assert.match(last.error.message, /gave up: no-device: /);
  assert.ok(last.end - first.start >= bounds.INIT_GIVE_UP, `gave up after ${last.end - first.start} ms`);
  assert.ok(before.start - first.end < bounds.INIT_GIVE_UP, 'the try before was within the bound');
  const late = last.start - first.end - bounds.INIT_GIVE_UP;
  assert.ok(late < 2000, `gave up ${late} ms after the bound`);
  standin.clearFaults();
  standinModule.openOn(standin, vitrine, { dll: file }).close();
  assert.deepEqual(standin.violations(), []);
});

// 60 s of failing captures, the package's clock moved on: the row ends in giving up at the
// bound, synchronously and asynchronously alike, and a frame starts a new row.
test('a capture failure that lasts gives up at the 60 s bound, and a frame ends the row', withMonitor({}, async (m) => {
  const clock = require(path.join(packageDir, 'lib', 'clock.js'));
  const realNow = clock.now;
  let moved = 0;
  clock.now = () => realNow() + moved;
  try {
    const lasting = () => {
      m.pause();
      standin.failAlways(OP.DUPLICATE_OUTPUT, HRESULT.E_ACCESSDENIED);
    };
    lasting();
    const first = (() => {
      try {
        return m.capture();
      } catch (error) {
        return error;
      }
    })();
    const { cause } = first;
    assertLasting(first, -2, cause, 'retry');
    moved = bounds.CAPTURE_GIVE_UP - 1000;
    await assert.rejects(m.captureAsync(), (error) => (assertLasting(error, -2, cause, 'retry'), true));
    moved = bounds.CAPTURE_GIVE_UP;
    assert.throws(() => m.capture(), (error) => (assertLasting(error, -2, cause, 'give-up'), true));
    await assert.rejects(m.captureAsync(), (error) => (assertLasting(error, -2, cause, 'give-up'), true));

    standin.clearFaults();
    assertPattern(m.capture(), 640, 480);
    moved += bounds.CAPTURE_GIVE_UP;
    lasting();
    assert.throws(() => m.capture(), (error) => (assertLasting(error, -2, cause, 'retry'), true), 'a new row');
    standin.clearFaults();
  } finally {
    clock.now = realNow;
  }
}));
