// The headless dialog driver.
#include "support/ui/dialog_driver.h"

namespace kestrin::test {

DialogDriver::DialogDriver(std::function<DialogInput()> input, std::function<IndexedFrame(const InputAction&)> handle)
    : input_(std::move(input)), handle_(std::move(handle)) {}

bool DialogDriver::deliver(const InputAction& action, const DialogInput& dialog) {
    if (const auto* key = std::get_if<DialogKeyAction>(&action)) {
        for (const DialogHit& hit : dialog.hits) {
            if (hit.key == key->key && hit.sprite) {
                pressed.push_back(*hit.sprite);
                break;
            }
        }
    }
    delivered.push_back(action);
    frames.push_back(handle_(action));
    return true;
}

bool DialogDriver::key(std::uint32_t pressedKey) {
    const DialogInput dialog = input_();
    const std::uint32_t key =
        keyboard && dialog.name ? keyboard->translate(dialog.name, pressedKey) : pressedKey;
    if (dialog.accepts(key)) return deliver(DialogKeyAction{key}, dialog);
    if (dialog.anyKey) {
        return dialog.rawKeys ? deliver(DialogKeyAction{key}, dialog) : deliver(AcknowledgeAction{}, dialog);
    }
    if (dialog.acceptsText && key >= 32 && key <= 126) {
        return deliver(TextInputAction{std::string(1, static_cast<char>(key))}, dialog);
    }
    return false;
}

bool DialogDriver::click(int x, int y) {
    if (x < 0 || y < 0 || x >= 320 || y >= 200) return false;
    const DialogInput dialog = input_();
    if (dialog.anyClick) return deliver(AcknowledgeAction{}, dialog);
    for (const DialogHit& hit : dialog.hits) {
        if (hit.contains(x, y)) return deliver(DialogKeyAction{hit.key}, dialog);
    }
    if (dialog.outsideKey) return deliver(DialogKeyAction{*dialog.outsideKey}, dialog);
    return false;
}

bool DialogDriver::type(const std::string& text) {
    bool any = false;
    for (char c : text) {
        const DialogInput dialog = input_();
        if (!dialog.acceptsText) continue;
        any = deliver(TextInputAction{std::string(1, c)}, dialog) || any;
    }
    return any;
}

}  // namespace kestrin::test
