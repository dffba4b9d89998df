// Error log, debug text files and the month purge, folder deletion, meter time and clock bytes,
// date texts, dumps, file-name checks and the port list.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <limits>

#include "uCommonFunc.h"

namespace {

// One message captured from the debug channel, kept in arrival order by the fixture.
struct TMsg {
    TColor Color;
    QString Code;
    QString Text;
};

QByteArray ReadAll(const QString& APath) {
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are made first, so tests can write deep paths in one call; an ASSERT_ failure
// ends only this helper.
void WriteFile(const QString& APath, const QByteArray& AData) {
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(AData), AData.size());
}

// Pins TZ for one test and restores it (and the bias) afterwards.
class TzGuard {
public:
    // Records whether TZ was set at all, so the destructor can unset it instead of leaving an
    // empty value; tzset makes the C library re-read TZ.
    explicit TzGuard(const char* ATz)
        : FHad(qEnvironmentVariableIsSet("TZ")), FOld(qgetenv("TZ")), FOldBias(gTimeZoneBias) {
        qputenv("TZ", ATz);
        tzset();
    }
    ~TzGuard() {
        if (FHad)
            qputenv("TZ", FOld);
        else
            qunsetenv("TZ");
        tzset();
        // The bias is restored too, because the zone tests overwrite the global with the pinned
        // zone's value.
        gTimeZoneBias = FOldBias;
    }

private:
    bool FHad;
    QByteArray FOld;
    int32_t FOldBias;
};

// Every test runs in its own temporary current directory with its own error log, a pinned clock,
// a captured debug channel and prompter.
class CommonFuncTest : public ::testing::Test {
protected:
    // The current directory moves first because debug texts and relative folders are made below
    // it; the clock is pinned to 2020-10-23 10:11:12, from which the expected file names and log
    // lines are built.
    void SetUp() override {
        ASSERT_TRUE(FTmp.isValid());
        FOldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(FTmp.path()));
        FLog = FTmp.filePath(QStringLiteral("App.Log"));
        TCommonFunc::SetErrorLogFileName(FLog);
        SetNow(QDateTime(QDate(2020, 10, 23), QTime(10, 11, 12)));
        TCommonFunc::SetOnShowDebugMsg([this](TColor c, const QString& code, const QString& text) {
            FMsgs.push_back({c, code, text});
        });
        TCommonFunc::SetPrompter([this](const QString& caption, const QString& text) {
            FPrompts << caption + QLatin1Char('|') + text;
        });
    }
    // Every global hook is reset so later tests, including those outside this fixture, see the
    // defaults again.
    void TearDown() override {
        QDir::setCurrent(FOldCwd);
        TCommonFunc::SetErrorLogFileName(QString());
        TCommonFunc::SetNowFunc(nullptr);
        TCommonFunc::SetOnShowDebugMsg(nullptr);
        TCommonFunc::SetPrompter(nullptr);
    }
    void SetNow(const QDateTime& ANow) {
        // The time is captured by value, so each call returns the same instant until SetNow is
        // called again.
        TCommonFunc::SetNowFunc([ANow] { return ANow; });
    }
    QString Path(const QString& ARel) const { return FTmp.filePath(ARel); }
    QStringList LogLines() const {
        // Empty parts are skipped, so the trailing newline of the last line adds no empty entry.
        return QString::fromUtf8(ReadAll(FLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir FTmp;
    QString FOldCwd;
    QString FLog;
    std::vector<TMsg> FMsgs;
    QStringList FPrompts;
};

// ---- error log ----

TEST_F(CommonFuncTest, ErrorLogLineFormat) {
    // An empty place still keeps its field, which gives two commas in a row in the line.
    TCommonFunc::WriteErrorLog(QStringLiteral("Debug"), QString(), QStringLiteral("线路 [x]"));
    TCommonFunc::WriteErrorLog(QStringLiteral("E2"), QStringLiteral("Place"), QStringLiteral("m"));
    EXPECT_EQ(ReadAll(FLog), QStringLiteral("2020-10-23 10:11:12,Debug,,线路 [x]\n"
                                            "2020-10-23 10:11:12,E2,Place,m\n")
                                 .toUtf8());
    // A successful write neither prompts nor sends a debug message.
    EXPECT_TRUE(FPrompts.isEmpty());
    EXPECT_TRUE(FMsgs.empty());
}

TEST_F(CommonFuncTest, ErrorLogRotatesOnlyAbove204800Bytes) {
    // The rotated name is App_ followed by the pinned clock as yyyyMMdd-hhmmss.
    const QString aside = Path(QStringLiteral("App_20201023-101112.Log"));
    const QByteArray line = "2020-10-23 10:11:12,Id,P,new\n";
    for (qint64 size : {qint64(204799), qint64(204800), qint64(204801), qint64(300000)}) {
        SCOPED_TRACE(size);
        // Removed each round so the check sees only this size's rotation.
        QFile::remove(aside);
        WriteFile(FLog, QByteArray(size, 'x'));
        TCommonFunc::WriteErrorLog(QStringLiteral("Id"), QStringLiteral("P"),
                                   QStringLiteral("new"));
        // At 204800 bytes and below the line is appended, e.g. 204800 + 29 = 204829 bytes; above
        // that the old file moves aside whole and the log restarts with only the new line.
        if (size > 204800) {
            ASSERT_TRUE(QFileInfo::exists(aside));
            EXPECT_EQ(QFileInfo(aside).size(), size);
            EXPECT_EQ(ReadAll(FLog), line);
        } else {
            EXPECT_FALSE(QFileInfo::exists(aside));
            EXPECT_EQ(QFileInfo(FLog).size(), size + line.size());
            EXPECT_TRUE(ReadAll(FLog).endsWith(line));
        }
    }
}

TEST_F(CommonFuncTest, ErrorLogAppendsToOldFileWhenTheMoveFails) {
    // A folder with the rotated name makes the move fail.
    const QString aside = Path(QStringLiteral("App_20201023-101112.Log"));
    // Writing a file inside creates the folder that blocks the rotated name.
    WriteFile(aside + QStringLiteral("/keep.txt"), "k");
    WriteFile(FLog, QByteArray(204801, 'x'));
    TCommonFunc::WriteErrorLog(QStringLiteral("Id"), QStringLiteral("P"), QStringLiteral("m"));
    // The line went onto the oversized log: 204801 plus 27 bytes, with the - 1 taking off the
    // terminating zero that sizeof counts.
    EXPECT_EQ(QFileInfo(FLog).size(), 204801 + qint64(sizeof("2020-10-23 10:11:12,Id,P,m\n") - 1));
    EXPECT_TRUE(QFileInfo(aside).isDir());
    // The append succeeded, so no prompt is shown.
    EXPECT_TRUE(FPrompts.isEmpty());
}

TEST_F(CommonFuncTest, ErrorLogCreatesMissingFolderAndReportsFailureToPrompter) {
    const QString nested = Path(QStringLiteral("cfg/sub/App.Log"));
    // The two missing levels, cfg and sub, are created on the first write.
    TCommonFunc::SetErrorLogFileName(nested);
    TCommonFunc::WriteErrorLog(QStringLiteral("Id"), QString(), QStringLiteral("m"));
    EXPECT_TRUE(QFileInfo::exists(nested));

    // Below a regular file nothing can be created: the prompter hears of it, the caller does not.
    WriteFile(Path(QStringLiteral("plain")), "p");
    TCommonFunc::SetErrorLogFileName(Path(QStringLiteral("plain/App.Log")));
    TCommonFunc::WriteErrorLog(QStringLiteral("Id"), QString(), QStringLiteral("m"));
    ASSERT_EQ(FPrompts.size(), 1);
    // The fixture joins caption and text with '|'; the text starts with a fixed failure message
    // followed by a carriage return.
    EXPECT_TRUE(FPrompts[0].startsWith(QStringLiteral("系统提示|创建错误文件记录失败:\r")))
        << FPrompts[0].toStdString();

    // ShowErrorMsg goes to the same prompter under a different caption.
    TCommonFunc::ShowErrorMsg(QStringLiteral("hello"));
    EXPECT_EQ(FPrompts.last(), QStringLiteral("提示信息|hello"));
}

namespace {

// Ways a log cannot be written, each put on and taken off one path.
struct TLogFault {
    const char* Name;
    const char* Log;    // relative to the test's folder
    const char* Box;    // the start of the box's text
    const char* Needs;  // a device the case needs, or nullptr
    // Puts the fault on the log path; Mend takes it off so that a line can get through again.
    std::function<void(const QString& ALog)> Break;
    std::function<void(const QString& ALog)> Mend;
};

}  // namespace

TEST_F(CommonFuncTest, FailingErrorLogIsReportedOnceUntilALineGetsThrough) {
    const TLogFault faults[] = {
        // A regular file where the log's folder should be: no folder, no log, even for root.
        {"folder cannot be made", "blocked/App.Log", "创建错误文件记录失败:", nullptr,
         [](const QString& ALog) {
             const QString dir = QFileInfo(ALog).absolutePath();
             QDir(dir).removeRecursively();
             WriteFile(dir, "p");
         },
         [](const QString& ALog) { QFile::remove(QFileInfo(ALog).absolutePath()); }},
        // The log is a link to /dev/full: it opens, and every write fails as on a full disk.
        {"disk full", "full/App.Log", "写错误文件记录失败:", "/dev/full",
         [](const QString& ALog) {
             QDir().mkpath(QFileInfo(ALog).absolutePath());
             QFile::remove(ALog);
             QFile::link(QStringLiteral("/dev/full"), ALog);
         },
         [](const QString& ALog) { QFile::remove(ALog); }},
    };
    // boxes counts every prompter call, nested ones included, so the single box expected below
    // also proves that lines failing while a box is open open no further box.
    int boxes = 0;
    int linesInsideBox = 0;
    bool inBox = false;
    // The box runs its own event loop, in which red lines go on arriving.
    TCommonFunc::SetPrompter([&](const QString& ACaption, const QString& AText) {
        ++boxes;
        FPrompts << ACaption + QLatin1Char('|') + AText;
        // A nested call is only counted; without this guard a nested prompt would recurse.
        if (inBox) return;
        inBox = true;
        for (int k = 0; k < 3; ++k, ++linesInsideBox)
            TCommonFunc::WriteErrorLog(QStringLiteral("Debug"), QString(), QStringLiteral("in"));
        inBox = false;
    });
    for (const TLogFault& f : faults) {
        SCOPED_TRACE(f.Name);
        // The /dev/full case is skipped where the device is absent; the folder case runs
        // everywhere.
        if (f.Needs && !QFileInfo::exists(QString::fromLatin1(f.Needs))) continue;
        const QString log = Path(QString::fromLatin1(f.Log));
        TCommonFunc::SetErrorLogFileName(log);
        boxes = 0;
        FPrompts.clear();
        FMsgs.clear();

        f.Break(log);
        // Fifty failing writes in a row must give one box and one debug message, not fifty.
        for (int k = 0; k < 50; ++k)
            TCommonFunc::WriteErrorLog(QStringLiteral("Debug"), QString(), QStringLiteral("red"));
        ASSERT_EQ(boxes, 1);
        EXPECT_TRUE(FPrompts[0].startsWith(QStringLiteral("系统提示|") + QString::fromUtf8(f.Box) +
                                           QLatin1Char('\r')))
            << FPrompts[0].toStdString();
        ASSERT_EQ(FMsgs.size(), 1u);
        EXPECT_EQ(FMsgs[0].Color, clr::Maroon);  // a red line would feed the failing log
        // The debug message names the failing log path.
        EXPECT_TRUE(FMsgs[0].Text.contains(log)) << FMsgs[0].Text.toStdString();

        // Once a line gets through, the next failure is news again.
        f.Mend(log);
        // The fault is mended, so the log holds just this line; the success opens no box.
        TCommonFunc::WriteErrorLog(QStringLiteral("Debug"), QString(), QStringLiteral("back"));
        EXPECT_EQ(QString::fromUtf8(ReadAll(log)),
                  QStringLiteral("2020-10-23 10:11:12,Debug,,back\n"));
        EXPECT_EQ(boxes, 1);
        f.Break(log);
        for (int k = 0; k < 5; ++k)
            TCommonFunc::WriteErrorLog(QStringLiteral("Debug"), QString(), QStringLiteral("red"));
        // A break after a success counts as news: five more failures give exactly one more box and
        // one more message.
        EXPECT_EQ(boxes, 2);
        EXPECT_EQ(FMsgs.size(), 2u);
        f.Mend(log);
    }
    // Shows that the nested writes inside the box actually ran.
    EXPECT_GT(linesInsideBox, 0);
}

// ---- debug text files ----

TEST_F(CommonFuncTest, DebugTextGoesIntoDatedTreeAndSameSecondDoesNotOverwrite) {
    QString first, second, third;
    // Both the byte and the text overloads are exercised; the optional out-parameter receives the
    // path written.
    ASSERT_TRUE(TCommonFunc::SaveToDebugText(QByteArray("{\\rtf1 one}"), 4, &first));
    ASSERT_TRUE(TCommonFunc::SaveToDebugText(QStringLiteral("{\\rtf1 two}"), 4, &second));
    ASSERT_TRUE(TCommonFunc::SaveToDebugText(QByteArray("{\\rtf1 three}"), 4, &third));
    // The tree is debug/yyyy/MM/dd and the name yyMMdd-hhmmss from the pinned clock; another save
    // in the same second takes _1, then _2, so nothing is overwritten.
    const QString dir = Path(QStringLiteral("debug/2020/10/23/"));
    EXPECT_EQ(first, dir + QStringLiteral("201023-101112.txt"));
    EXPECT_EQ(second, dir + QStringLiteral("201023-101112_1.txt"));
    EXPECT_EQ(third, dir + QStringLiteral("201023-101112_2.txt"));
    EXPECT_EQ(ReadAll(first), QByteArray("{\\rtf1 one}"));
    EXPECT_EQ(ReadAll(second), QByteArray("{\\rtf1 two}"));
    EXPECT_EQ(ReadAll(third), QByteArray("{\\rtf1 three}"));

    // The four new levels were each noted in the error log, once.
    const QStringList created =
        LogLines().filter(QStringLiteral("TConnomFunc.SaveToDebugText(),创建新文件目录="));
    EXPECT_EQ(created.size(), 4);
    // The levels are noted top-down, the deepest last.
    EXPECT_TRUE(created.last().endsWith(QStringLiteral("debug/2020/10/23")));
}

TEST_F(CommonFuncTest, DebugTextFailureIsARedLineNotAnException) {
    // A plain file named debug blocks the whole tree.
    WriteFile(Path(QStringLiteral("debug")), "a file where the tree should be");
    QString saved = QStringLiteral("unchanged");
    EXPECT_FALSE(TCommonFunc::SaveToDebugText(QByteArray("x"), 4, &saved));
    // On failure the out-parameter keeps its old value.
    EXPECT_EQ(saved, QStringLiteral("unchanged"));
    EXPECT_EQ(LogLines().filter(QStringLiteral("无法创建文件目录=")).size(), 1);
}

struct PurgeCase {
    const char* Name;
    QDate Now;
    int Reserved;
    QStringList Deleted;  // month folders present before, gone after
    QStringList Kept;     // month folders present before, still there
};

class DebugPurgeTest : public CommonFuncTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(DebugPurgeTest, MonthFoldersOutsideRetentionAreDeleted) {
    const PurgeCase& c = GetParam();
    // Each month folder gets a day folder 01 with a file, so the purge must remove non-empty
    // trees.
    for (const QString& m : c.Deleted + c.Kept)
        WriteFile(Path(QStringLiteral("debug/") + m + QStringLiteral("/01/old.txt")), "old");
    SetNow(QDateTime(c.Now, QTime(9, 0, 0)));
    // The save makes a new day folder under the pinned date, which is what starts the purge.
    ASSERT_TRUE(TCommonFunc::SaveToDebugText(QByteArray("x"), c.Reserved));
    for (const QString& m : c.Deleted)
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("debug/") + m))) << m.toStdString();
    for (const QString& m : c.Kept)
        EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("debug/") + m))) << m.toStdString();
    // One log line per deleted month folder and none for kept ones.
    EXPECT_EQ(LogLines().filter(QStringLiteral("删除规定保留时间范围外的目录:")).size(),
              c.Deleted.size());
}

