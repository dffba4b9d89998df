/*
 * Reads an SD card's file list and file contents from the meter and turns them into CSV heads and
 * rows. List replies are parsed into entries, either listed straight away or gathered across
 * several pieces by TSDListGather. The gather checks counts, places and names of a whole piece
 * before it takes any entry. A file is then read in requests sized by fPlanSDRead. Its head is
 * converted to a CSV head and checked against the list entry. Each data reply is matched by name
 * and offset, decoded group by group with unit conversion, and checked for sample order and time
 * order.
 */
#include "uSDFileData.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uCommonSensorFunc.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

namespace {

// Byte counts before the variable part of the list reply and of the data reply.
constexpr int32_t kHeadLen = int32_t(SD_FILE_HEAD_LEN);
constexpr size_t kListHeadLen = offsetof(TSDFileNameListSumData, FileData);
constexpr size_t kDataHeadLen = offsetof(TSDFileRealDataResult, ReadData);
// A request never asks for more than this, so every answer fits the reply's data area.
constexpr int32_t kMaxRequestBytes = 512;

// Starts from the sensor type's default unit class, then lets the meter's sensor type table
// replace it.
uint8_t fDisplayUnitOf(const TSensorTypeSumData& ATypes, uint8_t ASensorType) {
    uint8_t unit = fGetDefaultUnitClassBySensorType(ASensorType);
    fGetSensorTypeDefaultUnitClass(ATypes, ASensorType, unit);
    return unit;
}

// The result starts as the input value and is whatever fConvertUnitValue leaves in it.
float fConverted(uint8_t AFrom, uint8_t ATo, float AValue) {
    float v = AValue;
    fConvertUnitValue(AFrom, ATo, v, AValue);
    return v;
}

}  // namespace

// Example: a size of kHeadLen + 250 with groups of 25 gives 10 records. A partial trailing group
// is dropped by the division. A file no longer than its head, or with a group length below the
// group head, gives 0.
int32_t fSDFileRecordNumber(int32_t AFileSize, uint8_t AGroupLength) {
    if (AGroupLength < ZOR8_GROUP_HEAD_LEN || AFileSize <= kHeadLen) return 0;
    return (AFileSize - kHeadLen) / AGroupLength;
}

bool fSDGroupLengthUsable(uint8_t AGroupLength) {
    return AGroupLength >= ZOR8_GROUP_HEAD_LEN && AGroupLength <= ZOR8_GROUP_MAX_LEN;
}

// A file that holds only its head is not called unreadable, even with a bad group length.
bool fSDFileUnreadable(const TFileListData& AFile) {
    return AFile.FileSize > kHeadLen && !fSDGroupLengthUsable(AFile.DataNumberPerGroup);
}

// The 15-byte field may lack a terminating zero. strnlen stops at the first zero or at 15, so a
// full field yields all 15 bytes.
QByteArray fSDRawName(const char (&AName)[15]) {
    return QByteArray(AName, qsizetype(strnlen(AName, sizeof AName)));
}

bool fSameSDName(const QByteArray& ARawName, const char (&AName)[15]) {
    return fSDRawName(AName) == ARawName;
}

// Matches only when both the name and the begin offset equal those of the request.
bool fSDDataReplyOf(const TCmdHandleData& AData, const QByteArray& ARawName,
                    int32_t ABeginPointer) {
    // Only the first bytes are needed to match: name and offset.
    TSDFileRealDataResult head;
    // Zeroed first, so a reply shorter than the head compares with zero bytes in place of the
    // missing ones.
    std::memset(static_cast<void*>(&head), 0, offsetof(TSDFileRealDataResult, ReadData));
    std::memcpy(static_cast<void*>(&head), AData.ArrayCharValue,
                std::min<size_t>(AData.fBlockLength(), offsetof(TSDFileRealDataResult, ReadData)));
    return fSameSDName(ARawName, head.FileName) && head.BeginPointer == ABeginPointer;
}

