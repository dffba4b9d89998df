// Settings files are edited by hand: any bytes must load, read and write back without a crash,
// written keys must read back, and writing the loaded lines again must not keep changing them.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "uIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const QByteArray input(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    TIniFile ini{QString()};
    ini.SetData(input);
    // A line ending in CR can turn a LF file into a CRLF one once; from then on it is stable.
    ini.SetData(ini.Data());
    const QByteArray twice = ini.Data();
    ini.SetData(twice);
    if (ini.Data() != twice) std::abort();

    for (const char* key : {"LanguageID", "DebugLevel", "IsClient", "DefaultComPort"}) {
        ini.ReadInteger(QStringLiteral("System"), QLatin1String(key), 7);
        ini.ReadBool(QStringLiteral("System"), QLatin1String(key), true);
        ini.ReadString(QStringLiteral("System"), QLatin1String(key), QString());
    }
    int32_t v = 0;
    TIniFile::ParseInteger(QString::fromUtf8(input), v);

    ini.WriteString(QStringLiteral("System"), QStringLiteral("LanguageID"), QStringLiteral("v1"));
    ini.WriteString(QStringLiteral("Channel9"), QStringLiteral("TextColor"),
                    QString::fromUtf8(input.left(64)));
    if (ini.ReadString(QStringLiteral("System"), QStringLiteral("LanguageID"), QString()) !=
        QLatin1String("v1"))
        std::abort();
    TIniFile back{QString()};
    back.SetData(ini.Data());
    if (back.ReadString(QStringLiteral("system"), QStringLiteral("languageid"), QString()) !=
        QLatin1String("v1"))
        std::abort();
    return 0;
}
