/*
 * TLiveRecording keeps one live recording of a meter in an entry of TMeterRecordings' file map,
 * found by FFileName. Open resets that entry's head and starts its journal. TakeSample then
 * decodes each live sample into a show record and a csv row, stores rows in index order, and sends
 * late, repeated or jumping indices to fPlaceRow or the gap bookkeeping. NoteLastIndex and
 * NoteOpenTail settle the end against the meter's count, and MergeInto places groups read back
 * from the card. FExpect, FFirstIndex and FGroupLength are the intake state that Open resets; Stop
 * clears FFileName, after which File() gives nullptr and intake stops.
 */
#include "uLiveRecording.h"

#include <cmath>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uMeterRecordings.h"
#include "uMeterText.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uRecordingJournal.h"
#include "uSampleGaps.h"
#include "uUnitConvert.h"

namespace {

// Sources shown with the debug messages of the intake, stop and GPS paths.
const QString TAG_NEW = QStringLiteral("ZOR8RunData.pNewRealData");
const QString TAG_REAL = QStringLiteral("TFrameZOR8RunData.pHandleZOR8RealData()");
const QString TAG_STOP = QStringLiteral("ZOR8RunData.pStopRealData");
const QString TAG_GPS = QStringLiteral("FrameZOR8RunData.pHandleMeterGPSDataEvent");

// Default display unit class of a sensor type in the meter's table; AFallback when none.
uint8_t fTableUnitClass(const TMeterControl& AMeter, uint8_t ASensorTypeID, uint8_t AFallback) {
    // The fallback is the starting value, so it stands if the lookup leaves the out-parameter
    // unchanged; the lookup's return value is not checked.
    uint8_t unitClass = AFallback;
    fGetSensorTypeDefaultUnitClass(AMeter.SensorTypeSumData, ASensorTypeID, unitClass);
    return unitClass;
}

}  // namespace

// nullptr when there is no map, no current name (before Open or after Stop), or no entry of that
// name.
TZOR8CSVFileHead* TLiveRecording::File() const {
    TMeterRecordings::TFileMap* files = FRecordings.Files();
    if (!files || FFileName.isEmpty()) return nullptr;
    const auto it = files->find(FFileName);
    return it == files->end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------------------------
// The file

void TLiveRecording::MakeMeterFileHead(const TMeterControl& AMeter, TZOR8CSVFileHead& AHead,
                                       const QString& AFileName, uint8_t AFileCreateTypeID) {
    // The head is reset first: Open hands in files[name], which may still hold the head of an
    // earlier recording of that name.
    AHead = TZOR8CSVFileHead();
    const TMeterControl& mc = AMeter;
    SetCsvHeadText(AHead.CSVFileName, AFileName);
    AHead.FileState = FileState_REAL_DATA;
    AHead.FileCreateTypeID = AFileCreateTypeID;
    // GPS is copied only for a valid fix (IsValid == 1); otherwise the reset head's values stay.
    if (mc.MeterGPSData.IsValid == 1) {
        AHead.GPSDataIsValid = 1;
        AHead.LongitudeValue = mc.MeterGPSData.LongitudeValue;
        AHead.LatitudeValue = mc.MeterGPSData.LatitudeValue;
    }
    AHead.MeterModel = mc.MeterModel;
    SetCsvHeadText(AHead.MeterModelName, MeterModelToStr(mc.MeterModel));
    SetCsvHeadText(AHead.MeterIDName, MeterTextToString(mc.ZOR8MeterCurrentState.OrgName));
    // Three numbers joined by dots, e.g. 1, 2 and 30 give "1.2.30".
    SetCsvHeadText(AHead.FirmwareVersion,
                   QString::number(mc.ZOR8FactoryData.SoftVersion1) + QLatin1Char('.') +
                       QString::number(mc.ZOR8FactoryData.SoftVersion2) + QLatin1Char('.') +
                       QString::number(mc.ZOR8FactoryData.SoftVersion3));
    SetCsvHeadText(AHead.MeterSN, MeterTextToString(mc.MeterOriginalInfo.MeterSN));
    const uint8_t rateCode = mc.ZOR8MeterCurrentState.SampleRate.SampleRateCode;
    AHead.SampleRateChar = rateCode;
    // A rate code of 0 is written as "UnknownRate" and is not handed to SamplingIntervalToStr.
    SetCsvHeadText(AHead.SampleRateName,
                   rateCode == 0 ? QStringLiteral("UnknownRate") : SamplingIntervalToStr(rateCode));
    AHead.ChannelNumber = mc.MeterOriginalInfo.ChannelNumber;
    AHead.IsSupportAT = mc.ZOR8FactoryData.EM_SupportAT;
    AHead.TemperatureUnitClass = fTableUnitClass(mc, sensortype::Temperature, UnitClass::DegC);
    AHead.ChannelDef = fChannelsInUse(mc);
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        const TZOR8ChannelRunConfigData& def = AHead.ChannelDef[c];
        TZOR8ChannelLimitData& limit = AHead.ChannelLimitData[c];
        limit.DefIsValid = def.DefIsValid;
        limit.SensorTypeID = def.SensorTypeID;
        // Unit classes are set only for work modes up to 2; the limits of other channels keep the
        // reset classes.
        if (def.ChannelWorkMode <= 2) {
            limit.SourUnitClass = fGetDefaultUnitClassBySensorType(def.SensorTypeID);
            limit.DestUnitClass = fTableUnitClass(mc, def.SensorTypeID, limit.SourUnitClass);
        }
    }
    // Runs after the loop has given each channel's limits its validity, sensor type and unit
    // classes.
    pMakeChannelLimitData(AHead.ChannelDef, AHead.ChannelLimitData);
    AHead.BeginTime = TCommonFunc::Now();
    AHead.Rows();
    // The counters start at zero; pCountRow and DescribeFile move them.
    AHead.RecordLength = 0;
    AHead.FirstSampleIndex = 0;
    AHead.BeginSampleIndex = 0;
}

