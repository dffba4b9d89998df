// Names from the meter or the user that become paths, and date texts read from run-data files:
// any text must give a safe single path component, and date parsing must never crash.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "uCommonFunc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const QByteArray input(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    for (const QString& text : {QString::fromUtf8(input), QString::fromLatin1(input)}) {
        const QString safe = SanitizeFileName(text, QStringLiteral("Temp"));
        if (!IsValidFileName(safe) || safe.contains(QStringLiteral("..")) ||
            safe.contains(QLatin1Char('/')))
            std::abort();
        if (IsValidFileName(text) &&
            (text.contains(QLatin1Char('/')) || text == QLatin1String("..")))
            std::abort();
        const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
        const QDateTime d = StrToDateTimeYMD(text, def);
        if (!d.isValid()) std::abort();
    }
    return 0;
}
