// Lookup tables of the tunnel.
#include "effects/tunnel_tables.h"

std::array<int32_t, 320 * 240> tunnel_distance{};
std::array<uint32_t, 320 * 240> tunnel_angle{};
std::array<int32_t, 640 * 480> wide_tunnel_distance{};
std::array<uint32_t, 640 * 480> wide_tunnel_angle{};

void build_tunnel_tables(int32_t angle_span, int32_t distance_period)
{
    static_cast<void>(angle_span);
    static_cast<void>(distance_period);
}

void build_wide_tunnel_tables(int32_t angle_span, int32_t distance_period)
{
    static_cast<void>(angle_span);
    static_cast<void>(distance_period);
}
