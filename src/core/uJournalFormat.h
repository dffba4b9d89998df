#pragma once
// The bytes of a recording's journal: the file that holds a running recording's rows on disk as
// they come, so that a crash loses at most the last moment of it.
//
// A journal is the magic "ZOR8JNL1", then records, each
//   u32 payload length | u8 kind | payload | u32 CRC-32 of the kind and payload bytes
// (little endian; a damaged length puts the checksum elsewhere, so it fails as well). A head
// record carries the data file's head (everything its CSV head lines need) and the data-map entry's
// name and mark; the first record is one, and a later one replaces it (the stop's end time, a
// position, the append's description). A rows record carries the rows taken since the last record,
// each as its index and time (deltas, varints), a byte of valid channels, the ambient temperature
// and the valid channels' values: about 40 bytes a row of eight channels. Reading stops at the
// first record that is cut, fails its checksum or cannot be decoded: what a crash cut off or
// damaged is dropped, and everything before it is kept.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <utility>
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
    // Samples the recording lacked (its sample index jumped over them), first and last index of
    // each range, ascending; GapOnly: the mark is there for them alone.
    std::vector<std::pair<uint32_t, uint32_t>> Missing;
    bool GapOnly = false;
};

uint32_t fCrc32(const char* AData, size_t ASize, uint32_t ACrc = 0);
// The checksum of a record.
uint32_t fRecordCrc(TKind AKind, const char* APayload, size_t ASize);
// What goes before and after a record's payload.
void pRecordHead(char (&AHead)[5], TKind AKind, size_t ASize);
void pRecordTail(char (&ATail)[4], uint32_t ACrc);

// Appends one framed record of that kind to AOut.
void pAppendRecord(QByteArray& AOut, TKind AKind, const char* APayload, size_t ASize);
// The head record's payload: AHead without its rows, labels or journal, and AEntry.
QByteArray fHeadPayload(const TZOR8CSVFileHead& AHead, const TEntry& AEntry);

// Rows gathered into the payload of one rows record, its checksum kept as they come (while each
// row is still in the cache).
class TRowsPayload {
public:
    TRowsPayload() { pClear(); }
    void pAdd(const TZOR8csvRunData& ARow);
    const char* Data() const { return FBytes.data(); }
    qsizetype Size() const { return qsizetype(FSize); }
    bool IsEmpty() const { return FSize == 0; }
    // The checksum of the record these rows make.
    uint32_t Crc() const { return FCrc; }
    void pReserve(size_t ABytes) {
        if (FBytes.size() < ABytes) FBytes.resize(ABytes);
    }
    // Emptied for the next record; the deltas start afresh.
    void pClear();
    // Appends the record these rows make to AOut.
    void pAppendTo(QByteArray& AOut) const;

private:
    std::vector<char> FBytes;
    size_t FSize = 0;
    uint32_t FCrc = 0;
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
