// CD speech: disc choice, track inspection, cue mapping and Ogg Vorbis
// decoding through vorbisfile over plain C file callbacks.
#include "audio/cd_audio.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace kestrin {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kFramesPerSector = 588;  // 44,100 Hz / 75
constexpr std::uint64_t kDataSector = 2352;
constexpr std::uint64_t kLeadSectors = 25;        // a cue's end and its audio begin 25 sectors late
constexpr std::uint64_t kShortestTail = 88200;    // 2 s: a shorter remainder in the next file is dropped
constexpr std::uint64_t kLongestCue = 18522000;   // 420 s
constexpr long kReadChunk = 16384;

// The failures that end in the file they concern.
constexpr const char* kMissingAudio = "Missing CD audio: ";
constexpr const char* kUndecodableAudio = "Undecodable CD audio: ";
constexpr const char* kNotStereo = "CD audio must be stereo 44100 Hz: ";
constexpr const char* kEmptyAudio = "Empty CD audio: ";
constexpr const char* kCorruptCue = "Truncated or corrupt CD cue: ";

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::size_t readFile(void* buffer, std::size_t size, std::size_t count, void* file) {
    return std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}

int seekFile(void* file, ogg_int64_t offset, int whence) {
    return fseeko(static_cast<std::FILE*>(file), static_cast<off_t>(offset), whence);
}

int closeFile(void* file) { return std::fclose(static_cast<std::FILE*>(file)); }

long tellFile(void* file) { return static_cast<long>(ftello(static_cast<std::FILE*>(file))); }

// One open Ogg Vorbis file whose every logical stream is stereo 44,100 Hz.
class Vorbis {
public:
    explicit Vorbis(const fs::path& file) : path_(utf8(file)) {
        std::FILE* handle = std::fopen(file.c_str(), "rb");
        if (handle == nullptr) {
            throw std::runtime_error(std::string(kMissingAudio) + path_);
        }
        const ov_callbacks callbacks{readFile, seekFile, closeFile, tellFile};
        if (ov_open_callbacks(handle, &stream_, nullptr, 0, callbacks) < 0) {
            std::fclose(handle);  // a failed open leaves the file to its caller
            throw std::runtime_error(std::string(kUndecodableAudio) + path_);
        }
        for (long i = 0; i < ov_streams(&stream_); ++i) {
            const vorbis_info* info = ov_info(&stream_, static_cast<int>(i));
            if (info == nullptr || info->rate != 44100 || info->channels != 2) {
                ov_clear(&stream_);
                throw std::runtime_error(std::string(kNotStereo) + path_);
            }
        }
    }
    ~Vorbis() { ov_clear(&stream_); }
    Vorbis(const Vorbis&) = delete;
    Vorbis& operator=(const Vorbis&) = delete;

    // PCM frames of all the logical streams; 0 when the library cannot tell.
    std::uint64_t frames() {
        const ogg_int64_t total = ov_pcm_total(&stream_, -1);
        return total < 0 ? 0 : static_cast<std::uint64_t>(total);
    }
    OggVorbis_File* get() { return &stream_; }
    const std::string& path() const { return path_; }

private:
    OggVorbis_File stream_{};
    std::string path_;
};

std::uint64_t roundUpToSector(std::uint64_t frames) {
    return (frames + kFramesPerSector - 1) / kFramesPerSector * kFramesPerSector;
}

// Decimal-coded minutes, seconds and sectors as sectors; the parts are not
// range-checked, as the original drive request did not check them either.
std::uint64_t cueSectors(std::uint16_t t) {
    return (static_cast<std::uint64_t>(t / 10000) * 60 + (t % 10000) / 100) * 75 + t % 100;
}