// Builds "yyyy/MM" names with the month padded to two digits, e.g. Months(2020, 1, 2) gives
// 2020/01 and 2020/02.
QStringList Months(int AYear, int AFrom, int ATo) {
    QStringList l;
    for (int m = AFrom; m <= ATo; ++m)
        l << QStringLiteral("%1/%2").arg(AYear).arg(m, 2, 10, QLatin1Char('0'));
    return l;
}

// Worked through: June with N = 4 deletes 2020 months up to 6 - 4 = 2; January 2021 with N = 4
// deletes 2020 months up to 11 - 4 + 1 = 8; February with N = 13 gives 11 - 13 + 2 = 0 and deletes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebugPurgeTest,
    ::testing::Values(
        // M > N: this year's months up to M-N and all of last year go; years before stay.
        PurgeCase{"June", QDate(2020, 6, 15), 4, Months(2020, 1, 2) + Months(2019, 1, 12),
                  Months(2020, 3, 5) + Months(2018, 1, 12)},
        PurgeCase{"May", QDate(2020, 5, 1), 4, Months(2020, 1, 1) + Months(2019, 1, 12),
                  Months(2020, 2, 4)},
        PurgeCase{"December", QDate(2020, 12, 31), 4, Months(2020, 1, 8) + Months(2019, 1, 12),
                  Months(2020, 9, 11)},
        // M <= N: last year's months up to 11-N+M go; one month more stays than when M > N.
        PurgeCase{"March", QDate(2020, 3, 1), 4, Months(2019, 1, 10),
                  Months(2019, 11, 12) + Months(2020, 1, 2)},
        PurgeCase{"April", QDate(2020, 4, 30), 4, Months(2019, 1, 11),
                  Months(2019, 12, 12) + Months(2020, 1, 3)},
        PurgeCase{"JanuaryYearWrap", QDate(2021, 1, 2), 4, Months(2020, 1, 8),
                  Months(2020, 9, 12) + Months(2019, 1, 12)},
        // A long retention reaches nothing.
        PurgeCase{"LongRetention", QDate(2020, 2, 1), 13, {}, Months(2019, 1, 12)},
        // A retention below one would delete the month being written to; the month stays.
        PurgeCase{
            "ZeroRetention", QDate(2020, 6, 15), 0, Months(2020, 1, 5) + Months(2019, 1, 12), {}}),
    [](const ::testing::TestParamInfo<PurgeCase>& info) { return std::string(info.param.Name); });

