// Mixing on the output device's thread: the converter streams that bring
// music (49,716 Hz from the chip, 48,000 Hz from the MT-32) and CD audio
// (44,100 Hz) to the output rate, the hand-overs from the game thread and the
// CD worker, 8-bit digital samples held at 1,000,000 / 68 Hz, and saturation
// into 16-bit stereo. A source that is silent (music without a driver, CD
// without a buffer) is not resampled once its converter holds only silence.
// Nothing here allocates or frees a decoded CD buffer, and no mutex is held
// while a stream or the music source runs.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "audio/audio_core.h"

namespace kestrin {
namespace {

constexpr int kMixChipRate = 49'716;
constexpr int kMixMt32Rate = 48'000;
constexpr int kCdRate = 44'100;
constexpr float kMixThird = 1.0f / 3.0f;
// A digital byte lasts 68 µs: the position counts output frames × 10^6.
constexpr std::uint64_t kDigitalStep = 1'000'000;
constexpr std::uint64_t kDigitalMicroseconds = 68;

std::int16_t saturate(float v) {
    if (v <= -32768.0f) {
        return -32768;
    }
    if (v >= 32767.0f) {
        return 32767;
    }
    return static_cast<std::int16_t>(std::nearbyint(v));  // ties to even
}

}  // namespace

void VornStreamSilence::fed(const std::int16_t* block, std::uint64_t frames) {
    const bool silent = std::all_of(block, block + 2 * frames, [](std::int16_t sample) { return sample == 0; });
    silentFrames = silent ? std::min(silentFrames + frames, kSilentFrames) : 0;
}

bool VornAudio::Impl::prepareRender(int rate) {
    if (rate <= 0) {
        return false;
    }
    if (rate == preparedRate) {
        return true;
    }
    if (preparedRate != 0) {
        if (!musicStream->reconfigure(rate) || !cdStream->reconfigure(rate)) {
            return false;
        }
        // Keeps a playing sample at the same point of its bytes.
        digitalPosition = static_cast<std::uint64_t>(rate) * digitalPosition / static_cast<std::uint64_t>(preparedRate);
        preparedRate = rate;
        musicSilence.emptied();
        cdSilence.emptied();
        return true;
    }
    const bool mt32 = musicId == 4;
    std::unique_ptr<VornOutputStream> music = output.stream(mt32 ? kMixMt32Rate : kMixChipRate, rate, mt32 ? kMixThird : 0.5f);
    std::unique_ptr<VornOutputStream> cd = output.stream(kCdRate, rate, kMixThird);
    if (!music || !cd || !music->valid() || !cd->valid()) {
        return false;
    }
    musicStream = std::move(music);
    cdStream = std::move(cd);
    preparedRate = rate;
    musicSilence.emptied();
    cdSilence.emptied();
    return true;
}

void VornAudio::Impl::render(std::int16_t* out, std::uint64_t frames, int rate) {
    if (!musicStream || rate != preparedRate) {
        throw std::logic_error("Audio mix rate was not prepared");
    }
    const std::uint64_t byteSpan = static_cast<std::uint64_t>(rate) * kDigitalMicroseconds;
    for (std::uint64_t done = 0; done < frames;) {
        const std::uint64_t n = std::min(frames - done, kCdChunk);
        std::int16_t* chunk = out + 2 * done;
        // A source that can only be silent, behind a converter that holds
        // only silence, gives zeros: no synthesis and no resampling for it.
        if (fm->silent() && musicSilence.quiet()) {
            std::fill(chunk, chunk + 2 * n, std::int16_t{0});
        } else {
            musicStream->pull(musicProducer, chunk, n);
        }
        fm->check();

        Pcm replacedSample;
        {
            std::lock_guard lock(digitalMutex);
            if (newDigital) {
                newDigital = false;
                replacedSample = std::move(digital);
                digital = std::move(pendingDigital);
                pendingDigital.reset();
                digitalPosition = 0;
            }
        }
        {
            std::lock_guard lock(mixerMutex);
            if (newGains) {
                newGains = false;
                activeGains = pendingGains;
            }
        }
        CdBuffer previousCd;
        bool freshCd = false;
        {
            std::lock_guard lock(cdMutex);
            if (fresh) {
                fresh = false;
                freshCd = true;
                previousCd = std::move(cdBuffer);
                cdBuffer = std::move(decodedSlot);
                decodedSlot.reset();
                cdPosition = 0;
            }
        }
        if (freshCd) {
            cdStream->clear();  // nothing of the previous buffer may still sound
            cdSilence.emptied();
        }
        std::fill(cdScratch.begin(), cdScratch.end(), std::int16_t{0});
        if (cdBuffer || !cdSilence.quiet()) {
            cdStream->pull(cdProducer, cdScratch.data(), n);
        }

        const Gains& g = activeGains;
        for (std::uint64_t i = 0; i < n; ++i) {
            float d = 0.0f;
            if (digital) {
                const std::uint64_t index = digitalPosition / byteSpan;
                if (index < digital->size()) {
                    d = static_cast<float>((static_cast<int>((*digital)[index]) - 128) * 256);
                    digitalPosition += kDigitalStep;
                } else {
                    digital.reset();
                }
            }
            for (std::uint64_t c = 0; c < 2; ++c) {
                const float v = static_cast<float>(chunk[2 * i + c]) * g[c] + g[2 + c] * d +
                                static_cast<float>(cdScratch[2 * i + c]) * g[4 + c];
                chunk[2 * i + c] = saturate(v);
            }
        }
        done += n;
    }
}

}  // namespace kestrin
