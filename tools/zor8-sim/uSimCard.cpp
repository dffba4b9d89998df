/*
 * Simulates the meter's card. Init lays out K stored files described only by name, group count,
 * group length and start time, and every head or group byte is built on demand from these by fHead
 * and fGroup, then sliced by fRead. A running recording sits beside them in FRunning and reads its
 * groups and count through callbacks until pEndRunningFile appends it to the stored list. fHandle
 * routes card commands to pBase, pList, pHead and pData. List, head and data replies pass through
 * pSendReply, where AddDamage rules flip bytes, and pData draws one FFault event per request to
 * refuse, drop, corrupt or delay it.
 */
#include "uSimCard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "uMeterText.h"
#include "uProtocolDef.h"

namespace {

constexpr uint8_t kCreateManual = 1;
constexpr uint8_t kEndByMenu = 1;
// Stored file k starts at 2026-01-01 08:00:00 UTC + k hours.
constexpr int64_t kFirstStart = 1767254400;

// Reads a fixed-size name field up to its first NUL, or all ASize bytes when there is none, so a
// 15-byte name that fills its field needs no terminator.
std::string NameOf(const char* AField, size_t ASize) {
    return std::string(AField, strnlen(AField, ASize));
}

template <size_t N>
void SetField(char (&AField)[N], const std::string& AText) {
    // Zero-fills the field and then copies at most N bytes: a longer text is cut, and a text of
    // exactly N bytes is left without a NUL.
    std::memset(AField, 0, N);
    std::memcpy(AField, AText.data(), std::min(N, AText.size()));
}

}  // namespace

void TSimCard::Init(const TSimCardOptions& AOptions, const TSimMeterData& AMeter) {
    // Rebuilds the stored list from scratch; FRunning, a held late reply and the fault and damage
    // rules are left as they were.
    FOptions = AOptions;
    FFiles.clear();
    const size_t channels = ClampedChannelNumber(AMeter.FactoryData.ChannelNumber);
    // Without a fixed GroupLength, a group holds its head plus one item per clamped channel, and
    // one more for the ambient temperature when WithAT is set; 8 channels with WithAT give 9
    // items.
    const int length = FOptions.GroupLength > 0
                           ? FOptions.GroupLength
                           : int(ZOR8_GROUP_HEAD_LEN +
                                 ZOR8_GROUP_ITEM_LEN * (channels + (FOptions.WithAT ? 1 : 0)));
    for (int k = 1; k <= FOptions.Files; ++k) {
        TFile f;
        f.K = k;
        f.Groups = FOptions.Groups;
        f.GroupLength = length;
        f.StartTime = kFirstStart + 3600 * int64_t(k);
        // The name follows the meter's local clock: the UTC bias is subtracted before gmtime_r
        // breaks the time up.
        const time_t local = static_cast<time_t>(f.StartTime - AMeter.State.MeterUTCBiasSeconds);
        std::tm t{};
        gmtime_r(&local, &t);
        char name[32];
        // Two digits each of year, month, day, hour, minute and second, then k mod 100, make 14
        // characters, which fit a 15-byte name field with its NUL.
        std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d%02d%02d", t.tm_year % 100,
                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, k % 100);
        f.Name = name;
        FFiles.push_back(f);
    }
    // Set after the loop, so only the final stored file gets it; a length outside the group range
    // makes fRead blank that file's group bytes.
    if (FOptions.OddLength > 0 && !FFiles.empty()) FFiles.back().GroupLength = FOptions.OddLength;
}

void TSimCard::SetRunningFile(const char (&AName)[15], int AGroupLength, int64_t AStartTime,
                              TGroupFunc AGroups, std::function<uint32_t()> AStored) {
    // A fresh TFile leaves K and Groups at 0. K stays 0 after pEndRunningFile, so the ListedSize
    // and HeadGroups overrides never apply to a recording's file.
    FRunning = TFile{};
    FRunning.Name = NameOf(AName, sizeof AName);
    FRunning.GroupLength = AGroupLength;
    FRunning.StartTime = AStartTime;
    FRunning.Made = std::move(AGroups);
    FRunningStored = std::move(AStored);
    // A new recording always starts unfrozen, whatever happened to the previous one.
    FRunningFrozen = false;
}