namespace {

// The counts of a list piece and the entries it really carries (never more than its payload
// holds or the record can).
struct TListPiece {
    uint16_t Total = 0;
    uint16_t First = 0;
    std::vector<TSDFileNameListData> Entries;
};

// Fails only on a null payload or one shorter than the list head. The entry count is capped by the
// carried count, by the whole entries the payload holds, and by SD_FILE_LIST_MAX_NUM. Example: 10
// claimed but room for 3 gives 3.
bool fReadListPiece(const uint8_t* APayload, size_t ALength, TListPiece& APiece) {
    if (!APayload || ALength < kListHeadLen) return false;
    uint16_t carried = 0;
    // Copied byte by byte, since fields at these payload offsets need not be aligned.
    std::memcpy(&APiece.Total, APayload + offsetof(TSDFileNameListSumData, TotleFiles), 2);
    std::memcpy(&carried, APayload + offsetof(TSDFileNameListSumData, FileNumberThisData), 2);
    std::memcpy(&APiece.First, APayload + offsetof(TSDFileNameListSumData, BeginFileIndex), 2);
    const size_t fits = (ALength - kListHeadLen) / sizeof(TSDFileNameListData);
    const size_t n = std::min({size_t(carried), fits, SD_FILE_LIST_MAX_NUM});
    APiece.Entries.resize(n);
    for (size_t i = 0; i < n; ++i)
        std::memcpy(static_cast<void*>(&APiece.Entries[i]),
                    APayload + kListHeadLen + i * sizeof(TSDFileNameListData),
                    sizeof(TSDFileNameListData));
    return true;
}

// APlace is the entry's place in the card's list. The display name adds the record count in
// parentheses.
TFileListData fListedFile(const TSDFileNameListData& AEntry, int32_t APlace) {
    TFileListData f;
    f.RawName = fSDRawName(AEntry.FileName);
    f.FileName = MeterTextToString(AEntry.FileName);
    f.DataNumberPerGroup = AEntry.DataNumberPerGroup;
    f.ListIndex = APlace;
    f.FileSize = AEntry.FileSize;
    f.RecordNumber = fSDFileRecordNumber(f.FileSize, f.DataNumberPerGroup);
    f.FileNameStr =
        f.FileName + QLatin1Char('(') + QString::number(f.RecordNumber) + QLatin1Char(')');
    return f;
}

}  // namespace

// Returns empty on an unreadable piece. Only entries with FileFlag 0 are listed. Places count from
// the piece's First, so skipped entries leave gaps in ListIndex.
std::vector<TFileListData> fParseSDFileList(const uint8_t* APayload, size_t ALength) {
    std::vector<TFileListData> files;
    TListPiece piece;
    if (!fReadListPiece(APayload, ALength, piece)) return files;
    for (size_t i = 0; i < piece.Entries.size(); ++i)
        if (piece.Entries[i].FileFlag == 0)
            files.push_back(fListedFile(piece.Entries[i], int32_t(piece.First) + int32_t(i)));
    return files;
}

void TSDListGather::Clear() {
    // -1 means no piece with counts has come yet.
    FTotal = -1;
    FNoCounts = FSpoiled = false;
    FEntries.clear();
    FSuspect.clear();
    FSuspectNames.clear();
}

bool TSDListGather::fWhole() const {
    // A list without counts is never whole. An empty card, Total 0 with no entries, is.
    return !FSpoiled && !FNoCounts && FTotal >= 0 && int(FEntries.size()) == FTotal;
}

// An entry with a nonzero flag, or a name that keeps the rules, passes at once and drops any bytes
// held at its place. A rule-breaking name is held the first time and taken only when the same
// bytes come again. Example: at place 4, bytes X are held; X again is taken; Y instead replaces X
// and waits.
bool TSDListGather::fHeldBack(int APlace, const TSDFileNameListData& AEntry) {
    if (AEntry.FileFlag != 0 || fSDNameKeepsTheRules(AEntry.FileName)) {
        FSuspect.erase(APlace);
        return false;
    }
    const QByteArray raw(AEntry.FileName, sizeof AEntry.FileName);
    if (APlace < 0) {
        // No place to compare at: the same bytes again are the card's.
        if (FSuspectNames.erase(raw)) return false;
        FSuspectNames.insert(raw);
        return true;
    }
    const auto [at, fresh] = FSuspect.try_emplace(APlace, raw);
    if (!fresh && at->second == raw) {
        FSuspect.erase(at);
        return false;
    }
    at->second = raw;
    return true;
}

