// Compiled (not run) against the package's index.d.ts by ctest node_types: the declarations
// accept what the API takes and returns, and refuse what it does not.
import vitrine, { open, monitors, screenshot, captureAll, VitrineError, results, type Frame, type Monitor,
  type Picture, type VitrineMisuse } from 'vitrine';

async function use(): Promise<number> {
  const m: Monitor = open({ output: 1, version: 2, reuseBuffer: false });
  const rect = m.monitor ? m.monitor.width * m.monitor.height : 0;
  const frame: Frame | null = m.capture({ copy: true });
  const later = await m.captureAsync();
  const outputs = monitors({ version: 2 }).map((info) => info.index + info.width);
  const own = m.monitors()[0].left;
  const [first] = monitors();
  const facts = `${first.name ?? '?'} ${first.primary} ${first.rotation} ${first.scale ?? 1}`;
  const png: Picture = await screenshot({ output: 0, format: 'png', upright: true, timeout: 500 });
  const raw = await m.screenshot({ format: 'rgba', region: { left: 0, top: 0, width: 8, height: 8 } });
  const stride = raw.stride ?? raw.width * 4;
  const shots = (await captureAll({ version: 2 })).map((shot) => shot.frame.width + shot.left);
  const turned = m.capture({ upright: true });
  for await (const f of m.frames({ fps: 30, count: 2, signal: AbortSignal.timeout(100), throwOnAbort: true, upright: true })) {
    f.data.readUInt32LE(0);
    break;
  }
  try {
    m.reinit({ output: 0 });
  } catch (error) {
    if (error instanceof VitrineError && error.action === 'reinit') m.reinit();
    else if ((error as VitrineMisuse).code === 'VITRINE_BUSY') m.pause();
  }
  m.pause();
  await m.close();
  // @ts-expect-error: there are two builds
  vitrine.open({ version: 3 });
  // @ts-expect-error: the monitors come from a DLL, not from an output
  monitors({ output: 1 });
  // @ts-expect-error: a capture may bring no frame
  const width: number = m.capture().width;
  // @ts-expect-error: PNG, BGRA and RGBA are the formats
  await screenshot({ format: 'jpeg' });
  return rect + (frame ? frame.width : 0) + (later ? later.height : 0) + results.length + width + m.output +
    outputs.length + own + facts.length + png.length + stride + shots.length + (turned ? turned.width : 0) +
    (m.rotation ?? 0);
}

export default use;
