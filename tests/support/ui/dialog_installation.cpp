// The written installation of the marked dialog sprites.
#include "support/ui/dialog_installation.h"

#include <memory>

#include "formats/asset_source.h"
#include "support/data/dialog_sprites.h"
#include "support/data/scene_installation.h"
#include "support/host/scoped_env.h"
#include "support/ui/dialog_texts.h"

namespace kestrin::test {
namespace {

// Written on first use; the folder goes when the test binary ends.
struct DialogInstallation {
    // Members are built in declaration order, so the folder exists before write() fills it and the
    // record is ready before the source takes it. Teardown runs in reverse, so the source goes
    // before the folder. Keep this order.
    TempFolder folder;
    GameInstallation record;
    VornAssetSource source;

    DialogInstallation() : record(write(folder)), source(record, 320, 200) {}

    static GameInstallation write(const TempFolder& folder) {
        SceneInstallation scene;
        scene.vorn = dialogSpriteMembers();
        scene.ui = dialogModuleWriter().build();
        return scene.write(folder.path());
    }
};

DialogInstallation& dialogInstallation() {
    static DialogInstallation installation;
    return installation;
}

}  // namespace

SpriteCallback dialogInstalledSprites() {
    // The lambda holds no state and fetches the shared installation on each draw, so nothing is
    // written to disk until a sprite is first drawn.
    return [](IndexedFrame& frame, const char* name, unsigned index, int x, int y) {
        dialogInstallation().source.drawDialogSprite(frame, name, index, x, y, VornSceneArchive::Vorn, 0, 0);
    };
}

void paintInstalledBlock(IndexedFrame& frame, const std::string& name, unsigned index, int x, int y) {
    for (int dy = 0; dy < kDialogSpriteHeight; ++dy) {
        for (int dx = 0; dx < kDialogSpriteWidth; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            // Clipping and row stride use fixed numbers, so the frame must be 320 by 200; a block
            // at x = -2 loses just its first two columns.
            if (px < 0 || py < 0 || px >= 320 || py >= 200) continue;
            frame.pixels[std::size_t(py * 320 + px)] = dialogSpriteColour(name, index);
        }
    }
}

}  // namespace kestrin::test
