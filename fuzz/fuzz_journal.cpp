// Arbitrary bytes read as a recording's journal (what a crash or a damaged disk can leave). Besides
// not crashing: the bytes read and dropped add up to the input, the rows of any prefix are the
// first rows of the whole, and what was read, written again as a journal, reads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "uJournalFormat.h"

namespace {

bool SameRow(const TZOR8csvRunData& A, const TZOR8csvRunData& B) {
    if (A.SampleIndex != B.SampleIndex || A.AcquisitionTime != B.AcquisitionTime ||
        std::memcmp(&A.ATValue, &B.ATValue, sizeof(float)) != 0)
        return false;
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        if (A.ZOR8RealData[c].IsValid != B.ZOR8RealData[c].IsValid) return false;
        if (A.ZOR8RealData[c].IsValid &&
            std::memcmp(&A.ZOR8RealData[c].Value, &B.ZOR8RealData[c].Value, sizeof(float)) != 0)
            return false;
    }
    return true;
}

void Check(bool AHolds) {
    if (!AHolds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    journal::TContents whole;
    journal::fReadJournal(bytes, size, whole);
    Check(whole.GoodBytes + whole.DroppedBytes == size);
    if (whole.BadMagic) return 0;

    // Cut at the middle of what was read: a prefix of the rows, no more.
    journal::TContents part;
    journal::fReadJournal(bytes, whole.GoodBytes / 2 + journal::kMagicLen / 2, part);
    Check(part.Rows.size() <= whole.Rows.size());
    for (size_t i = 0; i < part.Rows.size(); ++i) Check(SameRow(part.Rows[i], whole.Rows[i]));

    // Written again (the head, then all rows in one record): the same read back.
    QByteArray again(journal::kMagic, qsizetype(journal::kMagicLen));
    if (whole.HasHead) {
        const QByteArray head = journal::fHeadPayload(whole.Head, whole.Entry);
        journal::pAppendRecord(again, journal::TKind::Head, head.constData(), size_t(head.size()));
    }
    journal::TRowsPayload rows;
    for (const TZOR8csvRunData& r : whole.Rows) rows.pAdd(r);
    if (!rows.IsEmpty()) rows.pAppendTo(again);
    journal::TContents back;
    journal::fReadJournal(again, back);
    Check(back.DroppedBytes == 0 && back.HasHead == whole.HasHead);
    Check(back.Rows.size() == whole.Rows.size());
    for (size_t i = 0; i < back.Rows.size(); ++i) Check(SameRow(back.Rows[i], whole.Rows[i]));
    if (whole.HasHead)
        Check(back.Entry.Name == whole.Entry.Name && back.Entry.Missing == whole.Entry.Missing &&
              back.Entry.GapOnly == whole.Entry.GapOnly);
    return 0;
}
