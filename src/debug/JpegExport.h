#pragma once

#include "platform/PixelBuffer.h"

#include <QByteArray>
#include <QSize>

namespace alignetta::jpegexport {

// The longest side a stored capture image may have.
inline constexpr int maximumLongSide = 512;
// JPEG quality, 0 to 100.
inline constexpr int quality = 75;

// The size a frame is stored at: scaled down so that its longer side is at
// most 512 pixels, never up, each side rounded half away from zero
// (640 × 480 → 512 × 384, 1000 × 10 → 512 × 5).
QSize scaledSize(int width, int height);

// The frame (BGRA) as a JPEG of scaledSize(), alpha dropped, scaled with
// area interpolation. Throws the DebugLabError image codes: 1 for a buffer
// without pixels, 2 for pixels that do not form an image, 3 for a scaled size
// that is empty, 4 when scaling fails, 5 when JPEG encoding fails.
QByteArray encode(const PixelBuffer& frame);

}  // namespace alignetta::jpegexport
