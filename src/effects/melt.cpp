// The melt: every frame each column of the background picture drips one to
// three rows further down, in place, and the picture is shown. Keeps no state
// of its own beyond the content of melt_image.
#include "effects/melt.h"

#include "effects/pixel.h"
#include "shell/assets.h"
#include "shell/demo.h"
#include "shell/random.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t melt_width = 320;  // columns melted: the screen's width
constexpr int32_t melt_height = 240; // rows melted: the screen's height

// The screen is shown in strips of 16 columns: one 32-byte cache line of
// each row of the picture.
constexpr int32_t strip_columns = 16;
constexpr size_t strip_bytes = 32;
static_assert(melt_width % strip_columns == 0);

// Takes n random values and drops them.
void skip_draws(int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        static_cast<void>(random_next());
}

// Where a random value sends the pixel, as an index into a table of row
// offsets. For value = 3q + s, 0 <= value < 2^31 (so q < 2^31 / 3), the
// product value * 0xAAAAAAAB modulo 2^32 is q + s / 3 modulo 2^32, since
// 0xAAAAAAAB is the inverse of 3 there: q itself for s = 0 (below
// 0x2AAAAAAB), 0xAAAAAAAB + q for s = 1 (up to 0xD5555555) and 0x55555556 + q
// for s = 2 (up to 0x7FFFFFFF). The top three bits of the product therefore
// tell s: 0 and 1 for s = 0, 2 and 3 for s = 2, 5 and 6 for s = 1. One
// multiplication and one shift instead of a division. The walk passes the
// inverse in as a value its compiler cannot see (see melt_walk_16).
[[gnu::always_inline]] inline uint32_t step_slot(int value, uint32_t inverse_of_3 = 0xAAAAAAABu)
{
    return static_cast<uint32_t>(value) * inverse_of_3 >> 29;
}

// The step (1 to 3 rows) of each slot; slots 4 and 7 never occur.
constexpr std::array<int32_t, 8> slot_step{1, 1, 3, 3, 0, 2, 2, 0};

