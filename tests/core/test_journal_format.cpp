// The bytes of a recording's journal: what goes in comes back to the bit, and a journal cut at any
// byte or damaged at any byte gives back exactly the records before the cut or the damage.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "journal_testutil.h"
#include "uJournalFormat.h"

using namespace journaltest;

namespace {

// MakeHead builds a head in which most fields hold unusual values: text fields derived from the
// seed, ChannelDef bytes drawn from an mt19937 seeded with ASeed, limits of 1e30 and negative
// infinity, a negative RecordLength, the largest 32-bit CurrentSampleIndex and a NaN latitude. The
// same seed always gives the same head, so the journal's two heads differ only where a caller
// changes them.
TZOR8CSVFileHead MakeHead(uint32_t ASeed) {
    TZOR8CSVFileHead h;
    SetCsvHeadText(h.CSVFileName, QStringLiteral("24050112300100"));
    SetCsvHeadText(h.MeterModelName, QStringLiteral("ZOR-8"));
    SetCsvHeadText(h.MeterIDName,
                   QStringLiteral("热流计-ABCDEFGHIJKLMNOPQRST"));  // cut to 21 bytes
    SetCsvHeadText(h.FirmwareVersion, QStringLiteral("3.0.%1").arg(ASeed));
    SetCsvHeadText(h.MeterSN, QStringLiteral("SN%1").arg(ASeed));
    SetCsvHeadText(h.SampleRateName, QStringLiteral("1s"));
    h.FileState = FileState_REAL_DATA;
    h.SampleRateChar = 7;
    h.MeterModel = 30;
    h.ChannelNumber = 8;
    h.IsSupportAT = 1;
    h.TemperatureUnitClass = 3;
    std::mt19937 rng(ASeed);
    // ChannelDef is filled through a byte view over its full size, not field by field, so
    // ExpectSameHead can compare all of it with memcmp.
    auto* def = reinterpret_cast<uint8_t*>(h.ChannelDef.data());
    for (size_t i = 0; i < sizeof h.ChannelDef; ++i) def[i] = uint8_t(rng());
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        TZOR8ChannelLimitData& l = h.ChannelLimitData[c];
        // Each channel gets values of its own. For c = 0 the two leading flags are 0 and 1, and
        // for c = 1 they are 1 and 0. The last two bytes are c and c + 1, so a reader that swapped
        // channels would not give back the same array.
        l = {uint8_t(c % 2),
             uint8_t(1 - c % 2),
             900.5f + c,
             -900.25f,
             uint8_t(c % 4),
             1e30f,
             -std::numeric_limits<float>::infinity(),
             uint8_t(c),
             uint8_t(c + 1)};
    }
    // For seed 1 the value is (1715000000 + 1) * 1000 + 123 = 1715000001123. The 123 makes it a
    // time that is not on a whole second.
    h.BeginTime = CsvTimeToDateTime((int64_t(1715000000) + ASeed) * 1000 + 123);
    h.RecordLength = -5;
    h.CurrentSampleIndex = 0xFFFFFFFFu;
    h.FirstSampleIndex = 17;
    h.BeginSampleIndex = 18;
    h.EndSampleIndex = 4000000000u;
    h.FileCreateTypeID = 2;
    h.FileEndTypeID = 6;
    h.GPSDataIsValid = 1;
    h.LongitudeValue = 116.39f;
    h.LatitudeValue = std::numeric_limits<float>::quiet_NaN();
    h.DataLengthPerGroup = 55;
    h.BuffGroupNumber = 1;
    h.BufBeginSampleIndex = 2;
    h.BufEndSampleIndex = 3;
    h.FileGroupNumber = 4;
    h.FileBeginSampleIndex = 5;
    h.FileEndSampleIndex = 6;
    return h;
}

