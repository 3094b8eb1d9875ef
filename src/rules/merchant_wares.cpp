// Merchant stock generation and the two stock checks. The checks search
// every order in which the generator's items could have landed in a shop's
// four categories, one flag per state of the four category counts.
#include "rules/merchant_wares.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kestrin {
namespace {

// Items generated per world half, tier and shop.
constexpr std::array<std::array<std::array<std::uint32_t, 4>, 4>, 2> kCounts{{
    {{{15, 5, 5, 5}, {5, 10, 5, 5}, {0, 5, 10, 5}, {0, 0, 0, 5}}},
    {{{10, 5, 0, 5}, {10, 5, 5, 5}, {0, 5, 5, 10}, {0, 5, 10, 0}}},
}};
constexpr std::uint32_t kCategorySlots = 8;  // the ninth slot of a shop stays empty
constexpr std::size_t kStates = 9 * 9 * 9 * 9;
constexpr std::array<std::size_t, 4> kStateWeights{1, 9, 81, 729};

// Umbrane's last two shops sell two levels higher.
std::uint32_t merchantLevel(std::uint32_t side, std::uint32_t shop, std::uint32_t tier) {
    return side == 1 && shop >= 2 ? tier + 3 : tier + 1;
}

// The occupied-prefix length of each category of a shop.
std::array<std::uint32_t, 4> shopShape(const VornShopStock& shop) {
    std::array<std::uint32_t, 4> lengths{};
    for (std::size_t category = 0; category < shop.size(); ++category) {
        bool emptySeen = false;
        for (std::size_t slot = 0; slot < shop[category].size(); ++slot) {
            const VornItem& item = shop[category][slot];
            if (item.id != 0) {
                if (emptySeen || slot >= kCategorySlots || item.frame != 0 || item.state > 63) {
                    throw std::invalid_argument("Invalid merchant occupied prefix");
                }
                ++lengths[category];
            } else {
                if (item.material != 0 || item.state != 0 || item.frame != 0) {
                    throw std::invalid_argument("Invalid merchant empty record");
                }
                emptySeen = true;
            }
        }
    }
    return lengths;
}

// Whether the generator's items for this shop could have left exactly its
// contents: all of them kept (a complete shop) or any of them since bought
// (a depleted one).
bool shopReachable(const VornShopStock& shop, std::uint32_t side, std::uint32_t shopIndex, bool depleted) {
    const std::array<std::uint32_t, 4> lengths = shopShape(shop);
    // The reachable states as a list (few of the 9^4 are ever reached) with
    // a mark per state against duplicates.
    std::vector<std::uint16_t> reachable{0};
    std::vector<std::uint16_t> next;
    std::vector<std::uint8_t> marked(kStates, 0);
    const auto reach = [&next, &marked](std::size_t state) {
        if (!marked[state]) {
            marked[state] = 1;
            next.push_back(static_cast<std::uint16_t>(state));
        }
    };
    for (std::uint32_t tier = 0; tier < 4; ++tier) {
        const std::uint32_t level = merchantLevel(side, shopIndex, tier);
        // Whether the generator of this level could make each held item,
        // asked once here rather than for every state of the search.
        std::array<std::array<bool, kCategorySlots>, 4> possible{};
        for (std::uint32_t category = 0; category < 4; ++category) {
            for (std::uint32_t held = 0; held < lengths[category]; ++held) {
                possible[category][held] = vornPossibleMerchantItem(level, category, shop[category][held]);
            }
        }
        for (std::uint32_t n = 0; n < kCounts[side][tier][shopIndex]; ++n) {
            next.clear();
            if (depleted) {
                for (const std::uint16_t state : reachable) {
                    reach(state);
                }
            }
            for (const std::uint16_t state : reachable) {
                for (std::uint32_t category = 0; category < 4; ++category) {
                    const std::uint32_t held = (state / kStateWeights[category]) % 9;
                    if (!depleted && held == kCategorySlots) {
                        // Discarded into a full category; never an item the generator cannot make.
                        const bool impossible = (category == 2 && level == 1) || (category == 3 && level == 6);
                        if (!impossible) {
                            reach(state);
                        }
                    } else if (held < lengths[category] && possible[category][held]) {
                        reach(state + kStateWeights[category]);
                    }
                }
            }
            for (const std::uint16_t state : next) {
                marked[state] = 0;
            }
            reachable.swap(next);
        }
    }
    std::size_t target = 0;
    for (std::size_t category = 0; category < 4; ++category) {
        target += lengths[category] * kStateWeights[category];
    }
    return std::find(reachable.begin(), reachable.end(), target) != reachable.end();
}

void validateShops(const VornMerchantWares& wares, bool depleted, const char* message) {
    for (std::uint32_t side = 0; side < 2; ++side) {
        for (std::uint32_t shop = 0; shop < 4; ++shop) {
            if (!shopReachable(wares[side][shop], side, shop, depleted)) {
                throw std::invalid_argument(message);
            }
        }
    }
}

}  // namespace

bool VornMerchantStockCandidate::service(VornConsequenceDraw& draw) {
    draw.budget = std::min<std::uint32_t>(draw.budget, 64);
    if (side == 2) {
        return true;
    }
    for (;;) {
        if (active) {
            if (!item.service(draw)) {
                return false;
            }
            const auto category = static_cast<std::size_t>(item.category);
            if (fill[category] >= kCategorySlots) {
                ++discarded;
            } else {
                wares[side][shop][category][fill[category]] = item.item;
                ++fill[category];
            }
            ++generated;
            ++total;
            active = false;
        }
        while (generated == kCounts[side][tier][shop]) {
            ++tier;
            generated = 0;
            if (tier == 4) {
                tier = 0;
                fill = {};
                if (++shop == 4) {
                    shop = 0;
                    if (++side == 2) {
                        return true;
                    }
                }
            }
        }
        item = VornItemCandidate(merchantLevel(side, shop, tier));
        active = true;
    }
}

void vornValidateMerchantWares(const VornMerchantWares& wares) {
    validateShops(wares, false, "Invalid generated merchant wares");
}

void vornValidateCurrentServiceEconomy(const VornServiceEconomy& economy) {
    validateShops(economy.wares, true, "Invalid current merchant economy");
}

}  // namespace kestrin
