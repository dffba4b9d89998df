#include "uIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "uCheckedFile.h"

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// The helpers look at views of the lines: a lookup scans the whole file, and copying every line
// it passes cost more than the rest of reading a setting.
bool EqualsNoCase(QByteArrayView A, QByteArrayView B) {
    return A.size() == B.size() && qstrnicmp(A.data(), A.size(), B.data(), B.size()) == 0;
}

// Name of a section header line, or false when the line is none.
bool SectionName(QByteArrayView ALine, QByteArrayView& AName) {
    const QByteArrayView t = ALine.trimmed();
    if (!t.startsWith('[')) return false;
    const qsizetype close = t.lastIndexOf(']');
    if (close < 1) return false;
    AName = t.sliced(1, close - 1).trimmed();
    return true;
}

bool IsSection(QByteArrayView ALine) {
    QByteArrayView name;
    return SectionName(ALine, name);
}

bool SplitKey(QByteArrayView ALine, QByteArrayView& AKey, QByteArrayView& AValue) {
    const qsizetype eq = ALine.indexOf('=');
    if (eq < 0) return false;
    AKey = ALine.first(eq).trimmed();
    AValue = ALine.sliced(eq + 1).trimmed();
    return !AKey.isEmpty();
}

// The value as read: without a pair of matching quotes around it.
QByteArrayView Unquoted(QByteArrayView AValue) {
    if (AValue.size() >= 2 && (AValue.front() == '"' || AValue.front() == '\'') &&
        AValue.back() == AValue.front())
        return AValue.sliced(1, AValue.size() - 2);
    return AValue;
}

QByteArray OneLine(const QString& AText) {
    QByteArray b = AText.toUtf8();
    b.replace('\r', ' ');
    b.replace('\n', ' ');
    return b;
}

}  // namespace

TIniFile::TIniFile(const QString& AFileName) : FFileName(AFileName) {
    QFile f(FFileName);
    // Opened first: the file is there nearly always, and asking whether it exists costs a stat.
    if (!f.open(QIODevice::ReadOnly)) {
        if (!f.exists()) return;
        FLoaded = false;
        FError = f.errorString();
        return;
    }
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        FLoaded = false;
        FError = f.errorString();
        return;
    }
    SetData(data);
    FModified = false;
}

void TIniFile::SetData(const QByteArray& AData) {
    QByteArray data = AData;
    FBom = data.startsWith(kUtf8Bom);
    if (FBom) data.remove(0, kUtf8Bom.size());
    FEol = data.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    FLines = data.split('\n');
    if (!FLines.isEmpty() && FLines.last().isEmpty()) FLines.removeLast();
    for (QByteArray& line : FLines)
        if (line.endsWith('\r')) line.chop(1);
    FModified = true;
}

QByteArray TIniFile::Data() const {
    QByteArray data;
    if (FBom) data = kUtf8Bom;
    for (const QByteArray& line : FLines) data += line + FEol;
    return data;
}

int TIniFile::FindSection(const QByteArray& ASection) const {
    QByteArrayView name;
    for (int i = 0; i < FLines.size(); ++i)
        if (SectionName(FLines[i], name) && EqualsNoCase(name, ASection)) return i;
    return -1;
}

int TIniFile::SectionEnd(int ASectionLine) const {
    int i = ASectionLine + 1;
    while (i < FLines.size() && !IsSection(FLines[i])) ++i;
    return i;
}

int TIniFile::FindKey(int ASectionLine, const QByteArray& AIdent) const {
    QByteArrayView key, value;
    for (int i = ASectionLine + 1; i < FLines.size() && !IsSection(FLines[i]); ++i)
        if (SplitKey(FLines[i], key, value) && EqualsNoCase(key, AIdent)) return i;
    return -1;
}

bool TIniFile::SectionExists(const QString& ASection) const {
    return FindSection(ASection.trimmed().toUtf8()) >= 0;
}

bool TIniFile::ValueExists(const QString& ASection, const QString& AIdent) const {
    const int s = FindSection(ASection.trimmed().toUtf8());
    return s >= 0 && FindKey(s, AIdent.trimmed().toUtf8()) >= 0;
}

