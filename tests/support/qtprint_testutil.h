#pragma once
// How a failed assertion prints Qt's strings and bytes: texts as quoted UTF-8, bytes as a quoted
// string with every byte outside printable ASCII escaped in hex, and the size. Without these
// GoogleTest prints a QString character by character as "2-byte object <70-00>". Every test
// program gets this header before its own code (tests/CMakeLists.txt), so each type is printed
// the same way in every file of every program.

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <ostream>

namespace zor8print {

inline void PrintQuoted(const QString& AText, std::ostream* AOut) {
    *AOut << '"';
    for (const QChar c : AText) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            *AOut << '\\' << char(c.unicode());
        else if (c == QLatin1Char('\n'))
            *AOut << "\\n";
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            *AOut << "\\u" << QString::asprintf("%04X", c.unicode()).toStdString();
        else
            *AOut << QString(c).toStdString();
    }
    *AOut << '"';
}

inline void PrintBytes(QByteArrayView ABytes, std::ostream* AOut) {
    *AOut << '"';
    for (const char ch : ABytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '"' || b == '\\')
            *AOut << '\\' << ch;
        else if (b >= 0x20 && b < 0x7F)
            *AOut << ch;
        else
            *AOut << "\\x" << QByteArray::number(b, 16).rightJustified(2, '0').toUpper().data();
    }
    *AOut << "\" (" << ABytes.size() << " bytes)";
}

}  // namespace zor8print

// Found by argument-dependent lookup: Qt's types live in the global namespace.
inline void PrintTo(const QString& AText, std::ostream* AOut) {
    zor8print::PrintQuoted(AText, AOut);
}
inline void PrintTo(QStringView AText, std::ostream* AOut) {
    zor8print::PrintQuoted(AText.toString(), AOut);
}
inline void PrintTo(QLatin1StringView AText, std::ostream* AOut) {
    zor8print::PrintQuoted(QString(AText), AOut);
}
inline void PrintTo(QChar AChar, std::ostream* AOut) {
    *AOut << "U+" << QString::asprintf("%04X ", AChar.unicode()).toStdString();
    zor8print::PrintQuoted(QString(AChar), AOut);
}
inline void PrintTo(const QByteArray& ABytes, std::ostream* AOut) {
    zor8print::PrintBytes(ABytes, AOut);
}
inline void PrintTo(QByteArrayView ABytes, std::ostream* AOut) {
    zor8print::PrintBytes(ABytes, AOut);
}
