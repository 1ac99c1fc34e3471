// Draws the desktop icon of vorelund 2X: a rounded square looking down a
// chequered tunnel, dark at its far end, like the demo's tunnel scene.
// Usage: make_icon SIZE OUT.png (a SIZE x SIZE RGBA picture, deterministic).
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t samples = 4;            // samples per pixel along each axis
constexpr double corner_radius = 0.22;    // of the rounded square, in half-sizes
constexpr double pi = 3.14159265358979323846;

struct colour {
    double r;
    double g;
    double b;
    double a;
};

// Whether the point (x, y), both in -1..1, lies inside the rounded square.
bool inside_square(double x, double y)
{
    const double inner = 1.0 - corner_radius;
    const double dx = std::max(std::fabs(x) - inner, 0.0);
    const double dy = std::max(std::fabs(y) - inner, 0.0);
    return dx * dx + dy * dy <= corner_radius * corner_radius;
}

// The tunnel seen from inside: depth from the distance to the centre, a
// chequer of depth and angle, shaded darker towards the far end.
colour tunnel_at(double x, double y)
{
    if (!inside_square(x, y))
        return {0.0, 0.0, 0.0, 0.0};
    const double r = std::max(std::sqrt(x * x + y * y), 1e-6);
    const double depth = 0.45 / r;
    const double turn = (std::atan2(y, x) + pi) / (2.0 * pi);
    const bool light = ((static_cast<int32_t>(std::floor(depth * 3.0)) +
                         static_cast<int32_t>(std::floor(turn * 12.0))) & 1) != 0;
    const colour near = light ? colour{1.00, 0.62, 0.16, 1.0} : colour{0.36, 0.12, 0.62, 1.0};
    const double shade = std::clamp((r - 0.08) * 1.25, 0.0, 1.0);
    return {near.r * shade, near.g * shade, near.b * shade, 1.0};
}

} // namespace

int main(int argc, char** argv)
{
    const int32_t size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: make_icon SIZE OUT.png (SIZE from 16 to 1024)\n");
        return 2;
    }

    // Each pixel averages samples x samples points: the coverage becomes
    // its alpha, and its colour is the mean of the covered points only, so
    // the rounded edge fades out without darkening.
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    for (int32_t py = 0; py < size; ++py)
        for (int32_t px = 0; px < size; ++px) {
            std::array<double, 4> sum{};
            for (int32_t sy = 0; sy < samples; ++sy)
                for (int32_t sx = 0; sx < samples; ++sx) {
                    const double x = ((px + (sx + 0.5) / samples) / size) * 2.0 - 1.0;
                    const double y = ((py + (sy + 0.5) / samples) / size) * 2.0 - 1.0;
                    const colour c = tunnel_at(x, y);
                    sum[0] += c.r * c.a;
                    sum[1] += c.g * c.a;
                    sum[2] += c.b * c.a;
                    sum[3] += c.a;
                }
            uint8_t* out = &rgba[(static_cast<size_t>(py) * size + px) * 4];
            const double alpha = sum[3] / (samples * samples);
            for (int32_t i = 0; i < 3; ++i) {
                const double value = sum[3] > 0.0 ? sum[i] / sum[3] : 0.0;
                out[i] = static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
            }
            out[3] = static_cast<uint8_t>(std::lround(alpha * 255.0));
        }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, argv[2], 0, rgba.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[2], image.message);
        return 1;
    }
    return 0;
}
