'use strict';
// What the package makes of a frame ({ width, height, data }: BGRA rows without a gap): the
// frame of a turned monitor turned upright, a region cut out of it, and the pictures
// screenshot() gives, every one with an opaque alpha byte (the platform leaves whatever it
// likes there).
const zlib = require('node:zlib');
const { promisify } = require('node:util');

const deflate = promisify(zlib.deflate);

// The frame turned clockwise by `degrees` (0, 90, 180 or 270): desktop duplication delivers a
// turned monitor's frames in its panel's orientation, and turned by the monitor's rotation they
// show what the screen shows. `into`, when it has the size, is written instead of a new Buffer.
function turn(frame, degrees, into) {
  const { width, height, data } = frame;
  if (!degrees) return frame;
  const sideways = degrees === 90 || degrees === 270;
  const uprightWidth = sideways ? height : width;
  const uprightHeight = sideways ? width : height;
  const out = into && into.length === data.length ? into : Buffer.allocUnsafe(data.length);
  const from = new Uint32Array(data.buffer, data.byteOffset, width * height);
  const to = new Uint32Array(out.buffer, out.byteOffset, width * height);
  // Where the frame's pixel (x, y) lands: one step along a frame row is `step` in the upright
  // picture, one frame row down is `next`.
  const start = { 90: uprightWidth - 1, 180: width * height - 1, 270: (uprightHeight - 1) * uprightWidth }[degrees];
  const step = { 90: uprightWidth, 180: -1, 270: -uprightWidth }[degrees];
  const next = { 90: -1, 180: -width, 270: 1 }[degrees];
  for (let y = 0, source = 0; y < height; ++y) {
    for (let x = 0, target = start + y * next; x < width; ++x, target += step) to[target] = from[source++];
  }
  return { width: uprightWidth, height: uprightHeight, data: out };
}

// The `region` ({ left, top, width, height }, in the frame's pixels) of the frame, in a Buffer
// of its own.
function cut(frame, { left, top, width, height }) {
  const row = width * 4;
  const data = Buffer.allocUnsafe(row * height);
  for (let y = 0; y < height; ++y) {
    const from = ((top + y) * frame.width + left) * 4;
    frame.data.copy(data, y * row, from, from + row);
  }
  return { width, height, data };
}

// The frame's pixels in place as 'bgra' or 'rgba', the alpha byte 255.
function arrange(data, format) {
  const pixels = new Uint32Array(data.buffer, data.byteOffset, data.length / 4);
  if (format === 'rgba') {
    for (let i = 0; i < pixels.length; ++i) {
      const p = pixels[i]; // little-endian: 0xAARRGGBB
      pixels[i] = 0xff000000 | ((p & 0xff) << 16) | (p & 0xff00) | ((p >>> 16) & 0xff);
    }
  } else {
    for (let i = 0; i < pixels.length; ++i) pixels[i] |= 0xff000000;
  }
  return data;
}

const CRC_TABLE = Int32Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});

function crc32(buffer) {
  let c = -1;
  for (let i = 0; i < buffer.length; ++i) c = CRC_TABLE[(c ^ buffer[i]) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return [head, body, crc];
}

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// The frame as a PNG: 8-bit truecolour without alpha (every pixel is opaque), each row
// unfiltered, deflated by Node's zlib off the main thread.
async function png({ width, height, data }) {
  const row = width * 3 + 1;
  const raw = Buffer.allocUnsafe(row * height);
  for (let y = 0, at = 0; y < height; ++y) {
    raw[at++] = 0; // filter: none
    for (let x = 0, from = y * width * 4; x < width; ++x, from += 4) {
      raw[at++] = data[from + 2];
      raw[at++] = data[from + 1];
      raw[at++] = data[from];
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // depth 8, truecolour, deflate, adaptive filters, no interlace
  return Buffer.concat([SIGNATURE, ...chunk('IHDR', header), ...chunk('IDAT', await deflate(raw)),
    ...chunk('IEND', Buffer.alloc(0))]);
}

// The picture of a frame whose data is the caller's to change, as a Buffer with its width and
// height, and for the raw formats its stride (bytes from one row to the next).
async function picture(frame, format) {
  const out = format === 'png' ? await png(frame) : arrange(frame.data, format);
  return Object.assign(out, { format, width: frame.width, height: frame.height },
    format === 'png' ? {} : { stride: frame.width * 4 });
}

module.exports = { turn, cut, picture };
