// The reply dispatcher: every decoded frame of every meter comes here from the frame layer, finds
// the row of its packet type and command, and is then handed on to the dialogs that listen and
// the main window's reply pointer. This file holds the dispatch, the rows of the read replies and
// the sensor tables sent in pieces; the rows of the other packet types are in
// uMainBaseBLLAck.cpp.

#include <QString>
#include <array>
#include <cstring>
#include <exception>

#include "uAcqDef.h"
#include "uBaseDefFunc.h"
#include "uMainBaseBLL.h"
#include "uMainBaseBLLDispatchUtil.h"
#include "uMainBaseBLLRows.h"
#include "uProtocolDef.h"

using namespace blldispatch;

// Stores the handle and registers BLLCmdHandleEvent as its frame callback. The lambda holds this,
// so this object must outlive any frame the handle still delivers. A null handle is stored, but no
// callback is registered anywhere.
void TMainBaseBLL::SetCommHandle(TCommHandle* ACommHandle) {
    FCommHandle = ACommHandle;
    if (!FCommHandle) return;
    FCommHandle->SetOnCmdHandleEvent([this](const QString& ACommID, const TCmdHandleData& AData) {
        BLLCmdHandleEvent(ACommID, AData);
    });
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void TMainBaseBLL::BLLCmdHandleEvent(const QString& ACommID, const TCmdHandleData& ACmdHandleData) {
    try {
        // An answer (not a push) to what the read chain waits for shows the meter is heard: its
        // silence count starts again. Its resends are counted on until the chain moves
        // (pNoteChainRequest).
        if (ACmdHandleData.DataType != PACKET_PUSH)
            pNoteMeterReply(ACommID, ACmdHandleData.CmdChar);
        // A row's work may throw here. The catches below only log it, tagged with the command's
        // name.
        TReplyRows::Dispatch(*this, ACommID, ACmdHandleData);
    } catch (const std::exception& E) {
        // The frame still reaches the open dialog: it may be waiting for exactly this reply.
        pShowDebugMsg(clr::Red, kTag(),
                      QStringLiteral("拆分[") + CmdCodeToStr(ACmdHandleData.CmdChar) +
                          QStringLiteral("]消息错误:") + ExceptionText(E));
    } catch (...) {
        pShowDebugMsg(clr::Red, kTag(),
                      QStringLiteral("拆分[") + CmdCodeToStr(ACmdHandleData.CmdChar) +
                          QStringLiteral("]消息错误:?"));
    }
    // Placed outside the try, so every frame is handed over even when its dispatch threw.
    pHandOverCmd(ACommID, ACmdHandleData);
}

namespace {

// The row of each command of each packet type: found at once, whatever the table's order.
class TRowIndex {
public:
    // Built once from the six tables. Each table is filed under its packet type, and each row
    // under type and command. A command listed twice in one table keeps the later row. Two tables
    // with the same type would share one slot, and the later table wins it.
    TRowIndex() {
        for (const TPacketTable* t : {&kReadReplies, &kAcceptedCmds, &kExecutedCmds, &kRefusedCmds,
                                      &kPushedData, &kFileListPieces}) {
            FTables[t->Type] = t;
            for (size_t k = 0; k < t->Count; ++k) FRows[t->Type][t->Rows[k].Cmd] = &t->Rows[k];
        }
    }
    const TPacketTable* Table(uint8_t AType) const { return FTables[AType]; }
    const TReplyRow* Row(uint8_t AType, uint8_t ACmd) const { return FRows[AType][ACmd]; }

private:
    std::array<const TPacketTable*, 256> FTables{};
    // 256 by 256 slots, one per packet type byte and command byte, so any pair of uint8_t values
    // is a valid index. They are value-initialized to null, meaning no row.
    std::array<std::array<const TReplyRow*, 256>, 256> FRows{};
};

const TRowIndex& RowIndex() {
    // A function-local static: built on the first call and, under C++11 rules, only once even if
    // first calls run concurrently.
    static const TRowIndex index;
    return index;
}

// Set and Push put a prefix and the CommID before the text; their texts start with "]" to close
// the bracket, so Set with "]x" for ID "A1" gives 设置CommID[A1]x. Rece and Read go through
// fReceText and fReadText. Text and None return the text unchanged.
QString fLineText(const TReplyRow& ARow, const QString& ACommID) {
    const QString text = QString::fromUtf8(ARow.Text);
    switch (ARow.Line) {
        case TLineOf::Rece:
            return fReceText(ACommID, text);
        case TLineOf::Read:
            return fReadText(ACommID, text);
        case TLineOf::Set:
            return QStringLiteral("设置CommID[") + ACommID + text;
        case TLineOf::Push:
            return QStringLiteral("主动上传CommID[") + ACommID + text;
        case TLineOf::Text:
        case TLineOf::None:
            break;
    }
    return text;
}

}  // namespace

void TReplyRows::Dispatch(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData) {
    const TPacketTable* table = RowIndex().Table(AData.DataType);
    // A packet type with no table is logged in red, and no fallback is tried.
    if (!table) {
        ABLL.pShowDebugMsg(clr::Red, kTag(),
                           QStringLiteral("无效的指令类型[%1].").arg(AData.DataType));
        return;
    }
    const TReplyRow* row = RowIndex().Row(AData.DataType, AData.CmdChar);
    if (!row) row = table->Other;
    // Only the 0x16 table has no fallback; there, an unknown command is dropped without a line.
    if (!row) return;
    // The row's own line is written before its work, so any lines the work writes come after it.
    if (row->Line != TLineOf::None) Line(ABLL, *row, fLineText(*row, ACommID));
    // A row with no work writes only its line, and next stays false.
    const bool next = row->Work && row->Work(ABLL, ACommID, AData, *row);
    // A chain row moves the read chain on only when its work returns true. A chain row whose work
    // returns false, or that has no work, leaves the chain where it is.
    if (row->Chain && next) ABLL.pHandleReadChainStep(ACommID, AData.CmdChar);
}

// Frames go first to FReplyChannel, whose failures are logged through the callback, then to
// FOnCmdHandleEvent. BLLCmdHandleEvent calls this outside its own try, so the catches below keep a
// listener's exception from reaching the comm handle.
void TMainBaseBLL::pHandOverCmd(const QString& ACommID, const TCmdHandleData& AData) {
    static const QString tag = QStringLiteral("BLLCmdHandleEvent.OnCmdHandleEvent");
    FReplyChannel.Offer(ACommID, AData, [this, &AData](const QString& AWhat) {
        pShowDebugMsg(clr::Red, tag,
                      QStringLiteral("拆分[") + CmdCodeToStr(AData.CmdChar) +
                          QStringLiteral("]消息错误:") + AWhat);
    });
    // With no listener set, the frame is logged and dropped after the reply channel has had it.
    if (!FOnCmdHandleEvent) {
        pShowDebugMsg(clr::Red, kTag(), QStringLiteral("FOnCmdHandleEvent无效-->?????"));
        return;
    }
    try {
        FOnCmdHandleEvent(ACommID, AData);
    } catch (const std::exception& E) {
        pShowDebugMsg(clr::Red, tag,
                      QStringLiteral("拆分[") + CmdCodeToStr(AData.CmdChar) +
                          QStringLiteral("]消息错误:") + ExceptionText(E));
    } catch (...) {
        pShowDebugMsg(
            clr::Red, tag,
            QStringLiteral("拆分[") + CmdCodeToStr(AData.CmdChar) + QStringLiteral("]消息错误:?"));
    }
}

// ---------------------------------------------------------------------------------------------
// Read replies (0x10)

namespace {

using R = TReplyRows;
using B = TMainBaseBLL;
constexpr TTagOf kFull = TTagOf::Full;
constexpr TTagOf kBrackets = TTagOf::Brackets;
constexpr TTagOf kShort = TTagOf::Short;

// Read-reply rows. 0x01 is the code of the prototype's answer and is written as a bare number.
const TReplyRow kReadReplyRows[] = {
    {0x01, clr::Green, kFull, TLineOf::Text, "收到样机回复数据.", &R::Prototype},
    {ALIVE, 0, kFull, TLineOf::None, nullptr, &R::Alive},
    {DEBUG_TEST, clr::Fuchsia, kFull, TLineOf::Text, "测试指令数据读取-->完成."},
    {METER_RUN_STATE, clr::Purple, kBrackets, TLineOf::None, nullptr, &R::StateRead,
     "仪表当前运行状态置数据处理错误.e.msg=", true},
    {CMD_CHAR_ZOR_UTC_DATA, clr::Purple, kFull, TLineOf::Read, "]仪表UTC数据完成.",
     &R::Block<TMeterUTCData, &B::pCheckMeterUTCData>, "仪表UTC数据处理错误.e.msg="},
    {PUSH_APP_STATE, clr::Green, kFull, TLineOf::Text, "收到(上位机推送应用状态)回复."},
    {CMD_CHAR_OTHER_DATA, clr::Purple, kShort, TLineOf::Read, "]缓存采集数据完成."},
    {READ_FILE_HEAD_DATA, clr::Purple, kShort, TLineOf::Read, "]文件头数据完成."},
    {READ_FILE_DATA, clr::Purple, kShort, TLineOf::Read, "]文件数据完成."},
    {READ_FILE_NAME, clr::Purple, kFull, TLineOf::Read, "]文件名称完成."},
    {GET_SPACE_OF_HD, clr::Navy, kFull, TLineOf::None, nullptr, &R::SpaceText},
    {CMD_CHAR_GET_BATTARY_LEVEL, clr::Purple, kShort, TLineOf::Read, "]电池电量数据指令完成.",
     &R::Block<TMeterBattaryLevel, &B::pCheckMeterBattaryData>,
     "电池电量数据处理错误.e.msg=", true},
    {CMD_CHAR_GPS_DATA, clr::Purple, kFull, TLineOf::Read, "]仪表GPS数据完成.",
     &R::Block<TMeterGPSData, &B::pCheckMeterGPSData>, "仪表GPS数据处理错误.e.msg="},
    {CALIBRATION_DATA, clr::Navy, kFull, TLineOf::Read, "]仪表校准数据-->完成.", &R::Calibration},
    {SD_BASE_DATA, clr::Purple, kFull, TLineOf::Rece, "]SD卡基础数据操作指令回复数据.", &R::SDBase},
    {SD_GET_FILE_LIST, clr::Purple, kFull, TLineOf::Rece, "]SD卡指定文件名称列表数据信息.",
     &R::Tell<TSDFileNameListSumData>, "获取SD卡文件名称列表数据信息处理错误.e.msg="},
    {SD_GET_FILE_HEAD, clr::Purple, kFull, TLineOf::Rece, "]SD卡获取指定文件名的文件头数据信息.",
     &R::Tell<TSDFileHeadDataResult>, "SD卡获取指定文件名的文件头数据处理错误.e.msg="},
    {SD_GET_FILE_DATA, clr::Purple, kFull, TLineOf::Rece, "]获取SD卡指定文件名存储数据信息.",
     &R::Tell<TSDFileRealDataResult>, "获取SD卡指定文件名存储数据处理错误.e.msg="},
    {FACTORY_COMM_CHANNEL_DATA, clr::Purple, kFull, TLineOf::Rece, "]仪表通信信道数据.",
     &R::Block<TCommChannelFactoryData>, "仪表通信信道数据处理错误.e.msg=", true},
    {ZOR_8_METER_ORIGINAL_INFO_DATA, clr::Purple, kFull, TLineOf::Rece, "]仪表基本信息.",
     &R::Block<TMeterOriginalInfo>, "仪表基本信息数据处理错误.e.msg=", true},
    {ZOR_8_FACTORY_DATA, clr::Purple, kFull, TLineOf::Rece, "]仪表ZOR8/MERO/KZOR出厂信息.",
     &R::FactoryData, "仪表ZOR8出厂信息数据处理错误.e.msg=", true},
    {ZOR_8_FACTORY_CHANNEL_DATA, clr::Purple, kFull, TLineOf::Rece, "]仪表ZOR8出厂通道信息.",
     &R::Block<TZOR8ArrayChannelFactoryData>, "仪表ZOR8出厂通道数据处理错误.e.msg=", true},
    {CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA, clr::Purple, kFull, TLineOf::Rece,
     "]仪表出厂数字IO通道信息.", &R::Block<TMERODIOChannelFactoryData>,
     "仪表出厂数字IO通道数据处理错误.e.msg=", true},
    {CMD_CHAR_ZOR8_ADDTO_REAL_DATA, clr::Purple, kBrackets, TLineOf::Read,
     "]仪表追加采集文件数据完成.", &R::Tell<TAddToMeterReturnData>,
     "仪表仪表追加采集文件数据处理错误.e.msg="},
    {CMD_CHAR_MERO_ONECE_REAL_DATA, clr::Purple, kFull, TLineOf::Rece, "]MERO一次性实时采集数据.",
     &R::OnceSample},
    {CMD_CHAR_PRE_DAQ_DATA, clr::Purple, kFull, TLineOf::Rece, "]预先采集状态指令."},
    {CMD_CHAR_RW_RELATION_ID, clr::Purple, kFull, TLineOf::Rece, "]仪表采集数据系统关联标识数据."},
    {EXT_FUNC_CONFIG_DATA, clr::Purple, kShort, TLineOf::Read, "]仪表扩展功能数据完成.",
     &R::Block<TExtFuncConfigData>, "仪表扩展功能数据处理错误.e.msg=", true},
    {METER_DISPLAY_CONFIG_DATA, clr::Purple, kShort, TLineOf::Read, "]仪表显示配置数据完成.",
     &R::Block<TMeterDisplayConfigData>, "仪表显示配置数据处理错误.e.msg=", true},
    {ZOR_8_RUN_CONFIG_DATA, clr::Purple, kFull, TLineOf::Rece, "]ZOR8仪表通道配置数据.",
     &R::Block<TZOR8ArrayChannelRunConfigData>, "ZOR8仪表通道配置数据处理错误.e.msg=", true},
    {ZOR_8_SENSOR_TEMPLET_DATA, 0, kFull, TLineOf::None, nullptr, &R::SensorTable, nullptr, true},
    {METER_SENSOR_LIB_DATA, 0, kFull, TLineOf::None, nullptr, &R::SensorTable, nullptr, true},
    {ZOR_8_SENSOR_CAL_PARAM_DATA, 0, kFull, TLineOf::None, nullptr, &R::SensorTable, nullptr, true},
    {METER_SENSOR_UNIT_CLASS_DATA, clr::Purple, kFull, TLineOf::Rece, "]传感器单位类别信息.",
     &R::Block<TSensorUnitClassSumData>, "传感器单位类别信息数据处理错误.e.msg=", true},
    {METER_SENSOR_TYPE_DATA, clr::Purple, kFull, TLineOf::Rece, "]仪表传感器类型信息.",
     &R::Block<TSensorTypeSumData>, "仪表传感器类型信息数据处理错误.e.msg=", true},
    {CMD_CHAR_METER_RUN_PARAM_DATA, clr::Purple, kFull, TLineOf::Rece, "]仪表运行配置信息.",
     &R::Block<TMeterRunParamDefData>, "仪表运行配置信息数据处理错误.e.msg=", true},
    {CMD_CHAR_METER_COMM_PARAM_DATA, clr::Purple, kFull, TLineOf::Rece, "]仪表通信参数信息.",
     &R::Block<TMeterCommParamData>, "仪表通信参数信息数据处理错误.e.msg=", true},
    {CMD_CHAR_METER_CAL_FORMULA_DATA, clr::Purple, kFull, TLineOf::Rece, "]仪表计算公式信息.",
     &R::Block<TCalculationFormulaData>, "仪表计算公式数据处理错误.e.msg=", true},
};

// Fallback for read replies. Its kNone leaves the line to Unknown, which adds the command code.
const TReplyRow kOtherReadReply{
    0, clr::Red, kFull, TLineOf::None, "未能被程序处理的读取返回指令[", &R::Unknown};

}  // namespace

const TPacketTable blldispatch::kReadReplies{PACKET_REPLY, kReadReplyRows,
                                             std::size(kReadReplyRows), &kOtherReadReply};

bool TReplyRows::Unknown(TMainBaseBLL& ABLL, const QString&, const TCmdHandleData& AData,
                         const TRow& ARow) {
    // Every fallback row uses this. Its Text ends with an open bracket, which the name from
    // CmdCodeToStr and "]." then close.
    Line(ABLL, ARow,
         QString::fromUtf8(ARow.Text) + CmdCodeToStr(AData.CmdChar) + QStringLiteral("]."));
    return false;
}

bool TReplyRows::Prototype(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData&,
                           const TRow&) {
    // Only the answer of the prototype being greeted ends its detection; data of one found
    // earlier, or a second piece of the answer, would end another device's or hand over to the
    // next device twice.
    const TMeterControl* init = ABLL.FLPInitControl;
    // Linked is not enough: only a meter still Opened in detection is taken as a prototype. It
    // gets the model first, then Ready, then pHandleThisMeterInitEnd.
    if (init && init->CommID == ACommID && init->AppRunState == AppRunStates::Opened) {
        ABLL.pSetMeterModel(ACommID, METER_MODEL_PROTOTYPE);
        ABLL.pSetMeterAppRunState(ACommID, AppRunStates::Ready);
        ABLL.pHandleThisMeterInitEnd(ACommID);
    }
    return false;
}

bool TReplyRows::Alive(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                       const TRow&) {
    // The row's Line is None, so the heartbeat line is written here; CharValue then goes to
    // pHandleMeterAlive.
    ABLL.pShowDebugMsg(clr::Green, kTag(),
                       QStringLiteral("收到[") + ACommID + QStringLiteral("]心跳检测回复."));
    ABLL.pHandleMeterAlive(ACommID, AData.CharValue);
    return false;
}

bool TReplyRows::StateRead(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                           const TRow& ARow) {
    // One record gives two lines: the run state, then the UTC bias in seconds.
    const auto rec = fRecord<TZOR8MeterCurrentState>(AData);
    Line(ABLL, ARow,
         fReadText(ACommID, QStringLiteral("]仪表当前运行状态[") +
                                RunStateToStr(rec.MeterRunState) + QStringLiteral("]完成.")));
    Line(ABLL, ARow,
         fReadText(
             ACommID,
             QStringLiteral("]仪表当前运行状态时区[%1].").arg(int32_t(rec.MeterUTCBiasSeconds))));
    // Guarded wraps the stores with the row's error text, so a failing store is logged under that
    // text.
    Guarded(ABLL, ARow, [&] {
        // The model is the detection's to keep; the state is the meter's record's.
        ABLL.pSetMeterModel(ACommID, rec.MeterModel);
        ABLL.pHandBlock(ACommID, TMeterStateRead{rec});
        // The sampling interval and the organisation name a setup writes back are in it.
        ABLL.pHandBlockLength(ACommID, blldispatch::fBlockLength(AData, rec));
    });
    // Returns true whatever happened inside Guarded, so a chain row moves the read chain on after
    // this reply.
    return true;
}

bool TReplyRows::SpaceText(TMainBaseBLL& ABLL, const QString&, const TCmdHandleData& AData,
                           const TRow& ARow) {
    Line(ABLL, ARow,
         QStringLiteral("获取剩余存储空间指令完成,剩余空间为[") + AData.fStrValue() +
             QStringLiteral("]."));
    return false;
}

bool TReplyRows::Calibration(TMainBaseBLL& ABLL, const QString& ACommID,
                             const TCmdHandleData& AData, const TRow&) {
    // The raw payload and its length go to pHandleCalibrationData as they are.
    ABLL.pHandleCalibrationData(ACommID, AData.ArrayCharValue,
                                static_cast<int>(fPayloadLength(AData)));
    return false;
}

bool TReplyRows::SDBase(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                        const TRow& ARow) {
    // These two rows exist only for their error text. Each SD sub-answer gets its own guard line,
    // while Text and Work stay empty.
    static const TRow base{SD_BASE_DATA,
                           0,
                           TTagOf::Full,
                           TLineOf::None,
                           nullptr,
                           nullptr,
                           "获取SD卡基本信息处理错误.e.msg="};
    static const TRow space{SD_BASE_DATA,
                            0,
                            TTagOf::Full,
                            TLineOf::None,
                            nullptr,
                            nullptr,
                            "获取SD卡获取剩余空间数据处理错误.e.msg="};
    // AddDataID selects the record: 0 is the base data, 1 the free space, and 2 has nothing to
    // handle. Any other value is logged as two uppercase hex digits, so 10 shows as "0A".
    switch (AData.AddDataID) {
        case 0:
            return Tell<TSDBaseData, true>(ABLL, ACommID, AData, base);
        case 1:
            return Tell<TSDGetSpaceResult, true>(ABLL, ACommID, AData, space);
        case 2:
            return false;
        default:
            ABLL.pShowDebugMsg(clr::Red, fTagOf(ARow.Tag),
                               QStringLiteral("SD卡基础数据操作数据中无效的附加编码[%1].")
                                   .arg(AData.AddDataID, 2, 16, QLatin1Char('0'))
                                   .toUpper());
            return false;
    }
}

bool TReplyRows::FactoryData(TMainBaseBLL& ABLL, const QString& ACommID,
                             const TCmdHandleData& AData, const TRow& ARow) {
    const auto rec = fRecord<TZOR8FactoryData>(AData);
    // Stored through pModifyCtrlZOR8FactoryData inside Guarded. Like StateRead, it returns true
    // whatever the store did.
    Guarded(ABLL, ARow, [&] { ABLL.pModifyCtrlZOR8FactoryData(ACommID, rec); });
    return true;
}

bool TReplyRows::OnceSample(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                            const TRow&) {
    TOnceSample rec;
    // A payload that fails to decode is dropped without a line.
    if (fRealDataFromBytes(AData.ArrayCharValue, fPayloadLength(AData), rec.Data))
        ABLL.pTellMeter(ACommID, rec);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Sensor tables: whole from a ZOR-8, in pieces from MERO and KZOR meters

namespace {

// What sets one sensor table apart from the others: its command, its entries, its count and
// where it goes once whole. Every table starts its entries at byte 10, both in a piece and in
// the whole table.
template <class TSum>
struct TSensorTableRow {
    // The table's command. It is also the command sent again when asking a MERO or KZOR meter for
    // the next piece.
    uint8_t Cmd;
    // With Capacity, this fixes where each piece's entries land in the table and how far the table
    // may reach.
    size_t EntrySize;
    size_t Capacity;  // entries
    // Reads the entry count from a table's head. SetCount writes the total back after every join.
    size_t (*Count)(const TSum& ATable);
    void (*SetCount)(TSum& ATable, size_t ACount);
    bool WholeFirst;        // a first piece replaces the whole table, not only entries and count
    const char* Name;       // in the line of a meter of another model
    const char* Block;      // in the line of a piece refused
    const char* GuardText;  // in the line of a failed store
    const char* AskFirst;   // in the line of the request after a first piece
    const char* AskNext;    // and after a later one
    // The line of a piece received.
    QString (*ReceText)(const QString& ACommID, bool AZOR8, bool APushed, const TSum& APiece);
    // Checks a whole table and hands it over.
    void (*Store)(TMainBaseBLL& ABLL, const QString& ACommID, TSum& ATable);
};

template <class TSum>
QString fPieceCountText(const char* AText, const TSum& APiece, size_t ATotal) {
    // %1 is the total, %2 the piece's first index and %3 the number of entries it carries.
    return QString::fromUtf8(AText).arg(ATotal).arg(APiece.DataIndex).arg(APiece.DataNumber);
}

// Templet table. WholeFirst is false, so apart from its count, the assembly's head keeps whatever
// it held before. AskFirst and AskNext share one text.
const TSensorTableRow<TZOR8ArraySensorTempletSumData> kTempletTable{
    .Cmd = ZOR_8_SENSOR_TEMPLET_DATA,
    .EntrySize = sizeof(TZOR8SensorTempletData),
    .Capacity = SENSOR_TEMPLET_MAX_NUM,
    .Count = [](const TZOR8ArraySensorTempletSumData& T) -> size_t { return T.ValidTempletNum; },
    .SetCount = [](TZOR8ArraySensorTempletSumData& T,
                   size_t N) { T.ValidTempletNum = static_cast<uint16_t>(N); },
    .WholeFirst = false,
    .Name = "ZOR8传感器模板数据",
    .Block = "传感器模板",
    .GuardText = "ZOR8传感器模板数据处理错误.e.msg=",
    .AskFirst = "继续取MERO传感器模板数据,顺序号为(%1).",
    .AskNext = "继续取MERO传感器模板数据,顺序号为(%1).",
    .ReceText = [](const QString& ACommID, bool AZOR8, bool APushed,
                   const TZOR8ArraySensorTempletSumData&) -> QString {
        // Pushed pieces get their own line; otherwise the meter's model picks the wording.
        if (APushed)
            return QStringLiteral("主动上传CommID[") + ACommID +
                   QStringLiteral("]ZOR8传感器模板数据.");
        return fReceText(ACommID, AZOR8 ? QStringLiteral("]ZOR-8传感器模板数据.")
                                        : QStringLiteral("]MERO或KZOR传感器模板数据."));
    },
    .Store =
        [](TMainBaseBLL& ABLL, const QString& ACommID, TZOR8ArraySensorTempletSumData& ATable) {
            TReplyRows::Hand(ABLL, ACommID, ATable);
        },
};

// Model library. WholeFirst is true, so a first piece copies the whole record, head included.
const TSensorTableRow<TSensorModelLibSumData> kModelLibTable{
    .Cmd = METER_SENSOR_LIB_DATA,
    .EntrySize = sizeof(TSensorModelLibData),
    .Capacity = SENSOR_MODEL_LIB_MAX_NUM,
    .Count = [](const TSensorModelLibSumData& T) -> size_t { return T.ModelLibNum; },
    .SetCount = [](TSensorModelLibSumData& T,
                   size_t N) { T.ModelLibNum = static_cast<uint16_t>(N); },
    .WholeFirst = true,
    .Name = "传感器库数据",
    .Block = "传感器型号库",
    .GuardText = "仪表传感器型号库信息数据处理错误.e.msg=",
    .AskFirst = "第一批次继续取MERO传感器库数据,顺序号为(%1).",
    .AskNext = "继续取MERO传感器库数据,顺序号为(%1).",
    .ReceText = [](const QString& ACommID, bool AZOR8, bool,
                   const TSensorModelLibSumData& APiece) -> QString {
        // The total is read from the piece's head, so every piece restates it.
        const size_t total = APiece.ModelLibNum;
        if (AZOR8)
            return fReceText(ACommID,
                             QStringLiteral("]ZOR-8仪表传感器型号库信息,数量[%1].").arg(total));
        return fReceText(ACommID,
                         fPieceCountText("]MERO或KZOR仪表传感器型号库信息,总数量[%1]Index[%2]"
                                         "Number[%3].",
                                         APiece, total));
    },
    .Store = [](TMainBaseBLL& ABLL, const QString& ACommID,
                TSensorModelLibSumData& ATable) { TReplyRows::Hand(ABLL, ACommID, ATable); },
};

// Calculation parameters. The count field is one byte, and SetCount narrows the total to uint8_t.
const TSensorTableRow<TSensorCalParamSum> kCalParamTable{
    .Cmd = ZOR_8_SENSOR_CAL_PARAM_DATA,
    .EntrySize = sizeof(TSensorCalParam),
    .Capacity = SENSOR_CAL_PARAM_MAX_NUM,
    .Count = [](const TSensorCalParamSum& T) -> size_t { return T.ParamNumber; },
    .SetCount = [](TSensorCalParamSum& T, size_t N) { T.ParamNumber = static_cast<uint8_t>(N); },
    .WholeFirst = true,
    .Name = "传感器库数据",
    .Block = "传感器计算参数",
    .GuardText = "仪表传感器计算参数数据处理错误.e.msg=",
    .AskFirst = "第一批次继续取传感器计算参数数据,顺序号为(%1).",
    .AskNext = "继续取MERO传感器计算参数数据,顺序号为(%1).",
    .ReceText = [](const QString& ACommID, bool AZOR8, bool,
                   const TSensorCalParamSum& APiece) -> QString {
        // As for the library, the total comes from the piece's own head.
        const size_t total = APiece.ParamNumber;
        if (AZOR8)
            return fReceText(ACommID,
                             QStringLiteral("]ZOR-8仪表传感器计算参数信息,数量[%1].").arg(total));
        return fReceText(
            ACommID,
            fPieceCountText("]传感器计算参数信息,总数量[%1]Index[%2]Number[%3].", APiece, total));
    },
    .Store = [](TMainBaseBLL& ABLL, const QString& ACommID,
                TSensorCalParamSum& ATable) { TReplyRows::Hand(ABLL, ACommID, ATable); },
};

enum class TPieceResult {
    Whole,     // the piece is the whole table
    Complete,  // the last piece: the assembly holds the whole table
    More,      // joined; the next piece starts at ANext
    Refused,   // overruns the table, carries nothing, or is not the piece that comes next
};

// Joins one piece of ATotal entries' table into AAsm, as ARow describes the table.
template <class TRow, class TAsm, class TSum>
TPieceResult fJoinPiece(const TRow& ARow, TAsm& AAsm, const QString& ACommID, const TSum& APiece,
                        size_t ATotal, uint8_t& ANext) {
    // Entries start at this byte offset both in a piece and in the assembled table.
    constexpr size_t kEntries = 10;
    // The assert keeps the entry offset inside the record.
    static_assert(sizeof(TSum) >= kEntries);
    const uint8_t index = APiece.DataIndex;
    const uint8_t number = APiece.DataNumber;
    // Wraps modulo 256 like the one-byte index. Index 20 with number 12 gives 32; index 250 with
    // number 10 gives 4.
    ANext = static_cast<uint8_t>((index + number) % 256);
    // A first piece that holds all the entries is the whole table: total 12, index 0, number 12.
    // Any assembly in progress, of any meter, is dropped.
    if (index == 0 && ATotal == number) {
        AAsm.CommID.clear();
        return TPieceResult::Whole;
    }
    // A piece that carries nothing or does not continue the table would only ask for itself
    // again; one that ends beyond the table cannot be joined.
    const bool continues = index == 0 || (AAsm.CommID == ACommID && index == AAsm.NextIndex);
    // A refusal also clears the assembly, so the meter's later pieces are refused until a piece
    // with index 0 comes. With capacity 32, index 24 and number 10 reach 34 and are refused.
    if (number == 0 || size_t(index) + number > ARow.Capacity || !continues) {
        AAsm.CommID.clear();
        return TPieceResult::Refused;
    }
    auto* dst = reinterpret_cast<uint8_t*>(&AAsm.Table);
    const auto* src = reinterpret_cast<const uint8_t*>(&APiece);
    // A first piece of a WholeFirst table copies sizeof(TSum) bytes, head and all entry slots,
    // from the piece.
    if (index == 0 && ARow.WholeFirst) {
        std::memcpy(dst, src, sizeof(TSum));
    } else {
        // The piece carries its entries from byte 10 on, whatever their place in the table.
        std::memcpy(dst + kEntries + size_t(index) * ARow.EntrySize, src + kEntries,
                    size_t(number) * ARow.EntrySize);
    }
    // The count is set to the total from the latest piece's head, even before the table is
    // complete.
    ARow.SetCount(AAsm.Table, ATotal);
    // Complete once a later piece reaches the total. Total 30 sent as 0/12, 12/12 and 24/6
    // completes on the third piece, when next is 30. A first piece is never Complete; it is either
    // Whole or More.
    if (index > 0 && ATotal == ANext) {
        AAsm.CommID.clear();
        return TPieceResult::Complete;
    }
    // Remembers the meter and the index the next piece must start at.
    AAsm.CommID = ACommID;
    AAsm.NextIndex = ANext;
    return TPieceResult::More;
}

QString fPieceRefusedText(const QString& ACommID, const char* ABlock, size_t ATotal, uint8_t AIndex,
                          uint8_t ANumber) {
    // Refused pieces are logged with their total, index and number; the piece is discarded.
    return QStringLiteral("CommID[") + ACommID + QStringLiteral("]") + QString::fromUtf8(ABlock) +
           QStringLiteral("分批数据不连续或超出容量,总数量[%1]Index[%2]Number[%3],本批放弃.")
               .arg(ATotal)
               .arg(AIndex)
               .arg(ANumber);
}

}  // namespace

bool TMainBaseBLL::fHandleSensorTable(const QString& ACommID, const TCmdHandleData& AData,
                                      bool APushed) {
    // Each table has its own assembly field. Commands other than the three sensor tables return
    // false.
    switch (AData.CmdChar) {
        case ZOR_8_SENSOR_TEMPLET_DATA:
            return fHandleSensorTable(kTempletTable, FTempletPieces, ACommID, AData, APushed);
        case METER_SENSOR_LIB_DATA:
            return fHandleSensorTable(kModelLibTable, FModelLibPieces, ACommID, AData, APushed);
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return fHandleSensorTable(kCalParamTable, FCalParamPieces, ACommID, AData, APushed);
        default:
            return false;
    }
}

template <class TRow, class TSum>
bool TMainBaseBLL::fHandleSensorTable(const TRow& ARow, TPieceAssembly<TSum>& APieces,
                                      const QString& ACommID, const TCmdHandleData& AData,
                                      bool APushed) {
    const uint8_t model = fGetMeterModel(ACommID);
    // Only ZOR8, MERO and KZOR meters send sensor tables. Any other model, including one not yet
    // known, is logged and gets false.
    if (model != METER_MODEL_ZOR8 && model != METER_MODEL_MERO && model != METER_MODEL_KZOR) {
        pShowDebugMsg(
            clr::Red, kTag(),
            (APushed ? QStringLiteral("Repeat处理上推\"") : QStringLiteral("Repeat处理\"")) +
                QString::fromUtf8(ARow.Name) + QStringLiteral("\"没找到仪表类型[") +
                QString::number(model) + QStringLiteral("]."));
        return false;
    }
    TSum piece = fRecord<TSum>(AData);
    const size_t total = ARow.Count(piece);
    // The receive line is written before the fit check below, so a short payload still shows a
    // line.
    pShowDebugMsg(clr::Purple, kTag(),
                  ARow.ReceText(ACommID, model == METER_MODEL_ZOR8, APushed, piece));
    // A payload that does not fit TSum stores nothing and returns false.
    if (!fFitsRecord<TSum>(AData)) return false;

    bool complete = false;
    const QString guard =
        (APushed ? QStringLiteral("主动上传") : QString()) + QString::fromUtf8(ARow.GuardText);
    pGuard(*this, guard, [&] {
        // Sets complete before storing, so the return value tells the caller that a whole table
        // was handed over.
        auto storeAndRaise = [&](TSum& ATable) {
            complete = true;
            ARow.Store(*this, ACommID, ATable);
        };
        // A ZOR8 sends the table in one reply: it is stored at once, with no assembly, and the
        // block length compares the payload with the length the head's count calls for.
        if (model == METER_MODEL_ZOR8) {
            storeAndRaise(piece);
            // A table whose head counts more entries than the meter sent is marked short.
            pHandBlockLength(
                ACommID,
                TBlockLength{ARow.Cmd, uint32_t(fPayloadLength(AData)),
                             uint32_t(TableSetLength(ARow.EntrySize, total, ARow.Capacity))});
            return;
        }
        uint8_t next = 0;
        switch (fJoinPiece(ARow, APieces, ACommID, piece, total, next)) {
            case TPieceResult::Whole:
                // Stored straight from the piece; fJoinPiece has already cleared the assembly.
                return storeAndRaise(piece);
            case TPieceResult::Complete: {
                // A copy: the store may repair it, and a handler of its event may join anew.
                TSum table = APieces.Table;
                return storeAndRaise(table);
            }
            case TPieceResult::More:
                // The next piece is asked for only after a read reply, and only with a comm
                // handle. Pushed pieces wait for the meter to send on. AskFirst is used after the
                // first piece.
                if (!APushed && FCommHandle)
                    FCommHandle->pCommonGetCmd(
                        ACommID, ARow.Cmd, next,
                        QString::fromUtf8(piece.DataIndex == 0 ? ARow.AskFirst : ARow.AskNext)
                            .arg(next));
                return;
            case TPieceResult::Refused:
                pShowDebugMsg(clr::Maroon, kTag(),
                              fPieceRefusedText(ACommID, ARow.Block, total, piece.DataIndex,
                                                piece.DataNumber));
                return;
        }
    });
    // True only when a whole table was stored, so a read row moves the chain on once the table is
    // whole, not after each piece.
    return complete;
}

bool TReplyRows::SensorTable(TMainBaseBLL& ABLL, const QString& ACommID,
                             const TCmdHandleData& AData, const TRow&) {
    // Shared by the three sensor-table read rows and the pushed templet row; the packet type tells
    // the two apart.
    return ABLL.fHandleSensorTable(ACommID, AData, AData.DataType == PACKET_PUSH);
}
