// The decoder of the game's compressed full-screen cutscene pictures: an LZSS
// dictionary coder whose literals and match lengths are adaptive Huffman
// codes and whose match positions carry a fixed prefix code for their upper
// six bits. The cutscene player caches the compressed bytes by name and
// decodes them on every use; the decoder keeps nothing between calls.
//
// Resource layout:
//   offset  size  meaning
//   0       2     fill pattern of the dictionary (repeated over all 4096 bytes)
//   2       2     u16 little-endian, always 250
//   4       rest  code bits, most significant bit first
#pragma once

#include <vector>

namespace kestrin {

// The 64,000 palette indices of a 320 x 200 picture. Every fault (short or
// wrong header, running out of bits, a match past the picture, an impossible
// symbol) throws std::runtime_error "Malformed Vorn compressed frame". Bytes
// after the picture's last code are ignored.
std::vector<unsigned char> decodeVornCompressedFrame(const std::vector<unsigned char>& input);

}  // namespace kestrin
