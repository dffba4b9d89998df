// Recordings on disk stay byte for byte what they were before the rows moved into the sample
// store: the golden files were written by the program as it was, from the same samples.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#include "csv_golden_testutil.h"
#include "uZOR8CsvFile.h"

using namespace csvtest;

namespace {

class CsvGolden : public ::testing::Test {
protected:
    CsvEnvironment Env{2};
    QTemporaryDir Dir;
    QString Path(const char* AName) const { return Dir.filePath(QString::fromLatin1(AName)); }
};

TEST_F(CsvGolden, RecordingIsWrittenAsBefore) {
    TZOR8CSVFileHead head = GoldenHead(120);
    QString err;
    ASSERT_TRUE(fWriteZOR8CSVFile(Path("small.csv"), head, err)) << err.toStdString();
    ExpectSameBytes(ReadAll(Fixture("store_golden.csv")), ReadAll(Path("small.csv")));
}

// Several chunks of the store, split by the rows that came out of order.
TEST_F(CsvGolden, LongRecordingIsWrittenAsBefore) {
    TZOR8CSVFileHead head = GoldenHead(9000);
    ASSERT_GT(head.Rows().Size(), size_t(2 * TSampleStore::kChunkSamples));
    QString err;
    ASSERT_TRUE(fWriteZOR8CSVFile(Path("large.csv"), head, err)) << err.toStdString();
    const QByteArray bytes = ReadAll(Path("large.csv"));
    EXPECT_EQ(bytes.size(), 1202173);
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(),
              QByteArray("c8d39ea620416f44a242689b5a135a1d"));
}

// Read into a store and written again: as the program did before (the entries of the channel
// that the head leaves undefined are read as missing).
TEST_F(CsvGolden, RecordingReadBackIsWrittenAsBefore) {
    TZOR8CSVFileHead read;
    SetCsvHeadText(read.CSVFileName, QStringLiteral("golden"));
    read.FileState = FileState_CSV_File;
    ASSERT_TRUE(fReadFromZOR8CSVFile(Fixture("store_golden.csv"), read));
    ASSERT_EQ(read.Rows().Count(), 120);
    QString err;
    ASSERT_TRUE(fWriteZOR8CSVFile(Path("again.csv"), read, err)) << err.toStdString();
    ExpectSameBytes(ReadAll(Fixture("store_golden_reread.csv")), ReadAll(Path("again.csv")));
}

}  // namespace
