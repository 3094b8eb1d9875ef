// Archive lookup of the installation record.
#include "data/game_installation.h"

#include <stdexcept>

namespace kestrin {

bool hasArchive(const GameInstallation& installation, VornArchiveRole role) {
    switch (role) {
    case VornArchiveRole::Vorn:
        return installation.vorn.has_value() || !installation.vornPath.empty();
    case VornArchiveRole::Umbr:
        return installation.umbr.has_value() || !installation.umbrPath.empty();
    default:
        return installation.intro.has_value();
    }
}

ReadOnlyDataFile archiveDataFile(const GameInstallation& installation, VornArchiveRole role) {
    switch (role) {
    case VornArchiveRole::Vorn:
        if (installation.vorn) {
            return *installation.vorn;
        }
        if (!installation.vornPath.empty()) {
            return ReadOnlyDataFile::plain(installation.vornPath);
        }
        break;
    case VornArchiveRole::Umbr:
        if (installation.umbr) {
            return *installation.umbr;
        }
        if (!installation.umbrPath.empty()) {
            return ReadOnlyDataFile::plain(installation.umbrPath);
        }
        break;
    default:
        // intro.cc has no plain path; any unknown role reads as intro.cc.
        if (installation.intro) {
            return *installation.intro;
        }
        break;
    }
    throw std::runtime_error("Requested archive role is absent");
}

}  // namespace kestrin