TEST_F(CommonFuncTest, PurgeRunsOnlyWhenAFolderIsNew) {
    // In June the January folder lies outside a four-month retention, so it would go if a purge
    // ran.
    WriteFile(Path(QStringLiteral("debug/2020/01/01/old.txt")), "old");
    // The day folder for the pinned date already exists, so the save creates no new folder and no
    // purge runs.
    QDir().mkpath(Path(QStringLiteral("debug/2020/06/15")));
    SetNow(QDateTime(QDate(2020, 6, 15), QTime(9, 0, 0)));
    ASSERT_TRUE(TCommonFunc::SaveToDebugText(QByteArray("x"), 4));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("debug/2020/01/01/old.txt"))));
}

TEST_F(CommonFuncTest, PurgeNeverFollowsSymbolicLinksOutOfTheTree) {
    const QString outside = Path(QStringLiteral("outside"));
    WriteFile(outside + QStringLiteral("/keep.txt"), "keep");
    WriteFile(outside + QStringLiteral("/01/keep.txt"), "keep");
    // 2020/01 is a real month folder outside retention, so the purge must delete it together with
    // the link inside it.
    QDir().mkpath(Path(QStringLiteral("debug/2020/01")));
    // A month folder that is a link, a link inside a month folder, and a year folder that is one.
    ASSERT_TRUE(QFile::link(outside, Path(QStringLiteral("debug/2020/02"))));
    ASSERT_TRUE(QFile::link(outside, Path(QStringLiteral("debug/2020/01/inner"))));
    ASSERT_TRUE(QFile::link(outside, Path(QStringLiteral("debug/2019"))));
    SetNow(QDateTime(QDate(2020, 6, 15), QTime(9, 0, 0)));
    ASSERT_TRUE(TCommonFunc::SaveToDebugText(QByteArray("x"), 4));

    // The real folder went, and the link inside it went too without its target being entered.
    EXPECT_FALSE(QFileInfo(Path(QStringLiteral("debug/2020/01"))).exists());
    // The month folder that was a link is no longer a link afterwards.
    EXPECT_FALSE(QFileInfo(Path(QStringLiteral("debug/2020/02"))).isSymLink());
    // A year folder that is a link is left in place; the unchanged files in the shared target show
    // that no month was purged through it.
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("debug/2019"))).isSymLink());
    EXPECT_EQ(ReadAll(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
    EXPECT_EQ(ReadAll(outside + QStringLiteral("/01/keep.txt")), QByteArray("keep"));
}

TEST_F(CommonFuncTest, DeleteDirRemovesHiddenEntriesAndReportsMissingFolder) {
    WriteFile(Path(QStringLiteral("tree/a/.hidden/f")), "1");
    WriteFile(Path(QStringLiteral("tree/.dotfile")), "1");
    WriteFile(Path(QStringLiteral("tree/b.txt")), "1");
    // Hidden files and folders are removed too; a relative path resolves against the current
    // directory.
    EXPECT_TRUE(TCommonFunc::DeleteDir(QStringLiteral("tree")));  // relative to the current dir
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("tree"))));
    // Deletion leaves the current directory where it was.
    EXPECT_EQ(QDir::currentPath(), FTmp.path());
    // A missing folder and an empty name both report false.
    EXPECT_FALSE(TCommonFunc::DeleteDir(Path(QStringLiteral("tree"))));
    EXPECT_FALSE(TCommonFunc::DeleteDir(QString()));
}

