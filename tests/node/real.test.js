'use strict';
// The Node.js package on Wine's own Direct3D 11, run by Windows node.exe on a two-monitor X server
// (scripts/wine/run-on-xvfb.sh appends the X server's heads as "left,top,right,bottom"). First as
// Wine is: every monitor's rectangle is the X server's and capturing is -2, since Wine cannot
// duplicate, which VitrineDiagnosis.dll names (E_NOTIMPL, no-duplication-here), so that the
// package gives up at once. Then with the test-side duplication provider loaded into this process from its DLL
// (VITRINE_PROVIDER) and installed before the next DXGI_Init: Wine's device, textures, copy and
// mapping deliver the provider's pattern frames, each pixel checked. node:test runs the tests
// in this file in order, so the first part never sees the provider.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const koffi = require('koffi');

const vitrine = require(process.env.VITRINE_PACKAGE);
const heads = process.argv.slice(2).map((head) => {
  const [left, top, right, bottom] = head.split(',').map(Number);
  return { left, top, right, bottom, width: right - left, height: bottom - top };
});
const DXGI_ERROR_ACCESS_LOST = 0x887a0026 | 0;
const DXGI_ERROR_WAIT_TIMEOUT = 0x887a0027 | 0;
const E_NOTIMPL = 0x80004001 | 0;
// Wine's DuplicateOutput answers E_NOTIMPL: capture cannot work here, and the package says so.
const noDuplication = { name: 'VitrineError', code: -2, operation: 'DXGI_Capture',
  resultName: 'VITRINE_CAPTURE_NO_DUPLICATION', action: 'give-up', actions: ['give-up'],
  cause: 'no-duplication-here', hresult: E_NOTIMPL };

// Runs body on a freshly opened monitor and closes it.
async function withMonitor(options, body) {
  const m = vitrine.open(options);
  try {
    await body(m);
  } finally {
    m.close();
  }
}

test('the X server reports two heads', () => assert.equal(heads.length, 2));

test('on Wine the package gives up within 10 s of open(), with the diagnosis', () => {
  const opened = performance.now();
  const m = vitrine.open({ output: 1 });
  try {
    const error = (() => {
      try {
        m.capture();
      } catch (thrown) {
        return thrown;
      }
      return null;
    })();
    const took = performance.now() - opened;
    assert.ok(error, 'capture() threw');
    console.log(`# ${error.name}: ${error.message} (after ${Math.round(took)} ms)`);
    assert.ok(took < 10000, `gave up after ${took} ms`);
    for (const [key, value] of Object.entries(noDuplication)) assert.deepEqual(error[key], value, key);
    assert.match(error.remedy, /^capture on Windows/);
    const { diagnosis } = error;
    assert.equal(diagnosis.schema, 1);
    assert.equal(diagnosis.probedOutput, 1);
    assert.equal(diagnosis.canWorkHere, false);
    assert.deepEqual(diagnosis.steps.at(-1), { call: 'DuplicateOutput', hresult: E_NOTIMPL, hex: '0x80004001', symbol: 'E_NOTIMPL' });
    assert.match(diagnosis.windows.wine, /^[0-9.]+$/);
    assert.match(diagnosis.program, /node\.exe$/i);
    const listed = diagnosis.adapters.find((a) => a.default).outputs.map((o) => ({ ...o.desktop }));
    assert.deepEqual(listed, heads.map(({ left, top, right, bottom }) => ({ left, top, right, bottom })));
  } finally {
    m.close();
  }
});

test('diagnose() answers what the error carries', () => {
  const { cause, hresult, remedy, diagnosis } = vitrine.diagnose({ output: 0 });
  assert.deepEqual({ cause, hresult }, { cause: 'no-duplication-here', hresult: E_NOTIMPL });
  assert.equal(remedy, diagnosis.remedy);
  assert.equal(diagnosis.output, 0);
});

// A copy of the packaged version 2 build at a path of its own: a module with no row of failures
// yet, whose first failure is diagnosed.
let copies = 0;
function freshDll() {
  const packaged = path.join(process.env.VITRINE_PACKAGE, 'dll', process.arch, 'version2', 'Vitrine.dll');
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vitrine-real-')), `copy${++copies}`, 'Vitrine.dll');
  fs.mkdirSync(path.dirname(file));
  fs.copyFileSync(packaged, file);
  return file;
}

// The diagnosis of a first failure takes about half a second on Wine: a 10 ms timer keeps firing
// while captureAsync() waits for it, and stops while capture() does.
test('the event loop runs while captureAsync() has its failure diagnosed, not capture()', async (t) => {
  for (const [mode, runs] of [['captureAsync', true], ['capture', false]]) {
    await t.test(mode, () => withMonitor({ dll: freshDll() }, async (m) => {
      const ticks = [];
      const timer = setInterval(() => ticks.push(performance.now()), 10);
      const started = performance.now();
      await assert.rejects(async () => m[mode](), noDuplication);
      const took = performance.now() - started;
      clearInterval(timer);
      const gaps = [started, ...ticks].map((at, i, all) => (i ? at - all[i - 1] : 0));
      const longest = Math.max(...gaps, performance.now() - (ticks.at(-1) ?? started));
      assert.ok(took > 100, `the failure and its diagnosis took ${took} ms`);
      assert.equal(longest < took / 2, runs, `${mode}: longest gap between ticks ${longest} ms of ${took} ms`);
    }));
  }
});

