// Settings file: keys, defaults and bad values with the Windows INI meaning, writes that keep the
// rest of the file, failed writes, and the program-wide state's initial values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "packed_testutil.h"
#include "uCommonFunc.h"
#include "uIniFile.h"
#include "uPublic.h"

namespace {

// Returns an empty array when the file cannot be opened, so a missing or unreadable file compares
// like an empty one.
QByteArray ReadAll(const QString& APath) {
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT macros here only leave this helper on failure; the calling test keeps running, but
// gtest still marks it failed.
void WriteFile(const QString& APath, const QByteArray& AData) {
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(AData), AData.size());
}

class SettingsTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder and points the program-wide settings path into it.
    // Debug messages are collected as "colour in hex|code|text", so a red line shows as
    // "ff0000|...".
    void SetUp() override {
        ASSERT_TRUE(FTmp.isValid());
        FIni = FTmp.filePath(QStringLiteral("ZOR8-Lab.ini"));
        SetIniFileName(FIni);
        TCommonFunc::SetOnShowDebugMsg([this](TColor c, const QString& code, const QString& text) {
            FMsgs << QString::number(c, 16) + QLatin1Char('|') + code + QLatin1Char('|') + text;
        });
    }
    // Resets the path to the program default and drops the callback; the callback captures this,
    // so leaving it set would keep a pointer to a destroyed fixture.
    void TearDown() override {
        SetIniFileName(QString());
        TCommonFunc::SetOnShowDebugMsg(nullptr);
    }
    // Writes the given bytes as the settings file, then reads it into a record whose fields were
    // first set away from their defaults. A field the reader skipped would keep -99 or true and
    // fail the check.
    TIniDef Read(const QByteArray& AContent) {
        WriteFile(FIni, AContent);
        TIniDef d;
        d.LanguageID = -99;  // every field is filled, none kept from before
        d.IsMemo = true;
        pReadIniFile(d);
        return d;
    }

    // Removed with its contents when the fixture is destroyed, so no test sees another's file.
    QTemporaryDir FTmp;
    QString FIni;
    QStringList FMsgs;
};

// The values a read yields when the file gives nothing usable. The colours are listed in RGB order
// for channels 1 to 8.
void ExpectDefaults(const TIniDef& d) {
    EXPECT_EQ(d.LanguageID, 1);
    EXPECT_EQ(d.DefaultComPort, QStringLiteral("Com1"));
    EXPECT_EQ(d.DebugLevel, 0);
    EXPECT_TRUE(d.Password.isEmpty());
    EXPECT_FALSE(d.EnableFactorySetting);
    EXPECT_FALSE(d.IsAutoSave);
    EXPECT_EQ(d.DBLinkType, 0);
    EXPECT_FALSE(d.IsMemo);
    EXPECT_TRUE(d.IsClient);
    EXPECT_FALSE(d.IsSensorCalibration);
    const TColor colours[] = {0x0000FF, 0xFF0000, 0x000080, 0x800000,
                              0xA6CAF0, 0xFF00FF, 0x00FFFF, 0x800080};
    // TextColor counts channels from 1, so channel ch is compared with colours[ch - 1].
    for (int ch = 1; ch <= 8; ++ch) EXPECT_EQ(d.TextColor(ch), colours[ch - 1]) << ch;
    EXPECT_EQ(d.ReservedDebugMsgMonth, 6);
    EXPECT_EQ(d.LastLeft, 50);
    EXPECT_EQ(d.LastTop, 50);
    EXPECT_EQ(d.LastWidth, 100);
    EXPECT_EQ(d.LastHeight, 100);
}

// No file exists yet, and the record starts with values that differ from the defaults, so the read
// must overwrite them.
TEST_F(SettingsTest, AbsentOrEmptyFileGivesDefaults) {
    TIniDef d;
    d.LanguageID = 2;
    d.IsClient = false;
    pReadIniFile(d);
    ExpectDefaults(d);
    EXPECT_FALSE(QFileInfo::exists(FIni));  // reading never creates the file
    ExpectDefaults(Read(QByteArray()));
    // Text with no section header, an empty key and lone brackets yields no settings and no error
    // messages.
    ExpectDefaults(Read("garbage without sections\n=\n[\n]\n"));
    EXPECT_TRUE(FMsgs.isEmpty());
}