TEST_F(CommonFuncTest, DeleteDirFailureGoesToErrorLog) {
    // Root can delete regardless of folder permissions, so the failure cannot be provoked.
    if (geteuid() == 0) GTEST_SKIP() << "root deletes read-only folders";
    WriteFile(Path(QStringLiteral("tree/locked/f.txt")), "1");
    // Without write permission on locked, f.txt cannot be removed from it.
    QFile::setPermissions(Path(QStringLiteral("tree/locked")), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(TCommonFunc::DeleteDir(Path(QStringLiteral("tree"))));
    // Permissions are restored before the checks so that the temporary folder can be removed
    // afterwards.
    QFile::setPermissions(Path(QStringLiteral("tree/locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QStringList lines = LogLines().filter(QStringLiteral("TConnomFunc.DeleteDir"));
    ASSERT_FALSE(lines.isEmpty());
    // The log line names the file that could not be deleted.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("文件f.txt删除失败!")));
}

// ---- meter time ----

struct ZoneCase {
    const char* Tz;
    // Seconds, with local standard time equal to UTC minus the bias: -28800 puts Shanghai at
    // UTC+8, and 18000 puts New York at UTC-5.
    int32_t Bias;
    const char* Epoch;    // stamp 0
    const char* July;     // stamp 1593612000 = 2020-07-01 14:00:00 UTC
    // Hour as packed BCD, e.g. 22 o'clock is 0x22.
    uint8_t JulyHourBCD;  // its hour byte in the clock bytes
};

class MeterTimeZoneTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(MeterTimeZoneTest, StandardBiasWithoutDaylightSaving) {
    const ZoneCase& c = GetParam();
    TzGuard tz(c.Tz);
    // The bias is read from the pinned zone; TzGuard puts the previous one back.
    gTimeZoneBias = GetPCTimeZoneBias();
    ASSERT_EQ(gTimeZoneBias, c.Bias);

    const QString fmt = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    EXPECT_EQ(UnixTimeToDateTime(0).toString(fmt), QLatin1String(c.Epoch));
    // Stamp 0 survives the round trip through a date-time and back.
    EXPECT_EQ(DateTimeToUnixTime(UnixTimeToDateTime(0)), 0);
    const QDateTime july = UnixTimeToDateTime(1593612000);
    EXPECT_EQ(july.toString(fmt), QLatin1String(c.July));
    EXPECT_EQ(DateTimeToUnixTime(july), 1593612000);
    // The fields count, not the time spec: a local QDateTime of the same wall time gives the same
    // stamp.
    EXPECT_EQ(DateTimeToUnixTime(QDateTime(july.date(), july.time(), Qt::LocalTime)), 1593612000);
    // Byte 2 of the clock bytes is the hour.
    EXPECT_EQ(DateTimeToBCDTimestamp(july)[2], c.JulyHourBCD);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, MeterTimeZoneTest,
    ::testing::Values(
        ZoneCase{"Asia/Shanghai", -28800, "1970-01-01 08:00:00", "2020-07-01 22:00:00", 0x22},
        // Standard time in July: 09:00, not the 10:00 of daylight saving time.
        ZoneCase{"America/New_York", 18000, "1969-12-31 19:00:00", "2020-07-01 09:00:00", 0x09},
        ZoneCase{"UTC", 0, "1970-01-01 00:00:00", "2020-07-01 14:00:00", 0x14}),
    [](const ::testing::TestParamInfo<ZoneCase>& info) {
        // Test names may not contain '/', so the zone's slash becomes '_'.
        return QString::fromLatin1(info.param.Tz)
            .replace(QLatin1Char('/'), QLatin1Char('_'))
            .toStdString();
    });

TEST(MeterTime, WallTimeInsideADaylightSavingGapIsKept) {
    TzGuard tz("America/New_York");
    gTimeZoneBias = GetPCTimeZoneBias();
    // 2020-03-08 02:30 does not exist in New York's local time; as standard time it does.
    const int32_t t = 1583652600;  // 2020-03-08 07:30:00 UTC
    // 07:30 UTC minus five hours gives 02:30 standard time, a wall time the local clock skips that
    // day.
    const QDateTime d = UnixTimeToDateTime(t);
    EXPECT_EQ(d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
              QStringLiteral("2020-03-08 02:30:00"));
    // The value keeps the exact stamp, so it was not moved to a valid local time.
    EXPECT_EQ(d.toSecsSinceEpoch(), t);
    // MakeStdDateTime reads the fields as standard time and so gives the same stamp back.
    EXPECT_EQ(DateTimeToUnixTime(MakeStdDateTime(QDate(2020, 3, 8), QTime(2, 30))), t);
}

TEST(MeterTime, BiasAdditionWrapsAndSecondsRoundHalfToEven) {
    const int32_t oldBias = gTimeZoneBias;
    // 2038-01-19 03:14:07 UTC is stamp 2147483647, the largest int32.
    const QDateTime maxStamp(QDate(2038, 1, 19), QTime(3, 14, 7), Qt::UTC);
    gTimeZoneBias = 1;
    // Adding a bias of 1 wraps to the smallest int32 instead of failing.
    EXPECT_EQ(DateTimeToUnixTime(maxStamp), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(UnixTimeToDateTime(std::numeric_limits<int32_t>::min())
                  .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
              QStringLiteral("2038-01-19 03:14:07"));
    // With bias 0 the fields of 1970-01-01 map straight to the count of seconds.
    gTimeZoneBias = 0;
    struct {
        int Sec, Ms;
        int32_t Expect;
    } cases[] = {{0, 499, 0}, {0, 500, 0}, {1, 500, 2}, {0, 501, 1}, {59, 999, 60}};
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeToUnixTime(QDateTime(QDate(1970, 1, 1), QTime(0, 0, c.Sec, c.Ms))),
                  c.Expect)
            << c.Sec << "." << c.Ms;
    // An invalid date-time gives stamp 0.
    EXPECT_EQ(DateTimeToUnixTime(QDateTime()), 0);
    // The global bias is put back by hand, since this test has no guard.
    gTimeZoneBias = oldBias;
}

TEST(MeterTime, ClockBytesArePackedBCD) {
    struct {
        QDateTime D;
        // Byte order is seconds, minutes, hour, day, month, two-digit year, each in packed BCD;
        // the year 2000 packs as 0x00.
        std::array<uint8_t, 6> Bytes;
    } cases[] = {
        {QDateTime(QDate(2020, 10, 23), QTime(12, 4, 5)), {0x05, 0x04, 0x12, 0x23, 0x10, 0x20}},
        {QDateTime(QDate(2020, 10, 23), QTime(12, 4, 0)), {0x00, 0x04, 0x12, 0x23, 0x10, 0x20}},
        {QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0)), {0x00, 0x00, 0x00, 0x01, 0x01, 0x01}},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), {0x59, 0x59, 0x23, 0x31, 0x12, 0x99}},
        {QDateTime(QDate(2000, 2, 29), QTime(9, 8, 7)), {0x07, 0x08, 0x09, 0x29, 0x02, 0x00}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeToBCDTimestamp(c.D), c.Bytes) << c.D.toString().toStdString();
        // The sentinel in the seventh byte shows that the raw overload writes exactly six bytes.
        uint8_t raw[7] = {0, 0, 0, 0, 0, 0, 0xEE};
        DateTimeToBCDTimestamp(c.D, raw);
        EXPECT_EQ(std::vector<uint8_t>(raw, raw + 6),
                  std::vector<uint8_t>(c.Bytes.begin(), c.Bytes.end()));
        EXPECT_EQ(raw[6], 0xEE);
    }
}