TZOR8CSVFileHead& TLiveRecording::Open(const TMeterControl& AMeter, const QString& AFileName,
                                       uint8_t AFileCreateTypeID) {
    // Open comes before Files() is dereferenced here, while File() and the others check it for
    // nullptr.
    FRecordings.Open();
    TMeterRecordings::TFileMap& files = *FRecordings.Files();
    const QString& name = AFileName;
    // A file of the same name from an earlier recording: its rows are on disk before the
    // new recording takes its place and its list entry.
    auto old = files.find(name);
    // An older entry is saved only when its state is still save-pending and the name is not
    // excluded from auto-save; a failed save just shows no message.
    if (old != files.end() && TMeterRecordings::IsSavePending(old->second.FileState) &&
        !FRecordings.SkipOnAutoSave(name)) {
        QString path;
        if (FRecordings.SaveAuto(name, old->second, &path))
            FRecordings.pShowDebugMsg(clr::Orange, TAG_NEW,
                                      QStringLiteral("同名数据文件[") + name +
                                          QStringLiteral("]开始新的采集前自动保存-->") + path);
    }
    // What could not be saved of it stays in its journal for the next start.
    FRecordings.pSetJournalAside(name);
    // Another recording: the file of the last one under this name is not its own.
    FRecordings.ForgetSavedPath(name);
    FRecordings.ClearIncomplete(name);
    // files[name] reuses the old entry or makes a new one; MakeMeterFileHead then overwrites all
    // of it.
    TZOR8CSVFileHead& head = files[name];
    MakeMeterFileHead(AMeter, head, name, AFileCreateTypeID);
    // The journal starts only once the head is complete, so it begins with the new recording's
    // head.
    FRecordings.pStartJournal(name, head);
    FFileName = name;
    // With no expected index the first sample takes the out-of-sequence path, and the group length
    // is learned again from it.
    FExpect = kNoIndex;
    FFirstIndex = 0;
    FGroupLength = 0;
    return head;
}

