/*
 * Encodes and decodes the journal's records. Writing builds a head payload field by field with Put
 * and PutText, and packs rows one at a time into TRowsPayload while keeping a running checksum;
 * pRecordHead and pRecordTail frame both kinds. fReadJournal walks the frames after the magic,
 * checks each length and checksum, and gives the payload to a TReader, which ReadHead and ReadRows
 * consume in exactly the order fHeadPayload and TRowsPayload::pAdd wrote it. A change to the order
 * or width of a field on one side must be made on the other side as well.
 */
#include "uJournalFormat.h"

#include <QtEndian>
#include <array>
#include <cstring>
#include <limits>
#include <type_traits>

namespace journal {

namespace {

// Each head payload starts with this byte, and ReadHead rejects any other value. Changing it makes
// older journals stop being read at their first head record.
constexpr uint8_t kHeadVersion = 1;
// An invalid QDateTime is written as this value, and GetTime turns the value back into an invalid
// QDateTime instead of converting it.
constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

// CRC-32 (the polynomial of zip and PNG), eight bytes a step: table k gives the CRC of a byte
// followed by k zero bytes.
using TCrcTables = std::array<std::array<uint32_t, 256>, 8>;
// Table 0 is the ordinary bytewise table of the reflected polynomial. Each later table is built
// from the one before it, as shown below, which lets fCrc32 fold eight input bytes per round.
constexpr TCrcTables MakeCrcTables() {
    TCrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (size_t k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}
// Because the table is constexpr, it is filled at compile time and is ready before any static
// initialiser calls fCrc32.
constexpr TCrcTables kCrc = MakeCrcTables();

// ---- Writing ----

template <class T>
void Put(QByteArray& AOut, T AValue) {
    // T is deduced from the field passed in, so the field's declared type sets its width in the
    // payload. If a field's type in the head struct changes, the layout changes, and the matching
    // Get<T> in ReadHead has to change with it.
    static_assert(std::is_arithmetic_v<T>);
    char bytes[sizeof(T)];
    if constexpr (std::is_floating_point_v<T>) {
        using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
        U bits;
        std::memcpy(&bits, &AValue, sizeof bits);
        qToLittleEndian(bits, bytes);
    } else if constexpr (sizeof(T) == 1) {
        bytes[0] = static_cast<char>(AValue);
    } else {
        qToLittleEndian(AValue, bytes);
    }
    AOut.append(bytes, sizeof bytes);
}

// A row: two varints of at most ten bytes, the valid channels, the ambient and eight values.
constexpr size_t kMaxRowBytes = 10 + 10 + 1 + 4 * (1 + ZOR8_CHANNEL_NUM);

// Writes 7 bits per byte, lowest first, with the high bit set on every byte except the last. For
// example, 300 becomes 0xAC 0x02, and a full 64-bit value takes ten bytes. There is no bounds
// check; pAdd ensures there is room first.
char* PutVarint(char* AOut, uint64_t AValue) {
    while (AValue >= 0x80) {
        *AOut++ = static_cast<char>((AValue & 0x7F) | 0x80);
        AValue >>= 7;
    }
    *AOut++ = static_cast<char>(AValue);
    return AOut;
}

// Writes the float's bit pattern in little-endian order straight into the row buffer, with no
// bounds check.
char* PutFloat(char* AOut, float AValue) {
    uint32_t bits;
    std::memcpy(&bits, &AValue, sizeof bits);
    qToLittleEndian(bits, AOut);
    return AOut + sizeof bits;
}

// Maps small signed deltas to small unsigned numbers so their varints stay short: 0→0, -1→1, 1→2,
// -2→3.
uint64_t ZigZag(int64_t AValue) {
    return (static_cast<uint64_t>(AValue) << 1) ^ static_cast<uint64_t>(AValue >> 63);
}

// Reverses ZigZag; for example, 3 gives 1 ^ -1, which is -2.
int64_t UnZigZag(uint64_t AValue) {
    return static_cast<int64_t>(AValue >> 1) ^ -static_cast<int64_t>(AValue & 1);
}

// Writes all N bytes of the fixed array, including any bytes after the terminator, so the field
// has a fixed width and GetText reads exactly N bytes back.
template <size_t N>
void PutText(QByteArray& AOut, const char (&AText)[N]) {
    AOut.append(AText, N);
}

int64_t TimeOf(const QDateTime& ATime) {
    return ATime.isValid() ? DateTimeToCsvTime(ATime) : kNoTime;
}

// ---- Reading: every Get fails (and stays failed) once the payload has no more bytes ----

class TReader {
public:
    // Every read goes through Take. After the first short read, Ok stays false and later Gets
    // return zero values without touching the data. This lets ReadHead read every field in turn
    // and check the result once at the end.
    TReader(const char* AData, size_t ASize) : FData(AData), FEnd(AData + ASize) {}
    bool Ok() const { return FOk; }
    bool AtEnd() const { return FData == FEnd; }

    template <class T>
    T Get() {
        T value{};
        if (!Take(sizeof(T))) return value;
        const char* p = FData - sizeof(T);
        if constexpr (std::is_floating_point_v<T>) {
            using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
            const U bits = qFromLittleEndian<U>(p);
            std::memcpy(&value, &bits, sizeof value);
        } else if constexpr (sizeof(T) == 1) {
            value = static_cast<T>(static_cast<uint8_t>(*p));
        } else {
            value = qFromLittleEndian<T>(p);
        }
        return value;
    }
    // Stops at the first byte whose high bit is clear. Ten bytes with their high bits set cover
    // shifts 0 to 63, and the reader then fails.
    uint64_t GetVarint() {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (!Take(1)) return 0;
            const auto b = static_cast<uint8_t>(FData[-1]);
            value |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return value;
        }
        FOk = false;  // longer than any 64-bit number
        return 0;
    }
    template <size_t N>
    void GetText(char (&AText)[N]) {
        if (!Take(N)) return;
        std::memcpy(AText, FData - N, N);
    }
    void GetBytes(void* ADest, size_t ASize) {
        if (Take(ASize)) std::memcpy(ADest, FData - ASize, ASize);
    }
    QDateTime GetTime() {
        const auto t = Get<int64_t>();
        return t == kNoTime ? QDateTime() : CsvTimeToDateTime(t);
    }

private:
    // Compares the number of bytes left with ACount, so no pointer past FEnd is ever formed.
    bool Take(size_t ACount) {
        if (!FOk || static_cast<size_t>(FEnd - FData) < ACount) {
            FOk = false;
            return false;
        }
        FData += ACount;
        return true;
    }
    const char* FData;
    const char* FEnd;
    bool FOk = true;
};

// Mirrors fHeadPayload field by field. Requiring AtEnd means a payload with bytes left over is
// rejected rather than partly read.
bool ReadHead(TReader& R, TZOR8CSVFileHead& H, TEntry& E) {
    if (R.Get<uint8_t>() != kHeadVersion) return false;
    const auto nameLen = R.Get<uint16_t>();
    QByteArray name(nameLen, Qt::Uninitialized);
    R.GetBytes(name.data(), nameLen);
    E.Name = QString::fromUtf8(name);
    const auto flags = R.Get<uint8_t>();
    // These bits are the ones fHeadPayload packs into the flags byte.
    E.Incomplete = flags & 1;
    E.Recorded = flags & 2;
    E.CardWhole = flags & 4;
    E.CardNotKnown = flags & 8;
    E.GapOnly = flags & 16;
    E.Groups = R.Get<int32_t>();
    E.Total = R.Get<int32_t>();
    R.GetText(H.CSVFileName);
    H.FileState = R.Get<int32_t>();
    R.GetText(H.MeterModelName);
    R.GetText(H.MeterIDName);
    R.GetText(H.FirmwareVersion);
    R.GetText(H.MeterSN);
    R.GetText(H.SampleRateName);
    H.SampleRateChar = R.Get<uint8_t>();
    H.MeterModel = R.Get<uint8_t>();
    H.ChannelNumber = R.Get<int32_t>();
    H.IsSupportAT = R.Get<uint8_t>();
    H.TemperatureUnitClass = R.Get<uint8_t>();
    R.GetBytes(H.ChannelDef.data(), sizeof H.ChannelDef);
    for (TZOR8ChannelLimitData& l : H.ChannelLimitData) {
        l.DefIsValid = R.Get<uint8_t>();
        l.IsEnableAlarm = R.Get<uint8_t>();
        l.AlarmUpperLimit = R.Get<float>();
        l.AlarmLowerLimit = R.Get<float>();
        l.SensorTypeID = R.Get<uint8_t>();
        l.SensorUpperLimit = R.Get<float>();
        l.SensorLowerLimit = R.Get<float>();
        l.SourUnitClass = R.Get<uint8_t>();
        l.DestUnitClass = R.Get<uint8_t>();
    }
    H.IsHighSpeedData = R.Get<uint8_t>();
    H.BeginTime = R.GetTime();
    H.EndTime = R.GetTime();
    H.RecordLength = R.Get<int32_t>();
    H.CurrentSampleIndex = R.Get<uint32_t>();
    H.FirstSampleIndex = R.Get<uint32_t>();
    H.BeginSampleIndex = R.Get<uint32_t>();
    H.EndSampleIndex = R.Get<uint32_t>();
    H.FileCreateTypeID = R.Get<uint8_t>();
    H.FileEndTypeID = R.Get<uint8_t>();
    H.GPSDataIsValid = R.Get<uint8_t>();
    H.LongitudeValue = R.Get<float>();
    H.LatitudeValue = R.Get<float>();
    H.DataLengthPerGroup = R.Get<uint8_t>();
    H.BuffGroupNumber = R.Get<uint32_t>();
    H.BufBeginSampleIndex = R.Get<uint32_t>();
    H.BufEndSampleIndex = R.Get<uint32_t>();
    H.FileGroupNumber = R.Get<uint32_t>();
    H.FileBeginSampleIndex = R.Get<uint32_t>();
    H.FileEndSampleIndex = R.Get<uint32_t>();
    const auto ranges = R.Get<uint32_t>();
    // Checking Ok stops a damaged range count from driving a long loop once the payload has run
    // out.
    for (uint32_t k = 0; k < ranges && R.Ok(); ++k) {
        const auto first = R.Get<uint32_t>();
        const auto last = R.Get<uint32_t>();
        E.Missing.emplace_back(first, last);
    }
    return R.Ok() && R.AtEnd();
}

// Index and time are running sums that start at zero in each record, matching pClear on the
// writing side. For example, indexes 100 and 101 were written as ZigZag(100)=200 and then
// ZigZag(1)=2. A channel whose bit is clear in the valid byte keeps the value of a
// default-constructed row.
bool ReadRows(TReader& R, std::vector<TZOR8csvRunData>& ARows) {
    int64_t index = 0;
    int64_t time = 0;
    while (!R.AtEnd()) {
        TZOR8csvRunData row;
        index += UnZigZag(R.GetVarint());
        time += UnZigZag(R.GetVarint());
        // The sum is kept in 64 bits so that a bad delta is caught here instead of wrapping into a
        // plausible uint32 index.
        if (index < 0 || index > std::numeric_limits<uint32_t>::max()) return false;
        row.SampleIndex = static_cast<uint32_t>(index);
        row.AcquisitionTime = time;
        const auto valid = R.Get<uint8_t>();
        row.ATValue = R.Get<float>();
        for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
            if (!(valid & (1u << c))) continue;
            row.ZOR8RealData[c].IsValid = 1;
            row.ZOR8RealData[c].Value = R.Get<float>();
        }
        if (!R.Ok()) return false;
        ARows.push_back(row);
    }
    return true;
}

}  // namespace

