// Append of a recording that the meter was already running when its page came: its description,
// the groups of the meter's buffer and the groups stored on its card, while live groups keep
// arriving. Every read waits for its own reply; one that stays unanswered is sent again a few
// times, then the append ends and the live recording goes on.

#include <QDateTime>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstring>

#include "uAppDataDef.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uFrameZOR8RunData.h"
#include "uFrameZOR8RunDataDigit.h"
#include "uFrameZOR8RunDataGrid.h"
#include "uFrameZOR8RunDataLine.h"
#include "uMeterDialog.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

namespace {

const QString TAG_APPEND = QStringLiteral("ZOR8RunData.pHandleAddToMeterReturnDataEvent");
const QString TAG_APPEND_READ = QStringLiteral("ZOR8RunData.pHandleReadSDFileDataResultEvent");
const QString TAG_MERGE = QStringLiteral("ZOR8RunData.fHandleZOR8SDFileData");
const QString TAG_TIMEOUT = QStringLiteral("ZOR8RunData.TimerForAppendReadTimer");

QString Hex4(int32_t AValue) {
    return QStringLiteral("%1").arg(AValue, 4, 16, QLatin1Char('0')).toUpper();
}

int32_t fClampCount(uint64_t ACount) {
    return static_cast<int32_t>(std::min<uint64_t>(ACount, INT32_MAX));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reads and their replies

void TFrameZOR8RunData::SetAppendReadTimeout(int AMilliseconds) {
    TimerForAppendRead->setInterval(AMilliseconds);
}

bool TFrameZOR8RunData::fIsAppendReadPending() const {
    return FAppendRead != TAppendRead::None;
}

void TFrameZOR8RunData::pSendAppendRead(TAppendRead ARead, const QString& APrompt) {
    FAppendRead = ARead;
    FAppendResends = 0;
    FAppendPrompt = APrompt;
    pSendAppendReadAgain();
}

void TFrameZOR8RunData::pSendAppendReadAgain() {
    if (TCommHandle* handle = fCommHandle()) {
        const QString& id = FMeterControl.CommID;
        switch (FAppendRead) {
            case TAppendRead::Description:
                handle->pCommonGetCmd(id, CMD_CHAR_ZOR8_ADDTO_REAL_DATA,
                                      static_cast<uint8_t>(ADDTO_TYPE_SD_FILE_INFO), FAppendPrompt);
                break;
            case TAppendRead::Buffer:
                handle->pCommonGetCmd(id, CMD_CHAR_ZOR8_ADDTO_REAL_DATA,
                                      static_cast<uint8_t>(ADDTO_TYPE_BUF_DATA), FAppendPrompt);
                break;
            case TAppendRead::Card:
                handle->pCommonGetCmd(id, SD_GET_FILE_DATA, static_cast<uint8_t>(0),
                                      reinterpret_cast<const uint8_t*>(&FAppendCardRequest),
                                      static_cast<int>(sizeof(FAppendCardRequest)), FAppendPrompt);
                break;
            case TAppendRead::None:
                return;
        }
    }
    TimerForAppendRead->start();
}

bool TFrameZOR8RunData::fTakeAppendReply(TAppendRead ARead, int32_t ABeginPointer) {
    // A late answer to a read that was sent again, or one nobody asked for, must not be merged
    // a second time (a second description would start the file over).
    if (FAppendRead != ARead ||
        (ARead == TAppendRead::Card && ABeginPointer != FAppendCardRequest.BeginPointer)) {
        pShowDebugMsg(clr::Maroon, TAG_APPEND,
                      QStringLiteral("追加操作收到的回复不是正在等待的回复,不予理会."));
        return false;
    }
    pStopAppendRead();
    return true;
}

void TFrameZOR8RunData::pStopAppendRead() {
    TimerForAppendRead->stop();
    FAppendRead = TAppendRead::None;
}

void TFrameZOR8RunData::TimerForAppendReadTimer() {
    TimerForAppendRead->stop();
    if (FAppendRead == TAppendRead::None || FAcquisionHandleMode != 2) {
        FAppendRead = TAppendRead::None;
        return;
    }
    const QString what = FAppendRead == TAppendRead::Description
                             ? QStringLiteral("追加文件描述信息")
                         : FAppendRead == TAppendRead::Buffer
                             ? QStringLiteral("追加文件缓存数据")
                             : QStringLiteral("文件已存数据[地址:0x") +
                                   Hex4(FAppendCardRequest.BeginPointer) + QLatin1Char(']');
    if (FAppendResends < APPEND_READ_MAX_RESENDS) {
        ++FAppendResends;
        pShowDebugMsg(clr::Maroon, TAG_TIMEOUT,
                      QStringLiteral("读取") + what + QStringLiteral("没有回应,第[") +
                          QString::number(FAppendResends) + QStringLiteral("]次重发."));
        pSendAppendReadAgain();
        return;
    }
    const TAppendRead read = FAppendRead;
    FAppendRead = TAppendRead::None;
    pShowDebugMsg(clr::Red, TAG_TIMEOUT,
                  QStringLiteral("读取") + what + QStringLiteral("重发[") +
                      QString::number(FAppendResends) +
                      QStringLiteral("]次后仍没有回应,追加操作结束,实时采集继续."));
    if (read == TAppendRead::Description) {
        pOpenFallbackRecording();
    } else {
        pEndAppend();
        pMarkAppendIncomplete();
    }
}

void TFrameZOR8RunData::pMarkAppendIncomplete() {
    if (FCurrentMeterFileName.isEmpty() || !fHasDataMapFile(FCurrentMeterFileName)) return;
    const TAddToFileProgress& p = FThisAddToFileData;
    pMarkIncomplete(FCurrentMeterFileName, p.RecordCount, p.RecordSum, true);
}

void TFrameZOR8RunData::pEndAppend() {
    pStopAppendRead();
    FrameZOR8RunDataGrid1->pSort();
    FAcquisionHandleMode = 1;
    PanelProcessBar->hide();
}

void TFrameZOR8RunData::pMergeAppendGroup(const TZOR8SendRealData& AGroup, TZOR8CSVFileHead& AHead,
                                          TZOR8RealDataGroupForShow& AShow, TZOR8csvRunData& ARow) {
    pSetShowData(AGroup, AHead, AShow, ARow);
    AHead.Rows().AddOrSetValue(ARow);
    FrameZOR8RunDataLine1->pHandleZOR8BufData(AGroup, AShow);
    FrameZOR8RunDataDigit1->pHandleZOR8BufData(AGroup, AShow);
    FrameZOR8RunDataGrid1->pHandleZOR8BufData(AGroup, AShow);
}

void TFrameZOR8RunData::pOpenFallbackRecording() {
    // Named like the meter's own recordings (start time and a number), with the number 00 that
    // the meter never gives.
    const QString name = TCommonFunc::Now().toString(QStringLiteral("yyMMddHHmmss")) + "00";
    pShowDebugMsg(clr::Maroon, TAG_APPEND,
                  QStringLiteral("没有收到仪表运行中文件的描述信息,实时数据保存到文件[") + name +
                      QStringLiteral("]."));
    fOpenRecordingFile(name, 0);
    FAcquisionHandleMode = 1;
    PanelProcessBar->hide();
    // Only the groups from now on: the start of the recording is missing.
    pMarkIncomplete(name, 0, 0, true);
}

// ---------------------------------------------------------------------------------------------
// Description and buffered groups

void TFrameZOR8RunData::pHandleAddToMeterReturnDataEvent(const TAddToMeterReturnData& AData) {
    if (FAcquisionHandleMode != 2 || !FCurrentFileData) {
        pShowDebugMsg(clr::Red, TAG_APPEND, QStringLiteral("不在追加操作模式下,追加数据不予理会."));
        return;
    }
    if (AData.AddToDataType == ADDTO_TYPE_SD_FILE_INFO) {
        if (fTakeAppendReply(TAppendRead::Description))
            pHandleAppendDescription(AData.AddToSDFileInfo);
        return;
    }
    if (AData.AddToDataType != ADDTO_TYPE_BUF_DATA) {
        pShowDebugMsg(clr::Red, TAG_APPEND,
                      QStringLiteral("追加操作无效的标识[") + QString::number(AData.AddToDataType) +
                          QStringLiteral("]."));
        return;
    }
    if (fTakeAppendReply(TAppendRead::Buffer)) pHandleAppendBuffer(AData.AddToBufData);
}

void TFrameZOR8RunData::pHandleAppendDescription(const TAddToSDFileInfo& AInfo) {
    const TAddToSDFileInfo& info = AInfo;
    const QString name = MeterTextToString(info.FileName);
    TZOR8CSVFileHead& head = fOpenRecordingFile(name, info.FileCreateTypeID);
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
    BtnGPS->setVisible(head.GPSDataIsValid == 1);
    // What the append has to fetch is fixed now: the groups buffered and those on the card.
    // Live groups from here on come by themselves (while they come, RecordLength grows).
    TAddToFileProgress& p = FThisAddToFileData;
    p = TAddToFileProgress();
    p.FileName = name;
    p.RecordNumber = fClampCount(info.FileGroupNumber);
    p.RecordSum = fClampCount(uint64_t(info.FileGroupNumber) + info.BuffGroupNumber);
    FrameZOR8RunDataLine1->pCreateZOR8BufLine(info.BeginSampleIndex, info.EndSampleIndex,
                                              info.SumGroupNumber);
    pShowDebugMsg(clr::OrangeRed, TAG_APPEND,
                  QStringLiteral("读取追加文件[") + name +
                      QStringLiteral("]描述信息完成,文件名称[") + name +
                      QStringLiteral("]总组数[") + QString::number(info.SumGroupNumber) +
                      QStringLiteral("]已存数据[") + QString::number(info.FileGroupNumber) +
                      QStringLiteral("]缓存数据[") + QString::number(info.BuffGroupNumber) +
                      QStringLiteral("]."));
    const uint64_t total = uint64_t(info.FileGroupNumber) + info.BuffGroupNumber;
    if (total > 100) {
        GaugeRealData->setMaximum(static_cast<int>(std::min<uint64_t>(total, INT32_MAX)));
        GaugeRealData->setValue(0);
        PanelProcessBar->show();
    }
    if (info.BuffGroupNumber > 0) {
        pShowDebugMsg(clr::OrangeRed, TAG_APPEND,
                      QStringLiteral("准备执行追加文件[") + name + QStringLiteral("]缓存数据[") +
                          QString::number(info.BuffGroupNumber) + QStringLiteral("]文件已存数据[") +
                          QString::number(info.FileGroupNumber) + QStringLiteral("]读取操作..."));
        pSendAppendRead(TAppendRead::Buffer, QStringLiteral("读取追加文件缓存数据指令提交."));
    } else if (info.SumGroupNumber > 0) {
        pShowDebugMsg(clr::OrangeRed, TAG_APPEND,
                      QStringLiteral("处理追加文件[") + name +
                          QStringLiteral("]描述信息完成,仪表已经存储了文件数据[") +
                          QString::number(info.SumGroupNumber) +
                          QStringLiteral("]组,需要继续读取文件存储数据..."));
        // Nothing buffered: every group of the recording is on the card, read from the first.
        if (info.FileGroupNumber > 0) pStartCardRead(0);
    } else {
        pShowDebugMsg(
            clr::OrangeRed, TAG_APPEND,
            QStringLiteral("处理追加文件[") + name +
                QStringLiteral("]描述信息完成,仪表还没有开始存储数据,按正常数据处理执行..."));
    }
}

void TFrameZOR8RunData::pHandleAppendBuffer(const TAddToBufData& ABuf) {
    const TAddToBufData& buf = ABuf;
    std::vector<TZOR8SendRealData> groups;
    int64_t cutLength = 0;
    const QString counts = QString::number(buf.BuffGroupNumber) + QStringLiteral("]总长度[") +
                           QString::number(buf.SumDataLength) + QStringLiteral("]实际长度[");
    // Groups of a length no record holds, or more than the reply can carry, are refused like a
    // length that does not add up.
    if (fCutAddToBufData(buf, groups, cutLength) != TAddToBufCheck::OK) {
        pShowDebugMsg(clr::Red, TAG_APPEND,
                      QStringLiteral("追加操作无效的组数[") + counts + QString::number(cutLength) +
                          QStringLiteral("]."));
        // The file keeps its description and the live groups; the stored ones are missing.
        pEndAppend();
        pMarkAppendIncomplete();
        return;
    }
    pShowDebugMsg(clr::WebSkyBlue, TAG_APPEND,
                  QStringLiteral("文件[") + FCurrentMeterFileName +
                      QStringLiteral("]追加操作的组数[") + counts + QString::number(cutLength) +
                      QStringLiteral("]."));
    auto it = FCurrentFileData->find(FCurrentMeterFileName);
    if (FCurrentMeterFileName.isEmpty() || it == FCurrentFileData->end()) return;
    TZOR8CSVFileHead& head = it->second;
    TZOR8RealDataGroupForShow show;
    TZOR8csvRunData row;
    for (const TZOR8SendRealData& group : groups) pMergeAppendGroup(group, head, show, row);
    PanelRealDataNumber->setText(QString::number(head.Rows().Count()));
    TAddToFileProgress& p = FThisAddToFileData;
    p.RecordCount = fClampCount(groups.size());
    // The buffer may have moved on since the description: the groups it let go are on the card
    // now, and are read from there too.
    if (!groups.empty()) {
        const uint32_t first = groups.front().GroupData.SampleIndex;
        const uint64_t onCard =
            first > head.FileBeginSampleIndex ? uint64_t(first - head.FileBeginSampleIndex) : 0;
        if (onCard > uint64_t(p.RecordNumber)) p.RecordNumber = fClampCount(onCard);
    }
    p.RecordSum = fClampCount(uint64_t(p.RecordNumber) + uint64_t(p.RecordCount));
    if (p.RecordNumber == 0) {
        pShowDebugMsg(clr::WebSkyBlue, TAG_APPEND,
                      QStringLiteral("文件已存数据为空,直接按照正常采集流程处理."));
        pEndAppend();
        return;
    }
    pShowDebugMsg(clr::WebSkyBlue, TAG_APPEND,
                  QStringLiteral("文件已存数据数量[") + QString::number(p.RecordNumber) +
                      QStringLiteral("]不为空,还需要继续获取文件已存数据."));
    const uint8_t length = static_cast<uint8_t>(buf.GroupDataLength & 0xFF);
    if (length == 0) {
        pShowDebugMsg(clr::Red, QStringLiteral("TMainBaseBLL.fHandleZOR8FileRealData"),
                      QStringLiteral("每组数据长度不能为0."));
        pEndAppend();
        pMarkAppendIncomplete();
        return;
    }
    pStartCardRead(length);
}

// ---------------------------------------------------------------------------------------------
// Groups stored on the card

void TFrameZOR8RunData::pStartCardRead(uint8_t ALength) {
    TAddToFileProgress& p = FThisAddToFileData;
    p.DataNumberPerGroup = ALength;
    p.FileName = FCurrentMeterFileName;
    p.CurrentReadIndex = 0;
    p.CurrentReadNum = 0;
    GaugeRealData->setValue(std::min(p.RecordCount, GaugeRealData->maximum()));
    TSDFileReadRequest& request = FAppendCardRequest;
    request = TSDFileReadRequest{};
    StringToMeterText(p.FileName, request.FileName);
    request.BeginPointer = SD_FILE_DATA_OFFSET;
    QString prompt = QStringLiteral("读取文件运行数据指令[地址:0x") + Hex4(SD_FILE_DATA_OFFSET);
    if (ALength == 0) {
        // The first reply tells the group length; as many whole groups as fit are taken.
        request.ReadBytes = SD_FILE_READ_BYTES;
        prompt += QStringLiteral("][字节") + QString::number(request.ReadBytes) +
                  QStringLiteral("]提交.");
    } else {
        const int32_t k = int32_t(SD_FILE_READ_BYTES / ALength);
        p.CurrentReadNum = k > p.RecordNumber ? p.RecordNumber : k;
        request.ReadBytes = uint32_t(ALength) * uint32_t(p.CurrentReadNum);
        prompt += QStringLiteral("][每组") + QString::number(ALength) +
                  QStringLiteral("字节][字节") + QString::number(request.ReadBytes) +
                  QStringLiteral("]提交.");
    }
    pSendAppendRead(TAppendRead::Card, prompt);
}

bool TFrameZOR8RunData::fHandleZOR8SDFileData(const TSDFileRealDataResult& AData, bool& AEnd,
                                              TSDFileReadRequest& ANext) {
    AEnd = false;
    const QString replyName = MeterTextToString(AData.FileName);
    if (replyName != FCurrentMeterFileName) {
        pShowDebugMsg(clr::Red, TAG_MERGE,
                      QStringLiteral("读取的数据文件名称[") + replyName +
                          QStringLiteral("]与当前名称[") + FCurrentMeterFileName +
                          QStringLiteral("]不一致."));
        return false;
    }
    auto it = FCurrentFileData ? FCurrentFileData->find(FCurrentMeterFileName)
                               : TZOR8CSVFileHeadList::iterator();
    if (!FCurrentFileData || it == FCurrentFileData->end()) {
        pShowDebugMsg(clr::Red, TAG_MERGE,
                      QStringLiteral("没有找到文件名称[") + FCurrentMeterFileName +
                          QStringLiteral("]对应的数据."));
        return false;
    }
    TZOR8CSVFileHead& head = it->second;
    TAddToFileProgress& p = FThisAddToFileData;
    // The reply cannot carry more than its record holds, whatever it claims.
    const uint32_t delivered =
        std::min<uint32_t>(AData.ReadBytes, static_cast<uint32_t>(sizeof(AData.ReadData)));
    if (p.DataNumberPerGroup == 0) {
        const uint8_t length = delivered >= ZOR8_GROUP_HEAD_LEN ? AData.ReadData[1] : 0;
        if (length < ZOR8_GROUP_HEAD_LEN || length > ZOR8_GROUP_MAX_LEN) {
            pShowDebugMsg(clr::Red, TAG_MERGE,
                          QStringLiteral("文件已存数据的组长度[") + QString::number(length) +
                              QStringLiteral("]无效."));
            return false;
        }
        p.DataNumberPerGroup = length;
        p.CurrentReadNum = std::min(int32_t(SD_FILE_READ_BYTES / length), p.RecordNumber);
    }
    const uint32_t length = p.DataNumberPerGroup;
    const uint32_t asked = uint32_t(std::max(p.CurrentReadNum, 0));
    // A reply shorter than asked (the card file ends there for now) still carries whole groups:
    // every one of them is taken.
    const uint32_t whole = std::min(asked, delivered / length);
    if (whole < asked)
        pShowDebugMsg(clr::Red, TAG_MERGE,
                      QStringLiteral("检查文件实时数据异常,请求包长度[") +
                          QString::number(length * asked) + QStringLiteral("]实际包长度[") +
                          QString::number(AData.ReadBytes) + QStringLiteral("]."));
    int merged = 0;
    bool consistent = true;
    TZOR8RealDataGroupForShow show;
    TZOR8csvRunData row;
    for (uint32_t i = 0; i < whole; ++i) {
        TZOR8SendRealData group{};
        group.GroupData = fGroupFromBytes(AData.ReadData + size_t(i) * length, length);
        if (group.GroupData.GroupDataLength != length) {
            pShowDebugMsg(clr::Red, TAG_MERGE,
                          QStringLiteral("检查文件实时数据异常,请求包长度[") +
                              QString::number(length) + QStringLiteral("]实际包长度[") +
                              QString::number(group.GroupData.GroupDataLength) +
                              QStringLiteral("]."));
            consistent = false;
            break;
        }
        pMergeAppendGroup(group, head, show, row);
        ++merged;
    }
    if (merged > 0) PanelRealDataNumber->setText(QString::number(head.Rows().Count()));
    pShowDebugMsg(clr::Orange, TAG_MERGE,
                  QStringLiteral("处理追加文件数据,起始序号[") +
                      QString::number(p.CurrentReadIndex) + QStringLiteral("]之前已处理总组数[") +
                      QString::number(p.RecordCount) + QStringLiteral("]应数据组数[") +
                      QString::number(p.CurrentReadNum) + QStringLiteral("]本次数据组数[") +
                      QString::number(merged) + QStringLiteral("]记录组总数[") +
                      QString::number(p.RecordSum) + QStringLiteral("]."));
    p.RecordCount += merged;
    GaugeRealData->setValue(std::min(p.RecordCount, GaugeRealData->maximum()));
    p.CurrentReadIndex += merged;
    ANext = TSDFileReadRequest{};
    std::memcpy(ANext.FileName, AData.FileName, sizeof(ANext.FileName));
    // Never past the groups the card held when the read began: the live ones come by themselves.
    if (p.RecordNumber > p.CurrentReadIndex) {
        const int32_t rest = p.RecordNumber - p.CurrentReadIndex;
        const int32_t k = int32_t(SD_FILE_READ_BYTES / length);
        p.CurrentReadNum = k > rest ? rest : k;
        ANext.ReadBytes = length * uint32_t(p.CurrentReadNum);
        ANext.BeginPointer = SD_FILE_DATA_OFFSET + int32_t(length) * p.CurrentReadIndex;
    } else {
        AEnd = true;
    }
    return consistent && merged > 0;
}

void TFrameZOR8RunData::pHandleReadSDFileDataResultEvent(const TSDFileRealDataResult& AData) {
    if (FAcquisionHandleMode != 2) {
        // While a window of this meter is open (the stored files), the replies are its own.
        if (TMeterDialog::fDialogsOf(FMeterControl.CommID).empty())
            pShowDebugMsg(clr::Black, TAG_APPEND_READ,
                          QStringLiteral("不在追加操作模式下,读取的文件数据不予理会."));
        return;
    }
    if (!fTakeAppendReply(TAppendRead::Card, AData.BeginPointer)) return;
    static const QString tag = QStringLiteral("ZOR8DownLoad.BLLCmdHandleEvent");
    pShowDebugMsg(clr::Purple, tag,
                  QStringLiteral("收到CommID[") + FMeterControl.CommID +
                      QStringLiteral("]SD卡指定文件采集数据信息."));
    pShowDebugMsg(clr::Purple, tag,
                  QStringLiteral("收到追加文件[") + MeterTextToString(AData.FileName) +
                      QStringLiteral("]采集数据信息,本次读取[") + QString::number(AData.ReadBytes) +
                      QStringLiteral("]字节."));
    bool end = false;
    TSDFileReadRequest next{};
    if (fHandleZOR8SDFileData(AData, end, next) && !end) {
        const QString prompt = QStringLiteral("继续读取文件运行数据指令[地址:0x") +
                               Hex4(next.BeginPointer) + QStringLiteral("][字节") +
                               QString::number(next.ReadBytes) + QStringLiteral("]提交.");
        pShowDebugMsg(clr::Purple, TAG_APPEND_READ, prompt);
        FAppendCardRequest = next;
        pSendAppendRead(TAppendRead::Card, prompt);
        return;
    }
    pEndAppend();
    pShowDebugMsg(clr::Purple, TAG_APPEND_READ,
                  QStringLiteral("追加文件[") + FCurrentMeterFileName +
                      QStringLiteral("]采集数据信息提取结束."));
    const TAddToFileProgress& p = FThisAddToFileData;
    if (p.CurrentReadIndex < p.RecordNumber) pMarkAppendIncomplete();
}