bool TSimCard::fFreezeRunningFile(uint32_t AGroups) {
    // With AppendCardGrows set, or with no recording running, nothing is frozen and false is
    // returned. Otherwise fGroupsOf reports AGroups instead of asking FRunningStored.
    if (FOptions.AppendCardGrows || FRunning.Name.empty()) return false;
    FRunningFrozen = true;
    FRunningFrozenGroups = AGroups;
    pLog("the running recording's card file keeps " + std::to_string(AGroups) +
         " groups until it stops");
    return true;
}

void TSimCard::pEndRunningFile(uint32_t AGroups) {
    if (FRunning.Name.empty()) return;
    // The copy keeps the Made callback, so the ended file's groups still come from the recording;
    // only its count becomes the fixed AGroups. Clearing FRunningStored drops the live counter,
    // and the append makes the file the last in FFiles.
    TFile f = FRunning;
    f.Groups = AGroups;
    FRunning = TFile{};
    FRunningStored = nullptr;
    FRunningFrozen = false;
    FFiles.push_back(std::move(f));
}

uint32_t TSimCard::fGroupsOf(const TFile& AFile) const {
    // Compares addresses, not names: only the FRunning object uses the frozen or live count, and a
    // copy in FFiles uses its Groups. A frozen count wins over the callback, and without a
    // callback the running file reports its Groups, which is 0.
    if (&AFile == &FRunning && FRunningFrozen) return FRunningFrozenGroups;
    return &AFile == &FRunning && FRunningStored ? FRunningStored() : AFile.Groups;
}

const TSimCard::TFile* TSimCard::fFind(const std::string& AName) const {
    // Stored files are searched first, in list order, so the first stored file with a name shadows
    // later duplicates and a running file of the same name. An empty running name never matches.
    for (const TFile& f : FFiles)
        if (f.Name == AName) return &f;
    if (!FRunning.Name.empty() && FRunning.Name == AName) return &FRunning;
    return nullptr;
}

std::vector<uint8_t> TSimCard::fCodes(int AGroupLength) const {
    // The item count is whatever fits after the group head, clamped to 0..ZOR8_GROUP_MAX_ITEMS, so
    // a length shorter than the head gives no items. With WithAT the codes are 0..items-1; without
    // it they are 1..items. For example, 8 items give 0..7 or 1..8.
    const int items =
        std::clamp((AGroupLength - int(ZOR8_GROUP_HEAD_LEN)) / int(ZOR8_GROUP_ITEM_LEN), 0,
                   int(ZOR8_GROUP_MAX_ITEMS));
    std::vector<uint8_t> codes;
    for (int i = 0; i < items; ++i)
        codes.push_back(static_cast<uint8_t>(FOptions.WithAT ? i : i + 1));
    return codes;
}

TZOR8GroupRealData TSimCard::fGroup(const TFile& AFile, uint32_t AIndex) const {
    // A recording's callback takes the 1-based sample index, the same number SampleIndex holds
    // below.
    if (AFile.Made) return AFile.Made(AIndex + 1);
    auto g = ZeroWireRecord<TZOR8GroupRealData>();
    const std::vector<uint8_t> codes = fCodes(AFile.GroupLength);
    g.GroupTypeCode = 1;
    g.GroupDataLength = static_cast<uint8_t>(AFile.GroupLength);
    // Groups are one second apart, starting at the file's StartTime.
    g.TimeStamp = static_cast<int32_t>(AFile.StartTime + AIndex);
    g.SampleIndex = AIndex + 1;
    for (size_t k = 0; k < codes.size(); ++k) {
        TZOR8AcquiredItem item;
        item.ChannelCode = codes[k];
        // Example: file 2, code 3 and index 4 (sample 5) give 200 + 3 + 0.05 = 203.05, so each
        // value shows its file, item and sample.
        item.Value = float(100.0 * AFile.K + codes[k] + 0.01 * (AIndex + 1));
        g.AcquiredData[k] = item;
    }
    return g;
}