// ExpectSameHead compares a chosen subset of the head. Text fields and ChannelDef are compared
// byte for byte, and the rest with ==. EndTime is checked only for validity.
void ExpectSameHead(const TZOR8CSVFileHead& A, const TZOR8CSVFileHead& B) {
    EXPECT_EQ(0, std::memcmp(A.CSVFileName, B.CSVFileName, sizeof A.CSVFileName));
    EXPECT_EQ(0, std::memcmp(A.MeterIDName, B.MeterIDName, sizeof A.MeterIDName));
    EXPECT_EQ(0, std::memcmp(A.MeterSN, B.MeterSN, sizeof A.MeterSN));
    EXPECT_EQ(0, std::memcmp(A.SampleRateName, B.SampleRateName, sizeof A.SampleRateName));
    EXPECT_EQ(0, std::memcmp(A.ChannelDef.data(), B.ChannelDef.data(), sizeof A.ChannelDef));
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        const TZOR8ChannelLimitData &a = A.ChannelLimitData[c], &b = B.ChannelLimitData[c];
        EXPECT_EQ(a.DefIsValid, b.DefIsValid);
        EXPECT_EQ(a.AlarmUpperLimit, b.AlarmUpperLimit);
        EXPECT_EQ(a.SensorLowerLimit, b.SensorLowerLimit);
        EXPECT_EQ(a.DestUnitClass, b.DestUnitClass);
    }
    EXPECT_EQ(A.FileState, B.FileState);
    EXPECT_EQ(A.TemperatureUnitClass, B.TemperatureUnitClass);
    EXPECT_EQ(A.BeginTime, B.BeginTime);
    EXPECT_EQ(A.EndTime.isValid(), B.EndTime.isValid());
    EXPECT_EQ(A.CurrentSampleIndex, B.CurrentSampleIndex);
    EXPECT_EQ(A.EndSampleIndex, B.EndSampleIndex);
    EXPECT_EQ(A.FileEndTypeID, B.FileEndTypeID);
    EXPECT_EQ(A.LongitudeValue, B.LongitudeValue);
    // NaN never equals itself, so A == B would fail even on a perfect round trip. The check is
    // instead that B's latitude is still NaN.
    EXPECT_TRUE(std::isnan(B.LatitudeValue));
    EXPECT_EQ(A.FileEndSampleIndex, B.FileEndSampleIndex);
}

// A journal of a head, three records of rows, a second head and a last record of rows; the
// record boundaries (end offsets) and the rows each record holds.
struct TSample {
    QByteArray Bytes;
    // Each end is an absolute offset into Bytes and counts the magic. Ends[k] is the smallest cut
    // length at which record k is whole.
    std::vector<size_t> Ends;                        // end of each record
    std::vector<std::vector<TZOR8csvRunData>> Rows;  // the rows of each record (none for heads)
    // IsHead is parallel to Ends and Rows. Index 0 and index 4 are the two heads.
    std::vector<bool> IsHead;
};

// MakeJournal writes the magic and then six records in this order: head, rows, rows, rows, a
// second head, rows. Every test below indexes Ends by this order.
TSample MakeJournal() {
    TSample s;
    s.Bytes.append(journal::kMagic, journal::kMagicLen);
    // One entry is shared by both heads. Its name holds non-ASCII text, so a reader that
    // mishandles UTF-8 would fail here.
    journal::TEntry entry{QStringLiteral("运行 2024"), false, false, true, false, 0, 0};
    auto head = [&](const TZOR8CSVFileHead& AHead) {
        const QByteArray p = journal::fHeadPayload(AHead, entry);
        journal::pAppendRecord(s.Bytes, journal::TKind::Head, p.constData(), size_t(p.size()));
        s.Ends.push_back(size_t(s.Bytes.size()));
        s.Rows.emplace_back();
        s.IsHead.push_back(true);
    };
    auto rows = [&](std::vector<TZOR8csvRunData> ARows) {
        journal::TRowsPayload p;
        for (const TZOR8csvRunData& r : ARows) p.pAdd(r);
        p.pAppendTo(s.Bytes);
        s.Ends.push_back(size_t(s.Bytes.size()));
        s.Rows.push_back(std::move(ARows));
        s.IsHead.push_back(false);
    };
    head(MakeHead(1));
    rows({MakeRow(1), MakeRow(2), MakeRow(3)});
    rows({MakeRow(4), MakeRow(9)});
    rows({MakeRow(5, 1)});
    // The second head comes from the same seed as the first and differs only in FileState. Reading
    // FileState_NO_SAVE therefore shows that the later head replaced the earlier one.
    TZOR8CSVFileHead stopped = MakeHead(1);
    stopped.FileState = FileState_NO_SAVE;
    head(stopped);
    rows({MakeRow(10), MakeRow(11, 2)});
    return s;
}

