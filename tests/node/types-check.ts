// Compiled (not run) against the package's index.d.ts by ctest node_types: the declarations
// accept what the API takes and returns, and refuse what it does not.
import vitrine, { open, monitors, VitrineError, results, type Frame, type Monitor } from 'vitrine';

async function use(): Promise<number> {
  const m: Monitor = open({ output: 1, version: 2, reuseBuffer: false });
  const rect = m.monitor ? m.monitor.width * m.monitor.height : 0;
  const frame: Frame | null = m.capture({ copy: true });
  const later = await m.captureAsync();
  const outputs = monitors({ version: 2 }).map((info) => info.index + info.width);
  const own = m.monitors()[0].left;
  for await (const f of m.frames({ fps: 30, count: 2, signal: AbortSignal.timeout(100) })) {
    f.data.readUInt32LE(0);
    break;
  }
  try {
    m.reinit({ output: 0 });
  } catch (error) {
    if (error instanceof VitrineError && error.action === 'reinit') m.reinit();
  }
  m.pause();
  m.close();
  // @ts-expect-error: there are two builds
  vitrine.open({ version: 3 });
  // @ts-expect-error: the monitors come from a DLL, not from an output
  monitors({ output: 1 });
  // @ts-expect-error: a capture may bring no frame
  const width: number = m.capture().width;
  return rect + (frame ? frame.width : 0) + (later ? later.height : 0) + results.length + width + m.output +
    outputs.length + own;
}

export default use;
