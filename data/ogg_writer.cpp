// Ogg Vorbis output of the demo's music: libvorbisenc in VBR mode, the piece's title
// and artist as comments, pages written as they come out of the stream.
#include "ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>

// Encodes a slice of two per-side sample buffers as one Ogg Vorbis stream: samples go to the
// encoder in chunks, finished blocks become packets, and packets fill pages that go to the file.
// count_all counts output frames, so the source must reach index first + (count_all - 1) * step.
// The result is false if the file, the encoder setup or a write fails.
bool write_ogg(const std::string &path, const std::vector<float> &left, const std::vector<float> &right,
               int64_t first, int64_t count_all, int32_t channels, int32_t out_rate, int64_t step, float q)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, out_rate, q) != 0) {
        vorbis_info_clear(&info);
        std::fclose(file);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "Vorelund Opera");
    vorbis_comment_add_tag(&comment, "ARTIST", "Quillmote");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    // A fixed serial number: the stream bytes depend on nothing but the samples.
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x564F524C);

    bool ok = true;
    // The first failed write latches ok to false and skips later writes, while encoding runs on to
    // the common cleanup.
    const auto write_page = [&ok, file](const ogg_page &page) {
        ok = ok && std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file) == static_cast<size_t>(page.header_len);
        ok = ok && std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file) == static_cast<size_t>(page.body_len);
    };
    ogg_packet header;
    ogg_packet header_comment;
    ogg_packet header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    ogg_page page;
    // Flushing forces out even a part-filled page, so the audio packets begin on a fresh page, as
    // Vorbis in Ogg requires.
    while (ogg_stream_flush(&stream, &page) != 0) {
        write_page(page);
    }

    constexpr int64_t chunk = 4096;
    int64_t pos = 0;
    bool done = false;
    while (!done) {
        // For 11025 frames the counts are 4096, 4096, 2833, then 0; an empty stream starts at 0.
        const int64_t count = std::min(chunk, count_all - pos);
        if (count > 0) {
            float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (int64_t i = 0; i < count; ++i) {
                const auto at = static_cast<size_t>(first + (pos + i) * step);
                if (channels == 1) {
                    buffer[0][i] = 0.5f * (left[at] + right[at]);
                } else {
                    buffer[0][i] = left[at];
                    buffer[1][i] = right[at];
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            pos += count;
        } else {
            // Submitting zero samples marks the end of input, which lets the encoder release its
            // remaining blocks and flag the last packet.
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    write_page(page);
                    if (ogg_page_eos(&page) != 0) {
                        // Only the end-of-stream page ends the loop, because the encoder still
                        // holds data after the last samples are submitted.
                        done = true;
                    }
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // fclose comes first in the condition so that the file is closed even after a failed write,
    // and an error flushing buffered data counts too.
    return std::fclose(file) == 0 && ok;
}
