// Rows of the reply dispatcher for every packet type but read replies: commands accepted (0x11)
// and carried out (0x12), refused (0x13), data the meter pushes by itself (0x14) and further
// pieces of the stored-file list (0x16).

#include <QString>
#include <algorithm>

#include "uAcqDef.h"
#include "uAppDataDef.h"
#include "uBaseDefFunc.h"
#include "uCommonFunc.h"
#include "uMainBaseBLL.h"
#include "uMainBaseBLLDispatchUtil.h"
#include "uMainBaseBLLRows.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

using namespace blldispatch;

namespace {

// Builds a line that opens a bracket after the CommID. AText is UTF-8 in the source and starts
// with "]" to close that bracket, so ID "A1" with "]ZOR8..." reads 设置CommID[A1]ZOR8....
QString fSetText(const QString& ACommID, const char* AText) {
    return QStringLiteral("设置CommID[") + ACommID + QString::fromUtf8(AText);
}

using R = TReplyRows;
using B = TMainBaseBLL;
// Shorthands for the row fields. kFull and kShort pick the tag a row's lines carry. kText makes
// Dispatch write the row's text unchanged before the work runs. kNone makes Dispatch write
// nothing, so any line comes from the work.
constexpr TTagOf kFull = TTagOf::Full;
constexpr TTagOf kShort = TTagOf::Short;
constexpr TLineOf kText = TLineOf::Text;
constexpr TLineOf kNone = TLineOf::None;

// ---- Accepted (0x11): a line only --------------------------------------------------------

const TReplyRow kAcceptedRows[] = {
    {ENTER_ONLINE_MODE},
    {EXIT_ONLINE_MODE},
    {ERASE_FLASH_DATA, clr::Fuchsia, kFull, kText, "擦除所有程序Flash段-->指令接受."},
    {WRITE_FLASH_DATA, clr::Fuchsia, kFull, kText, "写入Flash段数据-->指令接受."},
    {WRITE_BIN_FLASH_DATA, clr::Fuchsia, kFull, kText, "写入二进制Flash段数据-->指令接受."},
    {WRITE_FLASH_DATA_END, clr::Fuchsia, kFull, kText, "写入Flash段数据完成-->指令接受."},
    {DEBUG_TEST, clr::Fuchsia, kFull, kText, "测试指令数据写 -->指令接受."},
    {SENSOR_RANGE_UNIT, clr::Fuchsia, kFull, kText, "设置仪表传感器输出范围 -->指令接受."},
    {FORMAT_HD_SPACE, clr::Fuchsia, kShort, kText, "格式化指令接受."},
    {CMD_CHAR_MERO_ONECE_REAL_DATA, clr::WebSkyBlue, kFull, kText,
     "设置仪表一次性采集数据 -->指令接受."},
    {CMD_CHAR_PRE_DAQ_DATA, clr::WebSkyBlue, kFull, TLineOf::Set, "]预先采集状态指令."},
    {CMD_CHAR_RW_RELATION_ID, clr::WebSkyBlue, kFull, TLineOf::Set,
     "]仪表采集数据系统关联标识数据."},
};
// Fallback for accepted commands that have no row of their own; its Cmd 0 is never looked up.
// Dispatch does not write its text (kNone); Unknown writes it, adding the command code and "].".
// Rows above that give only a command, such as ENTER_ONLINE_MODE, are still found by Dispatch, so
// those commands never reach this fallback.
const TReplyRow kOtherAccepted{0, clr::Red, kFull, kNone, "未能被程序处理的确认指令[", &R::Unknown};

// ---- Carried out (0x12) --------------------------------------------------------------------

const TReplyRow kExecutedRows[] = {
    {ENTER_ONLINE_MODE, 0, kFull, kNone, nullptr, &R::OnlineMode},
    {EXIT_ONLINE_MODE, 0, kFull, kNone, nullptr, &R::OnlineMode},
    {ERASE_FLASH_DATA, clr::Navy, kFull, kText, "在线程序更新-擦除所有程序Flash段-->成功."},
    {WRITE_FLASH_DATA, clr::Navy, kFull, kText, "在线程序更新-写入Flash段数据-->成功."},
    {WRITE_BIN_FLASH_DATA, clr::Navy, kFull, kText, "在线程序更新-写入二进制Flash段数据-->成功."},
    {WRITE_FLASH_DATA_END, clr::Navy, kFull, kText,
     "在线程序更新-写入Flash段数据结束指令 -->成功."},
    {SET_TIME},
    {DEBUG_TEST, clr::Navy, kFull, kText, "测试指令数据写 -->成功."},
    {SENSOR_RANGE_UNIT, clr::Navy, kFull, kText, "设置传感器量程(热流单位)数据指令 -->成功."},
    {UPPER_COMPUTER_STATE, clr::Navy, kFull, kText, "设置上位机程序状态指令 -->成功."},
    {METER_PASSWORD, clr::Purple, kFull, kNone, nullptr, &R::Password},
    {ZOR8_SAMPLE_RATE, clr::Navy, kFull, kText, "设置ZOR8采样速率指令完成."},
    {PUSH_APP_STATE, clr::Navy, kFull, kText, "推送应用状态到仪表指令执行成功.", &R::AppState},
    {CMD_CHAR_OTHER_DATA, clr::Navy, kFull, kText, "读取缓存采集数据令完成."},
    {SAMPLEING_INTERVAL, clr::Navy, kFull, kText, "采样间隔设置完成.", &R::RunData},
    {DIGI_EQUALLY_FILTER, clr::Navy, kFull, kText, "数字滤波设置完成.", &R::RunData},
    {REAL_READ_DATA, clr::Navy, kFull, TLineOf::Set, "]实时数据提取成功.", &R::LiveSwitch},
    {CANCEL_REAL_READ_DATA, clr::Navy, kFull, TLineOf::Set, "]取消数据实时提取成功.",
     &R::LiveSwitch},
    {CMD_CHAR_VEX_REAL_DATA, clr::Navy, kFull, kNone, nullptr, &R::VEXState},
    {READ_FILE_NAME, clr::Navy, kFull, kText, "读取文件名称指令完成."},
    {READ_FILE_HEAD_DATA, clr::Navy, kFull, kText, "读取文件头数据指令完成."},
    {READ_FILE_DATA, clr::Navy, kFull, kText, "读取文件数据指令完成."},
    {COMPANY_NAME, clr::Navy, kFull, kNone, nullptr, &R::CompanyName},
    {PARAMETER_INIT, clr::Navy, kFull, kText, "参数初始化指令执行成功."},
    {MANAGE_ID, clr::Navy, kFull, kNone, nullptr, &R::ManageID},
    {FORMAT_HD_SPACE, clr::Navy, kFull, kText, "格式化指令完成."},
    {COEFFICIENT_HOTFLOW_OLD, clr::Navy, kFull, kText, "热流校准指令执行成功."},
    {CALIBRATION_HOTFLOW, clr::Navy, kFull, kText, "热流校准指令执行成功."},
    {CALIBRATION_TEMP_OLD, clr::Navy, kFull, kText, "温度校准指令执行成功."},
    {CALIBRATION_TEMP, clr::Navy, kFull, kText, "温度校准指令执行成功."},
    {CALIBRATION_BATTERY_VOLTAGE, clr::Navy, kFull, kText, "电压校准指令执行成功."},
    {CALIBRATION_DATA, clr::Navy, kFull, kNone, nullptr, &R::CalibrationLoaded},
    {CALIBRATION_ZOR8_CHANNEL, clr::Navy, kFull, kText, "ZOR8校准指令执行成功."},
    {SD_BASE_DATA, clr::Navy, kFull, kNone, nullptr, &R::SDOperation},
    {CMD_CHAR_FACTORY_HARDWARE_DATA, clr::Navy, kFull, kText, "设置仪表出厂描述定义数据完成."},
    {CMD_CHAR_FACTORY_CHANNEL_DATA, clr::Navy, kFull, kText, "设置出厂采集通道定义数据指令完成."},
    {FACTORY_COMM_CHANNEL_DATA, clr::Navy, kFull, kText, "设置出厂通信通道定义数据指令完成."},
    {ZOR_8_METER_ORIGINAL_INFO_DATA, clr::Navy, kFull, kText, "设置仪表硬件描述指令完成."},
    {ZOR_8_FACTORY_DATA, clr::Navy, kFull, kText, "设置ZOR8出厂数据指令完成."},
    {ZOR_8_FACTORY_CHANNEL_DATA, clr::Navy, kFull, kText, "设置ZOR8出厂通道定义数据指令完成."},
    {CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA, clr::Navy, kFull, kText,
     "设置出厂数字IO通道定义数据指令完成."},
    {ZOR8_START_REAL_DATA, 0, kFull, kNone, nullptr, &R::Start},
    {ZOR8_STOP_REAL_DATA, 0, kFull, kNone, nullptr, &R::Stop},
    {CMD_CHAR_RW_RELATION_ID, clr::Navy, kFull, kNone, nullptr, &R::RelationID},
    {SAMPLE_RATE, 0, kFull, kNone, nullptr, &R::SampleRate},
    {CHANNEL_RUN_CONFIG_DATA, clr::Navy, kFull, kText, "设置仪表通道运行配置数据-->成功."},
    {SENSOR_TEMPLET_DATA, clr::Navy, kFull, kText, "设置传感器模板数据-->成功."},
    {EXT_FUNC_CONFIG_DATA, clr::Navy, kFull, kText, "设置仪表配置数据指令完成."},
    {NUX_RUN_CONFIG_DATA, clr::Navy, kFull, kText, "设置NUX配置数据完成."},
    {VEX_RUN_CONFIG_DATA, clr::Navy, kFull, kText, "设置VEX配置数据完成."},
    {METER_DISPLAY_CONFIG_DATA, clr::Navy, kFull, kText, "设置显示配置数据指令完成."},
    {ZOR_8_RUN_CONFIG_DATA, clr::Navy, kFull, kText, "设置ZOR8通道配置指令完成."},
    {ZOR_8_SENSOR_TEMPLET_DATA, clr::Navy, kFull, kText, "设置ZOR8传感器模板指令完成."},
    {METER_SENSOR_LIB_DATA, clr::Navy, kFull, kText, "设置传感器型号库数据指令完成."},
    {METER_SENSOR_UNIT_CLASS_DATA, clr::Navy, kFull, kText, "设置传感器单位类别指令完成."},
    {ZOR_8_SENSOR_CAL_PARAM_DATA, clr::Navy, kFull, kText, "设置传感器计算参数数据指令完成."},
    {METER_SENSOR_TYPE_DATA, clr::Navy, kFull, kText, "设置传感器类型指令完成."},
    {CMD_CHAR_METER_RUN_PARAM_DATA, clr::Navy, kFull, kText, "设置仪表运行配置指令完成."},
    {CMD_CHAR_METER_COMM_PARAM_DATA, clr::Navy, kFull, kText, "设置仪表通信参数指令完成."},
    {CMD_CHAR_METER_CAL_FORMULA_DATA, clr::Navy, kFull, kText, "设置计算公式指令完成."},
};
// Fallback for carried-out commands not listed above. Unknown writes its text with the command
// code, in maroon, where the other fallbacks use red.
const TReplyRow kOtherExecuted{
    0, clr::Maroon, kFull, kNone, "未能被程序处理的执行结果指令[", &R::Unknown};

// ---- Refused (0x13): one row for every command ------------------------------------------

const TReplyRow kRefused{0, clr::Maroon, kShort, kNone, nullptr, &R::Refused};

// ---- Pushed by the meter (0x14) ----------------------------------------------------------

const TReplyRow kPushedRows[] = {
    // The hot path: up to 100 groups a second from each meter.
    {ZOR8_PUSH_REAL_DATA, clr::Purple, kFull, kNone, nullptr, &R::Sample},
    {ALIVE, 0, kFull, kNone, nullptr, &R::AlivePush},
    {SHOW_MESSAGE, clr::Olive, kFull, kNone, nullptr, &R::ShowMessage},
    {METER_RUN_STATE, clr::Maroon, kFull, kNone, nullptr, &R::StatePush},
    {CMD_CHAR_GPS_DATA, clr::Purple, kFull, TLineOf::Rece, "]主动推送的GPS数据.",
     &R::Tell<TMeterGPSData, false, &B::pCheckMeterGPSData>},
    {ZOR8_START_REAL_DATA, 0, kFull, kNone, nullptr, &R::Start},
    {ZOR8_STOP_REAL_DATA, 0, kFull, kNone, nullptr, &R::Stop},
    {CMD_CHAR_MERO_ONECE_REAL_DATA},
    {CMD_CHAR_RW_RELATION_ID, clr::WebSkyBlue, kFull, kNone, nullptr, &R::RelationID},
    {EXT_FUNC_CONFIG_DATA, clr::Purple, kShort, TLineOf::Push, "]仪表扩展功能数据.",
     &R::Block<TExtFuncConfigData>, "主动上传仪表扩展功能数据处理错误.e.msg="},
    {METER_DISPLAY_CONFIG_DATA, clr::Purple, kShort, TLineOf::Push, "]仪表显示配置数据.",
     &R::Block<TMeterDisplayConfigData>, "主动上传仪表显示配置数据处理错误.e.msg="},
    {ZOR_8_RUN_CONFIG_DATA, clr::Purple, kFull, TLineOf::Push, "]ZOR8仪表通道配置数据.",
     &R::Block<TZOR8ArrayChannelRunConfigData>, "主动上传ZOR8仪表通道配置数据处理错误.e.msg="},
    {ZOR_8_SENSOR_TEMPLET_DATA, 0, kFull, kNone, nullptr, &R::SensorTable},
    {METER_SENSOR_TYPE_DATA, clr::Purple, kFull, TLineOf::Push, "]仪表传感器类型信息.",
     &R::Block<TSensorTypeSumData>, "主动上传仪表传感器类型信息数据处理错误.e.msg="},
    {CMD_CHAR_METER_RUN_PARAM_DATA, clr::Purple, kFull, TLineOf::Push, "]仪表运行配置信息.",
     &R::Block<TMeterRunParamDefData>, "主动上传仪表运行配置信息数据处理错误.e.msg="},
    {CMD_CHAR_METER_COMM_PARAM_DATA, clr::Purple, kFull, TLineOf::Push, "]仪表通信参数信息.",
     &R::Block<TMeterCommParamData>, "主动上传仪表通信参数数据处理错误.e.msg="},
    {CMD_CHAR_METER_CAL_FORMULA_DATA, clr::Purple, kFull, TLineOf::Push, "]仪表计算公式信息.",
     &R::Block<TCalculationFormulaData>, "主动上传仪表计算公式数据处理错误.e.msg="},
    {REAL_READ_DATA, clr::Green, kFull, kNone, nullptr, &R::OlderValues},
    {CMD_CHAR_VEX_REAL_DATA, clr::Green, kFull, kNone, nullptr, &R::OlderValues},
};
// Fallback for pushed commands without a row. As with the other fallbacks, it logs the command
// code through Unknown and does nothing else.
const TReplyRow kOtherPushed{
    0, clr::Red, kFull, kNone, "未能被程序处理的主动上传数据指令[", &R::Unknown};

// ---- Further piece of the stored-file list (0x16) ----------------------------------------

const TReplyRow kListPieceRows[] = {
    {SD_GET_FILE_LIST, clr::Purple, kFull, TLineOf::Rece,
     "]SD卡指定文件名称列表数据信息,继续接收...", &R::Tell<TSDFileNameListSumData>,
     "获取SD卡文件名称列表数据信息处理错误.e.msg="},
};

}  // namespace

