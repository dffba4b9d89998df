// Run-data CSV files: the number forms, byte-exact writing, reading back, and the folder rule.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "packed_testutil.h"
#include "test_csv_support.h"
#include "uZOR8CsvFile.h"

using namespace csvtest;

namespace {

// ---------------------------------------------------------------------------------------------
// Number forms

std::string G(float v) {
    // Converts to std::string so the checks compare against char literals and gtest prints the
    // text on a mismatch.
    return fCsvFloatToStrG(v).toStdString();
}

std::string F(float v, int dec) {
    return fCsvFloatToStrF(v, dec).toStdString();
}

TEST(CsvNumberForms, GeneralFormHasFifteenDigitsOfTheWidenedFloat) {
    struct TCase {
        float v;
        const char* text;
    };
    // The table fixes the general form. The float is widened to double and given 15 significant
    // digits, with trailing zeros dropped. Both zeros print as "0". The exponent uses a capital E
    // with no plus sign and no padding. Fixed notation covers 0.0001 up to 15 integer digits. For
    // example, 116.39f widens to 116.38999938964844, which gives 116.389999389648.
    const TCase cases[] = {
        {116.39f, "116.389999389648"},
        {98.6f, "98.5999984741211"},
        {0.1f, "0.100000001490116"},
        {-2.5f, "-2.5"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {1000000.0f, "1000000"},
        {999999.9f, "999999.875"},
        {0.000123f, "0.00012300000526011"},  // 0.0001 and above: fixed notation
        {-0.001f, "-0.00100000004749745"},
        {1e-4f, "9.99999974737875E-5"},  // the float lies just below 0.0001
        {1e-5f, "9.99999974737875E-6"},
        {1e15f, "999999986991104"},  // 15 integer digits: still fixed
        {1e16f, "1.00000002725642E16"},
        {1e20f, "1.00000002004088E20"},
        {FLT_MAX, "3.40282346638529E38"},
        {std::numeric_limits<float>::denorm_min(), "1.40129846432482E-45"},
        {std::ldexp(1.0f, -22), "2.38418579101563E-7"},  // exact tie: away from zero
        {std::numeric_limits<float>::quiet_NaN(), "NAN"},
        {std::numeric_limits<float>::infinity(), "INF"},
        {-std::numeric_limits<float>::infinity(), "-INF"},
    };
    // Streaming the value names the failing case in the gtest output.
    for (const TCase& c : cases) EXPECT_EQ(G(c.v), c.text) << "value " << c.v;
}

TEST(CsvNumberForms, FixedFormsRoundHalfAwayAndDropTrailingZeros) {
    struct TCase {
        float v;
        int dec;
        const char* text;
    };
    // Fixed-form rules: 212.125 is exact in a float, so it shows the half-away rounding (212.13,
    // and -212.13 for the negative). A negative that rounds to zero loses its sign (-0.004 gives
    // "0"). Trailing zeros and a bare point are dropped (100 gives "100"). Large values are
    // written out in full with no exponent.
    const TCase cases[] = {
        {98.6f, 2, "98.6"},
        {212.125f, 2, "212.13"},
        {-212.125f, 2, "-212.13"},
        {-0.004f, 2, "0"},
        {0.0005f, 3, "0.001"},
        {-3.25f, 3, "-3.25"},
        {100.0f, 3, "100"},
        {-44.55f, 3, "-44.55"},
        {0.5f, 0, "1"},
        {1e20f, 3, "100000002004087734272"},
        {std::nanf(""), 3, "NAN"},
        {-std::numeric_limits<float>::infinity(), 2, "-INF"},
    };
    for (const TCase& c : cases) EXPECT_EQ(F(c.v, c.dec), c.text) << "value " << c.v;
}

TEST(CsvNumberForms, NumberFieldsParse) {
    struct TCase {
        const char* text;
        bool ok;
        float v;
    };
    // Accepted: surrounding blanks, a leading plus, a leading point and an E exponent. Rejected: a
    // lone sign, empty or blank text, trailing characters, values beyond the float range, a
    // doubled sign and a comma as the decimal mark.
    const TCase cases[] = {
        {" 1.5 ", true, 1.5f}, {"+2", true, 2.0f},    {"-7.25", true, -7.25f},
        {".5", true, 0.5f},    {"1E20", true, 1e20f}, {"9.99999974737875E-6", true, 1e-5f},
        {"-", false, 0},       {"", false, 0},        {"  ", false, 0},
        {"abc", false, 0},     {"1.5x", false, 0},    {"1e39", false, 0},
        {"+-1", false, 0},     {"1,5", false, 0},
    };
    for (const TCase& c : cases) {
        // Seeding v with -123 catches a parse that reports success without storing a result. On
        // failure, v is not checked.
        float v = -123.0f;
        const size_t n = std::strlen(c.text);
        EXPECT_EQ(fCsvTextToFloat(c.text, c.text + n, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
        }
    }
    float v = 0;
    // The end pointer is found by adding to the literal itself, so it points just past the last
    // character.
    ASSERT_TRUE(fCsvTextToFloat("NAN", "NAN" + 3, v));
    EXPECT_TRUE(std::isnan(v));
    ASSERT_TRUE(fCsvTextToFloat("-INF", "-INF" + 4, v));
    EXPECT_EQ(v, -std::numeric_limits<float>::infinity());
}

// What the file holds must read back unchanged: 15 digits name every float exactly, and a
// value read from a two- or three-decimal text writes that text again.
TEST(CsvNumberForms, WrittenNumbersReadBackToTheSameText) {
    // A fixed seed makes any failing value reproducible.
    std::mt19937 rng(20240305);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 200000; ++i) {
        // Random bit patterns reach every exponent, subnormals included. NaN and the infinities
        // are skipped because they have no digits to round-trip.
        const float v = std::bit_cast<float>(bits(rng));
        if (!std::isfinite(v)) continue;
        const std::string g = G(v);
        float back = 0;
        ASSERT_TRUE(fCsvTextToFloat(g.data(), g.data() + g.size(), back)) << g;
        // The sign bit is masked because -0.0 writes as "0" and reads back as +0. Every other
        // value must match bit for bit.
        ASSERT_EQ(std::bit_cast<uint32_t>(back) & 0x7FFFFFFFu,
                  std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu)
            << g;
        // A fixed-form text need not read back to v. It only has to write the same text again from
        // the value read.
        for (int dec : {2, 3}) {
            const std::string f = F(v, dec);
            ASSERT_TRUE(fCsvTextToFloat(f.data(), f.data() + f.size(), back)) << f;
            ASSERT_EQ(F(back, dec), f) << "value " << v;
        }
    }
}

// Reading takes a short cut for plain decimal texts; it must round exactly as from_chars does.
TEST(CsvNumberForms, ParsedNumbersAreCorrectlyRounded) {
    std::mt19937 rng(7);
    // Each text has 1 to 20 digits. A point goes before digit dot, or nowhere when dot is -1 or
    // past the last digit. A quarter of the texts get a minus, and a quarter get an exponent from
    // -30 to 30.
    std::uniform_int_distribution<int> digitCount(1, 20), digit(0, 9), point(-1, 20),
        exponent(-30, 30), coin(0, 3);
    for (int i = 0; i < 200000; ++i) {
        std::string s = coin(rng) == 0 ? "-" : "";
        const int n = digitCount(rng);
        const int dot = point(rng);
        for (int k = 0; k < n; ++k) {
            if (k == dot) s += '.';
            s += static_cast<char>('0' + digit(rng));
        }
        if (coin(rng) == 0) s += "E" + std::to_string(exponent(rng));
        float want = 0, got = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), want);
        // A text counts as valid only if from_chars takes every character without error. The
        // parser must reject exactly the texts from_chars rejects, out-of-range ones included.
        const bool ok = r.ec == std::errc() && r.ptr == s.data() + s.size();
        ASSERT_EQ(fCsvTextToFloat(s.data(), s.data() + s.size(), got), ok) << s;
        if (ok) {
            ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << s;
        }
    }
    // Exactly halfway between two floats (1 + 2^-24), and just beside it.
    for (const char* s : {"1.000000059604644775390625", "1.000000059604644775390624",
                          "1.000000059604644775390626", "3.4028235677973366E38"}) {
        // For these texts the test only needs both parsers to agree on failure or to give the same
        // bits.
        float want = 0, got = 0;
        const auto r = std::from_chars(s, s + std::strlen(s), want);
        ASSERT_EQ(fCsvTextToFloat(s, s + std::strlen(s), got), r.ec == std::errc()) << s;
        if (r.ec == std::errc()) {
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << s;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

class CsvFiles : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder, which is removed with the fixture.
    QString Path(const QString& AName) const { return FDir.filePath(AName); }
    QTemporaryDir FDir;
};

TEST_F(CsvFiles, EnglishFileIsWrittenByteForByte) {
    CsvEnvironment env(2);
    TZOR8CSVFileHead head = EnglishHead();
    // Seeding err with text proves that a successful save clears it.
    QString err = QStringLiteral("stale");
    ASSERT_TRUE(pSaveZOR8CSVFileAs(Path("out.csv"), head, err)) << err.toStdString();
    EXPECT_TRUE(err.isEmpty());
    ExpectSameBytes(ReadAll(Fixture("english_basic.csv")), ReadAll(Path("out.csv")));
    // Saving also updates the head: RecordLength becomes the row count, the state becomes saved
    // and the English label text is filled in.
    EXPECT_EQ(head.RecordLength, 3);
    EXPECT_EQ(head.FileState, FileState_SAVED);
    EXPECT_EQ(CsvHeadText(head.TitleData.LabelFirmwareVersion), "Embedded software ver");
}

TEST_F(CsvFiles, CommaDecimalLocaleWritesTheSameBytes) {
    CsvEnvironment env(2);
    const QLocale saved;
    // The German locale uses a comma as its decimal mark. The output must not follow the default
    // locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TZOR8CSVFileHead head = EnglishHead();
    QString err;
    const bool ok = fWriteZOR8CSVFile(Path("de.csv"), head, err);
    // The default locale is restored before any assertion, so a failure here cannot leave the
    // German locale for later tests.
    QLocale::setDefault(saved);
    ASSERT_TRUE(ok) << err.toStdString();
    ExpectSameBytes(ReadAll(Fixture("english_basic.csv")), ReadAll(Path("de.csv")));
}

TEST_F(CsvFiles, EveryRowIsWrittenInIndexOrderWhateverTheBeginIndex) {
    CsvEnvironment env(2);
    TZOR8CSVFileHead head = BaseHead("gaps");
    SetCsvHeadText(head.MeterIDName, QStringLiteral("Lab"));
    SetCsvHeadText(head.FirmwareVersion, QStringLiteral("3.0.0"));
    SetCsvHeadText(head.MeterSN, QStringLiteral("SN1"));
    DefineChannel(head, 0, 2, "", "", 1.0f, 10, 0, 0, 0, 0, 0);
    head.BeginTime = QDateTime(QDate(2024, 3, 5), QTime(8, 0, 0));
    head.EndTime = QDateTime(QDate(2024, 3, 5), QTime(8, 0, 3));
    head.BeginSampleIndex = 1;  // rows 0 and 3 lie outside 1 .. 1 + 3 - 1
    head.EndSampleIndex = 3;
    // The rows are added out of order (3, 0, 1), and two of them lie outside the begin/end range.
    // The fixture expects all three, in ascending index order.
    for (auto [index, value] : {std::pair{3u, -7.75f}, {0u, 0.25f}, {1u, 121.5f}}) {
        TZOR8csvRunData r = Row(index, 99.0f, T(2024, 3, 5, 8, 0, static_cast<int>(index)));
        SetValue(r, 0, value);
        // Rows are keyed by SampleIndex, so adding the same index again replaces the earlier row.
        head.Rows().AddOrSetValue(r);
    }
    QString err;
    ASSERT_TRUE(fWriteZOR8CSVFile(Path("gaps.csv"), head, err)) << err.toStdString();
    ExpectSameBytes(ReadAll(Fixture("gaps.csv")), ReadAll(Path("gaps.csv")));
}

TEST_F(CsvFiles, TextsCannotSplitALineOrAField) {
    CsvEnvironment env(2);
    TZOR8CSVFileHead head = EnglishHead();
    // Each comma becomes ';' and each CR or LF becomes a space. So "A,B\r\nC" is written as "A;B
    // C", with two spaces.
    SetCsvHeadText(head.MeterIDName, QStringLiteral("A,B\r\nC"));
    StringToMeterText(QStringLiteral("X,Y\rZ"), head.ChannelDef[1].SensorModuleName);
    QString err;
    ASSERT_TRUE(fWriteZOR8CSVFile(Path("t.csv"), head, err));
    const QList<QByteArray> lines = ReadAll(Path("t.csv")).split('\n');
    // The count is 14 head lines, plus 3 rows, plus the empty piece after the final '\n'.
    ASSERT_EQ(lines.size(), 14 + 3 + 1);
    // Splitting on '\n' leaves the '\r' at the end of each line.
    EXPECT_EQ(lines[1], "Meter ID,A;B  C,Channel Valid,1,1,0,0,0,0,0,1\r");
    EXPECT_EQ(lines[2], "Embedded software ver,3.1.2,Sensor Model,KPLK-20,X;Y Z,,,,,,VIN\r");

    TZOR8CSVFileHead back;
    ASSERT_TRUE(fReadFromZOR8CSVFile(Path("t.csv"), back));
    // Reading back gives the replaced text, not the original.
    EXPECT_EQ(CsvHeadText(back.MeterIDName), "A;B  C");
    EXPECT_EQ(back.Rows().Count(), 3);
}

TEST_F(CsvFiles, HeadWithoutRowsGivesAnEmptyFile) {
    CsvEnvironment env(2);
    TZOR8CSVFileHead head = EnglishHead();
    // With no row map, the save still creates a zero-byte file and marks the head saved, but
    // leaves RecordLength alone.
    head.csvData.reset();
    head.RecordLength = 7;
    QString err;
    ASSERT_TRUE(fWriteZOR8CSVFile(Path("empty.csv"), head, err));
    EXPECT_TRUE(QFileInfo::exists(Path("empty.csv")));
    EXPECT_TRUE(ReadAll(Path("empty.csv")).isEmpty());
    EXPECT_EQ(head.FileState, FileState_SAVED);
    EXPECT_EQ(head.RecordLength, 7);
}

// A save that fails part way (here: the file size limit) must leave the earlier file whole.
TEST_F(CsvFiles, FailedSaveKeepsTheEarlierFile) {
    CsvEnvironment env(2);
    const QString path = Path("run.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier file\r\n");
    }
    TZOR8CSVFileHead head = EnglishHead();
    // These rows are added to the head's own three so that the file grows past the 64 KiB limit
    // set below.
    for (uint32_t i = 3; i < 5000; ++i) {
        TZOR8csvRunData r = Row(i, 20.0f, T(2024, 3, 5, 9, 0, 0));
        SetValue(r, 0, 1.0f / static_cast<float>(i));
        head.Rows().AddOrSetValue(r);
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ stops the process from being killed when the limit is passed. The write
    // then fails with the error whose text is "File too large".
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString err;
    const bool ok = fWriteZOR8CSVFile(path, head, err);
    // The limit and the signal handler are restored before any check, so the rest of the suite
    // runs without them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(err, QStringLiteral("Writing the ZOR8 file [") + path +
                       QStringLiteral("] failed, Err=File too large"));
    // The earlier content survives, the state stays REAL_DATA, and run.csv is the only file left
    // in the folder.
    EXPECT_EQ(ReadAll(path), "earlier file\r\n");
    EXPECT_EQ(head.FileState, FileState_REAL_DATA);
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{"run.csv"});
}