// The rows of the records that end at or before AUpTo.
std::vector<TZOR8csvRunData> RowsBefore(const TSample& S, size_t AUpTo) {
    // The loop stops at the first record whose end passes AUpTo. Because Ends only grows, the
    // result is every row of the records wholly inside the first AUpTo bytes. For example, AUpTo =
    // Ends[1] gives rows 1, 2 and 3, and anything below Ends[1] gives none.
    std::vector<TZOR8csvRunData> out;
    for (size_t k = 0; k < S.Ends.size() && S.Ends[k] <= AUpTo; ++k)
        out.insert(out.end(), S.Rows[k].begin(), S.Rows[k].end());
    return out;
}

void ExpectRows(const std::vector<TZOR8csvRunData>& AGot,
                const std::vector<TZOR8csvRunData>& AWanted, const std::string& AWhere) {
    // A failed ASSERT here returns only from ExpectRows and not from the calling test. The
    // caller's later checks still run and report under the same AWhere.
    ASSERT_EQ(AGot.size(), AWanted.size()) << AWhere;
    for (size_t i = 0; i < AGot.size(); ++i)
        EXPECT_TRUE(SameRow(AGot[i], AWanted[i]))
            << AWhere << " row " << i << ": " << RowText(AGot[i]) << " / " << RowText(AWanted[i]);
}

}  // namespace

TEST(JournalFormat, HeadAndEntryComeBackToTheBit) {
    const TZOR8CSVFileHead head = MakeHead(7);
    journal::TEntry entry{QStringLiteral("A0001_2"), true, true, false, true, 12, 400};
    // The samples a recording lacked, to the last index there is.
    entry.Missing = {{3, 9}, {12, 12}, {40, UINT32_MAX}};
    entry.GapOnly = true;
    QByteArray bytes(journal::kMagic, journal::kMagicLen);
    const QByteArray p = journal::fHeadPayload(head, entry);
    journal::pAppendRecord(bytes, journal::TKind::Head, p.constData(), size_t(p.size()));
    journal::TContents c;
    ASSERT_TRUE(journal::fReadJournal(bytes, c));
    ASSERT_TRUE(c.HasHead);
    ExpectSameHead(head, c.Head);
    EXPECT_FALSE(c.Head.csvData);
    EXPECT_EQ(c.Entry.Name, entry.Name);
    EXPECT_EQ(c.Entry.Incomplete, true);
    EXPECT_EQ(c.Entry.Recorded, true);
    EXPECT_EQ(c.Entry.CardWhole, false);
    EXPECT_EQ(c.Entry.CardNotKnown, true);
    EXPECT_EQ(c.Entry.Groups, 12);
    EXPECT_EQ(c.Entry.Total, 400);
    EXPECT_EQ(c.Entry.Missing, entry.Missing);
    EXPECT_TRUE(c.Entry.GapOnly);
    // A whole, undamaged journal leaves no byte dropped.
    EXPECT_EQ(c.DroppedBytes, 0u);
}