// Once spoiled, the gather refuses every later piece until Clear. ANew receives only newly taken
// entries with FileFlag 0.
bool TSDListGather::Take(const uint8_t* APayload, size_t ALength,
                         std::vector<TFileListData>& ANew) {
    TListPiece piece;
    if (FSpoiled || !fReadListPiece(APayload, ALength, piece)) return pSpoil();
    if (piece.Total == 0 && piece.Entries.empty()) {
        // An empty card, or an empty last piece of a list without counts.
        if (FTotal > 0) return pSpoil();
        FTotal = 0;
        return true;
    }
    // Total 0 with entries marks a list without counts. The two kinds cannot mix: such a piece
    // after a counted total, or a counted piece after entries taken without counts, spoils the
    // gather.
    const bool noCounts = piece.Total == 0;
    if (noCounts ? FTotal > 0 : FNoCounts && !FEntries.empty()) return pSpoil();
    // A counted piece must agree with the total seen before and must not reach past it. First 8
    // with 3 entries needs a Total of at least 11.
    if (!noCounts && ((FTotal >= 0 && FTotal != piece.Total) ||
                      int(piece.First) + int(piece.Entries.size()) > int(piece.Total)))
        return pSpoil();
    FNoCounts = noCounts;
    FTotal = piece.Total;
    // Checked whole before anything is taken.
    std::vector<std::pair<int, size_t>> fresh;  // place, entry of the piece
    std::set<QByteArray> names;
    // Names already taken, so duplicates across pieces are caught.
    for (const auto& [place, known] : FEntries) names.insert(known.RawName);
    for (size_t i = 0; i < piece.Entries.size(); ++i) {
        const TSDFileNameListData& e = piece.Entries[i];
        const TEntry entry{fSDRawName(e.FileName), e.FileSize, e.DataNumberPerGroup, e.FileFlag};
        if (noCounts) {
            // No place to check: a name already listed (a piece received twice) is not again.
            if (e.FileFlag == 0 && !names.count(entry.RawName) && !fHeldBack(-1, e)) {
                names.insert(entry.RawName);
                // The next free place after those gathered and those already picked from this
                // piece.
                fresh.emplace_back(int(FEntries.size() + fresh.size()), i);
            }
            continue;
        }
        const int place = int(piece.First) + int(i);
        const auto at = FEntries.find(place);
        if (at != FEntries.end()) {
            // A damaged copy of an entry that came sound before changes nothing.
            if (!(at->second == entry) && fSDNameKeepsTheRules(e.FileName)) return pSpoil();
            continue;
        }
        if (fHeldBack(place, e)) continue;
        // A card holds a name once.
        if (!names.insert(entry.RawName).second) return pSpoil();
        fresh.emplace_back(place, i);
    }
    // Nothing is stored until the whole piece has passed, so a spoil midway leaves FEntries as it
    // was.
    for (const auto& [place, i] : fresh) {
        const TSDFileNameListData& e = piece.Entries[i];
        FEntries[place] = {fSDRawName(e.FileName), e.FileSize, e.DataNumberPerGroup, e.FileFlag};
        // Entries with a nonzero flag are stored, so they count toward the total, but they are not
        // reported.
        if (e.FileFlag == 0) ANew.push_back(fListedFile(e, int32_t(piece.First) + int32_t(i)));
    }
    return true;
}

// An empty plan comes back for group length 0 or an index outside [0, AGroups). Example: groups of
// 25, 100 groups, index 90: 512/25 = 20 per request, min(20, 10) = 10 groups, beginning at
// kHeadLen + 2250, 250 bytes.
TSDReadPlan fPlanSDRead(uint8_t AGroupLength, int32_t AGroups, int32_t AReadIndex) {
    TSDReadPlan plan;
    if (AGroupLength == 0 || AReadIndex < 0 || AReadIndex >= AGroups) return plan;
    const int32_t perRequest = kMaxRequestBytes / AGroupLength;
    plan.Groups = std::min(perRequest, AGroups - AReadIndex);
    plan.BeginPointer = kHeadLen + AGroupLength * AReadIndex;
    plan.ReadBytes = uint32_t(AGroupLength) * uint32_t(plan.Groups);
    return plan;
}

