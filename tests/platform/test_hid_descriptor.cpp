// Report lengths from HID report descriptors, read from byte fixtures.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <vector>

#include "uHidReportDescriptor.h"

namespace {

// Fixture files hold hex bytes; '#' starts a comment.
std::vector<uint8_t> LoadDescriptor(const QString& AName) {
    QFile f(QStringLiteral(ZOR8_TEST_DATA "/usb_hid/") + AName);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << AName.toStdString();
    std::vector<uint8_t> bytes;
    for (QString line : QString::fromLatin1(f.readAll()).split('\n')) {
        line = line.section('#', 0, 0);
        for (const QString& tok : line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
            bool ok = false;
            bytes.push_back(uint8_t(tok.toUInt(&ok, 16)));
            EXPECT_TRUE(ok) << tok.toStdString();
        }
    }
    return bytes;
}

struct TDescriptorCase {
    const char* File;
    int Input;
    int Output;
    int Feature;
    bool Numbered;
};

class HidDescriptorFixture : public ::testing::TestWithParam<TDescriptorCase> {};

TEST_P(HidDescriptorFixture, LengthsIncludeTheReportNumberByte) {
    const TDescriptorCase& c = GetParam();
    const std::vector<uint8_t> d = LoadDescriptor(QString::fromLatin1(c.File));
    THidReportLengths r;
    QString err;
    ASSERT_TRUE(ParseHidReportDescriptor(d.data(), d.size(), r, &err)) << err.toStdString();
    EXPECT_EQ(r.InputReportByteLength, c.Input);
    EXPECT_EQ(r.OutputReportByteLength, c.Output);
    EXPECT_EQ(r.FeatureReportByteLength, c.Feature);
    EXPECT_EQ(r.UsesReportIDs, c.Numbered);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, HidDescriptorFixture,
    ::testing::Values(TDescriptorCase{"generic_64.hex", 65, 65, 0, false},
                      // the longest report of each kind counts
                      TDescriptorCase{"numbered.hex", 9, 33, 5, true},
                      TDescriptorCase{"large_output.hex", 65, 513, 0, false},
                      // bit fields are summed before rounding up to bytes
                      TDescriptorCase{"keyboard.hex", 9, 2, 0, false},
                      TDescriptorCase{"mouse.hex", 5, 0, 0, false},
                      TDescriptorCase{"push_pop_long.hex", 33, 17, 0, false},
                      TDescriptorCase{"four_byte_items.hex", 65, 301, 0, false},
                      TDescriptorCase{"huge_counts.hex", 0, HID_MAX_REPORT_BYTE_LENGTH, 0, false}),
    [](const auto& AInfo) {
        std::string n = AInfo.param.File;
        return n.substr(0, n.find('.'));
    });

class HidDescriptorMalformed : public ::testing::TestWithParam<const char*> {};

TEST_P(HidDescriptorMalformed, IsRefusedAndLeavesTheResultAlone) {
    const std::vector<uint8_t> d = LoadDescriptor(QString::fromLatin1(GetParam()));
    THidReportLengths r;
    r.OutputReportByteLength = 77;
    QString err;
    EXPECT_FALSE(ParseHidReportDescriptor(d.data(), d.size(), r, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(r.OutputReportByteLength, 77);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HidDescriptorMalformed,
                         ::testing::Values("truncated.hex", "pop_without_push.hex",
                                           "report_id_zero.hex"),
                         [](const auto& AInfo) {
                             std::string n = AInfo.param;
                             return n.substr(0, n.find('.'));
                         });

TEST(HidDescriptor, CountWidthBoundaryLengths) {
    // 253 and 254 output bytes give lengths 254 and 255, the two sides of the one-byte count.
    for (const int bytes : {253, 254}) {
        const uint8_t d[] = {0x06,
                             0x00,
                             0xFF,
                             0x09,
                             0x01,
                             0xA1,
                             0x01,
                             0x75,
                             0x08,
                             0x96,
                             uint8_t(bytes & 0xFF),
                             uint8_t(bytes >> 8),
                             0x91,
                             0x02,
                             0xC0};
        THidReportLengths r;
        ASSERT_TRUE(ParseHidReportDescriptor(d, sizeof d, r));
        EXPECT_EQ(r.OutputReportByteLength, bytes + 1);
    }
}

TEST(HidDescriptor, LongItemCutShortIsRefused) {
    const uint8_t d[] = {0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0xFE, 0x05, 0x10, 0xAA};
    THidReportLengths r;
    EXPECT_FALSE(ParseHidReportDescriptor(d, sizeof d, r));
}

TEST(HidDescriptor, EmptyDescriptorHasNoReports) {
    THidReportLengths r;
    ASSERT_TRUE(ParseHidReportDescriptor(nullptr, 0, r));
    EXPECT_EQ(r.InputReportByteLength, 0);
    EXPECT_EQ(r.OutputReportByteLength, 0);
}

}  // namespace