// Each table ties a packet type to its rows and its fallback. TRowIndex in the dispatcher indexes
// them by type and command, so the order of rows within an array does not matter.
const TPacketTable blldispatch::kAcceptedCmds{PACKET_ACCEPTED, kAcceptedRows,
                                              std::size(kAcceptedRows), &kOtherAccepted};
const TPacketTable blldispatch::kExecutedCmds{PACKET_EXECUTED, kExecutedRows,
                                              std::size(kExecutedRows), &kOtherExecuted};
// This table has no rows at all. Every refused command, whatever its code, falls to kRefused, so
// Refused handles all of them alike.
const TPacketTable blldispatch::kRefusedCmds{PACKET_REFUSED, nullptr, 0, &kRefused};
const TPacketTable blldispatch::kPushedData{PACKET_PUSH, kPushedRows, std::size(kPushedRows),
                                            &kOtherPushed};
const TPacketTable blldispatch::kFileListPieces{PACKET_LIST_PIECE, kListPieceRows,
                                                std::size(kListPieceRows), nullptr};

// ---------------------------------------------------------------------------------------------
// Carried out (0x12)

bool TReplyRows::OnlineMode(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                            const TRow&) {
    // The ENTER and EXIT rows of 0x12 both come here. CharValue is the run mode the meter reports.
    const uint8_t value = AData.CharValue;
    const bool enter = AData.CmdChar == ENTER_ONLINE_MODE;
    // Only the meter being detected has its run mode kept in the detection record.
    TMeterControl* init = ABLL.FLPInitControl;
    // The empty-ID test keeps an empty CommID from matching a detection record whose own ID is
    // also empty.
    if (init && !ACommID.isEmpty() && init->CommID == ACommID)
        init->ZOR8MeterCurrentState.MeterRunMode = value;
    ABLL.pShowDebugMsg(clr::Olive, kTag(),
                       (enter ? QStringLiteral("CMD_CHAR_ENTER_ONLINE_MODE: ") : QString()) +
                           QStringLiteral("gMeterRunData.RunMode = ") + MeterRunModeToStr(value));
    // Only some pairs of mode and command get a second line. Entering with METER_RUN_MODE_INIT,
    // for one, writes only the debug line above.
    const char* text = nullptr;
    if (enter) {
        if (value == METER_RUN_MODE_UPDATE) text = "仪表在更新模式下.";
        if (value == METER_RUN_MODE_APP) text = "仪表处于主应用模式下.";
    } else {
        if (value == METER_RUN_MODE_INIT) text = "仪表在初始化模式下.";
        if (value == METER_RUN_MODE_UPDATE) text = "仪表仍在更新模式下.";
        if (value == METER_RUN_MODE_APP) text = "仪表离开在线更新模式,回到主应用模式下.";
    }
    if (text) ABLL.pShowDebugMsg(clr::Navy, kTag(), QString::fromUtf8(text));
    // Returning false keeps Dispatch from taking a read-chain step, which only a true return on a
    // chain row does. Every work defined in this file returns false.
    return false;
}

