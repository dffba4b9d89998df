#include "uIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

bool EqualsNoCase(const QByteArray& A, const QByteArray& B) {
    return A.size() == B.size() && qstrnicmp(A.constData(), B.constData(), A.size()) == 0;
}

// Name of a section header line, or false when the line is none.
bool SectionName(const QByteArray& ALine, QByteArray& AName) {
    const QByteArray t = ALine.trimmed();
    if (!t.startsWith('[')) return false;
    const qsizetype close = t.lastIndexOf(']');
    if (close < 1) return false;
    AName = t.mid(1, close - 1).trimmed();
    return true;
}

bool SplitKey(const QByteArray& ALine, QByteArray& AKey, QByteArray& AValue) {
    const qsizetype eq = ALine.indexOf('=');
    if (eq < 0) return false;
    AKey = ALine.left(eq).trimmed();
    AValue = ALine.mid(eq + 1).trimmed();
    return !AKey.isEmpty();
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
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) {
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
}

QByteArray TIniFile::Data() const {
    QByteArray data;
    if (FBom) data = kUtf8Bom;
    for (const QByteArray& line : FLines) data += line + FEol;
    return data;
}

int TIniFile::FindSection(const QByteArray& ASection) const {
    QByteArray name;
    for (int i = 0; i < FLines.size(); ++i)
        if (SectionName(FLines[i], name) && EqualsNoCase(name, ASection)) return i;
    return -1;
}

int TIniFile::SectionEnd(int ASectionLine) const {
    QByteArray name;
    int i = ASectionLine + 1;
    while (i < FLines.size() && !SectionName(FLines[i], name)) ++i;
    return i;
}

int TIniFile::FindKey(int ASectionLine, const QByteArray& AIdent) const {
    const int end = SectionEnd(ASectionLine);
    QByteArray key, value;
    for (int i = ASectionLine + 1; i < end; ++i)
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
    QByteArray key, value;
    SplitKey(FLines[k], key, value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(value);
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
        return;
    }
    const int k = FindKey(s, ident);
    if (k >= 0) {
        QByteArray key, old;
        SplitKey(FLines[k], key, old);
        FLines[k] = key + '=' + value;
        return;
    }
    // New key after the section's last non-blank line, so blank separators stay between sections.
    int at = SectionEnd(s);
    while (at > s + 1 && FLines[at - 1].trimmed().isEmpty()) --at;
    FLines.insert(at, ident + '=' + value);
}

void TIniFile::WriteInteger(const QString& ASection, const QString& AIdent, int32_t AValue) {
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
    if (!QDir().mkpath(info.absolutePath())) {
        FError = QStringLiteral("cannot create the folder ") + info.absolutePath();
        return false;
    }
    const QByteArray data = Data();
    QSaveFile out(FFileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        FError = out.errorString();
        return false;
    }
    FError.clear();
    return true;
}