TEST(MeterTime, DateTextsOfRunDataFiles) {
    // The clock is pinned for the two-digit year cases and cleared at the end.
    TCommonFunc::SetNowFunc([] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0)); });
    // Returned for every text that cannot be read.
    const QDateTime def(QDate(1999, 9, 9), QTime(9, 9, 9));
    struct {
        const char* Text;
        const char* Expect;  // nullptr: the default
    } cases[] = {
        {"2020-10-23 10:11:12", "2020-10-23 10:11:12.000"},
        {"2020/10/23 10:11:12", "2020-10-23 10:11:12.000"},
        {"2020-10-3 10:11", "2020-10-03 10:11:00.000"},  // 15 characters: ":00" appended
        {"2020-10-23 10:11", "2020-10-23 10:11:00.000"},
        {"2020-10-23", "2020-10-23 00:00:00.000"},
        {" 2020-10-23  10:11:12.345 ", "2020-10-23 10:11:12.345"},
        {"20-10-23 10:11:12", "2020-10-23 10:11:12.000"},
        {"80-10-23 10:11:12", "1980-10-23 10:11:12.000"},
        {"not a date", nullptr},
        {"", nullptr},
        {"2020-13-01 00:00:00", nullptr},
        {"2020-02-30 10:00:00", nullptr},
        {"2020-10-23 24:00:00", nullptr},
        {"2020-10-23 10:61:00", nullptr},
        {"2020-10-23 10:11:12 PM", nullptr},
        {"2020.10.23 10:11:12", nullptr},
        {"-2020-10-23", nullptr},
    };
    for (const auto& c : cases) {
        // Slashes work like dashes, outer and doubled spaces are tolerated and milliseconds are
        // kept; a dot separator, a 12-hour suffix, a leading sign and out-of-range fields all give
        // the default.
        const QDateTime d = StrToDateTimeYMD(QString::fromLatin1(c.Text), def);
        if (c.Expect)
            EXPECT_EQ(d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                      QLatin1String(c.Expect))
                << c.Text;
        else
            EXPECT_EQ(d, def) << c.Text;
    }
    TCommonFunc::SetNowFunc(nullptr);
}

