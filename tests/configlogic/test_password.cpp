// The password check without widgets: the digest of the meter's password, a typed text that
// matches only as typed, and the salt as a setting.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "uMD5.h"
#include "uMeterControl.h"
#include "uMeterText.h"

namespace {

// A meter that keeps APassword (as its 20-byte field holds it).
TMeterControl Meter(const QByteArray& APassword) {
    TMeterControl mc = DefaultMeterControl();
    std::memset(mc.MeterOriginalInfo.MeterPassword, 0, 20);
    std::memcpy(mc.MeterOriginalInfo.MeterPassword, APassword.constData(),
                std::min<size_t>(20, size_t(APassword.size())));
    return mc;
}

TEST(PasswordCheck, OnlyTheMeterPasswordAsTypedMatches) {
    struct TCase {
        QByteArray Meter;  // as the meter keeps it (GBK)
        QString Typed;
        bool Matches;
    };
    const QByteArray chinese = EncodeMeterText(QStringLiteral("密码12"));
    const std::vector<TCase> cases = {
        {"807162", "807162", true},
        {"807162", "807162 ", false},  // a trailing blank is a character
        {"807162", " 807162", false},
        {"807162", "80716", false},
        {"807162", "", false},
        {chinese, QStringLiteral("密码12"), true},
        {chinese, QStringLiteral("??12"), false},  // not the same as a lossy ASCII form
        {"??", QStringLiteral("密码"), false},
        {"?", QStringLiteral("\U0001F600"), false},              // the codec has no such character
        {"abcdefghijklmnopqrs", "abcdefghijklmnopqrs", true},    // 19 bytes
        {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst", true},  // the whole 20-byte field
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        const QString digest = fMeterPasswordDigest(Meter(c.Meter));
        EXPECT_EQ(digest.size(), 32);
        EXPECT_EQ(fPasswordMatches(c.Typed, digest), c.Matches);
    }
}

TEST(PasswordCheck, TheSaltIsASettingAndDigestsNeverEqualThePassword) {
    const QString salt = PasswordSalt();
    const QString before = fPasswordDigest("807162");
    EXPECT_EQ(before, StrToMD5Hex(QByteArray(kDefaultPasswordSalt) + "807162"));
    EXPECT_FALSE(before.contains("807162"));
    SetPasswordSalt("QXW");
    EXPECT_NE(fPasswordDigest("807162"), before);
    SetPasswordSalt(salt);
    EXPECT_TRUE(fSameDigest(before, QString(before)));
    EXPECT_FALSE(fSameDigest(before, before.left(31)));
    EXPECT_FALSE(fSameDigest(before, before.left(31) + (before.endsWith('0') ? "1" : "0")));
}

}  // namespace