test('each output has the X server rectangle, and capturing is -2 as a VitrineError', async (t) => {
  for (const [index, head] of heads.entries()) {
    await t.test(`output ${index}`, () => withMonitor({ output: index }, async (m) => {
      assert.equal(m.output, index);
      assert.equal(m.fellBack, false);
      assert.deepEqual(m.monitor, head);
      assert.throws(() => m.capture(), noDuplication);
      await assert.rejects(m.captureAsync(), noDuplication);
    }));
  }
});

// The heads as monitors() gives them: Wine names its displays in order, the first head is the
// primary, none is turned, and the prefix's DPI (VITRINE_DPI: Wine's 96, or the LogPixels the
// prefix was given) is every monitor's scale against 96. The rectangles stay the X server's
// physical pixels whatever the scale, and so do the frames' sizes (checked with the provider).
const scale = Number(process.env.VITRINE_DPI) / 96;
const listed = heads.map((head, index) => ({ index, name: `\\\\.\\DISPLAY${index + 1}`, primary: index === 0,
  rotation: 0, scale, ...head }));

test('monitors() lists the X server heads', () => assert.deepEqual(vitrine.monitors(), listed));

test('a missing output falls back to output 0', () => withMonitor({ output: heads.length }, (m) => {
  assert.equal(m.output, 0);
  assert.equal(m.fellBack, true);
  assert.deepEqual(m.monitor, heads[0]);
}));

test('the version 1 build selects output 0 and cannot duplicate either', () => withMonitor({ version: 1 }, (m) => {
  assert.equal(m.version, 1);
  assert.throws(() => m.capture(), noDuplication);
}));

test('with the provider loaded from its DLL, Wine delivers pattern frames', async (t) => {
  const lib = koffi.load(path.resolve(process.env.VITRINE_PROVIDER));
  const install = lib.func('int provider_install(_Out_ char *why, int size)');
  const patternPixel = lib.func('uint32 provider_pattern_pixel(uint32 x, uint32 y, uint32 sequence)');
  const frameSequence = lib.func('uint32 provider_frame_sequence()');
  const queueWait = lib.func('void provider_queue_wait(int32 hr)');
  const live = lib.func('int provider_duplications_live()');
  const violations = lib.func('int provider_violation_count()');
  const why = Buffer.alloc(256);
  assert.equal(install(why, why.length), 0, `provider_install: ${why.toString('latin1').replace(/\0.*/s, '')}`);

  // Every pixel of frame is the provider's pattern pixel of its last frame.
  const assertPattern = (frame, head) => {
    assert.equal(frame.width, head.width);
    assert.equal(frame.height, head.height);
    const sequence = frameSequence();
    for (let y = 0; y < frame.height; ++y) {
      for (let x = 0; x < frame.width; ++x) {
        const got = frame.data.readUInt32LE((y * frame.width + x) * 4);
        const want = patternPixel(x, y, sequence);
        if (got !== want) assert.fail(`pixel (${x}, ${y}) of frame ${sequence}: ${got.toString(16)}, not ${want.toString(16)}`);
      }
    }
  };

  for (const [index, head] of heads.entries()) {
    await t.test(`output ${index}, synchronously and asynchronously, and the monitors listed meanwhile`, () => withMonitor({ output: index }, async (m) => {
      assertPattern(m.capture(), head);
      assert.deepEqual(m.monitors(), listed);
      assert.equal(m.output, index);
      assertPattern(m.capture(), head);
      assertPattern(await m.captureAsync(), head);
      queueWait(DXGI_ERROR_ACCESS_LOST);
      await assert.rejects(m.captureAsync(), { name: 'VitrineError', code: -20, action: 'retry' });
      assertPattern(await m.captureAsync(), head);
    }));
  }
  await t.test('captureAll(): every monitor as monitors() lists it, with a frame of its rectangle', () => withMonitor({ output: 1 }, async (m) => {
    const shots = await m.captureAll();
    assert.deepEqual(shots.map(({ frame, ...entry }) => entry), listed);
    assert.deepEqual(shots.map(({ frame }) => [frame.width, frame.height]), heads.map((head) => [head.width, head.height]));
    assert.equal(m.output, 1);
    assertPattern(m.capture(), heads[1]);
  }));
  // The provider sleeps a time-out's 40 ms: a timer due after 5 ms fires during captureAsync(),
  // and only after capture() has returned.
  await t.test('the event loop runs during the wait of captureAsync(), not of capture()', () => withMonitor({}, async (m) => {
    for (const [mode, timerFirst] of [['captureAsync', true], ['capture', false]]) {
      queueWait(DXGI_ERROR_WAIT_TIMEOUT);
      let fired = null;
      const started = performance.now();
      setTimeout(() => { fired = performance.now(); }, 5);
      assert.equal(await m[mode](), null);
      const returned = performance.now();
      await new Promise((resolve) => setTimeout(resolve, 10));
      assert.ok(returned - started >= 35, `${mode} waited ${returned - started} ms`);
      assert.equal(fired < returned, timerFirst, `${mode}: timer at ${fired - started} ms, returned at ${returned - started} ms`);
    }
  }));
  await t.test('the version 1 build', () => withMonitor({ version: 1 }, (m) => assertPattern(m.capture(), heads[0])));
  assert.equal(live(), 0, 'every duplication released: close() pauses');
  assert.equal(violations(), 0);
});
