// The playable installation played through the keys in a session of its own
// (support/app/scripted_session.h): a player's own folders, the dummy
// drivers, and a snapshot of the session's own state before each key goes
// in: where the party stands, where one monster stands while it lives, and
// the fight, if any, with the movement it began with. A test changes the
// installation before it plays and reads its own screens beside these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/application.h"
#include "model/world_identity.h"
#include "support/app/scripted_session.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin::test {

// How far the sessions' clock moves with each loop cycle.
constexpr std::uint64_t kKeySessionCycleMilliseconds = 60;

// `key` and two turns of the script for it to settle.
std::vector<std::int32_t> settledKey(std::int32_t key);
// Appends settledKey(`key`) to `keys`.
void addSettledKey(std::vector<std::int32_t>& keys, std::int32_t key);

// The session at one moment: just before a key goes in.
struct KeySnapshot {
    VornCamera camera;
    std::optional<std::pair<int, int>> monster;  // where the followed monster stands, while it lives
    bool fighting = false;
    // While there is a fight: its movement countdown (the approach beats
    // before its first round) as it stood at the start of the first loop
    // cycle the fight was there.
    std::optional<std::uint32_t> fightMovement;
};

std::ostream& operator<<(std::ostream& out, const KeySnapshot& s);

template <typename Snapshot>
struct KeySessionRun : SessionOutput {
    // snapshots[0] before the first key, snapshots[k] after key k - 1.
    std::vector<Snapshot> snapshots;
};

class KeySession {
public:
    // The snapshots follow regional actor `index` of `map`.
    KeySession(VornMapIdentity map, std::size_t index);

    // Where play() writes the installation.
    std::filesystem::path gameFolder() const;

    // Writes `installation` to gameFolder() and plays `request` from there
    // on a program of its own, scripted as playScriptedSession does with
    // `keys`, taking a snapshot in the last cycle before each key goes in
    // once the session has its camera. `more`, when set, adds what the test
    // reads itself to each snapshot.
    template <typename Snapshot = KeySnapshot>
    KeySessionRun<Snapshot> play(VornGameplayRequest request, const std::vector<std::int32_t>& keys,
                                 const std::function<void(const SessionWatch&, Snapshot&)>& more = {}) {
        static_assert(std::is_base_of_v<KeySnapshot, Snapshot>);
        KeySessionRun<Snapshot> run;
        const auto add = [&](const SessionWatch& watch, const KeySnapshot& taken) {
            Snapshot s;
            static_cast<KeySnapshot&>(s) = taken;
            if (more) more(watch, s);
            run.snapshots.push_back(std::move(s));
        };
        playSnapshots(request, keys, add, run);
        return run;
    }

private:
    void playSnapshots(VornGameplayRequest& request, const std::vector<std::int32_t>& keys,
                       const std::function<void(const SessionWatch&, const KeySnapshot&)>& taken,
                       SessionOutput& into);

    VornMapIdentity map_;
    std::size_t index_;
    PlayerEnvironment player_;
    DummyDrivers drivers_;

public:
    // The playable installation, which a test changes before it plays.
    PlayableInstallation installation;
};

}  // namespace kestrin::test