bool TReplyRows::Password(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData&,
                          const TRow& ARow) {
    // The password itself never goes into a debug line. An acknowledgement carries no sequence
    // number: which password it confirms only the chain that sent one knows, and that chain
    // hands the password the meter took to the meter's session (a late answer to an earlier
    // change would otherwise put the earlier password back).
    Line(ABLL, ARow, QStringLiteral("修改CommID[") + ACommID + QStringLiteral("]仪表密码成功."));
    return false;
}

bool TReplyRows::AppState(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                          const TRow&) {
    // The acknowledgement's AddDataID goes to the meter's session as a TAppStateRecord. Dispatch
    // has already written the row's text before this runs.
    ABLL.pTellMeter(ACommID, TAppStateRecord{AData.AddDataID});
    return false;
}

// Shared by the sampling-interval and digital-filter rows. Any command other than
// SAMPLEING_INTERVAL lands in the filter field, and only those two rows point here. FRunData is a
// single program-wide record, so the CommID is not used.
bool TReplyRows::RunData(TMainBaseBLL& ABLL, const QString&, const TCmdHandleData& AData,
                         const TRow&) {
    if (AData.CmdChar == SAMPLEING_INTERVAL)
        ABLL.FRunData.SampleInterval = AData.CharValue;
    else
        ABLL.FRunData.DigiEquallyFilter = AData.CharValue;
    return false;
}

