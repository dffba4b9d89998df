#pragma once
// The digest of the meter's access password, as both password dialogs compare it: the MD5 of a
// fixed three-letter salt followed by the password, as upper-case hex. A password is taken as the
// bytes the meter keeps (its text codec), so a typed text matches exactly the text the meter
// holds and no two texts share a digest by being written alike. Neither a password nor its digest
// is ever written to a line or a file.

#include <QByteArray>
#include <QString>

#include "uMeterControl.h"

// The salt a build starts with; [Settings] PasswordSalt of the settings file may replace it.
inline constexpr char kDefaultPasswordSalt[] = "ZRL";

void SetPasswordSalt(const QString& ASalt);
QString PasswordSalt();

// The MD5 of the bytes as upper-case hex (32 characters).
QString StrToMD5Hex(const QByteArray& AText);

// The bytes of AText in the meter's text codec; false when some character has no exact form there
// (it would be changed on the way to the meter).
bool fEncodeMeterTextExact(const QString& AText, QByteArray& ABytes);

// The digest of the salted password bytes.
QString fPasswordDigest(const QByteArray& APassword);
// The digest of the meter's password (its field up to the first zero byte).
QString fMeterPasswordDigest(const TMeterControl& AMeterControl);
// True when the typed text is the meter's password: compared as digests, in a time that does not
// depend on where they differ. A text the meter codec cannot hold never matches.
bool fPasswordMatches(const QString& ATyped, const QString& AMeterDigest);

// Equal texts, compared in a time that depends on their lengths only.
bool fSameDigest(const QString& A, const QString& B);
