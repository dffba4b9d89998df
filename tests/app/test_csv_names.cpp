// Names of saved data files: a file of another recording is never replaced, a recording saved
// again replaces its own file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "test_csv_support.h"
#include "uZOR8CsvFile.h"

using namespace csvtest;

namespace {

class CsvNames : public ::testing::Test {
protected:
    QString Path(const QString& AName) const { return FDir.filePath(AName); }
    void Touch(const QString& AName) {
        QDir().mkpath(QFileInfo(Path(AName)).absolutePath());
        QFile f(Path(AName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier recording\r\n");
    }
    QTemporaryDir FDir;
};

TEST_F(CsvNames, FreeNameSkipsEveryTakenOne) {
    struct TCase {
        QStringList Taken;
        const char* Wanted;
        const char* Expected;
    };
    const TCase cases[] = {
        {{}, "R0001.csv", "R0001.csv"},
        {{"R0001.csv"}, "R0001.csv", "R0001_1.csv"},
        {{"R0001.csv", "R0001_1.csv", "R0001_2.csv"}, "R0001.csv", "R0001_3.csv"},
        // A gap is filled; other names are no obstacle.
        {{"R0001.csv", "R0001_2.csv", "R0002.csv"}, "R0001.csv", "R0001_1.csv"},
        {{"a.b.csv"}, "a.b.csv", "a.b_1.csv"},
        {{"noext"}, "noext", "noext_1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Wanted);
        QTemporaryDir dir;
        for (const QString& name : c.Taken) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(fFreeDataFilePath(dir.filePath(c.Wanted)), dir.filePath(c.Expected));
    }
    // A folder of that name counts as taken too.
    ASSERT_TRUE(QDir().mkpath(Path("Data/x.csv")));
    EXPECT_EQ(fFreeDataFilePath(Path("Data/x.csv")), Path("Data/x_1.csv"));
}

TEST_F(CsvNames, AnotherRecordingsFileStaysAndTheNewOneTakesAFreeName) {
    CsvEnvironment env(2);
    Touch(QStringLiteral("Data/ACME Lab/R0001.csv"));
    TZOR8CSVFileHead head = EnglishHead();
    SetCsvHeadText(head.CSVFileName, QStringLiteral("R0001"));
    QStringList lines;
    const TShowMsgEvent log = [&](TColor AColor, const QString&, const QString& AText) {
        EXPECT_EQ(AColor, clr::Maroon);
        lines << AText;
    };
    QString path;
    ASSERT_TRUE(fWriteToZOR8CSVFile(head, log, FDir.path(), &path));
    EXPECT_EQ(path, Path("Data/ACME Lab/R0001_1.csv"));
    EXPECT_EQ(ReadAll(Path("Data/ACME Lab/R0001.csv")), QByteArray("earlier recording\r\n"));
    EXPECT_EQ(ReadAll(path), ReadAll(Fixture("english_basic.csv")));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("数据文件[") + Path("Data/ACME Lab/R0001.csv") +
                            QStringLiteral("]属于另一次采集,本次采集保存为[") + path +
                            QStringLiteral("]."));

    // The same recording saved again replaces its own file, and nothing else.
    ASSERT_TRUE(head.Rows().Remove(head.Rows().LastKey()));
    lines.clear();
    QString again;
    ASSERT_TRUE(fWriteToZOR8CSVFile(head, log, FDir.path(), &again, path));
    EXPECT_EQ(again, path);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(head.RecordLength, 2);
    EXPECT_EQ(QDir(Path("Data/ACME Lab")).entryList(QDir::Files),
              (QStringList{"R0001.csv", "R0001_1.csv"}));
}

}  // namespace