// For an appended recording the head takes the card file's description; the buffer and file ends
// are begin plus group count, e.g. BufBeginSampleIndex 100 with 20 buffered groups gives
// BufEndSampleIndex 120.
void TLiveRecording::DescribeFile(TZOR8CSVFileHead& AHead, const TAddToSDFileInfo& AInfo) {
    const TAddToSDFileInfo& info = AInfo;
    TZOR8CSVFileHead& head = AHead;
    if (info.GPSDataIsValid == 1) {
        head.GPSDataIsValid = 1;
        head.LongitudeValue = info.LongitudeValue;
        head.LatitudeValue = info.LatitudeValue;
    }
    head.BeginTime = UnixTimeToDateTime(info.StartTime);
    head.RecordLength = static_cast<int32_t>(info.SumGroupNumber);
    head.FirstSampleIndex = info.BeginSampleIndex;
    head.BeginSampleIndex = info.BeginSampleIndex;
    head.EndSampleIndex = info.EndSampleIndex;
    head.BuffGroupNumber = info.BuffGroupNumber;
    head.BufBeginSampleIndex = info.BufBeginSampleIndex;
    head.BufEndSampleIndex = info.BufBeginSampleIndex + info.BuffGroupNumber;
    head.FileGroupNumber = info.FileGroupNumber;
    head.FileBeginSampleIndex = info.BeginSampleIndex;
    head.FileEndSampleIndex = info.BeginSampleIndex + info.FileGroupNumber;
    // The described head reaches the journal at once.
    pJournalHead(head);
}

QString TLiveRecording::FallbackFileName() {
    // Twelve digits of the current time followed by "00", fourteen characters in all.
    return TCommonFunc::Now().toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral("00");
}

// ---------------------------------------------------------------------------------------------
// Intake

void TLiveRecording::SetShowData(const TMeterControl& AMeter, const TZOR8SendRealData& AData,
                                 const TZOR8CSVFileHead& AHead, TZOR8RealDataGroupForShow& AShow,
                                 TZOR8csvRunData& ARow) {
    // The group is decoded once; the show record and the row both take their values from it.
    const TZOR8GroupValues values = fDecodeZOR8Group(AData.GroupData);
    const int64_t csvTime = UnixTimeToCsvTime(values.TimeStamp);
    // Only the values: the texts are made when a view draws (pFormatShowTexts).
    AShow.SampleIndex = values.SampleIndex;
    AShow.CsvTime = csvTime;
    // The AT and every channel are cleared first: AShow and ARow are reused for each sample, so a
    // channel missing from this group shows as invalid and not with the last value.
    AShow.ATIsValid = false;
    AShow.ATUnitClass = 0;
    AShow.ATValue = 0.0f;
    ARow = TZOR8csvRunData();
    ARow.SampleIndex = values.SampleIndex;
    ARow.AcquisitionTime = csvTime;
    ARow.ATValue = 0.0f;
    for (TZOR8RealDataForShow& show : AShow.ShowData) {
        show.IsValid = false;
        show.fConvertValue = 0.0f;
        show.OverflowTag = 0;
        show.SensorUnitID = 0;
        show.UnitClass = 0;
    }

    if (values.HasAT) {
        // A NaN AT goes to the show record as it is, but ATIsValid stays false and the row keeps
        // 0.
        if (std::isnan(values.ATValue)) {
            AShow.ATValue = values.ATValue;
        } else {
            const uint8_t atClass =
                fTableUnitClass(AMeter, sensortype::Temperature, UnitClass::DegC);
            // converted starts as the raw value and then takes the value converted from degrees
            // Celsius to the table's class.
            float converted = values.ATValue;
            fConvertUnitValue(UnitClass::DegC, atClass, converted, values.ATValue);
            AShow.ATIsValid = true;
            ARow.ATValue = converted;
            AShow.ATValue = converted;
            AShow.ATUnitClass = atClass;
        }
    }

    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        if (!values.HasChannel[c]) continue;
        TZOR8RealDataForShow& show = AShow.ShowData[c];
        TZOR8RealData& cell = ARow.ZOR8RealData[c];
        const uint8_t type = AMeter.ZOR8ArrayChannelRunConfigData[c].SensorTypeID;
        // Types 1..3 as the meter's table gives them; a thermal resistor (4) is a temperature
        // like a thermocouple. Any other type has no unit: the channel shows as without sensor.
        if (type < sensortype::Unknown || type > sensortype::ThermalResistor) {
            // Such a channel shows "-" with no unit or flag, and its row cell is marked invalid.
            show.IsValid = false;
            show.SensorStrValue = QStringLiteral("-");
            show.shortUnitName.clear();
            show.FlagStrValue.clear();
            cell.IsValid = 0;
            continue;
        }
        show.IsValid = true;
        cell.IsValid = 1;
        // Source is the type's default class and the destination is the table's class for the
        // type, falling back to the source, so a type with no table entry is converted to its own
        // class.
        const uint8_t source = fGetDefaultUnitClassBySensorType(type);
        const uint8_t dest = fTableUnitClass(AMeter, type, source);
        float converted = values.ChannelValue[c];
        fConvertUnitValue(source, dest, converted, values.ChannelValue[c]);
        cell.Value = converted;
        show.fConvertValue = converted;
        show.UnitClass = dest;
        // The overflow tag compares the converted value, in the destination class, with the
        // channel's limits in the file head.
        show.OverflowTag = fChannelOverflow(dest, AHead.ChannelLimitData[c], converted);
    }
}

