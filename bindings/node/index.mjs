// The ES module entry: the CommonJS implementation's exports, by name and as the default.
import vitrine from './index.js';

export const { open, monitors, screenshot, captureAll, diagnose, VitrineError, results, bounds, Monitor } = vitrine;
export default vitrine;
