#pragma once
// The bytes of a recording's journal: the file that holds a running recording's rows on disk as
// they come, so that a crash loses at most the last moment of it.
//
// A journal is the magic "ZOR8JNL1", then records, each
//   u32 payload length | u8 kind | payload | u32 CRC-32 of the length, kind and payload bytes
// (little endian). A head record carries the data file's head (everything its CSV head lines
// need) and the data-map entry's name and mark; the first record is one, and a later one replaces
// it (the stop's end time, a position, the append's description). A rows record carries the rows
// taken since the last record, each as its index and time (deltas, varints), a byte of valid
// channels, the ambient temperature and the valid channels' values: about 40 bytes a row of eight
// channels. Reading stops at the first record that is cut, fails its checksum or cannot be
// decoded: what a crash cut off or damaged is dropped, and everything before it is kept.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "uCsvDef.h"

namespace journal {

inline constexpr char kMagic[] = "ZOR8JNL1";
inline constexpr size_t kMagicLen = 8;
// A record is never longer: a longer length is damage.
inline constexpr uint32_t kMaxPayload = 16u << 20;
// Length, kind and checksum around each payload.
inline constexpr size_t kFrameBytes = 9;

enum class TKind : uint8_t { Head = 1, Rows = 2 };

// The data-map entry a journal belongs to, and how it was marked (a file cut short).
struct TEntry {
    QString Name;
    bool Incomplete = false;
    bool Recorded = false;
    bool CardWhole = true;
    bool CardNotKnown = false;
    int32_t Groups = 0;
    int32_t Total = 0;
};

uint32_t fCrc32(const char* AData, size_t ASize, uint32_t ACrc = 0);

// Appends one framed record of that kind to AOut.
void pAppendRecord(QByteArray& AOut, TKind AKind, const char* APayload, size_t ASize);
// The head record's payload: AHead without its rows, labels or journal, and AEntry.
QByteArray fHeadPayload(const TZOR8CSVFileHead& AHead, const TEntry& AEntry);

// Rows gathered into the payload of one rows record.
class TRowsPayload {
public:
    void pAdd(const TZOR8csvRunData& ARow);
    const QByteArray& Bytes() const { return FBytes; }
    bool IsEmpty() const { return FBytes.isEmpty(); }
    qsizetype Size() const { return FBytes.size(); }
    void pReserve(qsizetype ABytes) { FBytes.reserve(ABytes); }
    // Emptied for the next record; the deltas start afresh.
    void pClear();

private:
    QByteArray FBytes;
    int64_t FLastIndex = 0;
    int64_t FLastTime = 0;
};

// What a journal holds, read back.
struct TContents {
    bool HasHead = false;
    TZOR8CSVFileHead Head;  // the last whole head record, without rows
    TEntry Entry;
    std::vector<TZOR8csvRunData> Rows;  // in the order they were taken
    size_t Records = 0;                 // whole records read
    size_t GoodBytes = 0;               // bytes up to the end of the last whole record
    size_t DroppedBytes = 0;            // a cut or damaged tail after them
    bool BadMagic = false;
};

// Reads the records of a journal's bytes; false when the magic is wrong.
bool fReadJournal(const char* AData, size_t ASize, TContents& AOut);
inline bool fReadJournal(const QByteArray& AData, TContents& AOut) {
    return fReadJournal(AData.constData(), static_cast<size_t>(AData.size()), AOut);
}

}  // namespace journal
