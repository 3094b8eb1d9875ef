// Layout button pictures.
#include "ui/layout_sprites.h"

namespace kestrin {

// Hands each region's picture to the callback in list order, so where two overlap the later one
// lands on top.
void vornDrawLayoutSprites(IndexedFrame& frame, const DialogInput& input, const SpriteCallback& draw) {
    if (!draw) return;
    for (const DialogHit& hit : input.hits) {
        if (!hit.sprite) continue;
        draw(frame, hit.sprite->sprite, hit.sprite->frame, hit.sprite->x, hit.sprite->y);
    }
}

}  // namespace kestrin
