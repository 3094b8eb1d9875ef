// Key presses for frame loops whose handler a test cannot wrap (a host that
// builds its own): every time a window is shown, the next script is played
// into SDL's queue from a helper thread, a key press and release at a time,
// after the loop had time to present and settle, then, when the script says
// so, the window is closed. Keys typed before a loop starts would be dropped
// as type-ahead, so nothing is pushed before the window exists. Keeps SDL's
// event subsystem up while it lives.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrin::test {

class ShownWindowKeys {
public:
    // One step of a script: a key (an SDL key code), or typed text.
    struct Press {
        std::int32_t key = 0;
        std::string text;  // when not empty: a text input event instead of a key
    };
    struct Script {
        std::vector<Press> presses;
        // Ask the window to close after the last press. Leave it off when
        // the last press ends the loop: a quit left queued would close the
        // next window at once.
        bool close = true;
    };

    static Press key(std::int32_t code) { return Press{code, {}}; }
    static Press typed(std::string text) { return Press{0, std::move(text)}; }

    // Script k plays in the k-th window shown; windows beyond the last
    // script get no input. `settle` passes before the first press and
    // between presses. std::runtime_error when SDL's events cannot start.
    explicit ShownWindowKeys(std::vector<Script> scripts,
                             std::chrono::milliseconds settle = std::chrono::milliseconds(400));
    ~ShownWindowKeys();
    ShownWindowKeys(const ShownWindowKeys&) = delete;
    ShownWindowKeys& operator=(const ShownWindowKeys&) = delete;

    // Windows shown so far.
    std::size_t windowsShown() const { return shown_.load(); }

private:
    static int watch(void* self, void* event);
    void play();
    // Waits `span`; false when the object is being destroyed.
    bool pause(std::chrono::milliseconds span);

    std::vector<Script> scripts_;
    std::chrono::milliseconds settle_;
    std::atomic<std::size_t> shown_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread player_;
};

}  // namespace kestrin::test
