#pragma once
// Shared definitions of the whole program: event types and records used by several layers.

#include <QString>
#include <cstdint>
#include <functional>

// Colour of a debug message, a 32-bit RGB value (0xRRGGBB).
using TColor = uint32_t;

// Debug-message colours; each marks one kind of event (see TBaseUnit).
namespace clr {
inline constexpr TColor Red = 0xFF0000;          // errors and caught exceptions (also to the error log)
inline constexpr TColor Maroon = 0x800000;       // failures and forced corrections
inline constexpr TColor Purple = 0x800080;       // replies and data received
inline constexpr TColor Navy = 0x000080;         // acknowledged set commands, completed operations
inline constexpr TColor Blue = 0x0000FF;         // ordinary progress
inline constexpr TColor Green = 0x008000;        // successes and states
inline constexpr TColor Fuchsia = 0xFF00FF;      // packets discarded, link events
inline constexpr TColor SkyBlue = 0xA6CAF0;      // serial layer operations
inline constexpr TColor Black = 0x000000;        // hex dumps
inline constexpr TColor MoneyGreen = 0xC0DCC0;   // frame content dumps, USB listings
inline constexpr TColor Olive = 0x808000;        // run mode reported in an ALIVE reply
inline constexpr TColor Gold = 0xFFD700;         // detection mode, read-chain branches
inline constexpr TColor Orange = 0xFFA500;       // clean-up steps, version notes, auto-save
inline constexpr TColor OrangeRed = 0xFF4500;    // first check, acquisition state changes
inline constexpr TColor DarkMagenta = 0x8B008B;  // serial port reserved for another device
inline constexpr TColor WebSkyBlue = 0x87CEEB;   // pre-acquisition settings, append-file path
inline constexpr TColor DarkGreen = 0x006400;    // device opened, USB block length
inline constexpr TColor DarkOrange = 0xFF8C00;   // USB hand-over, sample index
inline constexpr TColor Ivory = 0xFFFFF0;
inline constexpr TColor BlueViolet = 0x8A2BE2;
inline constexpr TColor Peru = 0xCD853F;
inline constexpr TColor OliveDrab = 0x6B8E23;
}  // namespace clr

// Handler of debug (and system) messages: colour, place tag, text.
using TShowMsgEvent =
    std::function<void(TColor AColorType, const QString& ACode, const QString& AMsgText)>;

// One message buffered while no handler is assigned.
struct TShowBuf {
    TColor FontColor = 0;
    QString Title;
    QString Msg;
};
