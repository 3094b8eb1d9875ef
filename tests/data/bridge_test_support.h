// Shared fixture of the resource bridge tests: a scene installation written
// into a per-test folder and opened through the real checked archives, with
// KV::g_engine left null so that an effect routed to the decoder's random
// drawers stops the test instead of drawing.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/kv_engine.h"
#include "data/veltra_bridge.h"
#include "support/data/error_text.h"
#include "support/data/scene_installation.h"
#include "support/data/sprite_writer.h"
#include "support/host/scoped_env.h"

namespace kestrin::bridge_test {

using test::Bytes;
using test::CcMember;
using test::messageOf;

constexpr int kWidth = 320;
constexpr int kHeight = 200;

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(KV::g_engine, nullptr); }

    // Writes the installation and returns its record.
    const GameInstallation& install() {
        bridge_.reset();
        record_ = scene.write(temp_.path());
        return record_;
    }
    // Writes the installation and opens a bridge over it; 0 by 0 opens one
    // without a framebuffer.
    VeltraVornBridge& open(int width = kWidth, int height = kHeight) {
        install();
        return reopen(width, height);
    }
    // A new bridge over the installation written last.
    VeltraVornBridge& reopen(int width = kWidth, int height = kHeight) {
        bridge_.reset();
        if (width == 0 && height == 0)
            bridge_ = std::make_unique<VeltraVornBridge>(record_);
        else
            bridge_ = std::make_unique<VeltraVornBridge>(record_, width, height);
        return *bridge_;
    }

    std::filesystem::path world() const { return test::SceneInstallation::worldFolder(temp_.path()); }
    std::filesystem::path archive(const std::string& name) const {
        return test::SceneInstallation::archivePath(temp_.path(), name);
    }
    const GameInstallation& record() const { return record_; }
    // Sets the written archive's member count to 0, keeping its size, so
    // that opening it fails with "Invalid CC index extent: …".
    void breakIndex(const std::string& archiveName) const {
        std::string image = test::readFileBytes(archive(archiveName));
        image[0] = 0;
        image[1] = 0;
        test::writeFileBytes(archive(archiveName), image);
    }

    test::SceneInstallation scene;

private:
    test::TempFolder temp_;
    GameInstallation record_;
    std::unique_ptr<VeltraVornBridge> bridge_;
};

// A 320 × 200 frame filled with one colour.
inline IndexedFrame frameOf(std::uint8_t fill) {
    IndexedFrame frame(kWidth, kHeight);
    std::fill(frame.pixels.begin(), frame.pixels.end(), fill);
    return frame;
}

inline int pixelAt(const IndexedFrame& frame, int x, int y) {
    return frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                        static_cast<std::size_t>(x)];
}

// The positions of the pixels that differ between two frames of one size.
inline std::vector<std::size_t> changedPixels(const IndexedFrame& before, const IndexedFrame& after) {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.pixels.size(); ++i)
        if (before.pixels[i] != after.pixels[i]) changed.push_back(i);
    return changed;
}

// A sprite of `frames` frames, each one solid cell of w × h in `colour`.
inline Bytes solidSprite(int frames, int w, int h, int colour) {
    test::SpriteFile file;
    file.frames.clear();
    for (int k = 0; k < frames; ++k) {
        test::SpriteFrame frame;
        frame.first.picture = test::SpritePicture::solid(w, h, colour);
        file.frames.push_back(frame);
    }
    return file.build();
}

}  // namespace kestrin::bridge_test