bool TReplyRows::LiveSwitch(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                            const TRow&) {
    // Live reading switched on: the meter goes to Acquiring at once, unless it is being detected
    // (see pSetReportedRunState).
    if (AData.CmdChar == REAL_READ_DATA) {
        ABLL.pSetReportedRunState(ACommID, AppRunStates::Acquiring);
        return false;
    }
    // Live reading switched off (the cancel row). The meter drops back to Ready only from
    // Acquiring, so a cancel acknowledgement cannot overwrite any other state. A meter with no
    // control record is left as it is.
    TMeterControl mc;
    if (ABLL.fGetMeterControl(ACommID, mc) && mc.AppRunState == AppRunStates::Acquiring)
        ABLL.pSetReportedRunState(ACommID, AppRunStates::Ready);
    return false;
}

bool TReplyRows::VEXState(TMainBaseBLL& ABLL, const QString&, const TCmdHandleData& AData,
                          const TRow& ARow) {
    // Logged only: CharValue is shown as a run state, and nothing is stored.
    Line(ABLL, ARow,
         QStringLiteral("设置VEX运行状态[") + RunStateToStr(AData.CharValue) +
             QStringLiteral("]成功."));
    return false;
}

bool TReplyRows::CompanyName(TMainBaseBLL& ABLL, const QString& ACommID,
                             const TCmdHandleData& AData, const TRow& ARow) {
    // The name the meter took reaches its record from the write that accepted this answer for
    // its own request, as the password does.
    Q_UNUSED(ACommID);
    Line(ABLL, ARow,
         QStringLiteral("修改公司名称[") + AData.fStrValue() + QStringLiteral("]成功."));
    return false;
}

