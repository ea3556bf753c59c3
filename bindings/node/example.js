const vitrine = require('vitrine');

const m = vitrine.open({ output: 0 });            // DXGI_Init; throws a VitrineError
console.log(`output ${m.output}${m.fellBack ? ' (fell back)' : ''}`, m.monitor);
let frame = null;
while (!frame) frame = m.capture();               // null: nothing new within 40 ms
const { width, height, data } = frame;            // BGRA rows, width * height * 4 bytes
console.log(`${width} x ${height}, pixel 0 is 0x${data.readUInt32LE(0).toString(16)}`);
m.close();
