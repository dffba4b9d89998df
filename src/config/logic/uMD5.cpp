#include "uMD5.h"

#include <QCryptographicHash>
#include <cstring>

#include "uMeterText.h"

namespace {
QString gPasswordSalt = QString::fromLatin1(kDefaultPasswordSalt);
}  // namespace

void SetPasswordSalt(const QString& ASalt) {
    gPasswordSalt = ASalt;
}

QString PasswordSalt() {
    return gPasswordSalt;
}

QString StrToMD5Hex(const QByteArray& AText) {
    return QString::fromLatin1(QCryptographicHash::hash(AText, QCryptographicHash::Md5).toHex())
        .toUpper();
}

bool fEncodeMeterTextExact(const QString& AText, QByteArray& ABytes) {
    ABytes = EncodeMeterText(AText);
    // A character the codec lacks comes back as another one (or ends the text at a zero byte).
    return !ABytes.contains('\0') &&
           MeterTextToString(ABytes.constData(), size_t(ABytes.size())) == AText;
}

QString fPasswordDigest(const QByteArray& APassword) {
    return StrToMD5Hex(gPasswordSalt.toUtf8() + APassword);
}

QString fMeterPasswordDigest(const TMeterControl& AMeterControl) {
    const char* field = AMeterControl.MeterOriginalInfo.MeterPassword;
    const size_t size = sizeof AMeterControl.MeterOriginalInfo.MeterPassword;
    return fPasswordDigest(QByteArray(field, qsizetype(strnlen(field, size))));
}

bool fPasswordMatches(const QString& ATyped, const QString& AMeterDigest) {
    QByteArray bytes;
    const bool exact = fEncodeMeterTextExact(ATyped, bytes);
    // The digest is made either way, so a text the codec lacks takes as long as any other.
    const bool same = fSameDigest(fPasswordDigest(bytes), AMeterDigest);
    bytes.fill('\0');
    return exact && same;
}

bool fSameDigest(const QString& A, const QString& B) {
    if (A.size() != B.size()) return false;
    char16_t diff = 0;
    for (qsizetype i = 0; i < A.size(); ++i) diff |= char16_t(A[i].unicode() ^ B[i].unicode());
    return diff == 0;
}