QByteArray fSDHeadRequest(const QByteArray& ARawName) {
    QByteArray p(15, '\0');
    // Names longer than 15 bytes are cut; shorter ones are zero-padded.
    std::memcpy(p.data(), ARawName.constData(), size_t(std::min<qsizetype>(15, ARawName.size())));
    return p;
}

QByteArray fSDDataRequest(const QByteArray& ARawName, const TSDReadPlan& APlan) {
    QByteArray p = fSDHeadRequest(ARawName);
    // Offset and length are appended as 4 bytes each in host byte order.
    p.append(reinterpret_cast<const char*>(&APlan.BeginPointer), 4);
    p.append(reinterpret_cast<const char*>(&APlan.ReadBytes), 4);
    return p;
}

QByteArray fSDDeleteRequest(uint8_t AFileType, const QByteArray& ARawName) {
    // The file type byte and a zero byte come before the 15-byte name.
    QByteArray p(2, '\0');
    p[0] = char(AFileType);
    return p + fSDHeadRequest(ARawName);
}

TZOR8CSVFileHead fMakeDownloadedHead(const QString& AName, const TSDFileHeadData& H,
                                     const TMeterControl& AMeter) {
    TZOR8CSVFileHead head;
    SetCsvHeadText(head.CSVFileName, AName);
    head.FileState = FileState_NO_SAVE;
    SetCsvHeadText(head.MeterModelName, MeterModelToStr(H.MeterModel));
    head.MeterModel = H.MeterModel;
    SetCsvHeadText(head.MeterIDName, MeterTextToString(H.OrgName));
    SetCsvHeadText(head.MeterSN, MeterTextToString(H.MeterSN));
    SetCsvHeadText(head.FirmwareVersion, QStringLiteral("%1.%2.%3")
                                             .arg(H.SoftVersion[0])
                                             .arg(H.SoftVersion[1])
                                             .arg(H.SoftVersion[2]));
    head.SampleRateChar = H.SampleRateIDChar;
    SetCsvHeadText(head.SampleRateName, SamplingIntervalToStr(H.SampleRateIDChar));
    head.ChannelNumber = H.ChNumberSum;
    head.IsSupportAT = H.IsSupportAT;
    head.TemperatureUnitClass = fDisplayUnitOf(AMeter.SensorTypeSumData, sensortype::Temperature);
    head.ChannelDef = H.ChData;
    for (size_t c = 0; c < head.ChannelDef.size(); ++c) {
        const TZOR8ChannelRunConfigData& def = head.ChannelDef[c];
        // Channels whose work mode is above Slave get no unit data here.
        if (def.ChannelWorkMode > channelworkmode::Slave) continue;
        TZOR8ChannelLimitData& limit = head.ChannelLimitData[c];
        limit.DefIsValid = def.DefIsValid;
        limit.SensorTypeID = def.SensorTypeID;
        limit.SourUnitClass = fGetDefaultUnitClassBySensorType(def.SensorTypeID);
        limit.DestUnitClass = fDisplayUnitOf(AMeter.SensorTypeSumData, def.SensorTypeID);
    }
    // Called after the sensor types and unit classes are filled in.
    pMakeChannelLimitData(head.ChannelDef, head.ChannelLimitData);
    head.BeginTime = UnixTimeToDateTime(H.StartTime);
    head.EndTime = UnixTimeToDateTime(H.EndTime);
    // By value: std::min takes references, and the field lies unaligned in the packed head.
    const uint32_t groups = H.DataGroupNumber;
    // Clamped, so a count above INT32_MAX does not turn negative.
    head.RecordLength = int32_t(std::min<uint32_t>(groups, INT32_MAX));
    head.CurrentSampleIndex = H.BeginSampleIndex;
    head.FirstSampleIndex = H.BeginSampleIndex;
    head.BeginSampleIndex = H.BeginSampleIndex;
    head.EndSampleIndex = H.EndSampleIndex;
    head.FileCreateTypeID = H.FileCreateTypeID;
    head.FileEndTypeID = H.FileEndTypeID;
    head.GPSDataIsValid = H.GPSDataIsValid;
    head.LongitudeValue = H.LongitudeValue;
    head.LatitudeValue = H.LatitudeValue;
    head.DataLengthPerGroup = H.DataLengthPerGroup;
    head.Rows();
    return head;
}

