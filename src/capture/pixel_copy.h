#pragma once

namespace vitrine {

// Copies `rows` rows of `rowBytes` bytes from a mapped surface whose rows start `pitch` bytes
// apart into `destination`, where they lie back to back. Writes exactly rows * rowBytes bytes;
// the bytes of a source row past rowBytes are never read. Any alignment of either side.
void copyRows(unsigned char *destination, const unsigned char *source, unsigned pitch,
              unsigned rowBytes, unsigned rows);

} // namespace vitrine