void inspect(VornCdExtent& extent) {
    if (!extent.text.empty()) {
        throw std::runtime_error(extent.text);
    }
    if (extent.audio) {
        Vorbis vorbis(extent.file);
        extent.frames = vorbis.frames();
        if (extent.frames < 1) {
            throw std::runtime_error(std::string(kEmptyAudio) + vorbis.path());
        }
        extent.sectors = (extent.frames + kFramesPerSector - 1) / kFramesPerSector;
    } else {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(extent.file, error);
        if (error || size % kDataSector != 0) {
            throw std::runtime_error("Invalid CD data track extent");
        }
        extent.sectors = size / kDataSector;
    }
    if (extent.index >= extent.sectors) {
        throw std::runtime_error("CD index outside file");
    }
}

VornCdRequest silent(VornCdRequest request) {
    request.skip = true;
    request.duration = 0;
    return request;
}

VornCdRequest failed(VornCdRequest request, std::string failure) {
    request.failure = std::move(failure);
    return request;
}

}  // namespace

int vornCdDisc(VornMapIdentity map) {
    if (map.side == VornSide::Hollin) {
        return 1;
    }
    // The Umbrane maps whose speech the first disc carries.
    struct Range {
        std::uint16_t first;
        std::uint16_t last;
    };
    static constexpr Range kFirstDisc[] = {{53, 56}, {73, 77}, {83, 88}, {125, 127}, {129, 129}};
    for (const Range& range : kFirstDisc) {
        if (map.number >= range.first && map.number <= range.last) {
            return 1;
        }
    }
    return 2;
}

std::vector<VornCdExtent> inspectVornCdTracks(const std::vector<VornCdTrack>& tracks) {
    std::vector<VornCdExtent> extents;
    extents.reserve(tracks.size());
    std::uint64_t next = 0;  // where the next track's pregap begins
    bool known = false;
    std::uint32_t previousDisc = 0;
    for (const VornCdTrack& track : tracks) {
        if (track.disc != previousDisc) {
            next = 0;
            known = true;
        }
        previousDisc = track.disc;
        // The track's INDEX 01 is its `start`, its reason its `problem`.
        VornCdExtent extent{track.disc, track.track, track.audio, track.file, track.start, track.problem, next, known,
                            0, 0, {}};
        try {
            inspect(extent);
            if (extent.startKnown) {
                extent.start += extent.index;
            }
            if (known) {
                next = extent.start + extent.sectors;
            }
        } catch (const std::exception& error) {
            extent.failure = error.what();
            known = false;  // later tracks of this disc cannot be placed
        }
        extents.push_back(std::move(extent));
    }
    return extents;
}

VornCdRequest mapVornCdCue(const std::vector<VornCdExtent>& extents, unsigned disc, const VornEventCdSpeech& cue) {
    VornCdRequest result;
    if (cue.track == 0 && cue.start == 0 && cue.span == 0) {
        return result;
    }
    const std::uint64_t s = cueSectors(cue.start);
    const std::uint64_t e = cueSectors(cue.span) + kLeadSectors;
    if (cue.track > 99 || e < s) {
        throw std::invalid_argument("Unsupported CD speech span");
    }
    result.duration = ((e - s) * 1000000000ULL + 74) / 75;
    if (e == s) {
        return result;
    }

    const auto onDisc = [disc](const VornCdExtent& extent) { return extent.disc == disc; };
    const auto ofTrack = [&](const VornCdExtent& extent) { return onDisc(extent) && extent.track == cue.track; };
    const bool unusable = std::any_of(extents.begin(), extents.end(), [&](const VornCdExtent& extent) {
        return onDisc(extent) && !extent.text.empty();
    });
    const auto x = std::find_if(extents.begin(), extents.end(), ofTrack);
    if (unusable || x == extents.end()) {
        // The opening cues of track 2 on a disc without audio are quiet.
        if (cue.track == 2 && s <= 24) {
            return silent(result);
        }
        return failed(result, "no installed audio track");
    }
    if (!x->startKnown) {
        return failed(result, "CD absolute address unavailable after missing track");
    }
    if (x->start + s < kLeadSectors) {
        return silent(result);
    }
    const std::uint64_t p = x->start + s - kLeadSectors;
    result.start = p;

    std::uint64_t q = 0;
    auto h = extents.end();
    for (auto it = extents.begin(); it != extents.end(); ++it) {
        if (!onDisc(*it)) {
            continue;
        }
        if (!it->failure.empty()) {
            return failed(result, it->failure);
        }
        if (!it->startKnown) {
            return failed(result, "CD absolute extent unavailable");
        }
        if (q <= p && p < it->start + it->sectors) {
            h = it;
            break;
        }
        q = it->start + it->sectors;
    }
    if (h == extents.end() || !h->audio) {
        return silent(result);
    }

    // The cue's frames, from 25 sectors before its start to its end.
    std::uint64_t remaining = (e - s) * kFramesPerSector;
    std::uint64_t offset = 0;
    if (p < h->start) {
        const std::uint64_t gap = (h->start - p) * kFramesPerSector;
        if (remaining <= gap) {
            return result;  // all of it lies in the pregap
        }
        remaining -= gap;
    } else {
        offset = (p - h->start) * kFramesPerSector;
    }
    // Past the end of its file a cue runs on into the next track's file,
    // skipping that file's pregap.
    for (auto it = h; it != extents.end() && onDisc(*it) && it->audio; ++it, offset = 0) {
        if (!it->failure.empty()) {
            return failed(result, it->failure);
        }
        const std::uint64_t available = it->sectors * kFramesPerSector;
        if (offset >= available) {
            return failed(result, "CD request begins outside audio file");
        }
        const std::uint64_t frames = std::min(remaining, available - offset);
        result.windows.push_back(VornCdWindow{it->file, offset, frames});
        remaining -= frames;
        if (remaining < kShortestTail) {
            break;
        }
    }
    return result;
}