void TLiveRecording::ExpectFirstIndex(uint32_t AIndex) {
    FExpect = kNoIndex;
    FFirstIndex = AIndex;
}

void TLiveRecording::ExpectAfter(uint32_t AIndex) {
    // Computed in 64 bits, so an AIndex of UINT32_MAX expects 2^32 rather than wrapping to 0.
    FExpect = uint64_t(AIndex) + 1;
    FFirstIndex = 0;
}

TLiveRecording::TTaken TLiveRecording::TakeSample(const TMeterControl& AMeter,
                                                  const TZOR8SendRealData& AData, bool AAppending) {
    TZOR8CSVFileHead* head = File();
    if (!head) {
        FRecordings.pShowDebugMsg(clr::Blue, TAG_REAL,
                                  QStringLiteral("采集值处理时依据当前文件名称[") + FFileName +
                                      QStringLiteral("]没有找到数据!"));
        // Without the file nothing is decoded or stored.
        return TTaken::None;
    }
    SetShowData(AMeter, AData, *head, FShow, FRow);
    // The first live sample tells the recording's group length, also when it is appended (its
    // first live sample comes in order after the groups the append reads): the samples it may
    // lose later are read back from the card in groups of that length.
    if (FGroupLength == 0) FGroupLength = AData.GroupData.GroupDataLength;
    // The sample due: one comparison. Any other index has its own path.
    if (FRow.SampleIndex != FExpect) return fTakeOutOfSequence(*head, AData, AAppending);
    // The row is stored first: the grid and the curves read it from the file's store. A row of
    // this index read back from the meter before it came live is kept as it is.
    ++FExpect;
    // FExpect has moved on already, so a row found in the store does not stall the sequence;
    // fPlaceRow then reports it as repeat or set aside, and it is not counted.
    if (!head->Rows().AddIfAbsent(FRow)) return fPlaceRow(FFileName, *head, FRow);
    pCountRow(*head, AAppending);
    return TTaken::InOrder;
}

void TLiveRecording::pCountRow(TZOR8CSVFileHead& AHead, bool AAppending) {
    // The row reaches the journal, and the file's end index becomes this sample's.
    pJournalRow(AHead, FRow);
    AHead.EndSampleIndex = FRow.SampleIndex;
    if (AAppending) {
        // An appended recording counts on from the card's group count that DescribeFile set; a
        // fresh one takes the number of rows in its store.
        AHead.RecordLength += 1;
    } else {
        AHead.RecordLength = AHead.Rows().Count();
        // One line per sample only where the debug pane is meant to be read.
        if (gSystemRunData.DebugLevel >= 2)
            FRecordings.pShowDebugMsg(clr::DarkOrange, TAG_REAL,
                                      QStringLiteral("实时数据采样序号[") +
                                          QString::number(FRow.SampleIndex) + QStringLiteral("]."));
    }
}