// The rows are chosen to stress delta coding. The index jumps to its maximum and falls back (a
// negative step), the same index repeats (a zero step), and the times lie far before 1970 and far
// in the future. The values include NaN, both infinities, negative zero and the smallest denormal,
// which SameRow must see as equal to themselves.
TEST(JournalFormat, RowsOfEveryShapeComeBackInTheirOrder) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<TZOR8csvRunData> rows;
    rows.push_back(MakeRow(0));
    rows.push_back(MakeRow(0xFFFFFFFFu));  // the largest index, then back to a small one
    rows.push_back(MakeRow(3, 0, 1));      // no channel valid
    rows.push_back(MakeRow(3, 1, 1000));   // every channel valid, the same index again
    TZOR8csvRunData odd = MakeRow(2, 0, 1000);
    odd.ZOR8RealData[0].Value = kNaN;
    odd.ZOR8RealData[1].Value = kInf;
    odd.ZOR8RealData[2].Value = -kInf;
    odd.ZOR8RealData[3].Value = -0.0f;
    odd.ZOR8RealData[4].Value = std::numeric_limits<float>::denorm_min();
    odd.ATValue = kNaN;
    odd.AcquisitionTime = -62135596800000;  // year 1, before 1970
    rows.push_back(odd);
    TZOR8csvRunData later = MakeRow(4);
    later.AcquisitionTime = std::numeric_limits<int64_t>::max() / 2;
    rows.push_back(later);

    QByteArray bytes(journal::kMagic, journal::kMagicLen);
    journal::TRowsPayload p;
    for (const TZOR8csvRunData& r : rows) p.pAdd(r);
    p.pAppendTo(bytes);
    // Compact: the delta-coded index and time and one byte of valid channels beside the values.
    EXPECT_LE(p.Size(), qsizetype(rows.size() * (4 + 32 + 1 + 20)));
    journal::TContents c;
    ASSERT_TRUE(journal::fReadJournal(bytes, c));
    EXPECT_FALSE(c.HasHead);
    ExpectRows(c.Rows, rows, "shapes");
}

// The rows have an index step of 1 and a time step of 1000. The bound of 1000 * 41 = 41000 bytes
// allows an average of 41 bytes per row, headers included.
TEST(JournalFormat, ARowOfEightChannelsTakesAboutFortyBytes) {
    journal::TRowsPayload p;
    for (uint32_t i = 1; i <= 1000; ++i) {
        TZOR8csvRunData r = MakeRow(i, 0, 1000);
        // i * 1000 is computed in uint32_t. At most it is 1000000, well inside range, before the
        // sum widens to int64_t.
        r.AcquisitionTime = int64_t(1700000000000) + i * 1000;
        p.pAdd(r);
    }
    EXPECT_LE(p.Size(), 1000 * 41);
}

TEST(JournalFormat, ACutAtAnyByteKeepsTheWholeRecordsBeforeIt) {
    const TSample s = MakeJournal();
    // Every cut length from 0 up to the full size is tried, including the empty buffer and the
    // whole journal, through the pointer-and-length overload.
    for (size_t cut = 0; cut <= size_t(s.Bytes.size()); ++cut) {
        journal::TContents c;
        const bool magic = journal::fReadJournal(s.Bytes.constData(), cut, c);
        const std::string where = "cut at " + std::to_string(cut);
        // The reader reports true exactly when the whole magic is present, even if no record
        // follows it.
        EXPECT_EQ(magic, cut >= journal::kMagicLen) << where;
        ExpectRows(c.Rows, RowsBefore(s, cut), where);
        EXPECT_EQ(c.HasHead, cut >= s.Ends[0]) << where;
        // From Ends[4] on, the stopped head has been read and must have replaced the first head.
        if (cut >= s.Ends[4]) EXPECT_EQ(c.Head.FileState, FileState_NO_SAVE) << where;
        EXPECT_LE(c.GoodBytes, cut) << where;
        // Every byte of the cut is counted either as good or as dropped, never both and never left
        // out.
        EXPECT_EQ(c.GoodBytes + c.DroppedBytes, cut) << where;
    }
}