// Copies the 32 bytes at from to to, both on 4-byte boundaries. On ARM one
// load multiple and one store multiple of eight registers: the write buffer
// takes the eight words as one burst (a memcpy of 32 bytes is two bursts of
// four).
[[gnu::always_inline]] inline void copy_strip_row(uint8_t* to, const uint8_t* from)
{
#if defined(__arm__) && !defined(__thumb__)
    asm volatile("ldmia %1, {r2, r3, r4, r5, r6, r7, r8, r9}\n\t"
                 "stmia %0, {r2, r3, r4, r5, r6, r7, r8, r9}"
                 :
                 : "r"(to), "r"(from)
                 : "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "memory");
#else
    std::memcpy(__builtin_assume_aligned(to, 4), __builtin_assume_aligned(from, 4), strip_bytes);
#endif
}

// Copies the 240 rows of the 16-column strip that starts at byte offset
// strip of each row, 32 bytes a row, from the picture to the screen.
void copy_strip(const uint8_t* pixels, ptrdiff_t pitch, uint8_t* screen_pixels, ptrdiff_t screen_pitch,
                ptrdiff_t strip)
{
    const uint8_t* from = pixels + strip;
    uint8_t* to = screen_pixels + strip;
#pragma GCC unroll 4
    for (int32_t y = 0; y < melt_height; ++y, from += pitch, to += screen_pitch)
        copy_strip_row(to, from);
}

// The words a column draws from: the 31 words before its first draw, then
// the column's own 240, each made from the words 31 and 3 back. Two columns
// share one buffer (the second's 31 before are the first's last), and the
// last 31 words of a pair go to the front for the next pair.
constexpr int32_t history = random_block;
constexpr int32_t three_back = history - 3;
constexpr int32_t column_pairs_words = history + 2 * melt_height;
static_assert(melt_width % 2 == 0); // the last pair's words end at the front
// The walk's words, in 64 whole cache lines at one place (on the stack they
// would share sets with the picture's lines differently from one call to the
// next, and take a 65th line).
alignas(32) std::array<uint32_t, column_pairs_words> melt_words;

#if defined(__arm__) && !defined(__thumb__)
// The column at p on ARM (melt_column_arm.S): the same words, draws and
// copies as melt_column below, ten cycles a position. On the way it loads
// touched_lines words from touch on, two rows apart, and drops them: see
// touch_for.
extern "C" void melt_column_arm(uint8_t* p, uint32_t* words, ptrdiff_t pitch, const ptrdiff_t* offsets,
                                const uint8_t* touch);
constexpr int32_t touched_lines = 8;

// Where column x's walk on ARM loads its lines in passing. While a strip is
// walked its lines stay in the data cache and the memory has nothing to do;
// the next strip's first column would then fill its 240 lines one after
// another, each fill waiting for the write-back of the dirty line it
// replaces. So columns 1 to 15 of a strip each bring 8 lines of the next
// strip in early, a few hundred cycles apart: its even rows 0 to 126, then
// its odd rows 129 to 239. With rows of 21 lines (melt_padded_pitch) those
// 120 lines fall into 120 different sets of the cache, one each beside the
// strip being walked (all 240 would push that strip's own lines out), and in
// the next strip's first column every other row is already there: its fills
// come two positions apart, time enough for each write-back. The last strip
// and the first column of each strip load their own rows, which are there.
// The loads are of words, so the address is the word that holds the pixel
// (its line is the pixel's): ARMv5 has no unaligned loads, and on the
// console each would be an alignment trap. Row pitches are multiples of 4.
const uint8_t* touch_for(uint8_t* pixels, ptrdiff_t pitch, int32_t x)
{
    const int32_t column = x % strip_columns;
    const int32_t strip = x / strip_columns;
    const uint8_t* touch = pixels + x * 2;
    if (column != 0 && strip != melt_width / strip_columns - 1) {
        const int32_t first = (column - 1) * touched_lines; // of the 120 lines
        const int32_t row = first < 64 ? 2 * first : 129 + 2 * (first - 64);
        touch = pixels + (strip + 1) * static_cast<ptrdiff_t>(strip_bytes) + row * pitch;
    }
    return touch - reinterpret_cast<uintptr_t>(touch) % 4;
}
static_assert(15 * touched_lines == 64 + 56); // even rows 0-126, odd rows 129-239
#endif

// Walks the column at p: makes its 240 words at words[31..270], draws one
// step per row and copies the pixel that many rows down, top to bottom. The
// pixel is loaded with the step to the next row folded in, so offsets[slot]
// counts from the row below: (step - 1) rows. The positions whose step could
// leave the picture (the last three rows) are handled apart, so the other 237
// rows need no test.
[[gnu::always_inline]] inline void melt_column(uint8_t* p, uint32_t* words, ptrdiff_t pitch,
                                               const ptrdiff_t* offsets, uint32_t inverse_of_3)
{
    constexpr int32_t open_rows = melt_height - 3; // rows whose every step stays inside
#pragma GCC unroll 8
    for (int32_t y = 0; y < open_rows; ++y) {
        const uint32_t word = words[y] + words[y + three_back];
        words[y + history] = word;
        const uint16_t pixel = load_pixel_16(p);
        p += pitch;
        store_pixel_16(p + offsets[step_slot(static_cast<int>(word >> 1), inverse_of_3)], pixel);
    }
    for (int32_t y = open_rows; y < melt_height; ++y, p += pitch) {
        const uint32_t word = words[y] + words[y + three_back];
        words[y + history] = word;
        const int32_t step = slot_step[step_slot(static_cast<int>(word >> 1), inverse_of_3)];
        if (y + step < melt_height)
            store_pixel_16(p + step * pitch, load_pixel_16(p));
    }
}

// The walk of a whole 320x240 picture of 16-bit pixels in rows of pitch
// bytes: the same draws and copies as the general walk, column by column.
// The walk makes the random words itself as it goes (random_history and
// random_resume around it), one load, add and store a word, instead of
// taking them from the generator first. Per position: the word, a shift, a
// multiplication and a shift for its slot, the slot's offset, the pixel's
// load and its store.
//
// The walk goes down one column at a time, and its 240 rows lie in 240 cache
// lines which the next 15 columns use again. With rows of 640 bytes (20 lines
// of 32 bytes) those lines fall into a quarter of the data cache's sets, four
// lines a set, so each column pushes the previous one's lines out and every
// pixel costs a line fill; the demo's own picture has rows of
// melt_padded_pitch bytes (21 lines), which spread the 240 lines over all
// sets, where they stay for the 16 columns that share them.
//
// With screen_pixels, the walk also shows the picture: the screen's pixels,
// in rows of screen_pitch bytes, get the picture's 320x240 pixels as a blit
// would copy them, a 16-column strip at a time as soon as the strip is
// melted. Its rows, one 32-byte line each, are still in the data cache then,
// so the copy costs no line fills (a blit after the walk fills every line of
// the picture once more), and each row goes to the uncached screen as one
// write of eight words.
[[gnu::always_inline]] inline void melt_walk_16(uint8_t* pixels, ptrdiff_t row_pitch,
                                                uint8_t* screen_pixels, ptrdiff_t screen_pitch)
{
    // The inverse of 3, the pitch and the table sit in registers the
    // compiler knows nothing about: it would otherwise trade the one
    // multiplication for shifts and adds, and split the walk into pointer
    // sums the halfword accesses cannot take as offsets.
    std::array<ptrdiff_t, 8> below{};
    for (size_t slot = 0; slot < below.size(); ++slot)
        below[slot] = (slot_step[slot] - 1) * row_pitch;
    uint32_t inverse_of_3 = 0xAAAAAAABu;
    ptrdiff_t pitch = row_pitch;
    const ptrdiff_t* offsets = below.data();
    asm("" : "+r"(inverse_of_3), "+r"(pitch), "+r"(offsets));
    std::array<uint32_t, column_pairs_words>& words = melt_words;
    random_history(words.data());
    for (int32_t x = 0; x < melt_width; ++x) {
        uint32_t* const column_words = words.data() + (x % 2) * melt_height;
        uint8_t* const p = pixels + x * 2;
#if defined(__arm__) && !defined(__thumb__)
        static_cast<void>(inverse_of_3);
        melt_column_arm(p, column_words, pitch, offsets, touch_for(pixels, pitch, x));
#else
        melt_column(p, column_words, pitch, offsets, inverse_of_3);
#endif
        if (x % 2 == 1)
            std::copy_n(words.end() - history, history, words.begin());
        if (screen_pixels != nullptr && x % strip_columns == strip_columns - 1)
            copy_strip(pixels, row_pitch, screen_pixels, screen_pitch, (x / strip_columns) * strip_bytes);
    }
    random_resume(words.data());
}

// The walk for the demo's picture, in rows of melt_padded_pitch bytes.
void melt_padded_16(uint8_t* pixels, uint8_t* screen_pixels, ptrdiff_t screen_pitch)
{
    melt_walk_16(pixels, melt_padded_pitch, screen_pixels, screen_pitch);
}

// The walk for a screen-sized picture whose rows follow each other without
// padding.
void melt_screen_sized_16(uint8_t* pixels, uint8_t* screen_pixels, ptrdiff_t screen_pitch)
{
    melt_walk_16(pixels, melt_width * 2, screen_pixels, screen_pitch);
}

// The walk for any picture, through get_pixel and put_pixel: column by
// column, top to bottom, one random step per position. A copy only goes
// below the row being walked, so a colour copied down is copied on again when
// the walk reaches it: it can run many rows in one frame.
void melt_any(SDL_Surface* picture, int32_t columns, int32_t rows)
{
    for (int32_t x = 0; x < columns; ++x) {
        for (int32_t y = 0; y < rows; ++y) {
            const int32_t step = random_next() % 3 + 1;
            if (y + step < rows)
                put_pixel(picture, x, y + step, get_pixel(picture, x, y));
        }
        // Positions below a short picture still take their draw, and so do
        // the columns right of a narrow one (below): every frame draws
        // 320 x 240 values whatever the picture's size, so the random
        // sequence of the rest of the demo does not depend on it, and a small
        // picture melts exactly as the same corner of a full one would.
        skip_draws(melt_height - rows);
    }
    skip_draws((melt_width - columns) * melt_height);
}

// Whether the walk can show the picture itself, as blit_to_screen(picture,
// 0, 0) would: a plain copy (no colour key, no alpha) of its 320x240 pixels
// into a 16-bit screen of the same format whose clip rectangle takes them
// all, both with rows on 4-byte boundaries (the screen's pixels are only
// known once it is locked).
bool walk_can_show(SDL_Surface* picture)
{
    const SDL_PixelFormat* from = picture->format;
    const SDL_PixelFormat* to = screen->format;
    const SDL_Rect& clip = screen->clip_rect;
    return to->BytesPerPixel == 2 && from->Rmask == to->Rmask && from->Gmask == to->Gmask
        && from->Bmask == to->Bmask && (picture->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA)) == 0
        && clip.x == 0 && clip.y == 0 && clip.w >= melt_width && clip.h >= melt_height
        && reinterpret_cast<uintptr_t>(picture->pixels) % 4 == 0 && picture->pitch % 4 == 0
        && screen->pitch % 4 == 0;
}

} // namespace

