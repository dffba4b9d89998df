// Settings files are edited by hand: any bytes must load, read and write back without a crash,
// written keys must read back, and writing the loaded lines again must not keep changing them.
//
// The files are made once, under a name that is never written (SetData replaces all they hold):
// opened per input, and with no name at all the file layer would warn on every run. Any warning
// while an input runs is a finding.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_frame.h"
#include "uIniFile.h"

namespace {

void FailOnMessage(QtMsgType AType, const QMessageLogContext&, const QString& AText) {
    if (AType == QtDebugMsg || AType == QtInfoMsg) return;
    std::fprintf(stderr, "Qt message: %s\n", qPrintable(AText));
    std::abort();
}

TIniFile& Unsaved(int AIndex) {
    static TIniFile* files[2] = {nullptr, nullptr};
    if (!files[AIndex]) {
        qInstallMessageHandler(FailOnMessage);
        files[AIndex] = new TIniFile(fuzzframe::ScratchDir() + QStringLiteral("/never-written-") +
                                     QString::number(AIndex) + QStringLiteral(".ini"));
    }
    return *files[AIndex];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const QByteArray input(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    TIniFile& ini = Unsaved(0);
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
    TIniFile& back = Unsaved(1);
    back.SetData(ini.Data());
    if (back.ReadString(QStringLiteral("system"), QStringLiteral("languageid"), QString()) !=
        QLatin1String("v1"))
        std::abort();
    return 0;
}
