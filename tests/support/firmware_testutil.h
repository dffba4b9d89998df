#pragma once
// Firmware files of the update tests: a meter, an Intel HEX record with its checksum and a small
// TI-TXT image.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace fwtest {

inline const QString kMeter = QStringLiteral("/dev/ttyFW0");

// An Intel HEX record with its checksum.
inline QByteArray HexRecord(uint8_t AType, uint16_t AAddress, const QByteArray& AData) {
    QByteArray r;
    r.append(char(AData.size()));
    r.append(char(AAddress >> 8));
    r.append(char(AAddress & 0xFF));
    r.append(char(AType));
    r.append(AData);
    uint8_t sum = 0;
    for (const char c : r) sum = uint8_t(sum + uint8_t(c));
    r.append(char(uint8_t(0x100 - sum)));
    return ":" + r.toHex().toUpper();
}

inline const QByteArray kTiTxt = "@8000\n31 40 00 04 B2 40\n80 5A\n@FFFE\n00 80\nq\n";

}  // namespace fwtest