bool TReplyRows::ManageID(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                          const TRow& ARow) {
    // fStrValue reads the acknowledged string. The same text goes into the line and, through
    // pSetMeterManageID, into the meter's record.
    const QString id = AData.fStrValue();
    Line(ABLL, ARow, QStringLiteral("修改管理标识ManageID[") + id + QStringLiteral("]成功."));
    ABLL.pSetMeterManageID(ACommID, id);
    return false;
}

bool TReplyRows::CalibrationLoaded(TMainBaseBLL& ABLL, const QString& ACommID,
                                   const TCmdHandleData&, const TRow& ARow) {
    Line(ABLL, ARow,
         QStringLiteral("仪表CommID[") + ACommID + QStringLiteral("]校准数据指令执行成功."));
    // The main window marks a meter before it sends it default calibration data; this
    // acknowledgement confirms that load.
    TMeterControl mc;
    // Goes on only for a meter that has a control record still marked LoadDefaultCalibration. Any
    // other calibration acknowledgement stops after the line above.
    if (!ABLL.fGetMeterControl(ACommID, mc) ||
        mc.AppSubRunState != AppSubRunStates::LoadDefaultCalibration)
        return false;
    Line(ABLL, ARow, QStringLiteral("加载缺省校准数据成功."));
    // Cleared before the message box is shown, so a later calibration acknowledgement does not
    // report the default load again.
    ABLL.pSetMeterAppSubRunState(ACommID, AppSubRunStates::None);
    // LanguageID 1, 2 and 3 pick the message's language. Any other ID shows no box, though the
    // sub-state has already been cleared.
    switch (ABLL.FSystemRunData.LanguageID) {
        case 1:
            TCommonFunc::ShowErrorMsg(QStringLiteral("加载缺省校准数据成功!"));
            break;
        case 2:
            TCommonFunc::ShowErrorMsg(QStringLiteral("Load default calibration data  OK."));
            break;
        case 3:
            TCommonFunc::ShowErrorMsg(
                QStringLiteral("Des données d'étalonnage de chargement avec succès par défaut"));
            break;
        default:
            break;
    }
    return false;
}