// ---- dumps ----

TEST(Dumps, HexFormats) {
    const uint8_t bytes[] = {0xFF, 0x55, 0x02, 0x00, 0x0A};
    struct {
        int Len;
        const char* Spaced;
        const char* Comma;
    } cases[] = {{3, "FF 55 02 ", "FF,55,02,"},
                 {2, "FF 55 ", "FF,55,"},
                 {5, "FF 55 02 00 0A ", "FF,55,02,00,0A,"},
                 {0, "", ""},
                 {-1, "", ""}};
    // The same bytes as a sized array, to compare the pointer and array overloads.
    const QByteArray arr(reinterpret_cast<const char*>(bytes), sizeof bytes);
    for (const auto& c : cases) {
        // Each byte is two uppercase hex digits plus a trailing separator, space or comma; a zero
        // or negative length gives an empty text.
        EXPECT_EQ(TCommonFunc::BufToDisplayStr(bytes, c.Len), QLatin1String(c.Spaced)) << c.Len;
        EXPECT_EQ(TCommonFunc::BufToDisplayStr(arr.constData(), c.Len), QLatin1String(c.Spaced));
        EXPECT_EQ(BufToCommaDisplayStr(bytes, c.Len), QLatin1String(c.Comma)) << c.Len;
        EXPECT_EQ(BufToCommaDisplayStr(arr, c.Len), QLatin1String(c.Comma));
    }
    // Where the buffer's size is known, a length beyond it is cut.
    EXPECT_EQ(TCommonFunc::BufToDisplayStr(arr.left(2), 100), QStringLiteral("FF 55 "));
    EXPECT_EQ(BufToCommaDisplayStr(arr.left(1), 100), QStringLiteral("FF,"));
    EXPECT_EQ(TCommonFunc::StrToHexDisplayStr(QByteArray("\x01\xab", 2)), QStringLiteral("01 AB "));
    // A null pointer gives an empty text whatever the length.
    EXPECT_EQ(TCommonFunc::BufToDisplayStr(static_cast<const uint8_t*>(nullptr), 4), QString());
}

