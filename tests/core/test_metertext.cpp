// Meter texts are converted by converters kept from one text to the next: every text must come
// out as a converter opened for it alone would give it, whatever the text before left pending,
// on any thread, and a codec change must reach converters already open.
#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>
#include <thread>

#include "uMeterText.h"

namespace {

class MeterCodec {
public:
    explicit MeterCodec(const QByteArray& AName) : FOld(MeterTextCodec()) {
        SetMeterTextCodec(AName);
    }
    ~MeterCodec() { SetMeterTextCodec(FOld); }

private:
    QByteArray FOld;
};

QString Decode(const QByteArray& ABytes) {
    return MeterTextToString(ABytes.constData(), static_cast<size_t>(ABytes.size()));
}

QString FreshDecode(const QByteArray& ABytes) {
    QStringDecoder d(MeterTextCodec().constData());
    return d.decode(ABytes);
}

QByteArray FreshEncode(const QString& AText) {
    QStringEncoder e(MeterTextCodec().constData());
    return e.encode(AText);
}

struct DecodeCase {
    QByteArray Before;  // left in the converter: an unfinished or invalid sequence
    QByteArray Text;
    const char* What;
};

const DecodeCase kDecodeCases[] = {
    {"ab\x81", "cd", "lead byte at the end, then ASCII"},
    {"\xD6", "\xD0\xCE", "lead byte alone, then a whole character"},
    {"\xD6", "\xD0", "lead byte alone, then a lone byte that would finish it"},
    {"\xFF\xFF", "\xD6\xD0", "bytes no character starts with"},
    {"\x81\x30\x81", "\x30x", "four-byte sequence cut after three bytes"},
    {"\x81\x20", "\xD6\xD0", "lead byte followed by an invalid trail"},
};

TEST(MeterText, DecodeAfterAnUnfinishedSequenceIsAFreshDecode) {
    for (const char* codec : {"GBK", "GB18030", "Shift_JIS", "UTF-8"}) {
        const MeterCodec scope(codec);
        for (const DecodeCase& c : kDecodeCases) {
            EXPECT_EQ(Decode(c.Before), FreshDecode(c.Before)) << codec << ": " << c.What;
            EXPECT_EQ(Decode(c.Text), FreshDecode(c.Text)) << codec << ": " << c.What;
        }
    }
}

TEST(MeterText, EncodeAfterALoneSurrogateIsAFreshEncode) {
    const MeterCodec scope("GBK");
    const struct {
        QString Before;
        QString Text;
        const char* What;
    } cases[] = {
        {QStringLiteral("a") + QChar(0xD83D), QString(QChar(0xDE00)) + QStringLiteral("b"),
         "high surrogate at the end, low surrogate first"},
        {QString(QChar(0xD83D)), QStringLiteral("中"), "high surrogate alone, then a character"},
        {QString::fromUtf8("😀"), QStringLiteral("x"), "a character the codec lacks"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeMeterText(c.Before), FreshEncode(c.Before)) << c.What;
        EXPECT_EQ(EncodeMeterText(c.Text), FreshEncode(c.Text)) << c.What;
        // The field writer uses the same converter, character by character when cut.
        char field[3];
        EncodeMeterText(c.Before);
        bool cut = false;
        const size_t used = StringToMeterText(c.Text + QStringLiteral("中中"), field, cut);
        const QByteArray whole = FreshEncode(c.Text + QStringLiteral("中中"));
        EXPECT_TRUE(cut) << c.What;
        ASSERT_LE(used, sizeof field) << c.What;
        EXPECT_EQ(QByteArray(field, static_cast<qsizetype>(used)), whole.left(used)) << c.What;
    }
}

TEST(MeterText, CodecChangeReachesConvertersAlreadyOpen) {
    const QByteArray zhong("\xD6\xD0");  // 中 in GBK
    const MeterCodec scope("GBK");
    EXPECT_EQ(Decode(zhong), QStringLiteral("中"));
    EXPECT_EQ(EncodeMeterText(QStringLiteral("中")), zhong);
    SetMeterTextCodec("UTF-8");
    EXPECT_EQ(Decode(QByteArray("\xE4\xB8\xAD")), QStringLiteral("中"));
    EXPECT_EQ(EncodeMeterText(QStringLiteral("中")), QByteArray("\xE4\xB8\xAD"));
    SetMeterTextCodec("GBK");
    EXPECT_EQ(Decode(zhong), QStringLiteral("中"));
}

TEST(MeterText, OtherThreadsConvertAlike) {
    const MeterCodec scope("GBK");
    const QByteArray bytes(
        "\xD6\xD0\xCE\xC4"
        "ab\x81");
    const QString here = Decode(bytes);
    QString there[2];
    std::thread a([&] { there[0] = Decode(bytes) + Decode("cd"); });
    std::thread b([&] { there[1] = Decode(bytes) + Decode("cd"); });
    a.join();
    b.join();
    EXPECT_EQ(here, FreshDecode(bytes));
    EXPECT_EQ(there[0], here + QStringLiteral("cd"));
    EXPECT_EQ(there[1], here + QStringLiteral("cd"));
}

}  // namespace

// The characters a code page cannot hold are named, each once, so that a text is refused
// before it is stored with substitutes; GB18030 holds every character, GBK not.
TEST(MeterText, TheCharactersTheCodePageLacksAreNamed) {
    const struct {
        const char* Codec;
        QString Text, Lacks;
    } cases[] = {
        {"GBK", QStringLiteral("LAB-仪表 ?"), QString()},
        {"GBK", QStringLiteral("LAB😀x😀"), QStringLiteral("😀")},
        {"GBK", QStringLiteral("ع仪😀"), QStringLiteral("ع😀")},
        {"GBK", QString(QStringLiteral("A")) + QChar(0) + QStringLiteral("B"), QString(QChar(0))},
        {"GBK", QString(QChar(0xD83D)), QString(QChar(0xD83D))},  // a lone surrogate
        {"GB18030", QStringLiteral("LAB😀ع"), QString()},
    };
    for (const auto& c : cases) {
        const MeterCodec codec(c.Codec);
        EXPECT_EQ(fMeterTextLacks(c.Text), c.Lacks) << c.Codec << " " << c.Text.toStdString();
    }
}
