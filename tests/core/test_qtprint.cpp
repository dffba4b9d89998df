// A failed assertion on Qt's strings and bytes says what they hold, in the assertion's own
// message (the printers come with every test program, tests/support/qtprint_testutil.h).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <string>

namespace {

TEST(QtPrinters, TextsAndBytesPrintAsTheyRead) {
    struct TCase {
        std::string Printed;
        std::string Expected;
    };
    const QString text = QStringLiteral("深圳 \"A\"\\\n\t");
    const TCase cases[] = {
        {testing::PrintToString(text), "\"深圳 \\\"A\\\"\\\\\\n\\u0009\""},
        {testing::PrintToString(QString()), "\"\""},
        {testing::PrintToString(QStringView(text).left(2)), "\"深圳\""},
        {testing::PrintToString(QLatin1StringView("ab")), "\"ab\""},
        {testing::PrintToString(QChar(0x6DF1)), "U+6DF1 \"深\""},
        {testing::PrintToString(QStringList{QStringLiteral("a"), QStringLiteral("é")}),
         "{ \"a\", \"é\" }"},
        {testing::PrintToString(QByteArray("\xFF\x55\x10 ok\"", 7)),
         "\"\\xFFU\\x10 ok\\\"\" (7 bytes)"},
        {testing::PrintToString(QByteArray()), "\"\" (0 bytes)"},
        {testing::PrintToString(QByteArrayView("\x00z", 2)), "\"\\x00z\" (2 bytes)"},
        {testing::PrintToString(QList<QByteArray>{QByteArray("\x01", 1)}),
         "{ \"\\x01\" (1 bytes) }"},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.Printed, c.Expected);
}

// The printer is the one GoogleTest uses for a failing comparison.
TEST(QtPrinters, AFailedComparisonShowsBothTexts) {
    const QString got = QStringLiteral("Show data in grid mode");
    const QString want = QStringLiteral("Afficher les données en tableau");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(got, want), "\"Afficher les données en tableau\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QByteArray("\x10\x20", 2), QByteArray("\x10", 1)),
                            "\"\\x10 \" (2 bytes)");
}

}  // namespace
