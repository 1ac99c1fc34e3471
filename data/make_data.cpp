// Generator of the demo's data files: pictures, font sheets and music, written into the
// folder named by the only argument. Same source, same bytes: nothing depends on time.
#include "font_sheets.h"
#include "glyphs.h"
#include "music.h"
#include "pictures.h"

#include <cstdio>
#include <string>

#ifndef MAKE_DATA_FONT_FILE
#define MAKE_DATA_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

int main(int argc, char **argv)
{
    // make_data --music-excerpts FOLDER: only the music and its short test cuts.
    if (argc == 3 && std::string(argv[1]) == "--music-excerpts") {
        const std::string dir = std::string(argv[2]) + "/";
        if (!write_music(dir + "vorelund_opera.ogg", dir)) {
            std::fprintf(stderr, "make_data: cannot write the music excerpts into %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_data OUTPUT_FOLDER | --music-excerpts FOLDER\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    if (!glyphs_open(MAKE_DATA_FONT_FILE)) {
        std::fprintf(stderr, "make_data: cannot read the font %s\n", MAKE_DATA_FONT_FILE);
        return 1;
    }
    struct step {
        const char *name;
        bool ok;
    };
    const step steps[] = {
        {"_logo.bmp", write_title_logo(dir + "_logo.bmp")},
        {"2x.bmp", write_overlay(dir + "2x.bmp")},
        {"a.bmp", write_canvas(dir + "a.bmp")},
        {"bg.bmp", write_background(dir + "bg.bmp")},
        {"tex.bmp", write_texture(dir + "tex.bmp")},
        {"zavo_logo.bmp", write_group_logo(dir + "zavo_logo.bmp")},
        {"font2.bmp", write_scroll_font(dir + "font2.bmp")},
        {"font.bmp", write_credits_font(dir + "font.bmp")},
        {"vorelund_opera.ogg", write_music(dir + "vorelund_opera.ogg")},
    };
    glyphs_close();
    int status = 0;
    for (const step &s : steps) {
        if (!s.ok) {
            std::fprintf(stderr, "make_data: cannot write %s%s\n", dir.c_str(), s.name);
            status = 1;
        }
    }
    return status;
}
