#pragma once
// Helpers of the tests of recordings' journals: rows whose every field tells them apart, an exact
// comparison, and what a journal file on disk holds.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <cstring>
#include <string>
#include <vector>

#include "uJournalFormat.h"

namespace journaltest {

// A row whose fields all depend on its index and a version; channel c is valid unless
// (index + c + version) % AInvalidEvery == 0.
inline TZOR8csvRunData MakeRow(uint32_t AIndex, uint32_t AVersion = 0, uint32_t AInvalidEvery = 5) {
    TZOR8csvRunData r;
    r.SampleIndex = AIndex;
    r.ATValue = float(AIndex % 97) * 0.5f + float(AVersion);
    r.AcquisitionTime = (int64_t(1700000000) + AIndex) * 1000 + AVersion;
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        r.ZOR8RealData[c].IsValid = (AIndex + c + AVersion) % AInvalidEvery != 0;
        r.ZOR8RealData[c].Value =
            r.ZOR8RealData[c].IsValid ? float(AIndex * (c + 3) % 1000) * 0.25f - 100.0f : 0.0f;
    }
    return r;
}

// Equal to the bit, values of invalid channels aside.
inline bool SameRow(const TZOR8csvRunData& A, const TZOR8csvRunData& B) {
    if (A.SampleIndex != B.SampleIndex || A.AcquisitionTime != B.AcquisitionTime ||
        std::memcmp(&A.ATValue, &B.ATValue, sizeof(float)) != 0)
        return false;
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        const bool va = A.ZOR8RealData[c].IsValid != 0, vb = B.ZOR8RealData[c].IsValid != 0;
        if (va != vb) return false;
        if (va &&
            std::memcmp(&A.ZOR8RealData[c].Value, &B.ZOR8RealData[c].Value, sizeof(float)) != 0)
            return false;
    }
    return true;
}

inline std::string RowText(const TZOR8csvRunData& R) {
    std::string s = "#" + std::to_string(R.SampleIndex) + " t" + std::to_string(R.AcquisitionTime);
    for (const TZOR8RealData& c : R.ZOR8RealData)
        s += c.IsValid ? " " + std::to_string(c.Value) : std::string(" -");
    return s;
}

// The journals in the folder, by name.
inline QStringList JournalFiles(const QString& ADir) {
    QStringList out;
    for (const QString& n : QDir(ADir).entryList({"*.zj"}, QDir::Files | QDir::Hidden, QDir::Name))
        out << QDir(ADir).filePath(n);
    return out;
}

// The CSV files under the data folder ADataDir, relative to it, sorted.
inline QStringList CsvFilesUnder(const QString& ADataDir) {
    QStringList out;
    const QDir data(ADataDir);
    QDirIterator it(data.path(), {QStringLiteral("*.csv")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << data.relativeFilePath(it.next());
    out.sort();
    return out;
}

inline QByteArray FileBytes(const QString& APath) {
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline journal::TContents ReadJournalFile(const QString& APath) {
    journal::TContents c;
    journal::fReadJournal(FileBytes(APath), c);
    return c;
}

}  // namespace journaltest