TLiveRecording::TTaken TLiveRecording::fTakeOutOfSequence(TZOR8CSVFileHead& AHead,
                                                          const TZOR8SendRealData& AData,
                                                          bool AAppending) {
    const uint32_t index = FRow.SampleIndex;
    // A late index below the expected one fills a gap or is a repeat; a filled gap in a fresh
    // recording recounts its length from the store.
    if (FExpect != kNoIndex && index < FExpect) {
        const TTaken taken = fPlaceRow(FFileName, AHead, FRow);
        if (taken == TTaken::Filled && !AAppending) AHead.RecordLength = AHead.Rows().Count();
        return taken;
    }
    // The first sample, or one after samples that never came.
    const uint64_t from = FExpect == kNoIndex ? FFirstIndex : FExpect;
    FExpect = uint64_t(index) + 1;
    // E.g. FExpect 50 and index 55 record 50..54 as lost, less any rows already read back; a from
    // of 0 records no gap.
    const bool gap = from != 0 && index > from && pAddGap(AHead, uint32_t(from), index - 1, false);
    if (!AHead.Rows().AddIfAbsent(FRow)) return fPlaceRow(FFileName, AHead, FRow);
    pCountRow(AHead, AAppending);
    return gap ? TTaken::AfterGap : TTaken::InOrder;
}

bool TLiveRecording::NoteLastIndex(uint32_t AFirst, int32_t ACount) {
    TZOR8CSVFileHead* head = File();
    if (!head || ACount <= 0) return false;
    // The meter's last index, e.g. AFirst 1 and ACount 100 give 100, in 64 bits so the sum cannot
    // wrap.
    const uint64_t last = uint64_t(AFirst) + uint64_t(ACount) - 1;
    // Missing samples are counted from the next expected index, or from AFirst when none came.
    const uint64_t from = FExpect == kNoIndex ? AFirst : FExpect;
    // A last index beyond 32 bits changes nothing.
    if (last > UINT32_MAX) return false;
    // An index beyond the count came (damaged on the line): what it jumped over past the count
    // the meter never recorded.
    if (from > last + 1) {
        // Samples go on past the count: the count is what the line changed, and the card file's
        // end tells where the recording ends.
        if (head->Rows().ContainsKey(uint32_t(last) + 1)) return NoteOpenTail(AFirst);
        pSetAsideAbove(FFileName, *head, uint32_t(last));
    }
    // Every sample up to the count came (or was set aside): no gap and FExpect stays.
    if (from > last) return false;
    FExpect = last + 1;
    // E.g. FExpect 96 with last 100 records 96..100 as lost, less rows already stored; the
    // sequence then expects 101.
    return pAddGap(*head, uint32_t(from), uint32_t(last), true);
}

bool TLiveRecording::EndsAt(const QString& AName, uint32_t ALast) {
    TMeterRecordings::TFileMap* files = FRecordings.Files();
    const auto it = files ? files->find(AName) : TMeterRecordings::TFileMap::iterator();
    // files is checked before the iterator is compared, so the default iterator made when there is
    // no map is never used.
    if (!files || it == files->end()) return false;
    pSetAsideAbove(AName, it->second, ALast);
    return true;
}

// The recordings are told nothing was recorded above ALast, then the rows of higher keys move one
// by one to the file beside.
void TLiveRecording::pSetAsideAbove(const QString& AName, TZOR8CSVFileHead& AHead, uint32_t ALast) {
    FRecordings.NotRecordedAbove(AName, ALast);
    // Rows under such an index hold a sample whose index the line changed: kept beside.
    TZOR8csvRunDataMap& rows = AHead.Rows();
    // p is not advanced: removing the row at p brings the next higher key to position p.
    for (size_t p = rows.fLowerBound(ALast + 1); p < rows.Size();) {
        const uint32_t key = rows.KeyAt(p);
        TZOR8csvRunData row;
        // A key that cannot be read ends the walk.
        if (!rows.TryGetValue(key, row)) break;
        FRecordings.SetAside(AName, AHead, row);
        rows.Remove(key);
        FRecordings.pShowDebugMsg(
            clr::Maroon, TAG_REAL,
            fLangText(QStringLiteral("文件[%1]的第[%2]行超出仪表的采样数[%3]:移到旁边的文件."),
                      QStringLiteral("Row %2 of [%1] lies beyond the meter's %3 samples: it is "
                                     "kept in a file beside the recording."),
                      QStringLiteral("La ligne %2 de [%1] dépasse les %3 échantillons de "
                                     "l'appareil : elle est gardée dans un fichier à côté."))
                .arg(AName)
                .arg(key)
                .arg(ALast));
    }
}