// A name keeps the rules when it is not empty, has only zero bytes after its first zero, has no
// control byte, DEL or character barred in file names, and its bytes survive decoding and
// re-encoding as meter text.
bool fSDNameKeepsTheRules(const char (&AName)[15]) {
    const QByteArray raw = fSDRawName(AName);
    if (raw.isEmpty()) return false;
    for (qsizetype k = raw.size(); k < qsizetype(sizeof AName); ++k)
        if (AName[k] != 0) return false;
    for (const char c : raw) {
        const auto b = uint8_t(c);
        if (b < 0x20 || b == 0x7F || std::strchr("\\/:*?\"<>|", c)) return false;
    }
    // Bytes above 0x7F must be characters of the code page, each whole.
    const QString text = MeterTextToString(AName);
    return !text.contains(QChar::ReplacementCharacter) && EncodeMeterText(text) == raw;
}

// The first fault found is returned; an empty string means the head agrees. Example: begin 100
// with 50 groups needs end 149. An end below begin wraps in unsigned subtraction and mismatches.
QString fSDHeadFault(const TSDFileHeadData& AHead, const TFileListData& AFile) {
    // By value: the fields lie unaligned in the packed head.
    const uint32_t groups = AHead.DataGroupNumber, begin = AHead.BeginSampleIndex,
                   end = AHead.EndSampleIndex;
    const int32_t start = AHead.StartTime, stop = AHead.EndTime;
    if (AHead.DataLengthPerGroup != AFile.DataNumberPerGroup)
        return QStringLiteral("文件头的每组数据长度[%1]与文件列表的[%2]不同.")
            .arg(AHead.DataLengthPerGroup)
            .arg(AFile.DataNumberPerGroup);
    if (groups > 0 && end - begin != groups - 1)
        return QStringLiteral("文件头的采样序号[%1-%2]与组数[%3]不符.")
            .arg(begin)
            .arg(end)
            .arg(groups);
    if (stop < start)
        return QStringLiteral("文件头的结束时间[%1]早于开始时间[%2].").arg(stop).arg(start);
    return QString();
}

// The row at place p must carry sample index ABeginIndex + p, and times must not fall. ATimeBefore
// carries the last time of the previous reply, so the order holds across replies. Example: begin
// 100, first place 20: row 0 must be 120.
TSDRowsFault fCheckSDRows(const std::vector<TZOR8csvRunData>& ARows, uint32_t ABeginIndex,
                          int32_t AFirstPlace, std::optional<int64_t> ATimeBefore) {
    TSDRowsFault f;
    std::optional<int64_t> before = ATimeBefore;
    for (size_t i = 0; i < ARows.size(); ++i) {
        const int32_t place = AFirstPlace + int32_t(i);
        const uint32_t index = ARows[i].SampleIndex;
        const uint32_t wanted = ABeginIndex + uint32_t(place);
        const int64_t time = ARows[i].AcquisitionTime;
        if (index != wanted)
            f.Why = QStringLiteral("文件第[%1]组的采样序号[%2]应为[%3].")
                        .arg(place + 1)
                        .arg(index)
                        .arg(wanted);
        else if (before && time < *before)
            f.Why = QStringLiteral("文件第[%1]组的时间[%2]早于前一组的[%3].")
                        .arg(place + 1)
                        .arg(CsvTimeToStr(time), CsvTimeToStr(*before));
        if (!f.Why.isEmpty()) {
            f.Row = int(i);
            // True only when the reply's first row has the right index but is earlier than the
            // time before, so the fault may lie with the previous group.
            f.ToTheGroupBefore = i == 0 && index == wanted;
            return f;
        }
        // Only rows that passed move the time on.
        before = time;
    }
    return f;
}