// ACrc continues a previous result: the complement on entry and exit makes fCrc32(b, nb, fCrc32(a,
// na)) equal the CRC of a followed by b. fRecordCrc and TRowsPayload rely on this. The first four
// bytes of each block are XORed into the state and looked up in tables 7 to 4, the other four in
// tables 3 to 0, and any remaining bytes are folded in one at a time.
uint32_t fCrc32(const char* AData, size_t ASize, uint32_t ACrc) {
    uint32_t c = ~ACrc;
    const auto* p = reinterpret_cast<const uint8_t*>(AData);
    for (; ASize >= 8; ASize -= 8, p += 8) {
        const uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                 uint32_t(p[3]) << 24);
        c = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^
            kCrc[4][lo >> 24] ^ kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
    }
    for (; ASize > 0; --ASize, ++p) c = kCrc[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}

// The kind byte is included in the checksum, so a record whose kind byte was damaged fails the
// check.
uint32_t fRecordCrc(TKind AKind, const char* APayload, size_t ASize) {
    const char kind = static_cast<char>(AKind);
    return fCrc32(APayload, ASize, fCrc32(&kind, 1));
}

// Writes the length at offset 0 and the kind at offset 4, which are the offsets fReadJournal reads
// them from.
void pRecordHead(char (&AHead)[5], TKind AKind, size_t ASize) {
    qToLittleEndian(static_cast<uint32_t>(ASize), AHead);
    AHead[4] = static_cast<char>(AKind);
}