std::string vornCdFailureShown(const std::string& failure) {
    for (const char* reason : {kMissingAudio, kUndecodableAudio, kNotStereo, kEmptyAudio, kCorruptCue}) {
        const std::string_view prefix = reason;
        if (failure.starts_with(prefix)) {
            const fs::path file(failure.substr(prefix.size()));
            return std::string(prefix) + (file.has_filename() ? file.filename().string() : file.string());
        }
    }
    return failure;
}

std::vector<std::int16_t> decodeVornCdCue(const VornCdRequest& request) {
    if (!request.failure.empty()) {
        throw std::runtime_error(request.failure);
    }
    std::uint64_t total = 0;
    for (const VornCdWindow& window : request.windows) {
        if (window.frames > kLongestCue - total) {
            throw std::runtime_error("CD cue exceeds operand duration bound");
        }
        total += window.frames;
    }
    std::vector<std::int16_t> samples(total * 2, 0);
    std::uint64_t at = 0;  // sample offset of the window in the buffer
    for (const VornCdWindow& window : request.windows) {
        Vorbis vorbis(window.file);
        const std::uint64_t n = vorbis.frames();
        const std::uint64_t rounded = roundUpToSector(n);
        if (window.start >= rounded || window.frames > rounded - window.start) {
            throw std::runtime_error("CD cue window exceeds rounded EOF");
        }
        // A window in the padding that rounds the file up to whole sectors
        // reads nothing: those frames stay silent.
        if (window.start < n) {
            if (ov_pcm_seek(vorbis.get(), static_cast<ogg_int64_t>(window.start)) != 0) {
                throw std::runtime_error("CD cue seek failed");
            }
            std::uint64_t bytes = std::min(window.frames, n - window.start) * 4;
            char* into = reinterpret_cast<char*>(samples.data() + at);
            // Samples in host order (little-endian on every supported host).
            const int bigEndian = std::endian::native == std::endian::big ? 1 : 0;
            while (bytes > 0) {
                int link = 0;
                const long got = ov_read(vorbis.get(), into, static_cast<int>(std::min<std::uint64_t>(bytes, kReadChunk)),
                                         bigEndian, 2, 1, &link);
                if (got <= 0) {
                    throw std::runtime_error(std::string(kCorruptCue) + vorbis.path());
                }
                into += got;
                bytes -= static_cast<std::uint64_t>(got);
            }
        }
        at += window.frames * 2;
    }
    return samples;
}

}  // namespace kestrin