// For a stop without the meter's count: everything from the expected index (or AFirst) on is
// marked lost up to the open end, to be read from the card, and no index is expected any more.
bool TLiveRecording::NoteOpenTail(uint32_t AFirst) {
    TZOR8CSVFileHead* head = File();
    if (!head) return false;
    const uint64_t from = FExpect == kNoIndex ? AFirst : FExpect;
    if (from > TIndexRanges::kOpenEnd) return false;
    FExpect = kNoIndex;
    return pAddGap(*head, uint32_t(from), TIndexRanges::kOpenEnd, true);
}

// Walks the stored rows inside AFirst..ALast in key order and keeps the runs between them: AFirst
// 10, ALast 15 with rows 12 and 13 give 10..11 and 14..15. False when no index is missing.
bool TLiveRecording::pAddGap(TZOR8CSVFileHead& AHead, uint32_t AFirst, uint32_t ALast,
                             bool AAtStop) {
    // Rows read back from the meter before their samples came live are no gap.
    TIndexRanges lost;
    const TZOR8csvRunDataMap& rows = AHead.Rows();
    uint32_t from = AFirst;
    for (size_t p = rows.fLowerBound(AFirst); p < rows.Size() && from <= ALast; ++p) {
        const uint32_t key = rows.KeyAt(p);
        if (key > ALast) break;
        if (key > from) lost.Add(from, key - 1);
        from = key + 1;
        // from wraps to 0 after key UINT32_MAX; the check below then adds no tail run.
        if (from == 0) break;  // the last index there is
    }
    if (from != 0 && from <= ALast) lost.Add(from, ALast);
    if (lost.IsEmpty()) return false;
    for (const auto& [first, last] : lost.Ranges())
        FRecordings.AddGap(FFileName, first, last, false);
    // An open end gets its own message and no index count.
    if (ALast == TIndexRanges::kOpenEnd) {
        FRecordings.pShowDebugMsg(
            clr::Maroon, TAG_REAL,
            fLangText(
                QStringLiteral("文件[%1]停止时不知道仪表记录了多少个采样:采样[%2]待从SD卡读取."),
                QStringLiteral("[%1] stopped without the meter's count of its samples: "
                               "samples %2 are to be read from its card."),
                QStringLiteral("[%1] s'est arrêté sans le nombre d'échantillons de "
                               "l'appareil : les échantillons %2 sont à lire sur sa carte."))
                .arg(FFileName, lost.Text()));
        return true;
    }
    const QString text =
        AAtStop
            ? fLangText(QStringLiteral("文件[%1]停止时仪表记录到第[%2]个采样:采样[%3]没有收到."),
                        QStringLiteral("[%1] stopped with %2 samples recorded on the meter: "
                                       "samples %3 never came."),
                        QStringLiteral("[%1] s'est arrêté avec %2 échantillons enregistrés "
                                       "sur l'appareil : les échantillons %3 ne sont pas "
                                       "arrivés."))
            : fLangText(QStringLiteral("文件[%1]的采样序号跳到[%2]:采样[%3]没有收到."),
                        QStringLiteral("The sample index of [%1] jumped to %2: samples %3 "
                                       "never came."),
                        QStringLiteral("L'indice d'échantillon de [%1] a sauté à %2 : les "
                                       "échantillons %3 ne sont pas arrivés."));
    FRecordings.pShowDebugMsg(
        clr::Maroon, TAG_REAL,
        text.arg(FFileName).arg(AAtStop ? ALast : ALast + uint64_t(1)).arg(lost.Text()));
    return true;
}

TLiveRecording::TTaken TLiveRecording::fPlaceRow(const QString& AName, TZOR8CSVFileHead& AHead,
                                                 const TZOR8csvRunData& ARow) {
    TZOR8csvRunDataMap& rows = AHead.Rows();
    // A new index fills a gap: the row is journaled and the recordings learn the gap lost it.
    if (rows.AddIfAbsent(ARow)) {
        pJournalRow(AHead, ARow);
        FRecordings.GapFilled(AName, ARow.SampleIndex);
        return TTaken::Filled;
    }
    TZOR8csvRunData held;
    // The same index with an equal sample is a plain repeat; a different sample goes to the file
    // beside.
    if (rows.TryGetValue(ARow.SampleIndex, held) && fSameSample(held, ARow)) return TTaken::Repeat;
    // Kept aside before: the same sample again.
    return FRecordings.SetAside(AName, AHead, ARow).isEmpty() ? TTaken::Repeat : TTaken::SetAside;
}