void pRecordTail(char (&ATail)[4], uint32_t ACrc) {
    qToLittleEndian(ACrc, ATail);
}

void pAppendRecord(QByteArray& AOut, TKind AKind, const char* APayload, size_t ASize) {
    char head[5];
    char tail[4];
    pRecordHead(head, AKind, ASize);
    pRecordTail(tail, fRecordCrc(AKind, APayload, ASize));
    AOut.append(head, sizeof head);
    AOut.append(APayload, static_cast<qsizetype>(ASize));
    AOut.append(tail, sizeof tail);
}

// The name is cut to the largest length its u16 field can hold. The reserve is only a size hint.
QByteArray fHeadPayload(const TZOR8CSVFileHead& H, const TEntry& E) {
    QByteArray p;
    p.reserve(1024);
    Put(p, kHeadVersion);
    const QByteArray name = E.Name.toUtf8().left(std::numeric_limits<uint16_t>::max());
    Put(p, static_cast<uint16_t>(name.size()));
    p.append(name);
    Put(p,
        static_cast<uint8_t>((E.Incomplete ? 1 : 0) | (E.Recorded ? 2 : 0) | (E.CardWhole ? 4 : 0) |
                             (E.CardNotKnown ? 8 : 0) | (E.GapOnly ? 16 : 0)));
    Put(p, E.Groups);
    Put(p, E.Total);
    PutText(p, H.CSVFileName);
    Put(p, H.FileState);
    PutText(p, H.MeterModelName);
    PutText(p, H.MeterIDName);
    PutText(p, H.FirmwareVersion);
    PutText(p, H.MeterSN);
    PutText(p, H.SampleRateName);
    Put(p, H.SampleRateChar);
    Put(p, H.MeterModel);
    Put(p, H.ChannelNumber);
    Put(p, H.IsSupportAT);
    Put(p, H.TemperatureUnitClass);
    static_assert(std::is_trivially_copyable_v<TZOR8ArrayChannelRunConfigData>);
    // ChannelDef is copied as raw bytes in the host's memory layout, unlike the fields around it,
    // and ReadHead copies it back the same way.
    p.append(reinterpret_cast<const char*>(H.ChannelDef.data()), sizeof H.ChannelDef);
    for (const TZOR8ChannelLimitData& l : H.ChannelLimitData) {
        Put(p, l.DefIsValid);
        Put(p, l.IsEnableAlarm);
        Put(p, l.AlarmUpperLimit);
        Put(p, l.AlarmLowerLimit);
        Put(p, l.SensorTypeID);
        Put(p, l.SensorUpperLimit);
        Put(p, l.SensorLowerLimit);
        Put(p, l.SourUnitClass);
        Put(p, l.DestUnitClass);
    }
    Put(p, H.IsHighSpeedData);
    Put(p, TimeOf(H.BeginTime));
    Put(p, TimeOf(H.EndTime));
    Put(p, H.RecordLength);
    Put(p, H.CurrentSampleIndex);
    Put(p, H.FirstSampleIndex);
    Put(p, H.BeginSampleIndex);
    Put(p, H.EndSampleIndex);
    Put(p, H.FileCreateTypeID);
    Put(p, H.FileEndTypeID);
    Put(p, H.GPSDataIsValid);
    Put(p, H.LongitudeValue);
    Put(p, H.LatitudeValue);
    Put(p, H.DataLengthPerGroup);
    Put(p, H.BuffGroupNumber);
    Put(p, H.BufBeginSampleIndex);
    Put(p, H.BufEndSampleIndex);
    Put(p, H.FileGroupNumber);
    Put(p, H.FileBeginSampleIndex);
    Put(p, H.FileEndSampleIndex);
    // The range count is written before the pairs, so ReadHead knows how many pairs to read.
    Put(p, static_cast<uint32_t>(E.Missing.size()));
    for (const auto& [first, last] : E.Missing) {
        Put(p, first);
        Put(p, last);
    }
    return p;
}

