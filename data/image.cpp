// Painting helpers for the generator's pictures and the 24-bit BMP writer that stores
// them with 5-6-5 exact colours. Everything here is deterministic: no clock, no
// platform-dependent conversions (every float->int goes through clamp and floor).
#include "image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// 4x4 Bayer matrix; threshold (m + 0.5) / 16 spreads the quantisation steps evenly.
constexpr std::array<std::array<int32_t, 4>, 4> bayer = {{
    {{0, 8, 2, 10}},
    {{12, 4, 14, 6}},
    {{3, 11, 1, 9}},
    {{15, 7, 13, 5}},
}};

// Level index for v (0..255) on a scale with 2^bits levels, threshold d in [0, 1).
int32_t level_index(float v, int32_t bits, float d)
{
    // With 5 bits top is 31 and with 6 bits it is 63, so the scale runs from 0 to top inclusive.
    const int32_t top = (1 << bits) - 1;
    // Adding d before the floor sets the rounding point. For v = 128 and 5 bits the scaled value
    // is about 15.56, so d = 0.5 gives level 16, while the smallest Bayer threshold, 1/32, leaves
    // it at 15.
    const float t = std::clamp(v, 0.0f, 255.0f) * static_cast<float>(top) / 255.0f + d;
    const float f = std::floor(t);
    if (f <= 0.0f) {
        return 0;
    }
    if (f >= static_cast<float>(top)) {
        return top;
    }
    return static_cast<int32_t>(f);
}

// Expands a level index back to 8 bits the way the top bits are read again.
uint8_t expand(int32_t q, int32_t bits)
{
    // The high bits of q are repeated in the freed low bits, so the range ends stay exact: for 5
    // bits, 31 becomes 248 \| 7 = 255, and 16 becomes 128 \| 4 = 132. The right shift needs bits
    // to be at least 4.
    return static_cast<uint8_t>((q << (8 - bits)) | (q >> (2 * bits - 8)));
}

// Splitting by shifts puts the low byte first whatever the byte order of the host, as BMP fields
// require.
void put_u16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFFu));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFFu));
}

void put_u32(std::vector<uint8_t> &out, uint32_t v)
{
    put_u16(out, v & 0xFFFFu);
    put_u16(out, (v >> 16) & 0xFFFFu);
}

} // namespace

// Both factors are widened before multiplying, so the pixel count is not computed in 32-bit signed
// arithmetic. Sizes must not be negative; a zero side gives an empty picture.
image make_image(int32_t w, int32_t h, colour fill)
{
    return image{w, h, std::vector<colour>(static_cast<size_t>(w) * static_cast<size_t>(h), fill)};
}

mask make_mask(int32_t w, int32_t h)
{
    return mask{w, h, std::vector<float>(static_cast<size_t>(w) * static_cast<size_t>(h), 0.0f)};
}

// The bounds test lets dilate and blur run their windows over the border without checks of their
// own.
float mask_at(const mask &m, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= m.w || y >= m.h) {
        return 0.0f;
    }
    return m.a[static_cast<size_t>(y) * static_cast<size_t>(m.w) + static_cast<size_t>(x)];
}