int64_t TSimCard::fFileSize(const std::string& AName) const {
    const TFile* f = fFind(AName);
    if (!f) return -1;
    const uint32_t groups = fGroupsOf(*f);
    // The head plus whole groups; for example, 100 groups of 55 bytes give SD_FILE_HEAD_LEN +
    // 5500. An unknown name gives -1.
    return int64_t(SD_FILE_HEAD_LEN) + int64_t(groups) * f->GroupLength;
}

TSDFileHeadData TSimCard::fHead(const TFile& AFile, const TSimMeterData& AMeter) const {
    auto h = ZeroWireRecord<TSDFileHeadData>();
    const uint32_t groups = fGroupsOf(AFile);
    const std::vector<uint8_t> codes = fCodes(AFile.GroupLength);
    h.FileFlag = 0;
    h.DataLengthPerGroup = static_cast<uint8_t>(AFile.GroupLength);
    std::memcpy(h.OrgName, AMeter.State.OrgName,
                std::min(sizeof h.OrgName, sizeof AMeter.State.OrgName));
    std::memcpy(h.MeterSN, AMeter.OriginalInfo.MeterSN,
                std::min(sizeof h.MeterSN, sizeof AMeter.OriginalInfo.MeterSN));
    h.MeterModel = 30;
    h.SampleRateIDChar = fSampleRateCodeForInterval(1.0);
    h.SampleRate = 1.0f;
    h.IsSupportAT = FOptions.WithAT ? 1 : 0;
    h.ATTemperatureUnit = 2;
    h.ChNumberSum = static_cast<uint16_t>(ClampedChannelNumber(AMeter.FactoryData.ChannelNumber));
    uint16_t marks = 0, valid = 0;
    // Each nonzero code c sets bit c-1 of the mask. The ambient code 0 counts in
    // DataNumberPerGroup but not as a valid channel, so codes 0..8 give marks 0xFF, valid 8 and 9
    // items.
    for (uint8_t c : codes)
        if (c > 0) {
            marks = static_cast<uint16_t>(marks | (1u << (c - 1)));
            ++valid;
        }
    h.ValidChNumber = valid;
    h.ValidMarkForCh = marks;
    h.DataNumberPerGroup = static_cast<uint16_t>(codes.size());
    h.SoftVersion[0] = AMeter.FactoryData.SoftVersion1;
    h.SoftVersion[1] = AMeter.FactoryData.SoftVersion2;
    h.SoftVersion[2] = AMeter.FactoryData.SoftVersion3;
    h.BeginSampleIndex = 1;
    h.EndSampleIndex = groups;
    h.FirstSampleIndex = 1;
    h.StartTime = static_cast<int32_t>(AFile.StartTime);
    // With zero groups the end time equals the start time rather than one second before it.
    h.EndTime = static_cast<int32_t>(AFile.StartTime + (groups ? groups - 1 : 0));
    // Only the final entry of FFiles with K above 0, a file made by Init, takes the HeadGroups
    // override; -1 keeps its real count.
    const bool last = !FFiles.empty() && &AFile == &FFiles.back() && AFile.K > 0;
    h.DataGroupNumber = last && FOptions.HeadGroups >= 0 ? uint32_t(FOptions.HeadGroups) : groups;
    h.RunDataGroupNumber = h.DataGroupNumber;
    h.FileCreateTypeID = kCreateManual;
    // 0 marks the file still being recorded; every other file reports kEndByMenu.
    h.FileEndTypeID = &AFile == &FRunning ? 0 : kEndByMenu;
    h.ChData = AMeter.RunConfig;
    h.GPSDataIsValid = AMeter.GPS.IsValid;
    h.LongitudeValue = AMeter.GPS.LongitudeValue;
    h.LatitudeValue = AMeter.GPS.LatitudeValue;
    return h;
}