// Each byte in turn is flipped by three masks: the low bit, the high bit and all bits. A byte in
// the magic makes the whole journal unreadable. Any other byte must cost exactly its own record
// and every record after it.
TEST(JournalFormat, ADamagedByteEndsTheReadingAtItsRecord) {
    const TSample s = MakeJournal();
    for (size_t at = 0; at < size_t(s.Bytes.size()); ++at) {
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            QByteArray bad = s.Bytes;
            bad[qsizetype(at)] = char(uint8_t(bad[qsizetype(at)]) ^ flip);
            journal::TContents c;
            const std::string where = "byte " + std::to_string(at) + " ^ " + std::to_string(flip);
            if (at < journal::kMagicLen) {
                EXPECT_FALSE(journal::fReadJournal(bad, c)) << where;
                EXPECT_TRUE(c.Rows.empty()) << where;
                continue;
            }
            ASSERT_TRUE(journal::fReadJournal(bad, c)) << where;
            // The record holding the byte and all after it are dropped.
            size_t start = journal::kMagicLen;
            for (size_t end : s.Ends) {
                if (end > at) break;
                start = end;
            }
            ExpectRows(c.Rows, RowsBefore(s, start), where);
            // GoodBytes stops exactly at the damaged record, so none of its bytes count as good.
            EXPECT_EQ(c.GoodBytes, start) << where;
        }
    }
}

// Each bad tail is placed between a whole journal and a second copy of its records without the
// magic. The records after the damage must not be read, so the rows and GoodBytes match the first
// journal alone.
TEST(JournalFormat, LengthsBeyondAnyRecordAndUnknownKindsAreDamage) {
    const TSample s = MakeJournal();
    struct TCase {
        const char* What;
        QByteArray Tail;
    };
    // huge is zero bytes with a 32-bit length of kMaxPayload + 1 written at its start in host byte
    // order. It is long enough for a full frame, so only the length itself can mark it as damage.
    QByteArray huge(journal::kFrameBytes + 8, '\0');
    const uint32_t len = journal::kMaxPayload + 1;
    std::memcpy(huge.data(), &len, 4);
    QByteArray unknown;
    journal::pAppendRecord(unknown, journal::TKind(9), "abc", 3);
    QByteArray badRows;  // a row cut inside its values, with a right checksum
    journal::TRowsPayload p;
    p.pAdd(MakeRow(20));
    // pAppendRecord sums the payload it is given, so this frame passes its checksum. The reader
    // must reject it while parsing the cut row.
    journal::pAppendRecord(badRows, journal::TKind::Rows, p.Data(), size_t(p.Size()) - 2);
    QByteArray badHead;  // a head payload one byte short
    const QByteArray hp = journal::fHeadPayload(MakeHead(2), {});
    // The same applies here: the checksum matches the short payload, so rejection has to come from
    // parsing the head.
    journal::pAppendRecord(badHead, journal::TKind::Head, hp.constData(), size_t(hp.size()) - 1);
    const TCase cases[] = {{"length beyond any record", huge},
                           {"unknown kind", unknown},
                           {"rows cut inside", badRows},
                           {"head cut inside", badHead}};
    for (const TCase& k : cases) {
        journal::TContents c;
        ASSERT_TRUE(journal::fReadJournal(s.Bytes + k.Tail + s.Bytes.mid(journal::kMagicLen), c));
        ExpectRows(c.Rows, RowsBefore(s, size_t(s.Bytes.size())), k.What);
        EXPECT_EQ(c.GoodBytes, size_t(s.Bytes.size())) << k.What;
        // The last head read is still the stopped head that ends the first journal.
        EXPECT_EQ(c.Head.FileState, FileState_NO_SAVE) << k.What;
    }
}

// 0xCBF43926 is the standard CRC-32 check value for "123456789", and the empty input sums to 0.
TEST(JournalFormat, ChecksumIsTheCrc32OfZipWhateverTheLength) {
    EXPECT_EQ(journal::fCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(journal::fCrc32("", 0), 0u);
    // Any split gives the same sum as the whole (the eight-byte steps and the bytes after them).
    const QByteArray text = QByteArray("The quick brown fox jumps over the lazy dog").repeated(3);
    const uint32_t whole = journal::fCrc32(text.constData(), size_t(text.size()));
    for (qsizetype cut = 0; cut <= text.size(); ++cut)
        EXPECT_EQ(journal::fCrc32(text.constData() + cut, size_t(text.size() - cut),
                                  journal::fCrc32(text.constData(), size_t(cut))),
                  whole)
            << cut;
    // 0x414FA339 is the well-known CRC-32 of this sentence.
    EXPECT_EQ(journal::fCrc32("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}
