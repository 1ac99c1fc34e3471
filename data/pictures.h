// The demo's pictures: title logo, "2X" overlay, tunnel canvas, background, tunnel
// texture and group logo. Each writer paints its picture and stores it as a BMP.
#pragma once

#include <string>

// "VORELUND" title logo, 320x150, with room at (245, 60) for the overlay.
bool write_title_logo(const std::string &path);

// Bold "2X" on pure black, 70x80; black is its colour key.
bool write_overlay(const std::string &path);

// Tunnel canvas, 320x240; overwritten every frame, so only its size matters.
bool write_canvas(const std::string &path);

// Sunset landscape background, 320x240, with an aurora along its top row.
bool write_background(const std::string &path);

// Seamless 64x64 panel texture for the tunnels.
bool write_texture(const std::string &path);

// Group logo for the credits screen, 196x95.
bool write_group_logo(const std::string &path);