TEST_F(CsvFiles, DeviceThatRefusesWritesIsAFailure) {
    CsvEnvironment env(2);
    QBuffer buffer;
    // The buffer is opened read-only, so every write to it fails. The writer must report false
    // with a message.
    buffer.open(QIODevice::ReadOnly);
    QString err;
    EXPECT_FALSE(fWriteZOR8CSVToDevice(buffer, EnglishHead(), err));
    EXPECT_FALSE(err.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST_F(CsvFiles, EnglishFileReadsBackAndWritesTheSameBytes) {
    CsvEnvironment env(2);
    TZOR8CSVFileHead head;
    // The state is set before reading and is checked below to be unchanged by the read.
    head.FileState = FileState_CSV_File;
    ASSERT_TRUE(fReadFromZOR8CSVFile(Fixture("english_basic.csv"), head));

    EXPECT_EQ(CsvHeadText(head.MeterModelName), "ZOR-8");
    EXPECT_EQ(CsvHeadText(head.MeterIDName), "ACME Lab");
    EXPECT_EQ(CsvHeadText(head.FirmwareVersion), "3.1.2");
    EXPECT_EQ(CsvHeadText(head.MeterSN), "Z8-000123");
    EXPECT_EQ(CsvHeadText(head.SampleRateName), "1s");
    EXPECT_EQ(head.ChannelNumber, 8);
    EXPECT_EQ(head.IsSupportAT, 1);
    EXPECT_EQ(head.TemperatureUnitClass, 3);
    EXPECT_EQ(head.BeginTime.date(), QDate(2024, 3, 5));
    EXPECT_EQ(head.BeginTime.time(), QTime(8, 9, 10));
    EXPECT_EQ(head.EndTime.time(), QTime(8, 9, 12));
    EXPECT_EQ(head.RecordLength, 3);
    EXPECT_EQ(Copy(head.BeginSampleIndex), 0u);
    EXPECT_EQ(Copy(head.EndSampleIndex), 2u);
    EXPECT_EQ(head.FileCreateTypeID, 1);
    EXPECT_EQ(head.FileEndTypeID, 2);
    EXPECT_EQ(head.GPSDataIsValid, 1);
    EXPECT_EQ(Copy(head.LongitudeValue), 116.39f);
    EXPECT_EQ(Copy(head.LatitudeValue), 39.9f);
    EXPECT_EQ(head.FileState, FileState_CSV_File);

    const auto& d = head.ChannelDef;
    const auto& l = head.ChannelLimitData;
    EXPECT_EQ(d[0].ChannelID, 1);
    EXPECT_EQ(d[7].ChannelID, 8);
    EXPECT_EQ(
        (std::vector<int>{d[0].DefIsValid, d[1].DefIsValid, d[2].DefIsValid, d[7].DefIsValid}),
        (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(MeterTextToString(d[0].SensorModuleName), "KPLK-20");
    EXPECT_EQ(MeterTextToString(d[0].SensorSN), "A00123");
    EXPECT_EQ(float(d[0].SensorCoefficient), 12.5f);
    EXPECT_EQ((std::vector<int>{d[0].SensorTypeID, d[1].SensorTypeID, d[2].SensorTypeID,
                                d[7].SensorTypeID}),
              (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ((std::vector<int>{l[0].SourUnitClass, l[0].DestUnitClass, l[1].SourUnitClass,
                                l[1].DestUnitClass, l[7].DestUnitClass}),
              (std::vector<int>{10, 10, 2, 3, 1}));
    EXPECT_EQ(Copy(l[1].SensorUpperLimit), 752.0f);
    EXPECT_EQ(Copy(l[1].SensorLowerLimit), -40.5f);
    EXPECT_EQ(Copy(l[1].AlarmUpperLimit), 700.25f);
    EXPECT_EQ(l[0].IsEnableAlarm, 1);
    EXPECT_EQ(d[0].IsEnableAlarm, 1);
    // The definition holds the limits in the source unit: 752 F is 400 C.
    EXPECT_FLOAT_EQ(float(d[1].SensorUpperLimit), 400.0f);
    // The lower limit, -40.5 in the limits table, becomes (-40.5 - 32) * 5 / 9, which is
    // -40.27778, in the definition.
    EXPECT_FLOAT_EQ(float(d[1].SensorLowerLimit), -40.277779f);

    ASSERT_TRUE(head.csvData);
    const TZOR8csvRunDataMap& rows = *head.csvData;
    ASSERT_EQ(rows.Count(), 3);
    const std::optional<TZOR8csvRunData> r0 = rows.Find(0);
    ASSERT_TRUE(r0);
    EXPECT_EQ(r0->ATValue, 25.5f);
    EXPECT_EQ(r0->AcquisitionTime, T(2024, 3, 5, 8, 9, 10));
    // These values come back exactly, the last one from its exponent form.
    EXPECT_EQ(float(r0->ZOR8RealData[0].Value), 98.6f);
    EXPECT_EQ(float(r0->ZOR8RealData[7].Value), 1e-5f);
    EXPECT_EQ(r0->ZOR8RealData[2].IsValid, 0);
    EXPECT_EQ(rows.Find(2)->ZOR8RealData[0].IsValid, 0);  // "-" in a defined channel
    EXPECT_EQ(float(rows.Find(2)->ZOR8RealData[1].Value), 212.13f);

    QString err;
    // Writing what was read must reproduce the fixture byte for byte.
    ASSERT_TRUE(fWriteZOR8CSVFile(Path("again.csv"), head, err));
    ExpectSameBytes(ReadAll(Fixture("english_basic.csv")), ReadAll(Path("again.csv")));
}

TEST_F(CsvFiles, DashesReadBackAsMissingValues) {
    TZOR8CSVFileHead head;
    ASSERT_TRUE(fParseZOR8CSVFile(Fixture("gaps.csv"), head));
    ASSERT_TRUE(head.csvData);
    std::vector<uint32_t> keys;
    for (const TZOR8csvRunData& r : *head.csvData) {
        keys.push_back(r.SampleIndex);
        EXPECT_EQ(r.ATValue, 0.0f);  // no ambient temperature: "-"
        EXPECT_EQ(r.ZOR8RealData[0].IsValid, 1);
        for (size_t c = 1; c < 8; ++c) EXPECT_EQ(r.ZOR8RealData[c].IsValid, 0);
    }
    // The rows come out as 0, 1, 3, and index 2 is simply absent.
    EXPECT_EQ(keys, (std::vector<uint32_t>{0, 1, 3}));
    // BeginSampleIndex comes from the head lines, not from the first row.
    EXPECT_EQ(Copy(head.BeginSampleIndex), 1u);
    EXPECT_EQ(head.IsSupportAT, 0);
    EXPECT_EQ(head.TemperatureUnitClass, 0);  // "()" names the empty unit
}

// A file from a Windows PC is in its ANSI code page; it opens, and is saved again in UTF-8.
TEST_F(CsvFiles, LegacyCodePageFileOpensAndIsSavedInUtf8) {
    CsvEnvironment env(1);
    const QByteArray legacy = ReadAll(Fixture("chinese_gb18030.csv"));
    // This guards the fixture itself. If the file were valid UTF-8, the test would not exercise
    // the code-page path.
    ASSERT_FALSE(fIsValidUtf8(legacy.constData(), static_cast<size_t>(legacy.size())));
    for (const char* name : {"chinese_gb18030.csv", "chinese_utf8.csv"}) {
        SCOPED_TRACE(name);
        TZOR8CSVFileHead head;
        ASSERT_TRUE(fReadFromZOR8CSVFile(Fixture(name), head));
        // Both encodings must give the same fields, and both must write the same UTF-8 bytes.
        EXPECT_EQ(CsvHeadText(head.MeterIDName), QStringLiteral("热流实验室"));
        EXPECT_EQ(CsvHeadText(head.SampleRateName), QStringLiteral("1秒"));
        EXPECT_EQ(MeterTextToString(head.ChannelDef[1].SensorModuleName), QStringLiteral("热偶K"));
        EXPECT_EQ(head.ChannelDef[0].SensorTypeID, 2);
        EXPECT_EQ(head.ChannelDef[1].SensorTypeID, 3);
        EXPECT_EQ(head.ChannelLimitData[1].DestUnitClass, 2);
        EXPECT_EQ(head.TemperatureUnitClass, 2);
        EXPECT_EQ(head.ChannelNumber, 2);
        ASSERT_TRUE(head.csvData);
        EXPECT_EQ(float(head.csvData->Find(1)->ZOR8RealData[1].Value), 20.75f);
        QString err;
        ASSERT_TRUE(fWriteZOR8CSVFile(Path("zh.csv"), head, err));
        ExpectSameBytes(ReadAll(Fixture("chinese_utf8.csv")), ReadAll(Path("zh.csv")));
    }
}

TEST_F(CsvFiles, EnglishTypeNamesAreFoundOnAChineseSystem) {
    CsvEnvironment env(1);
    TZOR8CSVFileHead head;
    ASSERT_TRUE(fReadFromZOR8CSVFile(Fixture("english_basic.csv"), head));
    // English sensor type names still map to their IDs with the other environment.
    EXPECT_EQ(head.ChannelDef[0].SensorTypeID, 2);
    EXPECT_EQ(head.ChannelDef[1].SensorTypeID, 3);
    EXPECT_EQ(head.ChannelDef[7].SensorTypeID, 1);
}

TEST_F(CsvFiles, LinesOfUnexpectedShape) {
    const QDateTime now(QDate(2030, 1, 2), QTime(3, 4, 5));
    // Passing a fixed moment makes the unreadable times checkable: BeginTime, EndTime and row 6's
    // time all take this value.
    CsvEnvironment env(2, now);
    TZOR8CSVFileHead head;
    ASSERT_TRUE(fParseZOR8CSVFile(Fixture("read_edges.csv"), head));
    const auto& d = head.ChannelDef;
    const auto& l = head.ChannelLimitData;

    EXPECT_EQ(CsvHeadText(head.MeterModelName), "ZOR-8");
    EXPECT_EQ(CsvHeadText(head.MeterIDName), "Lab");
    // 25 fields: channels 1 to 8 are read, the rest is dropped.
    EXPECT_EQ((std::vector<int>{d[0].DefIsValid, d[1].DefIsValid, d[2].DefIsValid, d[3].DefIsValid,
                                d[7].DefIsValid}),
              (std::vector<int>{1, 1, 0, 1, 1}));
    EXPECT_EQ(CsvHeadText(head.FirmwareVersion), "");  // three fields: skipped
    EXPECT_EQ(CsvHeadText(head.MeterSN), "SN9");
    EXPECT_EQ(MeterTextToString(d[1].SensorSN), "CD");
    EXPECT_EQ(head.ChannelNumber, 1);  // 0 brought into 1..8
    EXPECT_EQ(float(d[0].SensorCoefficient), 1.0f);
    EXPECT_EQ(float(d[1].SensorCoefficient), 2.5f);
    EXPECT_EQ((std::vector<int>{d[0].SensorTypeID, d[1].SensorTypeID, d[2].SensorTypeID,
                                d[3].SensorTypeID, d[4].SensorTypeID}),
              (std::vector<int>{2, 2, 3, 2, 0}));
    EXPECT_EQ((std::vector<int>{l[0].SourUnitClass, l[2].SourUnitClass, l[4].SourUnitClass}),
              (std::vector<int>{10, 2, 0}));
    EXPECT_EQ(head.IsSupportAT, 0);
    EXPECT_EQ((std::vector<int>{l[0].DestUnitClass, l[1].DestUnitClass, l[2].DestUnitClass,
                                l[3].DestUnitClass}),
              (std::vector<int>{10, 2, 0, 11}));
    EXPECT_EQ(head.BeginTime, now);
    EXPECT_EQ(Copy(head.EndTime), now);
    EXPECT_EQ(Copy(l[0].SensorUpperLimit), 100.0f);
    EXPECT_EQ(Copy(l[1].SensorUpperLimit), 0.0f);
    EXPECT_EQ(Copy(l[3].SensorUpperLimit), 318.6f);
    EXPECT_FLOAT_EQ(float(d[3].SensorUpperLimit), 318.6f * 0.00314f);  // BTU/ft2h -> kW/m2
    EXPECT_EQ(Copy(l[0].SensorLowerLimit), -50.0f);
    // A missing or unreadable count reads as 0, and the missing end index reads as the uint32
    // maximum.
    EXPECT_EQ(head.RecordLength, 0);
    EXPECT_EQ(d[0].IsEnableAlarm, 1);
    EXPECT_EQ(Copy(head.BeginSampleIndex), 0u);
    EXPECT_EQ(Copy(head.EndSampleIndex), 4294967295u);
    EXPECT_EQ(Copy(l[0].AlarmUpperLimit), 1.0f);
    EXPECT_EQ(Copy(l[0].AlarmLowerLimit), -1.0f);
    EXPECT_EQ(head.FileCreateTypeID, 2);
    EXPECT_EQ(head.FileEndTypeID, 0);
    EXPECT_EQ(head.GPSDataIsValid, 0);
    EXPECT_EQ(head.TemperatureUnitClass, 3);

    ASSERT_TRUE(head.csvData);
    ASSERT_EQ(head.csvData->Count(), 2);  // "7,1.25" is too short
    const std::optional<TZOR8csvRunData> r5 = head.csvData->Find(5);
    const std::optional<TZOR8csvRunData> r6 = head.csvData->Find(6);
    ASSERT_TRUE(r5 && r6);
    // Row 5 came twice: the later one stands.
    EXPECT_EQ(r5->ATValue, 3.0f);
    EXPECT_EQ(r5->AcquisitionTime, T(2024, 1, 2, 3, 4, 6));
    EXPECT_EQ(float(r5->ZOR8RealData[0].Value), 9.0f);
    EXPECT_EQ(float(r5->ZOR8RealData[1].Value), 8.0f);
    EXPECT_EQ(r6->AcquisitionTime, DateTimeToCsvTime(now));
    EXPECT_EQ(r6->ATValue, 2.5f);
    EXPECT_EQ(r6->ZOR8RealData[0].IsValid, 1);  // not a number: a valid 0
    EXPECT_EQ(float(r6->ZOR8RealData[0].Value), 0.0f);
    EXPECT_EQ(float(r6->ZOR8RealData[1].Value), 3.0f);
}

TEST_F(CsvFiles, DashInADefinedChannelIsNoValue) {
    // The blank first line counts as a line, so the row really is the 15th. Channels 1 to 3 are
    // defined. A "-" with blanks around it is also no value, while "0" is a valid zero.
    const QByteArray data = "\r\nid,Lab,valid,1,1,1\r\n" + QByteArray("\r\n").repeated(12) +
                            "9,-,2024-01-02 03:04:05,-, - ,0\r\n";  // the row is line 15
    TZOR8CSVFileHead head;
    ASSERT_TRUE(fParseZOR8CSVData(data, head));
    ASSERT_TRUE(head.csvData && head.csvData->Find(9));
    const TZOR8csvRunData r = *head.csvData->Find(9);
    EXPECT_EQ(r.ZOR8RealData[0].IsValid, 0);
    EXPECT_EQ(r.ZOR8RealData[1].IsValid, 0);
    EXPECT_EQ(r.ZOR8RealData[2].IsValid, 1);
}

TEST(CsvRead, ChannelCountIsBroughtIntoTheEightChannels) {
    struct TCase {
        const char* file;
        int count;
    };
    // Counts outside 1 to 8 are clamped, so 0 gives 1 and 9 gives 8.
    for (const TCase& c : {TCase{"channels_0.csv", 1}, TCase{"channels_9.csv", 8},
                           TCase{"english_basic.csv", 8}, TCase{"chinese_utf8.csv", 2}}) {
        TZOR8CSVFileHead head;
        ASSERT_TRUE(fReadFromZOR8CSVFile(Fixture(c.file), head)) << c.file;
        EXPECT_EQ(head.ChannelNumber, c.count) << c.file;
    }
    // No channel count line at all: all eight channels, as for a count that is not a number.
    TZOR8CSVFileHead head;
    // A file with only the model line still parses, because one readable line is enough.
    ASSERT_TRUE(fParseZOR8CSVData(QByteArray("ZOR Model,ZOR-8\r\n"), head));
    EXPECT_EQ(head.ChannelNumber, 8);
}

TEST(CsvRead, MissingFileLeavesTheHeadAsItWas) {
    TZOR8CSVFileHead head;
    SetCsvHeadText(head.MeterIDName, QStringLiteral("kept"));
    head.ChannelDef[3].DefIsValid = 1;
    // A failed read changes nothing in the head and creates no row map.
    EXPECT_FALSE(fReadFromZOR8CSVFile(Fixture("no_such_file.csv"), head));
    EXPECT_EQ(CsvHeadText(head.MeterIDName), "kept");
    EXPECT_EQ(head.ChannelDef[3].DefIsValid, 1);
    EXPECT_FALSE(head.csvData);
}

TEST(CsvRead, NothingToSplitIsNoFile) {
    // Empty data and lines holding only blanks both count as no file, and no row map is made.
    for (const QByteArray& data : {QByteArray(), QByteArray(" \r\n\t\r\n\r\n")}) {
        TZOR8CSVFileHead head;
        EXPECT_FALSE(fParseZOR8CSVData(data, head));
        EXPECT_FALSE(head.csvData);
    }
}

// CR LF, LF and a lone CR all end a line; a byte-order mark is not part of the first line.
TEST(CsvRead, LineEndsAndByteOrderMark) {
    QByteArray crlf = ReadAll(Fixture("english_basic.csv"));
    QByteArray lf = crlf;
    lf.replace("\r\n", "\n");
    QByteArray cr = crlf;
    cr.replace("\r\n", "\r");
    // The UTF-8 byte-order mark is put in front of the CR LF text.
    QByteArray bom = "\xEF\xBB\xBF" + crlf;
    QByteArray images[4];
    int i = 0;
    for (const QByteArray* data : {&crlf, &lf, &cr, &bom}) {
        TZOR8CSVFileHead head;
        ASSERT_TRUE(fParseZOR8CSVData(*data, head));
        ASSERT_TRUE(head.csvData);
        EXPECT_EQ(head.csvData->Count(), 3);
        EXPECT_EQ(CsvHeadText(head.MeterModelName), "ZOR-8");
        // Each parse is written to its own buffer. All four images must equal the CR LF one.
        QBuffer out(&images[i++]);
        out.open(QIODevice::WriteOnly);
        QString err;
        ASSERT_TRUE(fWriteZOR8CSVToDevice(out, head, err));
    }
    EXPECT_EQ(images[1], images[0]);
    EXPECT_EQ(images[2], images[0]);
    EXPECT_EQ(images[3], images[0]);
}

TEST(CsvSplit, FieldsOfALine) {
    struct TCase {
        QString line;
        int high;
        QStringList fields;
    };
    QStringList many;
    for (int i = 0; i < 25; ++i) many << QString::number(i);
    // A trailing comma adds no empty field, but "," alone gives one empty field. Blanks inside
    // fields are kept. An empty line gives no fields. high is the last index kept, so 25 fields
    // give 21 when high is 20, and 2 when high is 1.
    const TCase cases[] = {
        {"a,b,c", 20, {"a", "b", "c"}},
        {"a,,b", 20, {"a", "", "b"}},
        {"a,b,", 20, {"a", "b"}},
        {",", 20, {""}},
        {" a , b", 20, {" a ", " b"}},
        {"", 20, {}},
        {many.join(','), 20, many.mid(0, 21)},
        {"a,b,c", 1, {"a", "b"}},
    };
    for (const TCase& c : cases) {
        QStringList fields{"stale"};
        int count = -1;
        // The result is true exactly when at least one field was found.
        EXPECT_EQ(fSplitCSVLine(c.line, count, c.high, fields), !c.fields.isEmpty())
            << c.line.toStdString();
        EXPECT_EQ(count, c.fields.size());
        // fields is always resized to high + 1, and the slots past count are cleared, stale text
        // included.
        ASSERT_EQ(fields.size(), c.high + 1);
        EXPECT_EQ(fields.mid(0, count), c.fields) << c.line.toStdString();
        for (int i = count; i <= c.high; ++i) EXPECT_TRUE(fields[i].isEmpty());
    }
}

// ---------------------------------------------------------------------------------------------
// Folder rule

TEST_F(CsvFiles, FolderRuleTakesNameThenSerialNumberThenTemp) {
    CsvEnvironment env(2);
    struct TCase {
        QString name;
        QString sn;
        QString file;
        QString folder;  // under Data
        QStringList logs;
    };
    // A usable meter name is the folder. A name with '/' falls back to the serial number. When
    // both are unusable the folder is Temp. In the last case ".." is unusable too, and the file
    // name's "../.." must not take the file out of Data/Temp. Log lines are checked only where a
    // case lists them.
    const TCase cases[] = {
        {"Lab1", "SN", "rec1", "Lab1", {}},
        {"A/B",
         "123",
         "rec2",
         "123",
         {"仪表名称[A/B]不能作为目录名称,改用仪表序列号[123]作为目录名称."}},
        {"A/B",
         "",
         "rec3",
         "Temp",
         {"仪表名称[A/B]不能作为目录名称,仪表序列号[]也不能作为目录名称,用Temp作为目录名称."}},
        {"..", "..", "../../escape", "Temp", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        TZOR8CSVFileHead head = EnglishHead();
        SetCsvHeadText(head.MeterIDName, c.name);
        SetCsvHeadText(head.MeterSN, c.sn);
        SetCsvHeadText(head.CSVFileName, c.file);
        QStringList logs;
        QString path;
        // Every folder note must come in Maroon with this tag.
        const TShowMsgEvent log = [&](TColor AColor, const QString& ATag, const QString& AText) {
            EXPECT_EQ(AColor, clr::Maroon);
            EXPECT_EQ(ATag, "FrameZOR8RunData.fWriteToCSVFile");
            logs << AText;
        };
        ASSERT_TRUE(fWriteToZOR8CSVFile(head, log, FDir.path(), &path));
        if (!c.logs.isEmpty()) {
            EXPECT_EQ(logs, c.logs);
        }
        const QFileInfo info(path);
        EXPECT_TRUE(info.isFile());
        // The file must sit directly in Data/<folder>, whatever path the file name held.
        EXPECT_EQ(info.absolutePath(), QDir(FDir.path()).filePath("Data/" + c.folder));
        EXPECT_TRUE(info.fileName().endsWith(".csv"));
        EXPECT_EQ(head.FileState, FileState_SAVED);
    }
    // Nothing was written beside the data folder.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"Data"});
}

TEST_F(CsvFiles, FolderThatCannotBeMadeIsARedLineWithTheReason) {
    CsvEnvironment env(2);
    {
        // A plain file named Data keeps the data folder from being made.
        QFile blocker(Path("Data"));  // a file where the data folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    TZOR8CSVFileHead head = EnglishHead();
    QStringList lines;
    const TShowMsgEvent log = [&](TColor, const QString&, const QString& AText) { lines << AText; };
    QString path;
    QString reason;
    EXPECT_FALSE(fWriteToZOR8CSVFile(head, log, FDir.path(), &path, QString(), QString(), &reason));
    // Even on failure, the intended path is reported, the reason holds only the system error text,
    // and one log line joins the two.
    EXPECT_EQ(path, QDir(FDir.path()).filePath("Data/ACME Lab/") + CsvHeadText(head.CSVFileName) +
                        QStringLiteral(".csv"));
    EXPECT_EQ(reason, QStringLiteral("Not a directory"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("Writing the ZOR8 file [") + path +
                                 QStringLiteral("] failed, Err=Not a directory")});
    // The state is left as it was because nothing was saved.
    EXPECT_EQ(head.FileState, FileState_REAL_DATA);
}

TEST_F(CsvFiles, WriterFailureInTheFolderIsARedLine) {
    CsvEnvironment env(2);
    TZOR8CSVFileHead head = EnglishHead();
    SetCsvHeadText(head.CSVFileName, QStringLiteral("taken"));
    // The recording's own file, saved before, is a folder now.
    const QString path = QDir(FDir.path()).filePath("Data/ACME Lab/taken.csv");
    // Making the target path into a folder makes the file itself impossible to open for writing.
    ASSERT_TRUE(QDir().mkpath(path));
    QStringList logs;
    const TShowMsgEvent log = [&](TColor AColor, const QString&, const QString& AText) {
        // Writer failures come in Red, unlike the Maroon folder notes.
        EXPECT_EQ(AColor, clr::Red);
        logs << AText;
    };
    EXPECT_FALSE(fWriteToZOR8CSVFile(head, log, FDir.path(), nullptr, path));
    // One line in the interface's language, its text not doubled.
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs[0].startsWith(QStringLiteral("Writing the ZOR8 file [") + path +
                                   QStringLiteral("] failed, Err=")))
        << logs[0].toStdString();
    EXPECT_EQ(logs[0].count(QStringLiteral("failed")), 1) << logs[0].toStdString();
}

}  // namespace