bool TLiveRecording::MergeGroup(const TMeterControl& AMeter, const TZOR8SendRealData& AGroup) {
    // true unless there is no current file or its entry is gone.
    return MergeInto(AMeter, FFileName, AGroup) != TTaken::None;
}

TLiveRecording::TTaken TLiveRecording::MergeInto(const TMeterControl& AMeter, const QString& AName,
                                                 const TZOR8SendRealData& AGroup) {
    TMeterRecordings::TFileMap* files = FRecordings.Files();
    if (!files || AName.isEmpty()) return TTaken::None;
    const auto it = files->find(AName);
    if (it == files->end()) return TTaken::None;
    // The merge uses its own show record and row, so the live FShow and FRow of the sample in
    // progress are untouched.
    SetShowData(AMeter, AGroup, it->second, FMergedShow, FMergedRow);
    return fPlaceRow(AName, it->second, FMergedRow);
}

void TLiveRecording::pJournalRow(TZOR8CSVFileHead& AHead, const TZOR8csvRunData& ARow) {
    // A head without a journal keeps its rows in memory only.
    if (AHead.Journal) AHead.Journal->pAddRow(ARow);
}

void TLiveRecording::pJournalHead(TZOR8CSVFileHead& AHead) {
    if (AHead.Journal) AHead.Journal->pWriteHead(AHead);
}

bool TLiveRecording::TakeGPS(const TMeterGPSData& AData) {
    TZOR8CSVFileHead* head = File();
    if (!head) return false;
    // An invalid fix clears the flag but its coordinates are still copied; the head goes to the
    // journal either way.
    head->GPSDataIsValid = AData.IsValid == 1 ? 1 : 0;
    head->LongitudeValue = AData.LongitudeValue;
    head->LatitudeValue = AData.LatitudeValue;
    pJournalHead(*head);
    FRecordings.pShowDebugMsg(clr::Ivory, TAG_GPS,
                              QStringLiteral("采集过程中收到GPS数据: 经度(") +
                                  QString::number(AData.LongitudeValue) + QStringLiteral(")纬度(") +
                                  QString::number(AData.LatitudeValue) + QStringLiteral(")"));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stop

bool TLiveRecording::Stop(uint8_t AFileEndTypeID, bool AAutoSave) {
    TZOR8CSVFileHead* head = File();
    if (!head) return false;
    // The name is copied because FFileName is cleared at the end.
    const QString name = FFileName;
    // The state is set before the save, so a file that is not saved is left unsaved with its end
    // time and end type.
    head->FileState = FileState_NO_SAVE;
    head->EndTime = TCommonFunc::Now();
    head->FileEndTypeID = AFileEndTypeID;
    // Its end reaches the journal before the save that replaces it.
    FRecordings.pJournalHead(name);
    bool saved = false;
    // The map key names the entry even when the head's text was cut to its field.
    if (AAutoSave && !FRecordings.SkipOnAutoSave(name)) {
        saved = FRecordings.SaveAuto(name, *head);
        if (saved)
            FRecordings.pShowDebugMsg(clr::Orange, TAG_STOP,
                                      QStringLiteral("选择自动保存模式时数据文件[") + name +
                                          QStringLiteral("]-->自动保存."));
    }
    // Without a save, the unsaved state is announced here.
    if (!saved) emit FRecordings.FileStateChanged(name, FileState_NO_SAVE);
    // The samples it set aside are kept the same way.
    if (AAutoSave) FRecordings.SaveAsideOf(name);
    FRecordings.pShowDebugMsg(clr::Maroon, TAG_STOP,
                              QStringLiteral("数据文件[") + name + QStringLiteral("]-->停止采集."));
    // From here File() gives nullptr, so TakeSample, NoteLastIndex and TakeGPS do nothing until
    // the next Open.
    FFileName.clear();
    return saved;
}
