// Playable installation sessions played through the keys, with a snapshot
// before each key.
#include "support/app/key_session.h"

#include "flow/event_flow.h"
#include "model/world.h"
#include "rules/combat.h"

namespace kestrin::test {

// The key is followed by two scripted pauses, so one key takes three entries in the script.
std::vector<std::int32_t> settledKey(std::int32_t key) { return {key, kScriptedPause, kScriptedPause}; }

void addSettledKey(std::vector<std::int32_t>& keys, std::int32_t key) {
    const std::vector<std::int32_t> settled = settledKey(key);
    keys.insert(keys.end(), settled.begin(), settled.end());
}

// Optional parts are printed only when set, for example "(3, 4) facing 1, monster at (5, 6),
// fighting (began with movement 60)".
std::ostream& operator<<(std::ostream& out, const KeySnapshot& s) {
    out << "(" << s.camera.x << ", " << s.camera.y << ") facing " << static_cast<int>(s.camera.facing);
    if (s.monster) out << ", monster at (" << s.monster->first << ", " << s.monster->second << ")";
    if (s.fighting) out << ", fighting";
    if (s.fightMovement) out << " (began with movement " << *s.fightMovement << ")";
    return out;
}

// Map and index pick the one monster that the snapshots report.
KeySession::KeySession(VornMapIdentity map, std::size_t index) : map_(map), index_(index) {}

std::filesystem::path KeySession::gameFolder() const { return player_.root() / "game"; }

void KeySession::playSnapshots(VornGameplayRequest& request, const std::vector<std::int32_t>& keys,
                               const std::function<void(const SessionWatch&, const KeySnapshot&)>& taken,
                               SessionOutput& into) {
    // The game folder is written anew on each call and must exist before the session starts, as
    // the request is pointed at it.
    installation.write(gameFolder());
    request.folder = gameFolder();
    ScriptedProgram scripted;
    SessionWatch watch;
    // The fight seen in the last cycle, and the movement it had when first
    // seen: looked at every cycle, since its beats run the movement down
    // between two keys.
    const VornCombat* fight = nullptr;
    std::optional<std::uint32_t> fightMovement;
    playScriptedSession(
        scripted.application, request, keys, kKeySessionCycleMilliseconds, watch,
        [&](std::uint64_t cycle) {
            const VornCombat* now = watch.flow != nullptr && watch.flow->encounter != nullptr
                                        ? watch.flow->encounter->combat.get()
                                        : nullptr;
            if (now == nullptr) {
                // Clearing the value when no fight is on keeps an old fight's movement out of
                // later snapshots.
                fightMovement.reset();
            } else if (now != fight) {
                // Read only when the fight is new. If it starts at 60 and has run down to 40 by
                // the next key, the snapshot still says 60.
                fightMovement = now->movementCountdown();
            }
            // The old pointer is only compared, not followed, so it may outlive its fight. This
            // update must come before the early return below, or fights would be noticed only in
            // cycles before a key.
            fight = now;
            if (!lastCycleBeforeScriptedKey(cycle) || watch.camera == nullptr) return;
            KeySnapshot s;
            s.camera = *watch.camera;
            if (watch.world != nullptr && watch.world->session.hasRegionalActors(map_)) {
                const VornActor& monster = watch.world->session.regionalActors(map_).at(index_);
                // The monster stays unset when the map has no regional actors or the monster is
                // not live.
                if (monster.life == VornActor::kLive) s.monster = std::pair<int, int>(monster.x.get(), monster.y.get());
            }
            s.fighting = now != nullptr;
            s.fightMovement = fightMovement;
            taken(watch, s);
        },
        into);
}

}  // namespace kestrin::test
