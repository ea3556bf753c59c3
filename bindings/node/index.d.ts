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

/**
 * The `code` of an Error the package throws for a misuse, which a program tests: a call after
 * close(), a second open() of a DLL, a synchronous call while an asynchronous one is pending, an
 * option of the wrong type or range (its message quotes the value given), or no frame within the
 * time a screenshot or captureAll() waits.
 */
export type VitrineMisuseCode = 'VITRINE_CLOSED' | 'VITRINE_OPEN_ALREADY' | 'VITRINE_BUSY' | 'VITRINE_BAD_ARGUMENT' | 'VITRINE_NO_FRAME';

/** An Error (a TypeError or RangeError for VITRINE_BAD_ARGUMENT) with one of those codes. */
export interface VitrineMisuse extends Error {
  code: VitrineMisuseCode;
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
  /** A turned monitor's frame turned as the screen shows it (default: open()'s). */
  upright?: boolean;
}

export interface FramesOptions extends CaptureOptions {
  /** At most this many frames a second (default 30). */
  fps?: number;
  /** Ends the frames after this many (default Infinity). */
  count?: number;
  /** Ends the frames when it aborts. */
  signal?: AbortSignal;
  /** An abort of `signal` throws its `reason` (an AbortError, a TimeoutError) instead of ending quietly. */
  throwOnAbort?: boolean;
}

/** A part of a frame, in its (upright) pixels. */
export interface Region {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface ScreenshotOptions {
  /** 'png' (default), or raw rows without a gap: 'bgra' or 'rgba'. Every form's alpha is 255. */
  format?: 'png' | 'bgra' | 'rgba';
  /** Cut out of the frame; the whole monitor is captured all the same. */
  region?: Region;
  upright?: boolean;
  /** How long to wait for a frame, in milliseconds (default 2000); then VITRINE_NO_FRAME. */
  timeout?: number;
}

/** A screenshot: the picture's bytes, with its size; `stride` (width * 4) for the raw formats. */
export type Picture = Buffer & {
  format: 'png' | 'bgra' | 'rgba';
  width: number;
  height: number;
  stride?: number;
};

export interface CaptureAllOptions {
  upright?: boolean;
  /** How long to wait for each monitor's frame, in milliseconds (default 2000). */
  timeout?: number;
}

/** One monitor of captureAll(): its entry of monitors() and its first frame (a Buffer of its own). */
export interface MonitorShot extends MonitorInfo {
  frame: Frame;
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
  /** Frames of a turned monitor turned as the screen shows it. Default false. */
  upright?: boolean;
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

/**
 * One output of the adapter: its index for open({ output }) and its monitor's rectangle on the
 * virtual desktop, in physical pixels (the package's process is DPI unaware, and desktop
 * duplication reports physical pixels). name, rotation and scale come from
 * VitrineDiagnosis.dll: null (0 for rotation) where it tells none.
 */
export interface MonitorInfo extends MonitorRect {
  index: number;
  /** The display's GDI device name, '\\.\DISPLAY1'. */
  name: string | null;
  /** Whether it is the primary monitor. */
  primary: boolean;
  /** How far the monitor is turned, clockwise; its frames are its panel's, turned back. */
  rotation: 0 | 90 | 180 | 270;
  /** Its DPI scale (1.5 for 144 DPI), null when the platform tells none. */
  scale: number | null;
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
  /** The monitor's rotation, known once an upright frame was asked for, else null. */
  readonly rotation: 0 | 90 | 180 | 270 | null;
  /** The newest frame, or null when nothing new came within 40 ms. */
  capture(options?: CaptureOptions): Frame | null;
  /** capture() off the main thread; calls are queued and made one at a time. */
  captureAsync(options?: CaptureOptions): Promise<Frame | null>;
  /** Every output of the adapter (version 2); this monitor keeps its output. */
  monitors(): MonitorInfo[];
  /** One picture of this monitor, after the calls queued before it. */
  screenshot(options?: ScreenshotOptions): Promise<Picture>;
  /** Every monitor's first frame, each output selected in turn; this monitor keeps its output. */
  captureAll(options?: CaptureAllOptions): Promise<MonitorShot[]>;
  /** Frames at a target rate, time-outs skipped, until `count`, `signal` or a break. */
  frames(options?: FramesOptions): AsyncGenerator<Frame, void, undefined>;
  /** DXGI_Init again, for an error whose action is 'reinit'. */
  reinit(options?: { output?: number }): void;
  /** Gives the duplication up until the next capture. */
  pause(): void;
  /**
   * Pauses once the calls queued before have ended (at once when none is), and refuses every
   * later call; the DLL stays loaded, and a later open() continues on its device.
   */
  close(): Promise<void>;
}

/** Loads Vitrine.dll (once per process) and selects a monitor; throws a VitrineError when DXGI_Init fails. */
export function open(options?: OpenOptions): Monitor;

/** Every output of the version 2 build, through its open Monitor if there is one. */
export function monitors(options?: DllOptions): MonitorInfo[];

/** One picture of a monitor, opened for it and closed after; an output that does not exist is refused. */
export function screenshot(options?: ScreenshotOptions & DllOptions & { output?: number }): Promise<Picture>;

/** Every monitor's first frame, through the DLL's open Monitor or one opened for it. */
export function captureAll(options?: CaptureAllOptions & DllOptions): Promise<MonitorShot[]>;

/** Why an output cannot be captured (or that it can now), from VitrineDiagnosis.dll. */
export function diagnose(options?: DllOptions & { output?: number }): DiagnosisResult;

declare const vitrine: {
  open: typeof open;
  monitors: typeof monitors;
  screenshot: typeof screenshot;
  captureAll: typeof captureAll;
  diagnose: typeof diagnose;
  bounds: typeof bounds;
  VitrineError: typeof VitrineError;
  results: typeof results;
  Monitor: typeof Monitor;
};
export default vitrine;