// One file content, a predicate on the record read from it, and a label printed when the predicate
// fails.
struct ValueCase {
    const char* Content;
    std::function<bool(const TIniDef&)> Check;
    const char* What;
};

// Expected rules: LanguageID reads as 2 for any integer other than 1 and as 1 for text or empty.
// Integers allow blanks, quotes, a sign, and 0x or $ hex, which fills 32 bits, so $FFFFFFFF gives
// -1. Trailing text, decimals or overflow give the default. Section and key names ignore case, and
// the first match wins. Booleans treat any nonzero integer as true, and text as the default.
// Colours are stored blue-green-red, so 255 reads as 0xFF0000. The password is never taken from
// the file.
TEST_F(SettingsTest, KeysAndBadValuesWithWindowsIniMeaning) {
    const ValueCase cases[] = {
        {"[System]\nLanguageID=2\n", [](auto& d) { return d.LanguageID == 2; }, "2"},
        {"[System]\nLanguageID=3\n", [](auto& d) { return d.LanguageID == 2; }, "3 -> 2"},
        {"[System]\nLanguageID=7\n", [](auto& d) { return d.LanguageID == 2; }, "7 -> 2"},
        {"[System]\nLanguageID=0\n", [](auto& d) { return d.LanguageID == 2; }, "0 -> 2"},
        {"[System]\nLanguageID=abc\n", [](auto& d) { return d.LanguageID == 1; }, "text -> 1"},
        {"[System]\nLanguageID=\n", [](auto& d) { return d.LanguageID == 1; }, "empty -> 1"},
        {"[System]\nDebugLevel = 3 \n", [](auto& d) { return d.DebugLevel == 3; }, "blanks"},
        {"[System]\nDebugLevel=\"2\"\n", [](auto& d) { return d.DebugLevel == 2; }, "quotes"},
        {"[System]\nDebugLevel=-2\n", [](auto& d) { return d.DebugLevel == -2; }, "negative"},
        {"[System]\nDebugLevel=0x1F\n", [](auto& d) { return d.DebugLevel == 31; }, "0x hex"},
        {"[System]\nDebugLevel=$10\n", [](auto& d) { return d.DebugLevel == 16; }, "$ hex"},
        {"[System]\nDebugLevel=3abc\n", [](auto& d) { return d.DebugLevel == 0; }, "trailing"},
        {"[System]\nDebugLevel=1.5\n", [](auto& d) { return d.DebugLevel == 0; }, "decimal"},
        {"[System]\nDebugLevel=2147483648\n", [](auto& d) { return d.DebugLevel == 0; },
         "overflow"},
        {"[System]\nDebugLevel=-2147483648\n", [](auto& d) { return d.DebugLevel == INT32_MIN; },
         "int min"},
        {"[System]\nDBLinkType=$FFFFFFFF\n", [](auto& d) { return d.DBLinkType == -1; },
         "hex fills 32 bits"},
        {"[SYSTEM]\nlanguageid=2\n", [](auto& d) { return d.LanguageID == 2; }, "case"},
        {"[ System ]\n  DebugLevel=1\n", [](auto& d) { return d.DebugLevel == 1; }, "indent"},
        {"DebugLevel=3\n[System]\n", [](auto& d) { return d.DebugLevel == 0; }, "no section"},
        {"[System]\n;DebugLevel=3\n#DebugLevel=3\n", [](auto& d) { return d.DebugLevel == 0; },
         "comments"},
        {"[System]\nDebugLevel=1\nDebugLevel=2\n[System]\nDebugLevel=3\nIsAutoSave=1\n",
         [](auto& d) { return d.DebugLevel == 1 && !d.IsAutoSave; }, "first key and section"},
        {"[Run]\nDebugLevel=3\n", [](auto& d) { return d.DebugLevel == 0; }, "other section"},
        {"[System]\r\nLanguageID=2\r\nDebugLevel=2\r\n",
         [](auto& d) { return d.LanguageID == 2 && d.DebugLevel == 2; }, "CRLF"},
        {"\xEF\xBB\xBF[System]\nDebugLevel=2\n", [](auto& d) { return d.DebugLevel == 2; }, "BOM"},
        {"[System]\nIsClient=0\n", [](auto& d) { return !d.IsClient; }, "bool 0"},
        {"[System]\nIsClient=2\n", [](auto& d) { return d.IsClient; }, "bool 2"},
        {"[System]\nIsClient=false\n", [](auto& d) { return d.IsClient; }, "bool text default"},
        {"[System]\nIsAutoSave=true\n", [](auto& d) { return !d.IsAutoSave; },
         "bool text default off"},
        {"[System]\nIsAutoSave=1\nIsSensorCalibration=1\n",
         [](auto& d) { return d.IsAutoSave && d.IsSensorCalibration; }, "bools on"},
        {"[System]\nDefaultComPort=/dev/ttyUSB0\n",
         [](auto& d) { return d.DefaultComPort == QLatin1String("/dev/ttyUSB0"); }, "port"},
        {"[System]\nDefaultComPort=\n", [](auto& d) { return d.DefaultComPort.isEmpty(); },
         "port present but empty"},
        {"[Debug]\nReservedDebugMsgMonth=2\n[Run]\nLastLeft=1\nLastTop=2\nLastWidth=3\n"
         "LastHeight=4\n",
         [](auto& d) {
             return d.ReservedDebugMsgMonth == 2 && d.LastLeft == 1 && d.LastTop == 2 &&
                    d.LastWidth == 3 && d.LastHeight == 4;
         },
         "debug and run"},
        {"[Channel1]\nTextColor=255\n[Channel8]\nTextColor=65280\n",
         [](auto& d) { return d.TextColor1 == 0xFF0000 && d.TextColor8 == 0x00FF00; },
         "colours are blue-green-red in the file"},
        {"[Channel5]\nTextColor=15780518\n", [](auto& d) { return d.TextColor5 == 0xA6CAF0; },
         "sky blue"},
        {"[Channel2]\nTextColor=-16777201\n[Channel3]\nTextColor=red\n",
         [](auto& d) { return d.TextColor2 == 0xFF0000 && d.TextColor3 == 0x000080; },
         "system colour and text -> defaults"},
        {"[System]\nFactorySettingParam=morvel_spanish\n",
         [](auto& d) { return d.EnableFactorySetting; }, "factory phrase"},
        {"[System]\nFactorySettingParam=Morvel_Spanish\n",
         [](auto& d) { return !d.EnableFactorySetting; }, "factory phrase is exact"},
        {"[System]\nFactorySettingPhrase=other\nFactorySettingParam=morvel_spanish\n",
         [](auto& d) { return !d.EnableFactorySetting; }, "phrase replaced"},
        {"[System]\nFactorySettingPhrase=other\nFactorySettingParam=other\n",
         [](auto& d) { return d.EnableFactorySetting; }, "phrase from the file"},
        {"[System]\nFactorySettingPhrase=\n", [](auto& d) { return !d.EnableFactorySetting; },
         "an empty phrase enables nothing"},
        {"[System]\npwd=secret\n", [](auto& d) { return d.Password.isEmpty(); },
         "password not kept"},
    };
    // Each case writes a fresh file through Read, so no case sees keys left by another. Bad values
    // fall back to defaults without emitting any debug message.
    for (const ValueCase& c : cases) EXPECT_TRUE(c.Check(Read(c.Content))) << c.What;
    EXPECT_TRUE(FMsgs.isEmpty());
}