QString TIniFile::ReadString(const QString& ASection, const QString& AIdent,
                             const QString& ADefault) const {
    const int s = FindSection(ASection.trimmed().toUtf8());
    if (s < 0) return ADefault;
    const int k = FindKey(s, AIdent.trimmed().toUtf8());
    if (k < 0) return ADefault;
    QByteArrayView key, value;
    SplitKey(FLines[k], key, value);
    return QString::fromUtf8(Unquoted(value));
}

bool TIniFile::ParseInteger(const QString& AText, int32_t& AValue) {
    QString t = AText.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty()) return false;
    for (QChar c : t) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hexLetter = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!(digit || (base == 16 && hexLetter))) return false;
    }
    bool ok = false;
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok) return false;
    int64_t v;
    if (base == 16) {
        // Hex fills the 32 bits: $FFFFFFFF is -1.
        if (magnitude > 0xFFFFFFFFull) return false;
        v = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        if (negative) v = static_cast<int32_t>(0u - static_cast<uint32_t>(v));
    } else {
        if (magnitude > 0x80000000ull) return false;
        v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        if (v > INT32_MAX) return false;
    }
    AValue = static_cast<int32_t>(v);
    return true;
}

int32_t TIniFile::ReadInteger(const QString& ASection, const QString& AIdent,
                              int32_t ADefault) const {
    int32_t v = ADefault;
    return ParseInteger(ReadString(ASection, AIdent, QString()), v) ? v : ADefault;
}

bool TIniFile::ReadBool(const QString& ASection, const QString& AIdent, bool ADefault) const {
    return ReadInteger(ASection, AIdent, ADefault ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& ASection, const QString& AIdent, const QString& AValue) {
    const QByteArray section = OneLine(ASection).trimmed();
    const QByteArray ident = OneLine(AIdent).trimmed();
    const QByteArray value = OneLine(AValue);
    const int s = FindSection(section);
    if (s < 0) {
        FLines << ('[' + section + ']') << (ident + '=' + value);
        FModified = true;
        return;
    }
    const int k = FindKey(s, ident);
    if (k >= 0) {
        QByteArrayView key, old;
        SplitKey(FLines[k], key, old);
        // A value that already reads as the one written keeps its line as the user wrote it.
        if (Unquoted(old) == Unquoted(QByteArrayView(value).trimmed())) return;
        FLines[k] = key.toByteArray() + '=' + value;
        FModified = true;
        return;
    }
    // New key after the section's last non-blank line, so blank separators stay between sections.
    int at = SectionEnd(s);
    while (at > s + 1 && FLines[at - 1].trimmed().isEmpty()) --at;
    FLines.insert(at, ident + '=' + value);
    FModified = true;
}

void TIniFile::WriteInteger(const QString& ASection, const QString& AIdent, int32_t AValue) {
    // "$FF" stays "$FF" when 255 is written.
    int32_t old = 0;
    if (ValueExists(ASection, AIdent) &&
        ParseInteger(ReadString(ASection, AIdent, QString()), old) && old == AValue)
        return;
    WriteString(ASection, AIdent, QString::number(AValue));
}

void TIniFile::WriteBool(const QString& ASection, const QString& AIdent, bool AValue) {
    WriteString(ASection, AIdent, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::UpdateFile() {
    if (!FLoaded) {
        FError = QStringLiteral("the file could not be read, not replaced: ") + FError;
        return false;
    }
    const QFileInfo info(FFileName);
    if (info.exists() && !info.isWritable()) {
        FError = QStringLiteral("the file is read-only");
        return false;
    }
    // A file that exists has its folder; only a first write may have to make it.
    if (QString reason; !info.exists() && !fMakeFolder(info.absolutePath(), reason)) {
        FError = QStringLiteral("cannot create the folder ") + info.absolutePath() +
                 QStringLiteral(": ") + reason;
        return false;
    }
    const QByteArray data = Data();
    if (QString reason; !fWriteFileWhole(FFileName, data, reason)) {
        FError = reason;
        return false;
    }
    FError.clear();
    FModified = false;
    return true;
}
