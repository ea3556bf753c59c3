/** A result code of vitrine.h: its value, the constant's name, the header's advice and its actions. */
export interface VitrineResult {
  code: number;
  name: string;
  advice: string;
  actions: Array<'retry' | 'reinit' | 'give-up'>;
}

/** Every result code of the library, as include/vitrine.h defines them. */
export const results: readonly VitrineResult[];

/** The bounds of the header's advice in milliseconds (vitrine.h's VITRINE_BOUND_*_MS). */
export const bounds: Readonly<{ RETRY_PAUSE: number; REINIT: number; CAPTURE_GIVE_UP: number; INIT_GIVE_UP: number }>;

/** The platform's answer to one step, repeated by VitrineDiagnosis.dll. */
export interface DiagnosisStep {
  call: string;
  hresult: number;
  hex: string;
  symbol: string | null;
}

/** VitrineDiagnosis.dll's answer, schema 1 (docs/diagnosis.md has every member). */
export interface Diagnosis {
  schema: number;
  output: number;
  version: number;
  probedOutput: number;
  cause: string;
  canWorkHere: boolean;
  found: string;
  explanation: string;
  remedy: string;
  failedStep: 'device' | 'output' | 'duplicate' | 'wait' | null;
  hresult: number;
  hex: string;
  symbol: string | null;
  steps: DiagnosisStep[];
  windows: { product: string; release: string | null; major: number; minor: number; build: number; wine: string | null };
  session: { id: number; remote: boolean; inputDesktop: string };
  program: string;
  gpuPreference: string | null;
  driver: string;
  platformProblem: string | null;
  adapters: Array<{
    index: number;
    description: string;
    vendorId: number;
    deviceId: number;
    dedicatedMemory: number;
    default: boolean;
    driverVersion: string | null;
    outputs: Array<{
      index: number;
      libraryIndex: number | null;
      device: string;
      desktop: { left: number; top: number; right: number; bottom: number };
      attached: boolean;
      rotation: number;
      settingsRotation: number;
      refreshHz: number;
      scalePercent: number;
      colourSpace: string | null;
      hdr: boolean;
      gdiMonitor: string;
    }>;
  }>;
}

/** What diagnose() answers, as a VitrineError carries it. */
export interface DiagnosisResult {
  /** The stable cause id: 'no-duplication-here', 'other-adapter', 'secure-desktop', ... */
  cause: string;
  /** The platform's HRESULT of the failing step (0 when every step works). */
  hresult: number;
  remedy: string;
  diagnosis: Diagnosis;
}

/** A DXGI_Init or DXGI_Capture result that is neither success nor a time-out. */
export class VitrineError extends Error {
  readonly name: 'VitrineError';
  readonly operation: 'DXGI_Init' | 'DXGI_Capture';
  readonly code: number;
  /** The constant's name in vitrine.h, null for a value the library never returns. */
  readonly resultName: string | null;
  readonly actions: Array<'retry' | 'reinit' | 'give-up'>;
  /** What to do first: call capture again, open (or reinit) again, or give up. */
  readonly action: 'retry' | 'reinit' | 'give-up';
  readonly advice: string;
  /** For a result that may end in giving up: VitrineDiagnosis.dll's answer, else null. */
  readonly diagnosis: Diagnosis | null;
  readonly cause: string | null;
  readonly hresult: number | null;
  readonly remedy: string | null;
}

/** One frame: BGRA pixels, rows top to bottom without a gap, width * height * 4 bytes. */
export interface Frame {
  width: number;
  height: number;
  data: Buffer;
}

export interface CaptureOptions {
  /** A Buffer of the frame's own instead of the monitor's reused one. */
  copy?: boolean;
}

export interface FramesOptions extends CaptureOptions {
  /** At most this many frames a second (default 30). */
  fps?: number;
  /** Ends the frames after this many (default Infinity). */
  count?: number;
  /** Ends the frames when it aborts. */
  signal?: AbortSignal;
}

export interface OpenOptions {
  /** The output (monitor) index; version 2 falls back to output 0. Default 0. */
  output?: number;
  /** Which packaged build: 2 (any output, rectangle) or 1 (output 0). Default 2. */
  version?: 1 | 2;
  /** A Vitrine.dll to load instead of the packaged one. */
  dll?: string;
  /** Whether capture() returns the same Buffer from call to call. Default true. */
  reuseBuffer?: boolean;
}

/** Which DLL a list of monitors comes from, as open() takes it. */
export interface DllOptions {
  version?: 1 | 2;
  dll?: string;
}

export interface MonitorRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

/** One output of the adapter: its index for open({ output }) and its monitor's rectangle. */
export interface MonitorInfo extends MonitorRect {
  index: number;
}

export class Monitor {
  /** The DLL's full path. */
  readonly dll: string;
  readonly version: 1 | 2;
  /** The output index used. */
  readonly output: number;
  /** True when the requested output did not exist and output 0 was taken. */
  readonly fellBack: boolean;
  /** The monitor's rectangle on the virtual desktop; null for the version 1 build. */
  readonly monitor: MonitorRect | null;
  /** The newest frame, or null when nothing new came within 40 ms. */
  capture(options?: CaptureOptions): Frame | null;
  /** capture() off the main thread; calls are queued and made one at a time. */
  captureAsync(options?: CaptureOptions): Promise<Frame | null>;
  /** Every output of the adapter (version 2); this monitor keeps its output. */
  monitors(): MonitorInfo[];
  /** Frames at a target rate, time-outs skipped, until `count`, `signal` or a break. */
  frames(options?: FramesOptions): AsyncGenerator<Frame, void, undefined>;
  /** DXGI_Init again, for an error whose action is 'reinit'. */
  reinit(options?: { output?: number }): void;
  /** Gives the duplication up until the next capture. */
  pause(): void;
  /** Pauses; the DLL stays loaded, and a later open() continues on its device. */
  close(): void;
}

/** Loads Vitrine.dll (once per process) and selects a monitor; throws a VitrineError when DXGI_Init fails. */
export function open(options?: OpenOptions): Monitor;

/** Every output of the version 2 build, through its open Monitor if there is one. */
export function monitors(options?: DllOptions): MonitorInfo[];

/** Why an output cannot be captured (or that it can now), from VitrineDiagnosis.dll. */
export function diagnose(options?: DllOptions & { output?: number }): DiagnosisResult;

declare const vitrine: {
  open: typeof open;
  monitors: typeof monitors;
  diagnose: typeof diagnose;
  bounds: typeof bounds;
  VitrineError: typeof VitrineError;
  results: typeof results;
  Monitor: typeof Monitor;
};
export default vitrine;
