// Pixel formats the graphics tests share.
#pragma once

#include "graphics/pixelformat.h"

namespace kestrin::test {

inline const Graphics::PixelFormat kClut = Graphics::PixelFormat::createFormatCLUT8();
inline const Graphics::PixelFormat kRGB565(2, 5, 6, 5, 0, 11, 5, 0, 0);
inline const Graphics::PixelFormat kRGBA = Graphics::PixelFormat::createFormatRGBA32();

} // namespace kestrin::test
