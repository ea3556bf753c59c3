// Compiled (not run) against the package's index.d.ts by ctest node_types: the declarations
// accept what the API takes and returns, and refuse what it does not.
import vitrine, { open, VitrineError, results, type Frame, type Monitor } from 'vitrine';

async function use(): Promise<number> {
  const m: Monitor = open({ output: 1, version: 2, reuseBuffer: false });
  const rect = m.monitor ? m.monitor.width * m.monitor.height : 0;
  const frame: Frame | null = m.capture({ copy: true });
  const later = await m.captureAsync();
  for await (const f of m.frames({ fps: 30, signal: new AbortController().signal })) {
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
  // @ts-expect-error: a capture may bring no frame
  const width: number = m.capture().width;
  return rect + (frame ? frame.width : 0) + (later ? later.height : 0) + results.length + width + m.output;
}

export default use;