QByteArray TSimCard::fRead(const std::string& AName, int64_t AOffset, uint32_t ACount,
                           const TSimMeterData& AMeter) const {
    const TFile* f = fFind(AName);
    // An unknown name or a negative offset gives an empty array; an offset at or past the end, or
    // ACount 0, also gives an empty array through the check below.
    if (!f || AOffset < 0) return {};
    const int64_t size = fFileSize(AName);
    // The read is cut at the file's size, which for the running file follows its live or frozen
    // group count.
    const int64_t end = std::min<int64_t>(size, AOffset + int64_t(ACount));
    QByteArray out;
    if (AOffset >= end) return out;
    out.reserve(qsizetype(end - AOffset));
    int64_t at = AOffset;
    // The head bytes are sliced out of a freshly built head record, so a read that starts or ends
    // inside the head gets only that part.
    if (at < int64_t(SD_FILE_HEAD_LEN)) {
        const TSDFileHeadData h = fHead(*f, AMeter);
        const auto* p = reinterpret_cast<const char*>(&h);
        const int64_t n = std::min<int64_t>(end, SD_FILE_HEAD_LEN) - at;
        out.append(p + at, qsizetype(n));
        at += n;
    }
    // The head part has already been appended above, so only the group region is blanked.
    if (f->GroupLength < int(ZOR8_GROUP_HEAD_LEN) || f->GroupLength > int(ZOR8_GROUP_MAX_LEN)) {
        // No group record has that length: its bytes are blank.
        out.append(QByteArray(qsizetype(end - at), '\0'));
        return out;
    }
    // Each pass builds the whole group that holds at and copies from its offset within it, so a
    // read may start or end mid-group. Example: with 55-byte groups, at = SD_FILE_HEAD_LEN + 60 is
    // index 1 at byte 5, and at most 50 bytes come from it before index 2.
    while (at < end) {
        const int64_t rel = at - int64_t(SD_FILE_HEAD_LEN);
        const uint32_t index = static_cast<uint32_t>(rel / f->GroupLength);
        const int64_t within = rel % f->GroupLength;
        const TZOR8GroupRealData g = fGroup(*f, index);
        const auto* p = reinterpret_cast<const char*>(&g);
        const int64_t n = std::min<int64_t>(end - at, f->GroupLength - within);
        out.append(p + within, qsizetype(n));
        at += n;
    }
    return out;
}

std::string TSimCard::fDamagedGroupsText(const uint8_t* APayload, size_t ALength, size_t AAt,
                                         bool ATail) const {
    constexpr size_t kCountAt = 19, kBytesAt = 23;  // name 15, where the bytes begin 4, count 4
    // Damage in the name or begin field (AAt below 19), or a payload too short for its 23-byte
    // prefix, gives no text.
    if (!APayload || ALength < kBytesAt || AAt < kCountAt || AAt >= ALength) return {};
    const std::string name = NameOf(reinterpret_cast<const char*>(APayload), 15);
    const TFile* f = fFind(name);
    if (!f || f->GroupLength <= 0) return {};
    int32_t begin = 0;
    std::memcpy(&begin, APayload + 15, 4);
    const int64_t head = int64_t(SD_FILE_HEAD_LEN);
    // The file's bytes hit: the one changed, those from it on, or all the reply delivers when its
    // count was.
    const int64_t end = begin + int64_t(ALength - kBytesAt) - 1;
    // A change in the count field (19..22) hits every delivered byte. A change in the data at AAt
    // hits file byte begin + AAt - 23, either alone or, with ATail, up to the end.
    int64_t first = AAt < kBytesAt ? begin : begin + int64_t(AAt - kBytesAt);
    const int64_t last = AAt < kBytesAt || ATail ? end : first;
    // Bytes in the file head are dropped; when nothing past the head remains, last is below first
    // and the text is empty.
    first = std::max(first, head);
    if (last < first) return {};
    // Groups are numbered from 1. Example: with 55-byte groups and begin at the head, damage at
    // payload byte 83 lands on file byte head + 60, which gives "2..2".
    const int64_t a = (first - head) / f->GroupLength + 1;
    const int64_t b = (last - head) / f->GroupLength + 1;
    return "card groups " + std::to_string(a) + ".." + std::to_string(b) + " of " + name +
           " damaged on the line";
}