bool TReplyRows::SDOperation(TMainBaseBLL& ABLL, const QString&, const TCmdHandleData& AData,
                             const TRow& ARow) {
    // AddDataID tells which SD operation finished: 0 is the format and 1 the deletion. Any other
    // value leaves no line.
    if (AData.AddDataID == 0)
        Line(ABLL, ARow, QStringLiteral("格式化SD卡采集数据存储空间指令完成."));
    if (AData.AddDataID == 1) Line(ABLL, ARow, QStringLiteral("删除指定文件指令完成."));
    return false;
}

bool TReplyRows::Start(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                       const TRow&) {
    // Shared by the carried-out start row and the pushed start row. The packet type decides only
    // the wording of the lines.
    ABLL.pHandleStartData(ACommID, AData, AData.DataType == PACKET_PUSH);
    return false;
}

bool TReplyRows::Stop(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                      const TRow&) {
    // As with Start, the packet type changes only the wording.
    ABLL.pHandleStopData(ACommID, AData, AData.DataType == PACKET_PUSH);
    return false;
}

bool TReplyRows::RelationID(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                            const TRow& ARow) {
    // The same record layout arrives both as a push and as the acknowledgement of a write. Only
    // the lines differ, and in either case the record goes on to the meter's session through
    // pTellMeter.
    const auto rec = fRecord<TRetDaqRelationID>(AData);
    if (AData.DataType == PACKET_PUSH) {
        Line(ABLL, ARow,
             QStringLiteral("仪表CommID[") + ACommID +
                 QStringLiteral("]推送仪表采集数据系统关联标识数据."));
        ABLL.pShowDebugMsg(clr::Gold, kTag(),
                           QStringLiteral("推送采集关联标识RelationID[") + fTextOf(rec.RelationID) +
                               QStringLiteral("]文件名[") + fTextOf(rec.DaqFileName) +
                               QStringLiteral("]."));
    } else {
        Line(ABLL, ARow,
             QStringLiteral("设置采集关联标识RelationID[") + fTextOf(rec.RelationID) +
                 QStringLiteral("]成功."));
    }
    ABLL.pTellMeter(ACommID, rec);
    return false;
}

bool TReplyRows::SampleRate(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                            const TRow&) {
    // Stored in the program-wide FRunData, not per meter.
    ABLL.FRunData.SampleRateID = AData.CharValue;
    // After a rate change the meter is sent PARAMETER_INIT with value 0. With no comm handle set,
    // the rate is stored and nothing is sent.
    if (ABLL.FCommHandle)
        ABLL.FCommHandle->pCommonSetCmd(ACommID, PARAMETER_INIT, uint8_t(0),
                                        QStringLiteral("修改采样速率后参数初始化"));
    return false;
}