void melt_picture()
{
    SDL_Surface* const picture = melt_image;

    // Only the top-left 320x240 pixels melt, and never more than the picture
    // holds: a smaller picture is walked within its own width and height.
    const int32_t columns = std::min<int32_t>(picture->w, melt_width);
    const int32_t rows = std::min<int32_t>(picture->h, melt_height);

    SDL_LockSurface(picture);
    const bool screen_sized_16 = picture->format->BytesPerPixel == 2 && columns == melt_width
                              && rows == melt_height;
    const bool padded = screen_sized_16 && picture->pitch == melt_padded_pitch;
    const bool unpadded = screen_sized_16 && picture->pitch == melt_width * 2;
    // The 16-bit walks show the picture themselves where they can.
    bool shown_by_walk = (padded || unpadded) && walk_can_show(picture) && SDL_LockSurface(screen) == 0;
    if (shown_by_walk && reinterpret_cast<uintptr_t>(screen->pixels) % 4 != 0) {
        SDL_UnlockSurface(screen);
        shown_by_walk = false;
    }
    uint8_t* const screen_pixels = shown_by_walk ? static_cast<uint8_t*>(screen->pixels) : nullptr;
    const ptrdiff_t screen_pitch = screen->pitch;
    if (padded) {
        // The demo's picture: screen-sized, in the screen's 16-bit format,
        // in padded rows.
        melt_padded_16(static_cast<uint8_t*>(picture->pixels), screen_pixels, screen_pitch);
    } else if (unpadded) {
        melt_screen_sized_16(static_cast<uint8_t*>(picture->pixels), screen_pixels, screen_pitch);
    } else {
        melt_any(picture, columns, rows);
    }
    if (shown_by_walk)
        SDL_UnlockSurface(screen);
    SDL_UnlockSurface(picture);

    if (!shown_by_walk)
        blit_to_screen(picture, 0, 0);
}