// When fewer than kMaxRowBytes bytes are free, the buffer grows to twice the size needed. This
// keeps the unchecked writes below in bounds and makes growth amortised; the first row grows an
// empty buffer to 2 * kMaxRowBytes.
void TRowsPayload::pAdd(const TZOR8csvRunData& ARow) {
    // Built in place: this runs for every sample taken.
    if (FBytes.size() < FSize + kMaxRowBytes) FBytes.resize(2 * (FSize + kMaxRowBytes));
    // The row pointer is taken after the resize because a resize can move the buffer.
    char* const row = FBytes.data() + FSize;
    char* p = row;
    const int64_t index = ARow.SampleIndex;
    // Deltas are taken from the previous row of the same record; the first row after pClear is
    // measured from zero.
    p = PutVarint(p, ZigZag(index - FLastIndex));
    p = PutVarint(p, ZigZag(ARow.AcquisitionTime - FLastTime));
    FLastIndex = index;
    FLastTime = ARow.AcquisitionTime;
    uint8_t valid = 0;
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        if (ARow.ZOR8RealData[c].IsValid) valid |= static_cast<uint8_t>(1u << c);
    *p++ = static_cast<char>(valid);
    p = PutFloat(p, ARow.ATValue);
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        if (valid & (1u << c)) p = PutFloat(p, ARow.ZOR8RealData[c].Value);
    // Only this row's bytes are folded into the checksum, so FCrc always equals fRecordCrc(Rows,
    // Data(), Size()).
    FCrc = fCrc32(row, size_t(p - row), FCrc);
    FSize += size_t(p - row);
}