// Decodes every whole group that arrived into ARows, even when the reply is short. A short reply
// still sets Error and leaves Ok false.
TSDDecodeResult fDecodeSDFileData(const TSDFileRealDataResult& AReply, size_t APayloadLength,
                                  uint8_t AGroupLength, int32_t AExpected,
                                  const TZOR8CSVFileHead& AHead, const TSensorTypeSumData& ATypes,
                                  std::vector<TZOR8csvRunData>& ARows) {
    TSDDecodeResult r;
    // Bytes that really arrived: never more than the reply's area or its payload.
    const size_t carried = APayloadLength > kDataHeadLen ? APayloadLength - kDataHeadLen : 0;
    // Capped by the reply's own byte count, by the payload after the head, and by the data area.
    const size_t delivered =
        std::min({size_t(AReply.ReadBytes), carried, size_t(SD_FILE_READ_DATA_LEN)});
    // A negative AExpected counts as 0.
    const size_t wanted = size_t(AGroupLength) * size_t(std::max(AExpected, 0));
    if (AGroupLength < ZOR8_GROUP_HEAD_LEN || AGroupLength > ZOR8_GROUP_MAX_LEN) {
        r.Error = QStringLiteral("每组数据长度[%1]无效.").arg(AGroupLength);
        return r;
    }
    // A short reply still carries whole groups: each one is a row of the file.
    const int32_t whole =
        int32_t(std::min(size_t(std::max(AExpected, 0)), delivered / AGroupLength));
    if (wanted > delivered) {
        r.Error = QStringLiteral("检查文件实时数据异常,请求包长度[%1]实际包长度[%2].")
                      .arg(wanted)
                      .arg(delivered);
        r.CardEnds = size_t(AReply.ReadBytes) < wanted;
    }
    // Unit classes are worked out once per reply, not per row.
    const uint8_t atFrom = fGetDefaultUnitClassBySensorType(sensortype::Temperature);
    const uint8_t atTo = fDisplayUnitOf(ATypes, sensortype::Temperature);
    std::array<uint8_t, ZOR8_GROUP_CHANNELS> from{}, to{};
    for (size_t c = 0; c < ZOR8_GROUP_CHANNELS; ++c) {
        from[c] = fGetDefaultUnitClassBySensorType(AHead.ChannelDef[c].SensorTypeID);
        to[c] = fDisplayUnitOf(ATypes, AHead.ChannelDef[c].SensorTypeID);
    }
    for (int32_t i = 0; i < whole; ++i) {
        const uint8_t* at = AReply.ReadData + size_t(i) * AGroupLength;
        // Each group's second byte must repeat the group length. A mismatch stops decoding, keeps
        // the rows before it, and clears CardEnds, since the data is bad rather than short.
        if (at[1] != AGroupLength) {
            r.Error = QStringLiteral("检查文件实时数据异常,请求包长度[%1]实际包长度[%2].")
                          .arg(AGroupLength)
                          .arg(at[1]);
            r.CardEnds = false;
            return r;
        }
        const TZOR8GroupValues v = fDecodeZOR8Group(fGroupFromBytes(at, AGroupLength));
        TZOR8csvRunData row;
        row.SampleIndex = v.SampleIndex;
        row.AcquisitionTime = UnixTimeToCsvTime(v.TimeStamp);
        if (v.HasAT) row.ATValue = fConverted(atFrom, atTo, v.ATValue);
        for (size_t c = 0; c < ZOR8_GROUP_CHANNELS; ++c) {
            // Channels absent from the group keep the row's default fields.
            if (!v.HasChannel[c]) continue;
            row.ZOR8RealData[c].IsValid = 1;
            row.ZOR8RealData[c].Value = fConverted(from[c], to[c], v.ChannelValue[c]);
        }
        ARows.push_back(row);
        ++r.Groups;
    }
    r.Ok = r.Error.isEmpty();
    return r;
}