// ---------------------------------------------------------------------------------------------
// Commands

bool TSimCard::fHandle(uint8_t AType, uint8_t ACmd, uint8_t AAdd, const uint8_t* P, size_t L,
                       const TSimMeterData& AMeter) {
    // Every card command returns true, refused ones included, so the caller handles only what
    // returns false. The list, head and data commands accept read packets only.
    switch (ACmd) {
        case SD_BASE_DATA:
            pBase(AType, AAdd, P, L);
            return true;
        case SD_GET_FILE_LIST:
            if (AType != PACKET_READ) return pRefuse(ACmd, AAdd, "the list is only read"), true;
            pList();
            return true;
        case SD_GET_FILE_HEAD:
            if (AType != PACKET_READ) return pRefuse(ACmd, AAdd, "a head is only read"), true;
            pHead(P, L, AMeter);
            return true;
        case SD_GET_FILE_DATA:
            if (AType != PACKET_READ) return pRefuse(ACmd, AAdd, "data is only read"), true;
            pData(P, L, AMeter);
            return true;
        default:
            return false;
    }
}

void TSimCard::pRefuse(uint8_t ACmd, uint8_t AAdd, const std::string& AWhy) {
    // A refusal goes straight to FSend, not through pSendReply, so it is never damaged and does
    // not advance damage counts; the additional byte is echoed.
    pLog("refused card command 0x" + std::to_string(ACmd) + ": " + AWhy);
    if (FSend) FSend(PACKET_REFUSED, ACmd, AAdd, nullptr, 0);
}

void TSimCard::pBase(uint8_t AType, uint8_t AAdd, const uint8_t* P, size_t L) {
    if (AType == PACKET_READ) {
        // Used space counts only files in FFiles, by their Groups, so a running recording is not
        // charged. Used space above CardBytes gives 0 free instead of wrapping.
        uint64_t used = 0;
        for (const TFile& f : FFiles) used += SD_FILE_HEAD_LEN + uint64_t(f.Groups) * f.GroupLength;
        if (AAdd == 1) {
            TSDGetSpaceResult r{
                FOptions.CardBytes,
                static_cast<uint32_t>(FOptions.CardBytes -
                                      std::min<uint64_t>(used, FOptions.CardBytes))};
            FSend(PACKET_REPLY, SD_BASE_DATA, 1, &r, sizeof r);
        } else {
            // An additional byte other than 1 gets CardBytes, 32768, and CardBytes divided by
            // 32768, rounded down.
            TSDBaseData r{FOptions.CardBytes, 32768, FOptions.CardBytes / 32768};
            FSend(PACKET_REPLY, SD_BASE_DATA, 0, &r, sizeof r);
        }
        return;
    }
    // Every write must carry 17 bytes. Additional byte 0 formats the card; any other value deletes
    // the stored file named in bytes 2..16.
    if (L != 17) return pRefuse(SD_BASE_DATA, AAdd, "a card write carries 17 bytes");
    if (AAdd == 0) {
        pLog("card formatted: " + std::to_string(FFiles.size()) + " files removed");
        // Formatting clears only FFiles, so a running recording can still be found through
        // FRunning.
        FFiles.clear();
        FSend(PACKET_EXECUTED, SD_BASE_DATA, 0, nullptr, 0);
        return;
    }
    const std::string name = NameOf(reinterpret_cast<const char*>(P + 2), 15);
    const auto it =
        std::find_if(FFiles.begin(), FFiles.end(), [&](const TFile& f) { return f.Name == name; });
    // Only files in FFiles can be deleted, so a recording not yet ended is refused here.
    if (it == FFiles.end()) return pRefuse(SD_BASE_DATA, AAdd, "no file " + name);
    FFiles.erase(it);
    pLog("deleted " + name);
    // The reply echoes the name, cut or zero-padded to the field.
    auto r = ZeroWireRecord<TSDDeleteFileResult>();
    r.SDFileType = 1;
    SetField(r.SDFileName, name);
    FSend(PACKET_EXECUTED, SD_BASE_DATA, 1, &r, sizeof r);
}

