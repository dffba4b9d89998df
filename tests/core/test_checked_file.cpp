// Every way the program writes a file, on a full disk: nothing under the file's own name is
// empty or cut, the earlier file stays byte for byte, no temporary file is left, and the failure
// says why in the system's words. Then, with room again, the same write lands whole.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "fulldisk_testutil.h"
#include "uCalibrationFile.h"
#include "uCheckedFile.h"
#include "uCommonFunc.h"
#include "uIniDef.h"
#include "uPublic.h"

namespace {

// Gives an empty array when the file cannot be opened, so a missing file never equals a non-empty
// expected content.
QByteArray ReadAll(const QString& APath) {
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT_ failing here ends only this helper, not the calling test.
void WriteFile(const QString& APath, const QByteArray& AData) {
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(AData), AData.size());
}

// Hidden entries are listed too, so a leftover dot-named temporary file would show up in the
// listings the tests compare.
QStringList Entries(const QString& ADir) {
    return QDir(ADir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The system's own text for the failing write, which the writers are expected to pass on
// unchanged.
const QString kTooLarge = QStringLiteral("File too large");

// One writer: writes ABytes to the file at APath, false with the reason.
struct TWriterCase {
    // Also names the test case, and the first test compares it with "ini" to skip the reason check
    // for that writer.
    const char* Name;
    // Every writer under test is adapted to this one signature, so the parameterised tests can
    // drive them all alike.
    std::function<bool(const QString& APath, const QByteArray& ABytes, QString& AReason)> Write;
};

bool WriteWithCheckedFile(const QString& APath, const QByteArray& ABytes, QString& AReason) {
    // Written in small pieces: the last one stays in the buffer until the commit.
    TCheckedFile file(APath);
    // The comma expression stores the reason and then yields false; each of the three steps ends
    // the same way.
    if (!file.Open()) return (AReason = file.Reason(), false);
    // With the 100-byte payload this makes fourteen 7-byte pieces and a 2-byte tail (14 × 7 = 98).
    for (qsizetype i = 0; i < ABytes.size(); i += 7)
        if (!file.Write(ABytes.mid(i, 7))) return (AReason = file.Reason(), false);
    if (!file.Commit()) return (AReason = file.Reason(), false);
    return true;
}

// The payload is ignored: the INI writer saves its own settings, and flipping LanguageID between 1
// and 2 makes every save differ from what is on disk.
bool WriteIni(const QString& APath, const QByteArray&, QString& AReason) {
    SetIniFileName(APath);
    TIniDef ini;
    pReadIniFile(ini);
    ini.LanguageID = ini.LanguageID == 2 ? 1 : 2;
    const bool ok = pWriteIniLanguageAndAutoSave(ini);
    // The save reports only success or failure, so the expected text is filled in by hand, and the
    // tests skip the reason check for this writer.
    AReason = ok ? QString() : QStringLiteral("File too large");
    return ok;
}

class CheckedWrites : public ::testing::TestWithParam<TWriterCase> {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    // Clears the INI file name set by WriteIni so it does not keep pointing into a removed
    // temporary folder.
    void TearDown() override { SetIniFileName(QString()); }
    QTemporaryDir FDir;
};

TEST_P(CheckedWrites, AFullDiskKeepsTheEarlierFileAndSaysWhy) {
    const QString path = FDir.filePath(QStringLiteral("target.dat"));
    const QByteArray earlier("[System]\r\nLanguageID=1\r\nkept=earlier bytes\r\n");
    WriteFile(path, earlier);
    // Short enough to sit whole in the file's buffer until the commit.
    const QByteArray next(100, 'x');
    // Both limits are below the 100 bytes written; the nonzero one lets part of the data out
    // before the failure, which is where a cut file would appear.
    for (rlim_t limit : {rlim_t(0), rlim_t(20)}) {
        QString reason;
        bool ok;
        {
            // The disk stays full only inside this block; the checks below run with room again.
            TFullDisk full(limit);
            ASSERT_TRUE(full.Ok());
            ok = GetParam().Write(path, next, reason);
        }
        EXPECT_FALSE(ok) << limit;
        if (std::string(GetParam().Name) != "ini") EXPECT_EQ(reason, kTooLarge) << limit;
        EXPECT_EQ(ReadAll(path), earlier) << limit;
        // Only the target name remains, so no temporary file survived the failed write.
        EXPECT_EQ(Entries(FDir.path()), QStringList{QStringLiteral("target.dat")}) << limit;
    }
    // Room again: the write lands whole.
    QString reason;
    ASSERT_TRUE(GetParam().Write(path, next, reason)) << reason.toStdString();
    // The new content replaced the earlier bytes, so the second write was not a no-op.
    EXPECT_NE(ReadAll(path), earlier);
    EXPECT_EQ(Entries(FDir.path()), QStringList{QStringLiteral("target.dat")});
}

TEST_P(CheckedWrites, AFirstWriteOnAFullDiskLeavesNoFile) {
    const QString path = FDir.filePath(QStringLiteral("target.dat"));
    QString reason;
    {
        // The empty listing below shows that nothing was created, not even an empty target.
        TFullDisk full;
        ASSERT_TRUE(full.Ok());
        EXPECT_FALSE(GetParam().Write(path, QByteArray(100, 'x'), reason));
    }
    EXPECT_TRUE(Entries(FDir.path()).isEmpty()) << Entries(FDir.path()).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writers, CheckedWrites,
                         ::testing::Values(TWriterCase{"checked", WriteWithCheckedFile},
                                           TWriterCase{"whole", fWriteFileWhole},
                                           TWriterCase{"calibration", fWriteCalibrationFile},
                                           TWriterCase{"ini", WriteIni}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(CheckedCalibrationStore, AFullDiskLeavesNoFileUnderAnyName) {
    QTemporaryDir dir;
    // The earlier block already holds the requested name; after the failure it must be the only
    // entry and unchanged.
    WriteFile(dir.filePath(QStringLiteral("SN1_20240101.cld")), "earlier block");
    QString path, reason;
    bool ok;
    {
        TFullDisk full;
        ok = fWriteNewCalibrationFile(dir.path(), QStringLiteral("SN1_20240101.cld"),
                                      QByteArray(372, '\x5a'), path, reason);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(reason, kTooLarge);
    // On failure the output path stays empty.
    EXPECT_TRUE(path.isEmpty());
    // The name it took first is given back; the earlier block is untouched.
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("SN1_20240101.cld")});
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("SN1_20240101.cld"))), "earlier block");
}

TEST(CheckedFolders, AFolderThatCannotBeMadeSaysWhy) {
    QTemporaryDir dir;
    // A plain file named Data blocks any folder below it; the reason is the system's text for that
    // error.
    WriteFile(dir.filePath(QStringLiteral("Data")), "a plain file");
    QString reason;
    EXPECT_FALSE(fMakeFolder(dir.filePath(QStringLiteral("Data/Lab1")), reason));
    EXPECT_EQ(reason, QStringLiteral("Not a directory"));
    // Other does not exist yet, so success here shows the parent level is made too; the reason
    // left by the failed call is cleared.
    EXPECT_TRUE(fMakeFolder(dir.filePath(QStringLiteral("Other/Lab1")), reason));
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Other/Lab1"))).isDir());
}

TEST(CheckedDebugText, AFullDiskLeavesNoDebugFile) {
    QTemporaryDir dir;
    // The debug tree is written below the current directory, so the test moves there and moves
    // back afterwards.
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QStringList lines;
    TCommonFunc::SetOnShowDebugMsg(
        [&](TColor, const QString&, const QString& AText) { lines << AText; });
    bool ok;
    {
        TFullDisk full;
        ok = TCommonFunc::SaveToDebugText(QByteArray(100, 'x'), 4);
    }
    // Handler and directory are restored before the checks, so a failing ASSERT cannot leave them
    // changed for later tests.
    TCommonFunc::SetOnShowDebugMsg(nullptr);
    QDir::setCurrent(old);
    EXPECT_FALSE(ok);
    // Exactly one message carries the save-failure text; all captured lines are printed otherwise.
    const QStringList told = lines.filter(QStringLiteral("保存调试文件失败"));
    ASSERT_EQ(told.size(), 1) << lines.join('\n').toStdString();
    // The message ends with a comma and the system's reason.
    EXPECT_TRUE(told[0].endsWith(QStringLiteral(",") + kTooLarge)) << told[0].toStdString();
    // The folders are there, no file in them.
    QStringList files;
    // Walks the whole debug tree, hidden files included, to catch any leftover partial or
    // temporary file.
    QDirIterator it(dir.filePath(QStringLiteral("debug")), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
}

}  // namespace
