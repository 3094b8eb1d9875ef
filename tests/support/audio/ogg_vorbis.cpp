// Ogg Vorbis fixtures through libvorbisenc, and the reference reader.
#include "support/audio/ogg_vorbis.h"

#include <gtest/gtest.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/host/scoped_env.h"

namespace kestrin::test {

namespace {

// Synthesises sine-tone Ogg Vorbis streams in memory and decodes files back to 16-bit stereo for
// comparison. `bytes` pushes blocks of tone through the encoder, whose packets are gathered into
// pages, and each finished page is appended, header then body, to one string. Chains are those
// strings joined end to end, and `writeOggVorbis` puts a single stream on disk. `vorbisFrames`
// works in the other direction and reports decoder trouble to the running test.
void appendPage(std::string& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
}

}  // namespace

std::string OggVorbisStream::bytes() const {
    vorbis_info info;
    vorbis_info_init(&info);
    // Lowest quality: the fixtures only need to be valid and fast to code.
    if (vorbis_encode_init_vbr(&info, channels, rate, -0.1f) != 0) {
        // Nothing but `info` is initialised yet, so it is all there is to clear before the throw.
        vorbis_info_clear(&info);
        throw std::runtime_error("vorbis encoder refused the stream's format");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(serial));

    std::string out;
    ogg_packet header;
    ogg_packet commentHeader;
    ogg_packet codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    // A Vorbis stream must open with these three packets in this order: identification, comment,
    // codebooks.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // Flushing writes pages even when they are not full, so the first audio packet starts on a
    // fresh page, as Vorbis requires.
    while (ogg_stream_flush(&stream, &page) != 0) {
        appendPage(out, page);
    }

    // Moves out all the encoder can finish with the samples it has. Packets come from the bitrate
    // manager, hence the null packet for `vorbis_analysis`; pages that are not yet full wait in
    // `stream` for a later call.
    const auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage(out, page);
                }
            }
        }
    };
    constexpr std::uint64_t kChunk = 4096;
    for (std::uint64_t done = 0; done < frames;) {
        // 10,000 frames go in as 4,096, 4,096 and 1,808; zero frames skip the loop altogether.
        const std::uint64_t n = std::min(kChunk, frames - done);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (std::uint64_t i = 0; i < n; ++i) {
            // Time counts from the start of the stream, not of the chunk, so the tone has no phase
            // jump between chunks.
            const double t = static_cast<double>(done + i) / static_cast<double>(rate);
            for (int c = 0; c < channels; ++c) {
                // A different tone on each channel, so swapped channels show.
                buffer[c][i] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * pitch * (1.0 + 0.5 * c) * t));
            }
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
        done += n;
    }
    // A count of zero tells the encoder that the input has ended, which lets it finish the last
    // blocks and mark the end of the stream. The drain after it collects them.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0) {
        appendPage(out, page);
    }

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    // The DSP state refers to `info`, so `info` is cleared last.
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::string oggVorbisChain(const std::vector<OggVorbisStream>& links) {
    std::string out;
    for (const OggVorbisStream& link : links) {
        // Each link keeps its own `serial`. Ogg wants a distinct one per logical stream, so
        // callers set it when chaining, as the default is 1 for all.
        out += link.bytes();
    }
    return out;
}

std::filesystem::path writeOggVorbis(const std::filesystem::path& file, const OggVorbisStream& stream) {
    std::filesystem::create_directories(file.parent_path());
    writeFileBytes(file, stream.bytes());
    return file;
}

std::vector<std::int16_t> vorbisFrames(const std::filesystem::path& file, std::uint64_t start, std::uint64_t count) {
    // Zeroed at full size first, so a failed open, a short file or a broken read still returns
    // `count` frames.
    std::vector<std::int16_t> samples(count * 2, 0);
    OggVorbis_File vf;
    if (ov_fopen(file.c_str(), &vf) != 0) {
        ADD_FAILURE() << "reference decoder cannot open " << file;
        return samples;
    }
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    // Compared as signed, so a negative error code from `ov_pcm_total` counts as no audio.
    if (total > static_cast<ogg_int64_t>(start)) {
        EXPECT_EQ(ov_pcm_seek(&vf, static_cast<ogg_int64_t>(start)), 0);
        // With 1,000 frames in the file, start 900 and count 300, 100 frames (400 bytes) are read
        // and the other 200 stay zero.
        const std::uint64_t frames = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(total) - start);
        char* into = reinterpret_cast<char*>(samples.data());
        std::uint64_t bytes = frames * 4;
        while (bytes > 0) {
            int link = 0;
            // `ov_read` may return less than it was asked for, hence the loop. The arguments ask
            // for little-endian, 16-bit, signed samples.
            const long got = ov_read(&vf, into, static_cast<int>(std::min<std::uint64_t>(bytes, 4096)), 0, 2, 1, &link);
            // Even a plain end of file (0) is a failure here, since the total promised these
            // frames.
            if (got <= 0) {
                ADD_FAILURE() << "reference decoder failed in " << file;
                break;
            }
            into += got;
            bytes -= static_cast<std::uint64_t>(got);
        }
    }
    ov_clear(&vf);
    return samples;
}

}  // namespace kestrin::test
