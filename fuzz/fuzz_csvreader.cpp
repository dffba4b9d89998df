// Arbitrary bytes read as a run-data CSV file. Besides not crashing, a file once read must come
// back unchanged through write -> read -> write.
#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "uPublic.h"
#include "uZOR8CsvFile.h"

namespace {

QByteArray Write(const TZOR8CSVFileHead& AHead) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QString err;
    if (!fWriteZOR8CSVToDevice(out, AHead, err)) std::abort();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gSystemRunData.LanguageID = 2;
    TZOR8CSVFileHead head;
    if (!fParseZOR8CSVData(reinterpret_cast<const char*>(data), size, head)) return 0;
    if (head.ChannelNumber < 1 || head.ChannelNumber > 8) std::abort();

    const QByteArray first = Write(head);
    TZOR8CSVFileHead again;
    if (!fParseZOR8CSVData(first, again)) std::abort();
    if (Write(again) != first) std::abort();
    return 0;
}
