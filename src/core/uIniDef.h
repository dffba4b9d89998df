#pragma once
// The settings record, read from the program's settings file by pReadIniFile (uPublic).

#include <QString>
#include <cstdint>

#include "uBaseDef.h"

// Built-in phrase that enables the factory settings; the file may replace it
// ([System] FactorySettingPhrase).
inline constexpr char kDefaultFactorySettingPhrase[] = "morvel_spanish";

// The channel colours are RGB (TColor) here; the file keeps them as the Windows colour value
// blue * 65536 + green * 256 + red, converted on reading and writing.
struct TIniDef {
    int32_t LanguageID = 1;  // 1 Chinese, 2 English; any other value in the file reads as 2
    QString DefaultComPort = QStringLiteral("Com1");
    int32_t DebugLevel = 0;
    QString Password;  // [System] pwd is a clear-text secret: read past, never kept or written
    bool EnableFactorySetting = false;
    bool IsAutoSave = false;
    int32_t DBLinkType = 0;
    bool IsMemo = false;  // not in the file
    bool IsClient = true;
    bool IsSensorCalibration = false;
    TColor TextColor1 = 0x0000FF;  // blue
    TColor TextColor2 = 0xFF0000;  // red
    TColor TextColor3 = 0x000080;  // navy
    TColor TextColor4 = 0x800000;  // maroon
    TColor TextColor5 = 0xA6CAF0;  // sky blue
    TColor TextColor6 = 0xFF00FF;  // fuchsia
    TColor TextColor7 = 0x00FFFF;  // aqua
    TColor TextColor8 = 0x800080;  // purple
    int32_t ReservedDebugMsgMonth = 6;
    int32_t LastLeft = 50;
    int32_t LastTop = 50;
    int32_t LastWidth = 100;
    int32_t LastHeight = 100;
    // What FactorySettingParam must equal for EnableFactorySetting.
    QString FactorySettingPhrase = QString::fromLatin1(kDefaultFactorySettingPhrase);

    TColor& TextColor(int AChannel);  // 1..8
    TColor TextColor(int AChannel) const;
};

inline TColor& TIniDef::TextColor(int AChannel) {
    TColor* c[] = {&TextColor1, &TextColor2, &TextColor3, &TextColor4,
                   &TextColor5, &TextColor6, &TextColor7, &TextColor8};
    return *c[(AChannel >= 1 && AChannel <= 8) ? AChannel - 1 : 0];
}

inline TColor TIniDef::TextColor(int AChannel) const {
    return const_cast<TIniDef*>(this)->TextColor(AChannel);
}