TEST(Dumps, NaNCheckReplacesValueAndDumpsItsBytes) {
    float v = std::numeric_limits<float>::quiet_NaN();  // 0x7FC00000
    QString hex = QStringLiteral("stale");
    // A NaN is replaced by the given default and reported as false.
    EXPECT_FALSE(CheckSingleIsNaN(v, hex, 1.25f));
    EXPECT_EQ(v, 1.25f);
    // The hex shows the float's bytes in memory order, lowest first on this target: 0x7FC00000
    // reads as 00 00 C0 7F.
    EXPECT_EQ(hex, QStringLiteral("00 00 C0 7F "));

    float ok = -3.5f;
    hex = QStringLiteral("stale");
    EXPECT_TRUE(CheckSingleIsNaN(ok, hex, 0.0f));
    EXPECT_EQ(ok, -3.5f);
    // A valid value clears the stale hex.
    EXPECT_TRUE(hex.isEmpty());

    float inf = std::numeric_limits<float>::infinity();
    // Infinity is not NaN, so it passes.
    EXPECT_TRUE(CheckSingleIsNaN(inf, hex, 0.0f));
}

// ---- names and files ----

TEST(FileNames, IsValidFileName) {
    struct {
        QString Name;
        bool Valid;
    } cases[] = {
        {QStringLiteral("ZOR8-001"), true},
        {QStringLiteral("仪表 A.csv"), true},
        {QStringLiteral("a..b"), true},
        {QStringLiteral("..."), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("C:"), false},
        {QStringLiteral("a*"), false},
        {QStringLiteral("a?"), false},
        {QStringLiteral("\"a\""), false},
        {QStringLiteral("<a>"), false},
        {QStringLiteral("a|b"), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("a\tb"), false},
        {QString(QChar(0)) + QStringLiteral("a"), false},
        {QStringLiteral("a") + QChar(0x7F), false},
        {QStringLiteral("a") + QChar(0x85), false},
    };
    // Rejected: empty, "." and "..", path separators, colon, wildcards, quotes, angle brackets,
    // pipe and control characters including 0x7F and 0x85; spaces, CJK letters and other runs of
    // dots pass.
    for (const auto& c : cases) EXPECT_EQ(IsValidFileName(c.Name), c.Valid) << c.Name.toStdString();
}

TEST(FileNames, SanitizeFileName) {
    const QString fb = QStringLiteral("Temp");
    struct {
        QString In;
        QString Out;
    } cases[] = {
        {QStringLiteral("ZOR8-001"), QStringLiteral("ZOR8-001")},
        {QStringLiteral("热流 计"), QStringLiteral("热流 计")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("____etc_passwd")},
        {QStringLiteral(".."), QStringLiteral("_")},
        {QStringLiteral("."), fb},
        {QStringLiteral("..."), QStringLiteral("_.")},
        {QStringLiteral("a..b"), QStringLiteral("a_b")},
        {QStringLiteral("C:\\Data\\x"), QStringLiteral("C__Data_x")},
        {QStringLiteral("a*b?c\"d<e>f|g"), QStringLiteral("a_b_c_d_e_f_g")},
        {QStringLiteral("a\nb\rc\td"), QStringLiteral("a_b_c_d")},
        {QString(QChar(0)), QStringLiteral("_")},
        {QStringLiteral("  name  "), QStringLiteral("name")},
        {QString(), fb},
        {QStringLiteral("   "), fb},
    };
    // Each forbidden character becomes '_' and each ".." a single '_', so "../../etc/passwd" gives
    // four underscores before etc; "." and blank input fall back, and outer spaces are trimmed.
    for (const auto& c : cases) {
        const QString out = SanitizeFileName(c.In, fb);
        EXPECT_EQ(out, c.Out) << c.In.toStdString();
        // Whatever the input, the output is a valid name with no "..".
        EXPECT_TRUE(IsValidFileName(out)) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral(".."))) << out.toStdString();
    }
}

TEST_F(CommonFuncTest, IsTextFile) {
    struct {
        const char* Name;
        QByteArray Data;
        bool Text;
    } cases[] = {
        {"empty", QByteArray(), true},
        {"ascii", QByteArray("@8000\n01 02 03\nq\n"), true},
        {"zeroFirst", QByteArray(1, '\0') + "abc", false},
        {"zeroLastProbed", QByteArray(40959, 'a') + QByteArray(1, '\0'), false},
        {"zeroBeyondProbe", QByteArray(40960, 'a') + QByteArray(1, '\0'), true},
    };
    // A zero byte within the first 40960 bytes marks the file as binary; one at offset 40960 lies
    // beyond the probe and the file counts as text, as an empty file does.
    for (const auto& c : cases) {
        const QString p = Path(QLatin1String(c.Name));
        WriteFile(p, c.Data);
        EXPECT_EQ(IsTextFile(p), c.Text) << c.Name;
    }
    // Readable files send no debug message.
    EXPECT_TRUE(FMsgs.empty());
    EXPECT_FALSE(IsTextFile(Path(QStringLiteral("missing.txt"))));
    // A missing file gives false and exactly one red message.
    ASSERT_EQ(FMsgs.size(), 1u);
    EXPECT_EQ(FMsgs[0].Color, clr::Red);
    // A folder is not a text file; it is checked after the count, so any message it sends is not
    // counted.
    EXPECT_FALSE(IsTextFile(FTmp.path()));  // a folder
}

TEST_F(CommonFuncTest, ForceCurrentSubDir) {
    // Made below the current directory; calling again for an existing folder still succeeds.
    EXPECT_TRUE(ForceCurrentSubDir(QStringLiteral("CalibrationData")));
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("CalibrationData"))).isDir());
    EXPECT_TRUE(ForceCurrentSubDir(QStringLiteral("CalibrationData")));
    WriteFile(Path(QStringLiteral("plain")), "p");
    // Fails for a plain file of that name, a nested path and ".."; nothing of the nested path is
    // made.
    EXPECT_FALSE(ForceCurrentSubDir(QStringLiteral("plain")));
    EXPECT_FALSE(ForceCurrentSubDir(QStringLiteral("a/b")));
    EXPECT_FALSE(ForceCurrentSubDir(QStringLiteral("..")));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("a"))));
}

