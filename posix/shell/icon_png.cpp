/*
 * Converts one icon resource image to the bytes of a PNG file through libpng's simplified API.
 * IconImageToPng picks the decoder by the leading signature; both decoders produce the same
 * top-down, tightly packed RGBA buffer, which EncodePng then compresses. Sizes are limited to 256
 * by 256 before a pixel buffer is allocated.
 */
#include "posix/shell/program_icon.h"

#include <png.h>
#include <string.h>

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t ReadU32(const uint8_t* p) {
    // Reading byte by byte works at any alignment and on any host byte order.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool EncodePng(int width, int height, const std::vector<uint8_t>& rgba, std::vector<uint8_t>* png) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer given, this call only works out the size; the second call does the writing.
    // The row stride of 0 means rows without gaps, so rgba must hold width * height * 4 bytes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
        return false;
    png->resize(size);
    bool written =
        png_image_write_to_memory(&image, png->data(), &size, 0, rgba.data(), 0, nullptr) != 0;
    png->resize(written ? size : 0);
    png_image_free(&image);
    return written;
}

// A PNG image, decoded whole (and so checked) rather than passed on as it came.
bool PngToRgba(const uint8_t* bytes, size_t size, int* width, int* height,
               std::vector<uint8_t>* rgba) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size))
        return false;
    bool fits = image.width > 0 && image.width <= 256 && image.height > 0 && image.height <= 256;
    // Set after the header is read, because that step fills in the file's own format;
    // PNG_IMAGE_SIZE and the decoding both go by this field.
    image.format = PNG_FORMAT_RGBA;
    if (fits)
        rgba->resize(PNG_IMAGE_SIZE(image));
    bool read = fits && png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) != 0;
    // Needed when the size was refused, since the finishing call that would release the reader has
    // then not run.
    png_image_free(&image);
    *width = int(image.width);
    *height = int(image.height);
    return read;
}

// A DIB as icon resources hold it: the header, a palette below 16 bits, the colour rows bottom
// up, then the 1-bit mask rows (1 = transparent), each row padded to 4 bytes. The header's
// height counts both bitmaps.
bool DibToRgba(const uint8_t* dib, size_t size, int* width, int* height,
               std::vector<uint8_t>* rgba) {
    // The fixed header is 40 bytes, which covers every field read below.
    if (size < 40)
        return false;
    uint32_t headerSize = ReadU32(dib);
    int32_t w = int32_t(ReadU32(dib + 4));
    int32_t doubled = int32_t(ReadU32(dib + 8));
    int bits = dib[14] | dib[15] << 8;
    uint32_t compression = ReadU32(dib + 16);
    uint32_t used = ReadU32(dib + 32);
    if (headerSize < 40 || headerSize > size || w <= 0 || w > 256 || doubled <= 0 ||
        doubled % 2 != 0 || doubled / 2 > 256 || compression != 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return false;
    int h = doubled / 2;
    // A count of 0, or one too large for the depth, means the full palette: at 4 bits, 0 gives 16
    // colours and 10 gives 10.
    size_t colours = bits <= 8 ? (used != 0 && used < (1u << bits) ? used : 1u << bits) : 0;
    // Bits are rounded up to whole 32-bit words: 17 pixels at 4 bits are 68 bits, so 12 bytes a
    // row, while their mask row takes 4.
    size_t stride = (size_t(w) * size_t(bits) + 31) / 32 * 4;
    size_t maskStride = (size_t(w) + 31) / 32 * 4;
    size_t palette = headerSize;
    size_t pixels = palette + colours * 4;
    size_t mask = pixels + stride * size_t(h);
    // Some icons leave their mask out; then every pixel is opaque unless alpha says otherwise.
    bool hasMask = mask + maskStride * size_t(h) <= size;
    // mask is also where the colour rows end, so this one test covers the palette and all the
    // pixels.
    if (mask > size)
        return false;
    rgba->assign(size_t(w) * size_t(h) * 4, 0);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = dib + pixels + stride * size_t(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            uint8_t* out = rgba->data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            const uint8_t* bgr;
            uint8_t alpha = 255;
            if (bits == 32) {
                bgr = row + size_t(x) * 4;
                alpha = bgr[3];
                anyAlpha = anyAlpha || alpha != 0;
            } else if (bits == 24) {
                bgr = row + size_t(x) * 3;
            } else {
                size_t bit = size_t(x) * size_t(bits);
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 starts at bit 12,
                // so it is the low half of byte 1.
                size_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // A shortened palette can be smaller than the depth allows; a larger index would
                // read pixel data as a colour.
                if (index >= colours)
                    return false;
                bgr = dib + palette + index * 4;
            }
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
            out[3] = alpha;
        }
    }
    // Below 32 bits anyAlpha stays false, so the mask decides. A 32-bit image whose alpha is zero
    // throughout is treated the same way, as it would otherwise be invisible; one non-zero alpha
    // makes the mask ignored.
    if (!anyAlpha) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = hasMask ? dib + mask + maskStride * size_t(h - 1 - y) : nullptr;
            for (int x = 0; x < w; ++x) {
                // The mask also runs from the high bit down: x = 10 is bit 5 of byte 1.
                bool transparent = row != nullptr && (row[x / 8] >> (7 - x % 8) & 1);
                (*rgba)[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }
    *width = w;
    *height = h;
    return true;
}

} // namespace

bool IconImageToPng(const uint8_t* image, size_t size, IconPicture* picture) {
    std::vector<uint8_t> rgba;
    bool png = size >= sizeof kPngSignature && memcmp(image, kPngSignature, 8) == 0;
    // The decoder sets the width and height that EncodePng then reads, so the order matters.
    // bitCount is left to the caller.
    return (png ? PngToRgba(image, size, &picture->width, &picture->height, &rgba)
                : DibToRgba(image, size, &picture->width, &picture->height, &rgba)) &&
           EncodePng(picture->width, picture->height, rgba, &picture->png);
}
