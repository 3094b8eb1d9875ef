// Input-key codes shared by keyboard, pointer, controller and the screens:
// lower-case ASCII for letters, ASCII for the other printable keys, and the
// fixed codes below for control, function and cursor keys. Screens compare
// dialog and exploration keys with these values.
#pragma once

#include <cstdint>

namespace kestrin::InputKey {

inline constexpr std::uint32_t Backspace = 8;
inline constexpr std::uint32_t Tab = 9;
inline constexpr std::uint32_t Enter = 13;
inline constexpr std::uint32_t Escape = 27;
inline constexpr std::uint32_t Space = 32;
// Control held with the Left and Right arrows: the strafe keys.
inline constexpr std::uint32_t ControlLeft = 176;
inline constexpr std::uint32_t ControlRight = 177;
inline constexpr std::uint32_t F1 = 256;
inline constexpr std::uint32_t F2 = 257;
inline constexpr std::uint32_t F3 = 258;
inline constexpr std::uint32_t F4 = 259;
inline constexpr std::uint32_t F5 = 260;
inline constexpr std::uint32_t F6 = 261;
inline constexpr std::uint32_t F7 = 262;
inline constexpr std::uint32_t F8 = 263;
inline constexpr std::uint32_t F9 = 264;
inline constexpr std::uint32_t Up = 272;
inline constexpr std::uint32_t Down = 273;
inline constexpr std::uint32_t Left = 274;
inline constexpr std::uint32_t Right = 275;
inline constexpr std::uint32_t PageUp = 276;
inline constexpr std::uint32_t PageDown = 277;
inline constexpr std::uint32_t Home = 278;
inline constexpr std::uint32_t End = 279;

}  // namespace kestrin::InputKey