// The checksum is seeded with the Rows kind byte, as fRecordCrc does. The buffer keeps its size,
// so it is not reallocated for the next record.
void TRowsPayload::pClear() {
    FSize = 0;
    const char kind = static_cast<char>(TKind::Rows);
    FCrc = fCrc32(&kind, 1);
    FLastIndex = 0;
    FLastTime = 0;
}

// Uses the checksum kept by pAdd instead of reading the payload again.
void TRowsPayload::pAppendTo(QByteArray& AOut) const {
    char head[5];
    char tail[4];
    pRecordHead(head, TKind::Rows, FSize);
    pRecordTail(tail, FCrc);
    AOut.append(head, sizeof head);
    AOut.append(FBytes.data(), qsizetype(FSize));
    AOut.append(tail, sizeof tail);
}

// AOut is reset first. When the magic is wrong, the whole input counts as dropped. Otherwise it
// returns true even when a tail was dropped. For example, 8 magic bytes, one record with a 10-byte
// payload (19 bytes), and 5 trailing bytes give GoodBytes 27 and DroppedBytes 5, since 5 bytes
// cannot hold a frame.
bool fReadJournal(const char* AData, size_t ASize, TContents& AOut) {
    AOut = TContents();
    if (ASize < kMagicLen || std::memcmp(AData, kMagic, kMagicLen) != 0) {
        AOut.BadMagic = true;
        AOut.DroppedBytes = ASize;
        return false;
    }
    size_t at = kMagicLen;
    AOut.GoodBytes = at;
    while (ASize - at >= kFrameBytes) {
        const uint32_t len = qFromLittleEndian<uint32_t>(AData + at);
        // The subtraction is safe because the loop condition already guarantees at least
        // kFrameBytes remain.
        if (len > kMaxPayload || ASize - at - kFrameBytes < len) break;
        const char* payload = AData + at + 5;
        const uint32_t crc = qFromLittleEndian<uint32_t>(payload + len);
        const auto kind = static_cast<TKind>(static_cast<uint8_t>(AData[at + 4]));
        // An unknown kind that passes its checksum still ends the reading, at the branch below.
        if (fRecordCrc(kind, payload, len) != crc) break;
        TReader reader(payload, len);
        if (kind == TKind::Head) {
            TZOR8CSVFileHead head;
            TEntry entry;
            // The head is decoded into locals first, so a bad head record leaves the previous good
            // one in AOut.
            if (!ReadHead(reader, head, entry)) break;
            AOut.Head = std::move(head);
            AOut.Entry = std::move(entry);
            AOut.HasHead = true;
        } else if (kind == TKind::Rows) {
            const size_t before = AOut.Rows.size();
            if (!ReadRows(reader, AOut.Rows)) {
                // Rows already appended from the failed record are removed, so only whole records
                // contribute rows.
                AOut.Rows.resize(before);
                break;
            }
        } else {
            break;
        }
        at += kFrameBytes + len;
        AOut.GoodBytes = at;
        ++AOut.Records;
    }
    AOut.DroppedBytes = ASize - AOut.GoodBytes;
    return true;
}

}  // namespace journal