// True only for the meter held by FLPInitControl, and only while it is Opened or Linked. An empty
// ID never matches.
bool TMainBaseBLL::fIsBeingDetected(const QString& ACommID) const {
    return FLPInitControl && !ACommID.isEmpty() && FLPInitControl->CommID == ACommID &&
           (FLPInitControl->AppRunState == AppRunStates::Opened ||
            FLPInitControl->AppRunState == AppRunStates::Linked);
}

void TMainBaseBLL::pSetReportedRunState(const QString& ACommID, int32_t AAppRunState) {
    // A meter in detection keeps its run state until its reads are done. The request is logged and
    // dropped, not queued for later.
    if (fIsBeingDetected(ACommID)) {
        pShowDebugMsg(clr::Maroon, kTag(),
                      "CommID[" + ACommID + "]正在检测中,运行状态在读取完成后确定.");
        return;
    }
    pSetMeterAppRunState(ACommID, AAppRunState);
}

// Start of a recording. Only a payload of 1 to 18 bytes is a start record: an empty one says
// nothing about the meter's state, a longer one is not this record.
void TMainBaseBLL::pHandleStartData(const QString& ACommID, const TCmdHandleData& AData,
                                    bool APushed) {
    // Pushed starts and acknowledged starts get different lines; fSetText builds the acknowledged
    // one.
    const QString head =
        APushed ? QStringLiteral("CommID[") + ACommID + QStringLiteral("]ZOR8仪表启动实时数据采集.")
                : fSetText(ACommID, "]ZOR8实时数据提取成功.");
    pShowDebugMsg(clr::Navy, kTag(), head);
    // If ParamNum is below 1 or the payload does not fit TMeterStartData, only the head line is
    // written. No run state changes and the session hears nothing.
    if (AData.ParamNum < 1 || !fFitsRecord<TMeterStartData>(AData)) return;
    const auto rec = fRecord<TMeterStartData>(AData);
    const QString detail =
        (APushed ? QStringLiteral("CommID[") + ACommID +
                       QStringLiteral("]ZOR8仪表主动启动实时数据提取.返回的文件名称为[")
                 : fSetText(ACommID, "]ZOR8/MERO实时数据提取返回的文件名称为[")) +
        fTextOf(rec.FileName) + QStringLiteral("]启动方式[") +
        fGetFileCreateTypeName(FSystemRunData.LanguageID, rec.FileCreateTypeID) +
        QStringLiteral("].");
    pShowDebugMsg(clr::Navy, kTag(), detail);
    // Set for every start record that fits, before the MeterState test below.
    pSetReportedRunState(ACommID, AppRunStates::Acquiring);
    // A start record whose state is not 1 is a refused or ended start: the session never sees it.
    if (rec.MeterState != 1) return;
    if (IMeterEvents* meter = fMeterEvents(ACommID)) meter->pRecordingStarted(rec);
}

void TMainBaseBLL::pHandleStopData(const QString& ACommID, const TCmdHandleData& AData,
                                   bool APushed) {
    // As for a start, the packet type picks between the pushed wording and the acknowledged
    // wording.
    const QString head = APushed ? QStringLiteral("CommID[") + ACommID +
                                       QStringLiteral("]ZOR8/MERO仪表主动停止实时数据采集.")
                                 : fSetText(ACommID, "]ZOR8/MERO停止实时数据提取成功.");
    pShowDebugMsg(clr::Navy, kTag(), head);
    // Unlike a start, there is no ParamNum test here; whether the record is read rests on
    // fFitsRecord alone.
    if (!fFitsRecord<TMeterStopData>(AData)) return;
    const auto rec = fRecord<TMeterStopData>(AData);
    const QString detail =
        (APushed ? QStringLiteral("CommID[") + ACommID +
                       QStringLiteral("]ZOR8/MERO仪表停止实时数据提取.返回的文件名称为[")
                 : fSetText(ACommID, "]ZOR8/MERO仪表停止实时数据提取.返回的文件名称为[")) +
        fTextOf(rec.FileName) + QStringLiteral("]停止方式[") +
        fGetFileEndTypeName(FSystemRunData.LanguageID, rec.FileEndTypeID) + QStringLiteral("].");
    pShowDebugMsg(clr::Navy, kTag(), detail);
    // For every stop record that fits, Ready is reported (unless the meter is in detection) and
    // the session is told. There is no state test as there is for a start.
    pSetReportedRunState(ACommID, AppRunStates::Ready);
    if (IMeterEvents* meter = fMeterEvents(ACommID)) meter->pRecordingEnded(rec);
}