// ---- ports, version, GUIDs, converters, channel ----

TEST(Ports, ListHoldsExtraPortsSortedWithoutDuplicates) {
    const QByteArray old = qgetenv("ZOR8_EXTRA_PORTS");
    const bool had = qEnvironmentVariableIsSet("ZOR8_EXTRA_PORTS");
    // ':'-separated, with an empty item and a repeated path, so the test can check that both are
    // dropped.
    qputenv("ZOR8_EXTRA_PORTS", "COM2::COM10:/tmp/pty-b:COM1:/tmp/pty-b:com3");
    QStringList list{QStringLiteral("stale")};
    // The list is replaced, not appended to.
    GetComPortList(list);
    EXPECT_FALSE(list.contains(QStringLiteral("stale")));
    EXPECT_EQ(list.count(QStringLiteral("/tmp/pty-b")), 1);
    EXPECT_FALSE(list.contains(QString()));
    QStringList com = list.filter(
        QRegularExpression(QStringLiteral("^com"), QRegularExpression::CaseInsensitiveOption));
    // The sort is case-insensitive text order, so COM10 comes before COM2.
    EXPECT_EQ(com, (QStringList{QStringLiteral("COM1"), QStringLiteral("COM10"),
                                QStringLiteral("COM2"), QStringLiteral("com3")}));
    for (int i = 1; i < list.size(); ++i)
        EXPECT_LE(list[i - 1].compare(list[i], Qt::CaseInsensitive), 0);
    // The environment is put back as it was, unset if it was unset.
    if (had)
        qputenv("ZOR8_EXTRA_PORTS", old);
    else
        qunsetenv("ZOR8_EXTRA_PORTS");
}

TEST(Version, FromApplicationVersion) {
    const QString old = QCoreApplication::applicationVersion();
    std::array<uint16_t, 4> v{1, 3, 1, 0};
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.7.11"));
    EXPECT_TRUE(GetExeFileVersion(v));
    // Four dotted parts fill the array in order.
    EXPECT_EQ(v, (std::array<uint16_t, 4>{2, 5, 7, 11}));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.1"));
    EXPECT_TRUE(GetExeFileVersion(v));
    // Fewer parts are padded with zeros.
    EXPECT_EQ(v, (std::array<uint16_t, 4>{3, 1, 0, 0}));
    // Empty text, a non-numeric part, five parts and a part above 65535 are rejected and leave the
    // array as it was.
    for (const char* bad : {"", "x.1", "1.2.3.4.5", "70000.1"}) {
        QCoreApplication::setApplicationVersion(QLatin1String(bad));
        EXPECT_FALSE(GetExeFileVersion(v)) << bad;
        EXPECT_EQ(v, (std::array<uint16_t, 4>{3, 1, 0, 0}));
    }
    QCoreApplication::setApplicationVersion(old);
}

TEST(Guids, DisplayAndNew) {
    const QUuid id(0x01234567, 0x89ab, 0xcdef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef);
    // The display form puts a dash between each of the last eight bytes, in uppercase.
    EXPECT_EQ(GUIDToDisplayStr(id), QStringLiteral("{01234567-89AB-CDEF-01-23-45-67-89-AB-CD-EF}"));
    const QString a = NewGUIDStr();
    const QString b = NewGUIDStr();
    // New GUIDs use the usual 8-4-4-4-12 grouping in uppercase within braces, and two calls
    // differ.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
            .match(a)
            .hasMatch())
        << a.toStdString();
    EXPECT_NE(a, b);
}

TEST(Converters, ZeroOneTexts) {
    // Any nonzero integer is true.
    EXPECT_TRUE(IntToBool(-1));
    EXPECT_FALSE(IntToBool(0));
    EXPECT_EQ(BoolToStr01(true), QStringLiteral("1"));
    EXPECT_EQ(BoolToStr01(false), QStringLiteral("0"));
    // After trimming, only "0" and empty text are false; "00" and " 2" are true, so the text is
    // not read as a number.
    for (const char* f : {"", "  ", "0", " 0 "}) EXPECT_FALSE(StrToBool01(QLatin1String(f))) << f;
    for (const char* t : {"1", "00", "x", " 2"}) EXPECT_TRUE(StrToBool01(QLatin1String(t))) << t;
}

TEST(DebugChannel, MessagesBeforeAHandlerArriveInOrder) {
    // Setting and then clearing a handler first empties anything queued by earlier tests.
    TCommonFunc::SetOnShowDebugMsg([](TColor, const QString&, const QString&) {});  // flush
    TCommonFunc::SetOnShowDebugMsg(nullptr);
    // With no handler set, these messages are held.
    TCommonFunc::pShowDebugMsg(clr::Red, QStringLiteral("A"), QStringLiteral("1"));
    TCommonFunc::pShowDebugMsg(clr::Blue, QStringLiteral("B"), QStringLiteral("2"));
    QStringList got;
    // Setting a handler delivers the held messages first, in order, then new ones; the colour is
    // recorded as a hex number.
    TCommonFunc::SetOnShowDebugMsg([&](TColor c, const QString& code, const QString& text) {
        got << QString::number(c, 16) + code + text;
    });
    TCommonFunc::pShowDebugMsg(clr::Green, QStringLiteral("C"), QStringLiteral("3"));
    EXPECT_EQ(got, (QStringList{QStringLiteral("ff0000A1"), QStringLiteral("ffB2"),
                                QStringLiteral("8000C3")}));
    TCommonFunc::SetOnShowDebugMsg(nullptr);
}

}  // namespace