void TSimCard::pList() {
    const size_t total = FFiles.size();
    // A ListPart below 1 counts as 1.
    const size_t part = size_t(std::max(1, FOptions.ListPart));
    size_t at = 0;
    int number = 0;
    // A do-while, so an empty card still answers with one part whose four counts are all 0.
    do {
        const size_t n = std::min(part, total - at);
        QByteArray p(qsizetype(8 + n * sizeof(TSDFileNameListData)), '\0');
        // Little-endian 16-bit fields: the total, the entries in this part, and the first and last
        // 0-based index. Example: 25 files in parts of 10 give pieces (25,10,0,9) and
        // (25,10,10,19), then the reply (25,5,20,24).
        auto put16 = [&](int AOff, size_t AValue) {
            p[AOff] = char(AValue & 0xFF);
            p[AOff + 1] = char((AValue >> 8) & 0xFF);
        };
        put16(0, total);
        put16(2, n);
        put16(4, at);
        put16(6, n ? at + n - 1 : at);
        for (size_t i = 0; i < n; ++i) {
            const TFile& f = FFiles[at + i];
            auto e = ZeroWireRecord<TSDFileNameListData>();
            e.FileFlag = 0;
            SetField(e.FileName, f.Name);
            // Sizes use the stored Groups. ListedSize replaces only the final entry, and only when
            // Init made it (K above 0).
            e.FileSize = static_cast<int32_t>(SD_FILE_HEAD_LEN + int64_t(f.Groups) * f.GroupLength);
            if (at + i + 1 == total && f.K > 0 && FOptions.ListedSize >= 0)
                e.FileSize = static_cast<int32_t>(FOptions.ListedSize);
            e.DataNumberPerGroup = static_cast<uint8_t>(f.GroupLength);
            std::memcpy(p.data() + 8 + i * sizeof e, &e, sizeof e);
        }
        at += n;
        // Every part but the last is a piece; the last part, or the only one, is the reply that
        // ends the list.
        const uint8_t type = at < total ? PACKET_LIST_PIECE : PACKET_REPLY;
        // A piece sent twice comes twice before its successor; the last part is never doubled.
        if (++number == FOptions.ListTwice && type == PACKET_LIST_PIECE) {
            pLog("fault: list part " + std::to_string(number) + " goes twice");
            // Each send goes through pSendReply, so a doubled part advances damage counts twice.
            pSendReply(type, SD_GET_FILE_LIST, p.constData(), size_t(p.size()));
        }
        pSendReply(type, SD_GET_FILE_LIST, p.constData(), size_t(p.size()));
    } while (at < total);
}

void TSimCard::pHead(const uint8_t* P, size_t L, const TSimMeterData& AMeter) {
    if (L < 15) return pRefuse(SD_GET_FILE_HEAD, 0, "a head request names a file");
    const std::string name = NameOf(reinterpret_cast<const char*>(P), 15);
    const TFile* f = fFind(name);
    if (!f) return pRefuse(SD_GET_FILE_HEAD, 0, "no file " + name);
    auto r = ZeroWireRecord<TSDFileHeadDataResult>();
    // The 15 requested bytes are echoed as received, including any after a NUL, while the lookup
    // uses the name only up to its NUL.
    std::memcpy(r.FileName, P, 15);
    r.FileHead = fHead(*f, AMeter);
    pSendReply(PACKET_REPLY, SD_GET_FILE_HEAD, &r, sizeof r);
}