// After the built-in phrase is matched, every other field must still equal its default.
TEST_F(SettingsTest, FactoryPhraseChangesNothingElse) {
    TIniDef d = Read("[System]\nFactorySettingParam=morvel_spanish\n");
    EXPECT_TRUE(d.EnableFactorySetting);
    d.EnableFactorySetting = false;
    ExpectDefaults(d);
}

// The file mixes a comment, blanks around "=", an unknown key, a password line and a lowercase
// section name. All of them must come through the three writes untouched.
TEST_F(SettingsTest, WritesChangeOnlyTheirKeysAndReadBack) {
    const QByteArray original =
        "; settings of ZOR8-Lab\r\n"
        "[System]\r\n"
        "LanguageID = 1\r\n"
        "pwd=secret\r\n"
        "Custom=\"keep me\"\r\n"
        "\r\n"
        "[channel1]\r\n"
        "TextColor=255\r\n"
        "Other=x\r\n";
    WriteFile(FIni, original);
    TIniDef d;
    pReadIniFile(d);
    d.LanguageID = 3;  // a run in French stores 3, which reads back as 2
    d.IsAutoSave = true;
    d.DefaultComPort = QStringLiteral("/dev/pts/7");
    // The two writes run in turn on the same file; the second must keep what the first stored.
    ASSERT_TRUE(pWriteIniLanguageAndAutoSave(d));
    ASSERT_TRUE(pWriteIniDefaultComPort(d));
    d.TextColor2 = 0x123456;
    ASSERT_TRUE(pWriteIniTextColor(d));

    // Existing keys are rewritten in place without blanks. New keys go at the end of their
    // section, before its blank separator. Missing channel sections are appended with every colour
    // converted to blue-green-red. Channel 3's default 0x000080 is stored as 0x800000, which is
    // 8388608.
    const QByteArray expected =
        "; settings of ZOR8-Lab\r\n"
        "[System]\r\n"
        "LanguageID=3\r\n"
        "pwd=secret\r\n"
        "Custom=\"keep me\"\r\n"
        "IsAutoSave=1\r\n"
        "DefaultComPort=/dev/pts/7\r\n"
        "\r\n"
        "[channel1]\r\n"
        "TextColor=255\r\n"
        "Other=x\r\n"
        "[Channel2]\r\n"
        "TextColor=5649426\r\n"  // 0x563412: blue 0x56, green 0x34, red 0x12
        "[Channel3]\r\n"
        "TextColor=8388608\r\n"
        "[Channel4]\r\n"
        "TextColor=128\r\n"
        "[Channel5]\r\n"
        "TextColor=15780518\r\n"
        "[Channel6]\r\n"
        "TextColor=16711935\r\n"
        "[Channel7]\r\n"
        "TextColor=16776960\r\n"
        "[Channel8]\r\n"
        "TextColor=8388736\r\n";
    EXPECT_EQ(ReadAll(FIni), expected);

    // The stored 3 reads back as 2, and the password line is still in the file but is not loaded.
    TIniDef back;
    pReadIniFile(back);
    EXPECT_EQ(back.LanguageID, 2);
    EXPECT_TRUE(back.IsAutoSave);
    EXPECT_EQ(back.DefaultComPort, QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(back.TextColor1, 0xFF0000u);
    EXPECT_EQ(back.TextColor2, 0x123456u);
    EXPECT_TRUE(back.Password.isEmpty());
    // No debug message may echo the password value.
    for (const QString& m : FMsgs) EXPECT_FALSE(m.contains(QStringLiteral("secret")));
}

// Identity of the file on disk: an atomic save renames a new file over the old one.
ino_t Inode(const QString& APath) {
    // Returns 0 when stat fails, so a missing file compares as a distinct identity.
    struct stat st {};
    return ::stat(QFile::encodeName(APath).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(SettingsTest, WritesLeaveTheFileAloneWhenNoValueChanged) {
    // Written by hand: blanks, quotes, hex, CRLF and no line break at the end; any rewrite of
    // the file would show in its bytes.
    const QByteArray original =
        "[System]\r\n"
        "LanguageID = 2\r\n"
        "IsAutoSave=\"1\"\r\n"
        "DefaultComPort=/dev/ttyUSB1\r\n"
        "[Channel1]\r\n"
        "TextColor=$FF0000\r\n"
        "[Channel2]\r\nTextColor=255\r\n[Channel3]\r\nTextColor=8388608\r\n"
        "[Channel4]\r\nTextColor=128\r\n[Channel5]\r\nTextColor=15780518\r\n"
        "[Channel6]\r\nTextColor=16711935\r\n[Channel7]\r\nTextColor=16776960\r\n"
        "[Channel8]\r\nTextColor= 8388736 ";
    // Change alters the values just read. Write is one of the save functions. Rewritten tells
    // whether the bytes and the inode are expected to change.
    const struct {
        std::function<void(TIniDef&)> Change;  // to the values read
        std::function<bool(const TIniDef&)> Write;
        bool Rewritten;
        const char* What;
    } cases[] = {
        {[](TIniDef&) {}, pWriteIniLanguageAndAutoSave, false, "language and auto-save"},
        {[](TIniDef&) {}, pWriteIniDefaultComPort, false, "port"},
        {[](TIniDef&) {}, pWriteIniTextColor, false, "colours, one of them in hex"},
        {[](TIniDef& d) { d.IsAutoSave = false; }, pWriteIniLanguageAndAutoSave, true,
         "auto-save off"},
        {[](TIniDef& d) { d.DefaultComPort = QStringLiteral("/dev/ttyUSB2"); },
         pWriteIniDefaultComPort, true, "other port"},
        {[](TIniDef& d) { d.TextColor8 = 0x010203; }, pWriteIniTextColor, true, "one colour"},
    };
    // The hand-written file is restored before each case, so each case starts from the same bytes.
    for (const auto& c : cases) {
        WriteFile(FIni, original);
        TIniDef d;
        pReadIniFile(d);
        c.Change(d);
        // The inode is taken before the writes. A save that replaces the file by renaming shows a
        // new inode, while an untouched file keeps its old one.
        const ino_t before = Inode(FIni);
        ASSERT_TRUE(c.Write(d)) << c.What;
        // Twice: the second call finds its values stored by the first.
        ASSERT_TRUE(c.Write(d)) << c.What;
        const QByteArray now = ReadAll(FIni);
        // Values that only differ in spelling, such as "$FF0000" against the stored red, or "
        // 8388736 " with blanks, count as unchanged and must not trigger a rewrite.
        EXPECT_EQ(now != original, c.Rewritten) << c.What;
        EXPECT_EQ(Inode(FIni) != before, c.Rewritten) << c.What;
        TIniDef back;
        pReadIniFile(back);
        EXPECT_EQ(back.IsAutoSave, d.IsAutoSave) << c.What;
        EXPECT_EQ(back.DefaultComPort, d.DefaultComPort) << c.What;
        EXPECT_EQ(back.TextColor8, d.TextColor8) << c.What;
        if (c.Rewritten) {
            // Only the changed key's line differs (and the last line gets its line break).
            const auto lines = [](const QByteArray& AData) {
                QList<QByteArray> l = AData.trimmed().split('\n');
                for (QByteArray& line : l) line = line.trimmed();
                return l;
            };
            const QList<QByteArray> a = lines(original), b = lines(now);
            // A rewrite must not add or drop lines: the same count is expected, with exactly one
            // line different.
            ASSERT_EQ(a.size(), b.size()) << c.What;
            int differ = 0;
            for (int i = 0; i < a.size(); ++i) differ += a[i] != b[i];
            EXPECT_EQ(differ, 1) << c.What;
        }
    }
    EXPECT_TRUE(FMsgs.isEmpty());
}

// The record is read first; the file is changed on disk afterwards; then a save runs. The save is
// expected to keep the changes made in between.
TEST_F(SettingsTest, AChangeMadeOnDiskSinceTheReadSurvivesAWrite) {
    WriteFile(FIni, "[System]\nLanguageID=2\n");
    TIniDef d;
    pReadIniFile(d);
    // Before the other writer runs, the key is absent and the given default "-" comes back.
    EXPECT_EQ(SettingsFile().ReadString("System", "MakerWebAddress", "-"), QStringLiteral("-"));
    // Another instance saves its colours, a person adds a key.
    {
        // The inner scope ends the second file object once its changes are saved.
        TIniFile other(FIni);
        other.WriteInteger(QStringLiteral("Channel3"), QStringLiteral("TextColor"), 42);
        other.WriteString(QStringLiteral("System"), QStringLiteral("MakerWebAddress"),
                          QStringLiteral("https://maker.example/"));
        ASSERT_TRUE(other.UpdateFile());
    }
    EXPECT_EQ(SettingsFile().ReadString("System", "MakerWebAddress", "-"),
              QStringLiteral("https://maker.example/"));
    d.IsAutoSave = true;
    ASSERT_TRUE(pWriteIniLanguageAndAutoSave(d));
    // The other writer's key and channel section remain, and IsAutoSave is added at the end of
    // [System]. The file's LF line ends are kept.
    EXPECT_EQ(ReadAll(FIni),
              QByteArray("[System]\nLanguageID=2\nMakerWebAddress=https://maker.example/\n"
                         "IsAutoSave=1\n[Channel3]\nTextColor=42\n"));
}

TEST_F(SettingsTest, NewFileHasOnlyTheKeysWritten) {
    // The folder cfg does not exist yet, so the write must create it.
    const QString nested = FTmp.filePath(QStringLiteral("cfg/ZOR8-Lab.ini"));
    SetIniFileName(nested);
    TIniDef d;
    d.LanguageID = 2;
    ASSERT_TRUE(pWriteIniLanguageAndAutoSave(d));
    // A brand-new file gets LF line ends and holds only the two keys this save writes.
    EXPECT_EQ(ReadAll(nested), QByteArray("[System]\nLanguageID=2\nIsAutoSave=0\n"));
    // Only the file itself is left behind: the atomic write cleaned up after itself.
    EXPECT_EQ(QDir(FTmp.filePath(QStringLiteral("cfg"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("ZOR8-Lab.ini")});
}

// A plain file stands where a folder is needed, so the settings path cannot be written.
TEST_F(SettingsTest, FailedWriteIsARedLineAndTheNextWriteStillRuns) {
    WriteFile(FTmp.filePath(QStringLiteral("plain")), "p");
    SetIniFileName(FTmp.filePath(QStringLiteral("plain/ZOR8-Lab.ini")));
    TIniDef d;
    // Each failed save returns false and emits one red message whose code names the function.
    EXPECT_FALSE(pWriteIniDefaultComPort(d));
    EXPECT_FALSE(pWriteIniTextColor(d));
    ASSERT_EQ(FMsgs.size(), 2);
    EXPECT_TRUE(FMsgs[0].startsWith(QStringLiteral("ff0000|Public.pWriteIniDefaultComPort|")));
    EXPECT_TRUE(FMsgs[1].startsWith(QStringLiteral("ff0000|Public.pWriteIniTextColor|")));
    // After the path points to a writable place again, the next save succeeds; an earlier failure
    // leaves nothing blocking it.
    SetIniFileName(FIni);
    EXPECT_TRUE(pWriteIniLanguageAndAutoSave(d));
}

TEST_F(SettingsTest, UnreadableFileIsNeverReplaced) {
    // A folder in the file's place cannot be read; its contents must survive a write.
    QDir().mkpath(FIni);
    WriteFile(FIni + QStringLiteral("/inside"), "x");
    TIniDef d;
    pReadIniFile(d);
    ExpectDefaults(d);
    // The read falls back to defaults; the save returns false. The test expects at least two
    // messages, but not their exact count.
    EXPECT_FALSE(pWriteIniLanguageAndAutoSave(d));
    EXPECT_EQ(ReadAll(FIni + QStringLiteral("/inside")), QByteArray("x"));
    EXPECT_GE(FMsgs.size(), 2);
}

TEST(IniFile, ValuesCannotAddLinesAndSectionsKeepTheirBlankSeparators) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("t.ini"));
    WriteFile(path, "[A]\nx=1\n\n[B]\ny=2\n");
    {
        TIniFile ini(path);
        // Section "a" matches "[A]" regardless of case. The line breaks in the value come out as
        // spaces, so no new section can appear.
        ini.WriteString(QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("v\n[Evil]\nk=1"));
        // Key "Y" matches the existing "y=2". The line keeps its original spelling and gets the
        // value 1.
        ini.WriteBool(QStringLiteral("B"), QStringLiteral("Y"), true);
        ASSERT_TRUE(ini.UpdateFile());
    }
    // The new key lands after x=1 and before the blank line that separates [A] from [B].
    EXPECT_EQ(ReadAll(path), QByteArray("[A]\nx=1\nz=v [Evil] k=1\n\n[B]\ny=1\n"));
    const TIniFile back(path);
    EXPECT_FALSE(back.SectionExists(QStringLiteral("Evil")));
    EXPECT_TRUE(back.ValueExists(QStringLiteral("a"), QStringLiteral("Z")));
    EXPECT_EQ(back.ReadString(QStringLiteral("A"), QStringLiteral("missing"), QStringLiteral("d")),
              QStringLiteral("d"));
}

// Rows give the text, whether parsing succeeds, and the value expected on success. Failures
// include out-of-range numbers, a bare sign or prefix, exponents, inner blanks and a digit outside
// ASCII.
TEST(IniFile, ParseInteger) {
    struct {
        const char* Text;
        bool Ok;
        int32_t Value;
    } cases[] = {{"0", true, 0},
                 {"+7", true, 7},
                 {" 12 ", true, 12},
                 {"-0x10", true, -16},
                 {"$7FFFFFFF", true, INT32_MAX},
                 {"$100000000", false, 0},
                 {"2147483647", true, INT32_MAX},
                 {"-2147483649", false, 0},
                 {"", false, 0},
                 {"-", false, 0},
                 {"0x", false, 0},
                 {"1e3", false, 0},
                 {"12 3", false, 0},
                 {"٣", false, 0}};
    for (const auto& c : cases) {
        // The value starts at -5 and is only checked when the parse succeeds.
        int32_t v = -5;
        EXPECT_EQ(TIniFile::ParseInteger(QString::fromUtf8(c.Text), v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v, Copy(c.Value)) << c.Text;
        }
    }
}

// With an empty name the path falls back to a file next to the program, named after the
// executable's base name.
TEST(Settings, DefaultPathIsNamedAfterTheProgram) {
    SetIniFileName(QString());
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    EXPECT_TRUE(IniFileName().endsWith(QLatin1Char('/') + name + QStringLiteral(".ini")))
        << IniFileName().toStdString();
    // Other side files use the same folder and base name with the given suffix.
    EXPECT_TRUE(ProgramSideFileName(QStringLiteral(".Log"))
                    .endsWith(QLatin1Char('/') + name + QStringLiteral(".Log")));
}

// Checks the initial state of the program-wide globals, without reading any settings file.
TEST(ProgramState, InitialValues) {
    EXPECT_EQ(gAppVersion, (std::array<uint16_t, 4>{1, 3, 1, 0}));
    EXPECT_EQ(gLanguageEnabled, (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(gCurrentComType, 0);
    EXPECT_EQ(gChannelTextColor[0], 0x0000FFu);
    EXPECT_EQ(gChannelTextColor[7], 0x800080u);
    EXPECT_EQ(gRunData.ChannelData.size(), 21u);
    // The conversion swaps red and blue. 0xA6CAF0 becomes 0xF0CAA6, which is 15780518, and the
    // reverse gives back 0xA6CAF0.
    EXPECT_EQ(RGBToIniColor(0xA6CAF0), 15780518u);
    EXPECT_EQ(IniColorToRGB(15780518), 0xA6CAF0u);
}

}  // namespace
