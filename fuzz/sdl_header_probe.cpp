// Debian's SDL asked about a picture that the subset refuses on purpose (see
// picture_side.h): SDL_LoadBMP_RW reads the bytes through a source of our
// own, which notes a header field or channel mask that SDL reads past the
// end of the bytes and hands it zeros, so that SDL's answer is the same from
// run to run.
#include "picture_side.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace real_sdl {

namespace {

struct probe_source {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool field_past_end;
};

probe_source* source_of(SDL_RWops* rw)
{
    return static_cast<probe_source*>(rw->hidden.unknown.data1);
}

int SDLCALL probe_seek(SDL_RWops* rw, int offset, int whence)
{
    probe_source* s = source_of(rw);
    int64_t to = offset;
    if (whence == SEEK_CUR)
        to += static_cast<int64_t>(s->at);
    else if (whence == SEEK_END)
        to += static_cast<int64_t>(s->size);
    if (to < 0)
        return -1;
    s->at = static_cast<size_t>(to);
    return to > INT32_MAX ? INT32_MAX : static_cast<int>(to);
}

// Reads as a file at its end does (fewer objects), and counts a field of 2
// or 4 bytes read alone (SDL_ReadLE16 and SDL_ReadLE32: the header's fields
// and the channel masks) that the bytes do not hold whole.
int SDLCALL probe_read(SDL_RWops* rw, void* to, int size, int count)
{
    probe_source* s = source_of(rw);
    if (size <= 0 || count <= 0)
        return 0;
    const size_t wanted = static_cast<size_t>(size) * static_cast<size_t>(count);
    const size_t left = s->at < s->size ? s->size - s->at : 0;
    const size_t whole = std::min(left / static_cast<size_t>(size), static_cast<size_t>(count));
    const size_t bytes = whole * static_cast<size_t>(size);
    std::memset(to, 0, wanted);
    if (bytes > 0)
        std::memcpy(to, s->data + s->at, bytes);
    s->at += bytes;
    if (whole < static_cast<size_t>(count) && count == 1 && (size == 2 || size == 4))
        s->field_past_end = true;
    return static_cast<int>(whole);
}

int SDLCALL probe_write(SDL_RWops*, const void*, int, int)
{
    return -1;
}

int SDLCALL probe_close(SDL_RWops* rw)
{
    SDL_FreeRW(rw);
    return 0;
}

} // namespace

sdl_view view(const uint8_t* data, size_t size)
{
    sdl_view v;
    probe_source source{data, size, 0, false};
    SDL_RWops* rw = SDL_AllocRW();
    if (rw == nullptr)
        return v;
    rw->seek = probe_seek;
    rw->read = probe_read;
    rw->write = probe_write;
    rw->close = probe_close;
    rw->hidden.unknown.data1 = &source;
    SDL_ClearError();
    SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
    v.field_past_end = source.field_past_end;
    if (loaded == nullptr) {
        v.error = SDL_GetError();
        return v;
    }
    v.loaded = true;
    v.h = loaded->h;
    v.bits = loaded->format->BitsPerPixel;
    v.losses = {loaded->format->Rloss, loaded->format->Gloss, loaded->format->Bloss};
    SDL_FreeSurface(loaded);
    return v;
}

} // namespace real_sdl