void TSimCard::pData(const uint8_t* P, size_t L, const TSimMeterData& AMeter) {
    if (L < 23) return pRefuse(SD_GET_FILE_DATA, 0, "a data request carries 23 bytes");
    // The fault counter advances on every request long enough to parse, before the name is
    // checked, so requests for unknown files also count toward the N-th.
    const TSimFault fault = FFault.fNext();
    const std::string name = NameOf(reinterpret_cast<const char*>(P), 15);
    int32_t begin = 0;
    uint32_t count = 0;
    std::memcpy(&begin, P + 15, 4);
    std::memcpy(&count, P + 19, 4);
    // The reply held back comes now, before this one's.
    if (!FLateReply.isEmpty()) {
        // std::exchange empties FLateReply before sending, so the held reply goes out once, even
        // when this request is then dropped or refused.
        const QByteArray late = std::exchange(FLateReply, QByteArray());
        pLog("fault: the late data reply goes out now");
        pSendReply(PACKET_REPLY, SD_GET_FILE_DATA, late.constData(), size_t(late.size()));
    }
    if (fault == TSimFault::Silent) return pLog("fault: no answer to this data request");
    if (fault == TSimFault::Refuse) return pRefuse(SD_GET_FILE_DATA, 0, "fault on request");
    if (!fFind(name)) return pRefuse(SD_GET_FILE_DATA, 0, "no file " + name);
    // The count is capped at SD_FILE_READ_DATA_LEN, and fewer bytes come back when the range runs
    // past the file's end.
    QByteArray bytes = fRead(name, begin, std::min<uint32_t>(count, SD_FILE_READ_DATA_LEN), AMeter);
    if (fault == TSimFault::BadLength) {
        // The second group of the reply names a wrong length.
        const qsizetype at = qsizetype(fFind(name)->GroupLength) + 1;
        if (begin >= int32_t(SD_FILE_HEAD_LEN) && bytes.size() > at) {
            bytes[at] = char(bytes[at] + 5);
            pLog("fault: a group of the wrong length");
        }
    }
    QByteArray p(23, '\0');
    std::memcpy(p.data(), P, 15);
    std::memcpy(p.data() + 15, &begin, 4);
    // The count field holds the bytes actually delivered, not the count requested.
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    std::memcpy(p.data() + 19, &n, 4);
    p += bytes;
    if (fault == TSimFault::Late) {
        // Only one reply is held at a time; the next data request sends it before storing or
        // sending its own.
        FLateReply = p;
        return pLog("fault: this data reply comes late, after the next one");
    }
    pSendReply(PACKET_REPLY, SD_GET_FILE_DATA, p.constData(), size_t(p.size()));
}

void TSimCard::AddDamage(uint8_t ACmd, int ANth, int AByte, uint8_t AXor, int ACount) {
    // Example: ANth 2 with ACount 3 hits replies 2 to 4 of ACmd; an ACount below 1 counts as 1.
    FDamage.push_back({ACmd, ANth, ANth + std::max(ACount, 1) - 1, AByte, AXor});
}

void TSimCard::pSendReply(uint8_t AType, uint8_t ACmd, const void* APayload, size_t ALength) {
    QByteArray p(static_cast<const char*>(APayload), qsizetype(ALength));
    // Every rule for ACmd counts every reply of it, including replies outside its range or too
    // short for its byte, and rules are never removed. Two rules on one byte XOR it twice.
    for (TDamage& d : FDamage) {
        if (d.Cmd != ACmd) continue;
        const int nth = ++d.Seen;
        if (nth < d.First || nth > d.Last || d.Byte >= p.size()) continue;
        p[d.Byte] = char(uint8_t(p[d.Byte]) ^ d.Xor);
        char text[96];
        std::snprintf(text, sizeof text,
                      "fault: reply %d of 0x%02X has byte %d damaged (xor 0x%02X)", nth, ACmd,
                      d.Byte, d.Xor);
        pLog(text);
    }
    // Every reply goes out with additional byte 0.
    FSend(AType, ACmd, 0, p.constData(), size_t(p.size()));
}