// t is not limited here, so values outside 0..1 extrapolate; blend_pixel limits its alpha before
// calling.
colour mix(colour a, colour b, float t)
{
    return colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

colour scale(colour c, float k)
{
    return colour{c.r * k, c.g * k, c.b * k};
}

void blend_pixel(image &img, int32_t x, int32_t y, colour c, float alpha)
{
    if (x < 0 || y < 0 || x >= img.w || y >= img.h || alpha <= 0.0f) {
        return;
    }
    colour &p = img.px[static_cast<size_t>(y) * static_cast<size_t>(img.w) + static_cast<size_t>(x)];
    p = mix(p, c, std::min(alpha, 1.0f));
}

// Sums may pass 255 and stay that way while painting continues; the clamp in level_index applies
// only when the picture is written.
void add_pixel(image &img, int32_t x, int32_t y, colour c, float k)
{
    if (x < 0 || y < 0 || x >= img.w || y >= img.h) {
        return;
    }
    colour &p = img.px[static_cast<size_t>(y) * static_cast<size_t>(img.w) + static_cast<size_t>(x)];
    p.r += c.r * k;
    p.g += c.g * k;
    p.b += c.b * k;
}

// Results go to a separate mask, because growing in place would let already enlarged pixels spread
// again.
mask dilate(const mask &m, int32_t r)
{
    mask out = make_mask(m.w, m.h);
    for (int32_t y = 0; y < m.h; ++y) {
        for (int32_t x = 0; x < m.w; ++x) {
            float best = 0.0f;
            for (int32_t dy = -r; dy <= r; ++dy) {
                for (int32_t dx = -r; dx <= r; ++dx) {
                    // The extra r rounds the brush out: r = 1 allows a squared distance of 2 and
                    // so includes the diagonals, while r = 2 allows 6, which takes (1, 2) but
                    // drops the corner (2, 2).
                    if (dx * dx + dy * dy <= r * r + r) {
                        best = std::max(best, mask_at(m, x + dx, y + dy));
                    }
                }
            }
            out.a[static_cast<size_t>(y) * static_cast<size_t>(m.w) + static_cast<size_t>(x)] = best;
        }
    }
    return out;
}

// Each pass averages along rows into tmp and then along columns back into cur, which costs far
// less than a full square window. Three passes spread coverage up to 3r pixels along each axis, so
// the mask needs that much margin to avoid losing some at the border.
mask blur(const mask &m, int32_t r)
{
    mask cur = m;
    // The divisor stays at the full window width even at the edges, where outside samples count as
    // 0, so coverage fades towards the border.
    const float k = 1.0f / static_cast<float>(2 * r + 1);
    for (int32_t pass = 0; pass < 3; ++pass) {
        mask tmp = make_mask(m.w, m.h);
        for (int32_t y = 0; y < m.h; ++y) {
            for (int32_t x = 0; x < m.w; ++x) {
                float s = 0.0f;
                for (int32_t d = -r; d <= r; ++d) {
                    s += mask_at(cur, x + d, y);
                }
                tmp.a[static_cast<size_t>(y) * static_cast<size_t>(m.w) + static_cast<size_t>(x)] = s * k;
            }
        }
        for (int32_t y = 0; y < m.h; ++y) {
            for (int32_t x = 0; x < m.w; ++x) {
                float s = 0.0f;
                for (int32_t d = -r; d <= r; ++d) {
                    s += mask_at(tmp, x, y + d);
                }
                cur.a[static_cast<size_t>(y) * static_cast<size_t>(m.w) + static_cast<size_t>(x)] = s * k;
            }
        }
    }
    return cur;
}

// e0 and e1 must differ because their distance is the divisor. With e0 above e1 the ramp falls
// instead of rising. A quarter of the way along, the result is 0.0625 * 2.5, about 0.156.
float smooth_step(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// This takes the same path as an undithered channel in write_bmp, so callers can predict the
// stored byte: v = 100 with 5 bits gives level 12, which expands to 99.
uint8_t level_value(float v, int32_t bits)
{
    return expand(level_index(v, bits, 0.5f), bits);
}

bool write_bmp(const std::string &path, const image &img, bool dither)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    const uint32_t row_bytes = (static_cast<uint32_t>(img.w) * 3u + 3u) & ~3u;
    const uint32_t data_bytes = row_bytes * static_cast<uint32_t>(img.h);
    std::vector<uint8_t> out;
    out.reserve(54u + data_bytes);
    // File header, then a BITMAPINFOHEADER for an uncompressed bottom-up 24-bit picture.
    out.push_back('B');
    out.push_back('M');
    put_u32(out, 54u + data_bytes);
    put_u32(out, 0u);
    put_u32(out, 54u);
    put_u32(out, 40u);
    put_u32(out, static_cast<uint32_t>(img.w));
    put_u32(out, static_cast<uint32_t>(img.h));
    put_u16(out, 1u);
    put_u16(out, 24u);
    put_u32(out, 0u);
    put_u32(out, data_bytes);
    put_u32(out, 2835u);
    put_u32(out, 2835u);
    put_u32(out, 0u);
    put_u32(out, 0u);
    for (int32_t y = img.h - 1; y >= 0; --y) {
        const size_t row_start = out.size();
        for (int32_t x = 0; x < img.w; ++x) {
            const colour &c = img.px[static_cast<size_t>(y) * static_cast<size_t>(img.w) + static_cast<size_t>(x)];
            // The threshold depends only on the pixel position, and all three channels share it.
            const float d = dither
                ? (static_cast<float>(bayer[static_cast<size_t>(y & 3)][static_cast<size_t>(x & 3)]) + 0.5f) / 16.0f
                : 0.5f;
            // BMP stores blue, green, red in that order; green gets the sixth bit.
            out.push_back(expand(level_index(c.b, 5, d), 5));
            out.push_back(expand(level_index(c.g, 6, d), 6));
            out.push_back(expand(level_index(c.r, 5, d), 5));
        }
        while (out.size() - row_start < row_bytes) {
            out.push_back(0u);
        }
    }
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first in the expression so that the file is closed even after a short write,
    // and its result counts because buffered data may fail only when flushed.
    return std::fclose(f) == 0 && ok;
}