// ---------------------------------------------------------------------------------------------
// Refused (0x13)

bool TReplyRows::Refused(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                         const TRow& ARow) {
    // CmdCodeToStr names the refused command, so this one row covers every code.
    Line(ABLL, ARow,
         QStringLiteral("指令[") + CmdCodeToStr(AData.CmdChar) + QStringLiteral("]被拒绝执行."));
    // Only the read chain of the older models asks for the file format; it is not followed here.
    if (AData.CmdChar == METER_APPFILE_FORMAT)
        ABLL.pShowDebugMsg(clr::Purple, kTag(),
                           QStringLiteral("取CommID[") + ACommID +
                               QStringLiteral("]仪表应用文件格式指令被拒绝,按BIN格式处置."));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Pushed by the meter (0x14)

bool TReplyRows::Sample(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                        const TRow& ARow) {
    TZOR8SendRealData rec;
    // fRealDataFromBytes decodes the raw payload. When it fails, the payload length is logged in
    // maroon and the session gets nothing.
    if (!fRealDataFromBytes(AData.ArrayCharValue, fPayloadLength(AData), rec)) {
        ABLL.pShowDebugMsg(
            clr::Maroon, kTag(),
            fReceText(ACommID, QStringLiteral("]ZOR8实时采集数据不完整,长度[") +
                                   QString::number(fPayloadLength(AData)) + QStringLiteral("].")));
        return false;
    }
    // The receive line is written only with tracing on; the sample itself goes on either way.
    if (ABLL.fIsTraceOn())
        Line(ABLL, ARow, fReceText(ACommID, QStringLiteral("]ZOR8实时采集数据.")));
    // A meter with no session (fMeterEvents returns null) drops its samples here.
    if (IMeterEvents* meter = ABLL.fMeterEvents(ACommID)) meter->pSampleArrived(rec);
    return false;
}

bool TReplyRows::AlivePush(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                           const TRow&) {
    // Pushed heartbeats go to pHandleMeterAlivePush. Heartbeat read replies go to
    // pHandleMeterAlive through the Alive row.
    ABLL.pHandleMeterAlivePush(ACommID, AData.CharValue);
    return false;
}

bool TReplyRows::ShowMessage(TMainBaseBLL& ABLL, const QString&, const TCmdHandleData& AData,
                             const TRow& ARow) {
    // The payload bytes are shown comma-separated, fPayloadLength of them.
    Line(ABLL, ARow,
         QStringLiteral("仪表请求显示[") +
             BufToCommaDisplayStr(AData.ArrayCharValue, static_cast<int>(fPayloadLength(AData))) +
             QStringLiteral("]."));
    return false;
}

bool TReplyRows::StatePush(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                           const TRow& ARow) {
    // Decoded into the same TZOR8MeterCurrentState as StateRead. Unlike that read reply, this push
    // never asks for a read-chain step.
    const auto rec = fRecord<TZOR8MeterCurrentState>(AData);
    Line(ABLL, ARow,
         QStringLiteral("仪表[") + ACommID + QStringLiteral("]主动上传工作状态[") +
             RunStateToStr(rec.MeterRunState) + QStringLiteral("]."));
    // The model is not stored separately.
    ABLL.pHandBlock(ACommID, rec);
    return false;
}

bool TReplyRows::OlderValues(TMainBaseBLL& ABLL, const QString&, const TCmdHandleData& AData,
                             const TRow& ARow) {
    // Live values of the older models, logged only: no meter of this program sends them.
    const bool floats = AData.CmdChar == REAL_READ_DATA;
    // ParamNum is clamped to what the buffer holds: 4 bytes per float, 2 per word. A ParamNum of 0
    // or below gives no lines. With a 64-byte buffer, ParamNum 20 writes 16 float lines or 20 word
    // lines.
    const size_t count = std::min<size_t>(AData.ParamNum > 0 ? size_t(AData.ParamNum) : 0,
                                          CMD_HANDLE_VALUE_SIZE / (floats ? 4 : 2));
    for (size_t i = 0; i < count; ++i)
        Line(ABLL, ARow,
             floats ? QStringLiteral("Value[%1]=%2").arg(i).arg(double(AData.SingleValue[i]))
                    : QStringLiteral("Value[%1]=%2").arg(i).arg(AData.WordValue[i]));
    return false;
}
