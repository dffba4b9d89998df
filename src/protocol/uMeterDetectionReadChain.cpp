// The initial read chain of a meter, its link confirmation, the re-read after a firmware update
// and the calibration data file written from the meter's calibration block.

#include <QDir>

#include "uBaseDefFunc.h"
#include "uCalibrationFile.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uMeterDetection.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

namespace {

// Tags that head the debug log lines, naming where each message comes from. TAG_CMD also becomes
// the tag of any error text from fGetReadChainStep that has none of its own.
const QString TAG_CMD = QStringLiteral("TMainBaseBLL.BLLCmdHandleEvent()");
const QString TAG_ALIVE = QStringLiteral("TMainBaseBLL.BLLCmdHandleEvent(CMD_CHAR_ALIVE)");
const QString TAG_ALIVE_MODE = QStringLiteral("MainBLL.BLLCmdHandleEvent(CMD_CHAR_ALIVE)");
const QString TAG_LINK_OK = QStringLiteral("BLL.pHandleLinkOK()");
const QString TAG_CAL_FILE = QStringLiteral("TMainBaseBLL.BLLCmdHandleEvent(CALIBRATION_DATA)");

// File name of a meter whose serial number leaves nothing usable.
const QString CALIBRATION_FALLBACK_NAME = QStringLiteral("NoSN");

// Logged in gold by pHandleReadChainStep when a chain chooses between the calibration-parameter
// read and the sensor-library read.
const QString BRANCH_V3 = QStringLiteral("当前仪表软件>v3.0,准备读取计算参数数据.");
const QString BRANCH_V2 = QStringLiteral("当前仪表软件<v3.0,准备读取传感器库数据.");
// Threshold on the meter's MeterSoftVersion: a meter reporting 300 or more reads
// ZOR_8_SENSOR_CAL_PARAM_DATA before the sensor library, while 299 goes straight to
// METER_SENSOR_LIB_DATA.
constexpr int32_t VERSION_CAL_PARAMS = 300;

// Builds a Request step. StepCode becomes the meter's sub run state, CmdChar is the request sent
// and then awaited, and FirstPiece makes pSendReadRequest use the pCommonGetCmd overload that
// carries an extra 0 byte.
TReadChainStep Request(int32_t ACode, uint8_t ACmd, const QString& APrompt,
                       bool AFirstPiece = false) {
    TReadChainStep s;
    s.Kind = TReadChainStep::Request;
    s.StepCode = ACode;
    s.CmdChar = ACmd;
    s.Prompt = APrompt;
    s.FirstPiece = AFirstPiece;
    return s;
}

// Builds an End step. With an empty text nothing is logged when the chain ends, but the meter is
// still set Ready and announced.
TReadChainStep End(const QString& AText = QString(), TColor AColor = 0) {
    TReadChainStep s;
    s.Kind = TReadChainStep::End;
    s.EndText = AText;
    s.EndColor = AColor;
    return s;
}

// Initial read or re-read text.
QString IR(const TReadChainInput& AIn, const char* AInitial, const char* ARepeat) {
    // Chooses the prompt of the initial read or of the re-read after a firmware update, by
    // AIn.IsInitialRead.
    return QString::fromUtf8(AIn.IsInitialRead ? AInitial : ARepeat);
}

// Next step of a ZOR8 meter's chain, keyed by the reply just received (AIn.CmdChar). A reply the
// switch does not know gives a default-constructed step.
TReadChainStep ZOR8Step(const TReadChainInput& AIn) {
    using namespace AppSubRunStates;
    switch (AIn.CmdChar) {
        case METER_RUN_STATE: {
            TReadChainStep s = Request(
                ReadOriginalInfo, ZOR_8_METER_ORIGINAL_INFO_DATA,
                IR(AIn, "读取仪表原始硬件配置指令提交.", "Repeat读取仪表原始硬件配置指令提交."));
            // The status prompt is set only on the initial read, and pHandleReadChainStep shows it
            // with prompt id 4.
            if (AIn.IsInitialRead) s.StatusPrompt = "ZOR-8(" + AIn.OrgName + ")";
            return s;
        }
        case ZOR_8_METER_ORIGINAL_INFO_DATA:
            // A meter in firmware-update mode is handed over with its identity only.
            if (AIn.IsInitialRead && AIn.MeterRunMode == 1) return End();
            return Request(ReadFactoryData, ZOR_8_FACTORY_DATA,
                           IR(AIn, "取ZOR8仪表出厂配置数据", "Repeat取ZOR8仪表出厂配置数据"));
        case ZOR_8_FACTORY_DATA:
            return Request(ReadFactoryChannel, ZOR_8_FACTORY_CHANNEL_DATA,
                           IR(AIn, "取ZOR8仪表通道配置数据", "Repeat取ZOR8仪表通道配置数据"));
        case ZOR_8_FACTORY_CHANNEL_DATA: {
            TReadChainStep s;
            // Version branch: with MeterSoftVersion >= 300 the chain reads the calibration
            // parameters and then the sensor library, otherwise the library directly. Both paths
            // meet at METER_SENSOR_LIB_DATA.
            if (AIn.MeterSoftVersion >= VERSION_CAL_PARAMS) {
                s = Request(ReadSensorCalParam, ZOR_8_SENSOR_CAL_PARAM_DATA,
                            QStringLiteral("读取计算参数数据"));
                s.BranchText = BRANCH_V3;
            } else {
                s = Request(
                    ReadSensorLib, METER_SENSOR_LIB_DATA,
                    IR(AIn, "取ZOR8仪表传感器型号库数据", "Repeat取ZOR8仪表传感器型号库数据"));
                s.BranchText = BRANCH_V2;
            }
            return s;
        }
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return Request(ReadSensorLib, METER_SENSOR_LIB_DATA,
                           IR(AIn, "取ZOR8型号库数据", "Repeat取ZOR8型号库数据"));
        case METER_SENSOR_LIB_DATA:
            return Request(
                ReadUnitClass, METER_SENSOR_UNIT_CLASS_DATA,
                IR(AIn, "取ZOR8仪表显示单位类别数据", "Repeat取ZOR8仪表显示单位类别数据"));
        case METER_SENSOR_UNIT_CLASS_DATA:
            return Request(ReadSensorType, METER_SENSOR_TYPE_DATA,
                           IR(AIn, "取ZOR8仪表传感器类型数据", "Repeat取ZOR8仪表传感器类型数据"));
        case METER_SENSOR_TYPE_DATA:
            return Request(ReadSensorTemplet, ZOR_8_SENSOR_TEMPLET_DATA,
                           IR(AIn, "取ZOR8传感器模板数据", "Repeat取ZOR8传感器模板数据"));
        case ZOR_8_SENSOR_TEMPLET_DATA:
            return Request(ReadRunConfig, ZOR_8_RUN_CONFIG_DATA,
                           IR(AIn, "取ZOR8通道配置数据", "Repeat取ZOR8通道配置数据"));
        case ZOR_8_RUN_CONFIG_DATA:
            return Request(ReadCommChannel, FACTORY_COMM_CHANNEL_DATA,
                           IR(AIn, "取通信通道配置数据", "Repeat取通信通道配置数据"));
        case FACTORY_COMM_CHANNEL_DATA:
            return Request(ReadDisplayConfig, METER_DISPLAY_CONFIG_DATA,
                           IR(AIn, "取显示配置数据", "Repeat取显示配置数据"));
        case METER_DISPLAY_CONFIG_DATA:
            // Only EM_SupportExtFunction == 1 inserts the extension-config read. Either way the
            // next request is the battery level, so both paths meet at CMD_CHAR_GET_BATTARY_LEVEL.
            if (AIn.EM_SupportExtFunction == 1)
                return Request(ReadExtFuncConfig, EXT_FUNC_CONFIG_DATA,
                               QStringLiteral("取扩展功能配置数据"));
            return Request(ReadBattaryLevel, CMD_CHAR_GET_BATTARY_LEVEL,
                           QStringLiteral("取仪表电池电量数据"));
        case EXT_FUNC_CONFIG_DATA:
            return Request(ReadBattaryLevel, CMD_CHAR_GET_BATTARY_LEVEL,
                           QStringLiteral("取仪表电池电量数据"));
        // The battery reply is the last step of the ZOR8 chain.
        case CMD_CHAR_GET_BATTARY_LEVEL:
            return End(QStringLiteral("当前仪表软件为ZOR8版本,初始化完成,放弃其它读取操作."),
                       clr::Fuchsia);
        default:
            return {};
    }
}

// Chain shared by the MERO and KZOR models. The texts differ by N (the model name) and by R, the
// "Repeat" prefix used on re-reads. Unlike ZOR8, this chain reads the digit IO channels, the run
// and communication parameters and the calculation formula.
TReadChainStep MEROStep(const TReadChainInput& AIn) {
    using namespace AppSubRunStates;
    const bool mero = AIn.MeterModel == METER_MODEL_MERO;
    // Texts of the two models: N is the model's name in most texts.
    const QString N = mero ? QStringLiteral("MERO") : QStringLiteral("KZOR");
    const QString R = AIn.IsInitialRead ? QString() : QStringLiteral("Repeat");
    switch (AIn.CmdChar) {
        case METER_RUN_STATE: {
            TReadChainStep s =
                Request(ReadOriginalInfo, ZOR_8_METER_ORIGINAL_INFO_DATA,
                        AIn.IsInitialRead ? "读取" + N + "仪表原始硬件配置指令提交."
                                          : QStringLiteral("Repeat读取仪表原始硬件配置指令提交."));
            if (AIn.IsInitialRead) s.StatusPrompt = N + "(" + AIn.OrgName + ")";
            return s;
        }
        case ZOR_8_METER_ORIGINAL_INFO_DATA: {
            if (AIn.IsInitialRead && AIn.MeterRunMode == 1) return End();
            QString prompt;
            // On a re-read the prompt names the model. On the initial read, run modes 0 and 2 get
            // the combined MERO/KZOR text and any other mode gets the MERO text.
            if (!AIn.IsInitialRead)
                prompt = "Repeat取" + N + "仪表出厂配置数据";
            else if (AIn.MeterRunMode == 0 || AIn.MeterRunMode == 2)
                prompt = QStringLiteral("取MERO或KZOR仪表出厂配置数据");
            else
                prompt = QStringLiteral("取MERO仪表出厂配置数据");
            return Request(ReadFactoryData, ZOR_8_FACTORY_DATA, prompt);
        }
        case ZOR_8_FACTORY_DATA:
            return Request(ReadFactoryChannel, ZOR_8_FACTORY_CHANNEL_DATA,
                           R + "取" + N + "仪表通道配置数据");
        case ZOR_8_FACTORY_CHANNEL_DATA:
            // After the channel data this chain reads the factory digit IO channels, and only then
            // applies the version branch that ZOR8 applies right after the channel data.
            return Request(ReadDigitChannel, CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA,
                           "取" + N + "仪表出厂数字IO通道数据");
        case CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA: {
            TReadChainStep s;
            if (AIn.MeterSoftVersion >= VERSION_CAL_PARAMS) {
                s = Request(ReadSensorCalParam, ZOR_8_SENSOR_CAL_PARAM_DATA,
                            QStringLiteral("读取计算参数数据"));
                s.BranchText = BRANCH_V3;
            } else {
                QString prompt;
                if (!AIn.IsInitialRead)
                    prompt = "Repeat取" + N + "仪表传感器型号库数据";
                else
                    prompt = mero ? QStringLiteral("取MERO仪表传感器型号库数据")
                                  : QStringLiteral("取DKZOR仪表传感器型号库数据");
                // The sensor library request is sent with FirstPiece, as are the
                // calibration-parameter path at 404 and the templet request at 412.
                s = Request(ReadSensorLib, METER_SENSOR_LIB_DATA, prompt, true);
                s.BranchText = BRANCH_V2;
            }
            return s;
        }
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return Request(ReadSensorLib, METER_SENSOR_LIB_DATA, R + "取" + N + "型号库数据", true);
        case METER_SENSOR_LIB_DATA:
            return Request(ReadUnitClass, METER_SENSOR_UNIT_CLASS_DATA,
                           R + "取" + N + "仪表显示单位类别数据");
        case METER_SENSOR_UNIT_CLASS_DATA:
            return Request(ReadSensorType, METER_SENSOR_TYPE_DATA,
                           R + "取" + N + "仪表传感器类型数据");
        case METER_SENSOR_TYPE_DATA:
            return Request(ReadSensorTemplet, ZOR_8_SENSOR_TEMPLET_DATA,
                           R + "取" + N + "传感器模板数据", true);
        case ZOR_8_SENSOR_TEMPLET_DATA:
            return Request(ReadRunConfig, ZOR_8_RUN_CONFIG_DATA, R + "取" + N + "通道配置数据");
        case ZOR_8_RUN_CONFIG_DATA:
            return Request(ReadCommChannel, FACTORY_COMM_CHANNEL_DATA, R + "取通信通道配置数据");
        case FACTORY_COMM_CHANNEL_DATA:
            return Request(ReadRunParam, CMD_CHAR_METER_RUN_PARAM_DATA,
                           R + "取" + N + "仪表运行配置数据");
        // The run parameter, communication parameter and calculation formula replies are handled
        // only in this chain. fGetReadChainStep turns the same replies from a ZOR8 meter into
        // error texts.
        case CMD_CHAR_METER_RUN_PARAM_DATA:
            return Request(ReadCommParam, CMD_CHAR_METER_COMM_PARAM_DATA, "取" + N + "通信参数");
        case CMD_CHAR_METER_COMM_PARAM_DATA:
            return Request(ReadCalFormula, CMD_CHAR_METER_CAL_FORMULA_DATA, "取" + N + "计算公式");
        case CMD_CHAR_METER_CAL_FORMULA_DATA:
            // The "Repeat" prefix here is applied only for MERO, so a KZOR re-read logs the same
            // prompt as its initial read.
            return Request(ReadExtFuncConfig, EXT_FUNC_CONFIG_DATA,
                           (mero ? R : QString()) + "取" + N + "扩展功能配置数据");
        // The extension-config reply always ends the MERO/KZOR chain; it has no battery step.
        case EXT_FUNC_CONFIG_DATA:
            return End(QStringLiteral("当前仪表软件为MERO或KZOR版本,初始化完成,放弃其它读取操作."),
                       clr::Orange);
        default:
            return {};
    }
}

}  // namespace

// Dispatches on the meter model. A ZOR8 reply to one of the three MERO-only commands, and every
// reply from a model with neither chain, fall through to build an error-only step. For example,
// model 9 replying with CMD_CHAR_METER_COMM_PARAM_DATA gives the communication-parameter error
// text with "[9]" and TAG_CMD, and no request.
TReadChainStep fGetReadChainStep(const TReadChainInput& AIn) {
    switch (AIn.MeterModel) {
        case METER_MODEL_ZOR8:
            if (AIn.CmdChar == CMD_CHAR_METER_RUN_PARAM_DATA ||
                AIn.CmdChar == CMD_CHAR_METER_COMM_PARAM_DATA ||
                AIn.CmdChar == CMD_CHAR_METER_CAL_FORMULA_DATA)
                break;
            return ZOR8Step(AIn);
        case METER_MODEL_MERO:
        case METER_MODEL_KZOR:
            return MEROStep(AIn);
        default:
            break;
    }
    TReadChainStep s;
    const QString model = QString::number(AIn.MeterModel);
    const QString R = AIn.IsInitialRead ? QString() : QStringLiteral("Repeat");
    switch (AIn.CmdChar) {
        case METER_RUN_STATE:
            if (AIn.MeterModel == METER_MODEL_ZOR8) break;
            s.ErrorText =
                "仪表当前运行状态置数据处理时无效的仪表型号=" + MeterModelToStr(AIn.MeterModel);
            s.ErrorTag = QStringLiteral("TMainBaseBLL.BLLCmdHandleEvent(CMD_CHAR_METER_RUN_STATE)");
            break;
        case CMD_CHAR_METER_RUN_PARAM_DATA:
            s.ErrorText = R + "处理仪表运行配置信息时没有找到仪表类型[" + model + "].";
            break;
        case CMD_CHAR_METER_COMM_PARAM_DATA:
            s.ErrorText = R + "处理仪表通信参数信息时没有找到仪表类型[" + model + "].";
            break;
        case CMD_CHAR_METER_CAL_FORMULA_DATA:
            s.ErrorText = R + "处理仪表计算公式信息时没有找到仪表类型[" + model + "].";
            break;
        default:
            break;
    }
    // An error without a tag of its own gets TAG_CMD, so every logged error carries one.
    if (!s.ErrorText.isEmpty() && s.ErrorTag.isEmpty()) s.ErrorTag = TAG_CMD;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Link confirmation and the run mode

void TMeterDetection::pNoteMeterAnswer(const QString& ACommID) {
    // Silence is counted from the last answer: without this a slow but steady meter would get
    // every second request twice and answer it twice. The resends are not forgiven here: a meter
    // that answers every request with a refusal or an unusable block is still stuck.
    const TMeterControl* mc =
        FStore.LPMeterControlList() ? FStore.LPMeterControlList()->Find(ACommID) : nullptr;
    // The delay count is reset only where it is not already 0, either in the listed record or in
    // the record of the device being detected, so an answering meter costs no store write.
    const bool listed = mc && mc->DelayCount != 0;
    const bool detected = FStore.LPInitControl() && FStore.LPInitControl()->CommID == ACommID &&
                          FStore.LPInitControl()->DelayCount != 0;
    if (listed || detected) FStore.pSetMeterDelayCount(ACommID, 0);
}

void TMeterDetection::pNoteMeterReply(const QString& ACommID, uint8_t ACmdChar) {
    // A meter read after its greeting goes on answering what its page asks (the battery, the
    // card): those replies say nothing of the chain's request, which the line may have lost.
    const auto waiting = FChainRequest.find(ACommID);
    // With no chain request pending, every reply counts as an answer. With one pending, only its
    // reply does, so unrelated page traffic cannot hide a lost chain request from the resend
    // logic.
    if (waiting != FChainRequest.end() && waiting->second != ACmdChar) return;
    pNoteMeterAnswer(ACommID);
}

// Moves Opened to Linked only. A meter in any other state, Ready included, is left as it is, so
// repeated ALIVE replies do not change it.
void TMeterDetection::pHandleLinkOK(const QString& ACommID) {
    TMeterControl mc;
    if (!FStore.fGetMeterControl(ACommID, mc)) {
        FLog.pShowDebugMsg(clr::Maroon, TAG_LINK_OK, "没有找到CommID[" + ACommID + "]的数据.");
        return;
    }
    if (mc.AppRunState != AppRunStates::Opened) return;
    FStore.pSetMeterAppRunState(ACommID, AppRunStates::Linked);
    FLog.pShowDebugMsg(clr::Fuchsia, TAG_LINK_OK, "设备有回应,连接[" + ACommID + "]可用");
}

void TMeterDetection::pGetMeterRunState(const QString& ACommID) {
    // Only host types from uhtFactorySet to uhtFurnaceApp ask for the run state; this relies on
    // the order of those enum values.
    if (FHostType < uhtFactorySet || FHostType > uhtFurnaceApp) return;
    pRequestMeterRunState(ACommID);
}

void TMeterDetection::pNoteChainRequest(const QString& ACommID, uint8_t ACmdChar) {
    // The chain has moved on: the resends of the request before count no more.
    FRepeatSendCount.erase(ACommID);
    FChainRequest[ACommID] = ACmdChar;
}

void TMeterDetection::pRequestMeterRunState(const QString& ACommID) {
    // The awaited reply is recorded before the request goes out, so an answer that arrives at once
    // is already matched against FChainRequest in pHandleReadChainStep.
    pNoteChainRequest(ACommID, METER_RUN_STATE);
    FStore.pSetMeterAppSubRunState(ACommID, AppSubRunStates::ReadRunState);
    pSendReadRequest(ACommID, METER_RUN_STATE, QStringLiteral("CMD_CHAR_METER_RUN_STATE"));
}

void TMeterDetection::pSendReadRequest(const QString& ACommID, uint8_t ACmdChar,
                                       const QString& APrompt, bool AFirstPiece) {
    TCommHandle* handle = FHooks.fDetectionCommHandle();
    if (!handle) return;
    // The read-send scope object lives for the whole pCommonGetCmd call. With no frame layer bound
    // the request is dropped silently.
    const TCommHandle::TReadSendScope read(*handle);
    if (AFirstPiece)
        handle->pCommonGetCmd(ACommID, ACmdChar, uint8_t(0), APrompt);
    else
        handle->pCommonGetCmd(ACommID, ACmdChar, APrompt);
}

void TMeterDetection::pReloadMeterDefaults(const QString& ACommID) {
    TMeterControl mc;
    if (FStore.fGetMeterControl(ACommID, mc)) {
        LoadMeterControlDefaults(mc);
        // The list copy is reset and stored back under a default TRecordKey. The detection record
        // is a separate record, so it is reset on its own below.
        FStore.LPMeterControlList()->AddOrSetValue(ACommID, mc, TRecordKey());
    }
    if (FStore.LPInitControl() && !ACommID.isEmpty() && FStore.LPInitControl()->CommID == ACommID)
        LoadMeterControlDefaults(*FStore.LPInitControl());
}

// Handles the ALIVE reply. The old run mode is read before pSetMeterRunMode stores the new one, so
// the move from update mode (1) to application mode (2) can be recognised. Only the device being
// detected takes the steps after storing the mode.
void TMeterDetection::pHandleMeterAlive(const QString& ACommID, uint8_t ARunMode) {
    pNoteMeterAnswer(ACommID);
    const uint8_t oldRunMode = FStore.LPInitControl()
                                   ? FStore.LPInitControl()->ZOR8MeterCurrentState.MeterRunMode
                                   : uint8_t(0);
    FLog.pShowDebugMsg(clr::Olive, TAG_CMD,
                       "CMD_CHAR_ALIVE: MeterRunMode = " + MeterRunModeToStr(ARunMode));
    FStore.pSetMeterRunMode(ACommID, ARunMode);
    if (!FStore.LPInitControl() || ACommID.isEmpty() || FStore.LPInitControl()->CommID != ACommID)
        return;

    // An Opened device becomes Linked and starts its chain with the run-state request. Mode 1
    // first resets its blocks to defaults and asks for the run state only on three host types,
    // without the range check of pGetMeterRunState. An unknown mode is stored as 2 and handled
    // like it.
    if (FStore.LPInitControl()->AppRunState == AppRunStates::Opened) {
        switch (ARunMode) {
            case 0:
                FLog.pShowDebugMsg(clr::Green, TAG_CMD, QStringLiteral("仪表在初始化模式下."));
                pHandleLinkOK(ACommID);
                pGetMeterRunState(ACommID);
                break;
            case 1:
                FLog.pShowDebugMsg(clr::Green, TAG_CMD, QStringLiteral("仪表在更新模式下."));
                pReloadMeterDefaults(ACommID);
                pHandleLinkOK(ACommID);
                if (FHostType == uhtZORLab || FHostType == uhtDaqServer ||
                    FHostType == uhtFurnaceApp)
                    pRequestMeterRunState(ACommID);
                break;
            case 2:
                FLog.pShowDebugMsg(clr::Green, TAG_CMD, QStringLiteral("仪表在应用模式下."));
                pHandleLinkOK(ACommID);
                pGetMeterRunState(ACommID);
                break;
            default:
                FLog.pShowDebugMsg(clr::Green, TAG_CMD,
                                   QStringLiteral("仪表在未知模式下,认为也在应用模式下."));
                FStore.pSetMeterRunMode(ACommID, 2);
                pHandleLinkOK(ACommID);
                pGetMeterRunState(ACommID);
                break;
        }
    } else if (FStore.LPInitControl()->AppRunState == AppRunStates::Ready && oldRunMode == 1 &&
               ARunMode == 2) {
        FLog.pShowDebugMsg(clr::Green, TAG_CMD,
                           QStringLiteral("仪表从更新模式回到应用模式下,重新读取仪表数据."));
        pHandleLinkOK(ACommID);
        pGetMeterRunState(ACommID);
    }
}

// Handles an ALIVE the meter sent on its own. Mode 1 is only stored, and modes other than 1 and 2
// are stored without further action. Mode 2 starts a re-read: the meter goes to Linked with a zero
// delay count and is asked for its run state.
void TMeterDetection::pHandleMeterAlivePush(const QString& ACommID, uint8_t ARunMode) {
    FLog.pShowDebugMsg(clr::Olive, TAG_CMD,
                       "仪表CommID[" + ACommID +
                           "]CMD_CHAR_ALIVE主动消息,MeterRunMode = " + MeterRunModeToStr(ARunMode));
    TMeterControl mc;
    if (!FStore.fGetMeterControl(ACommID, mc)) {
        FLog.pShowDebugMsg(clr::Maroon, TAG_CMD,
                           "仪表[" + ACommID + "]主动上传工作状态时没找到数据.");
        return;
    }
    FStore.pSetMeterRunMode(ACommID, ARunMode);
    if (ARunMode == 1) {
        FLog.pShowDebugMsg(clr::Green, TAG_CMD,
                           "仪表CommID[" + ACommID + "]进入到更新模式下,允许擦除Flash和更新程序.");
        return;
    }
    if (ARunMode != 2) return;

    FLog.pShowDebugMsg(clr::Green, TAG_CMD,
                       "仪表CommID[" + ACommID + "]从更新模式回到应用模式下,重新读取仪表数据.");
    FStore.pSetMeterAppRunState(ACommID, AppRunStates::Linked);
    FStore.pSetMeterDelayCount(ACommID, 0);
    pRequestMeterRunState(ACommID);
    // The model stored now is what the re-read follows until the run-state reply, which replaces
    // it at 657.
    FRepeatCommIDs[ACommID] = FStore.fGetMeterModel(ACommID);
    // The reading is watched like any other: a meter that falls silent now is given up, not left
    // reading for ever. A detection in progress keeps its own tick.
    pStartTimerWhenIdle();
    // With no detection running, the mode becomes MeterInUpdate. A mode from AppInit to
    // MeterInUpdate is kept and only logged, and any other mode is left unchanged.
    if (FComDetectMode == ComDetectModes::None) {
        FLog.pShowDebugMsg(
            clr::Gold, TAG_ALIVE_MODE,
            "FComDetectMode = [" + fComDetectModeToStr(FComDetectMode) + "]-->MeterInUpdate.");
        FComDetectMode = ComDetectModes::MeterInUpdate;
        FLog.pShowDebugMsg(clr::Red, TAG_ALIVE,
                           QStringLiteral("进入更新检测模式,重新读取仪表数据."));
    } else if (FComDetectMode >= ComDetectModes::AppInit &&
               FComDetectMode <= ComDetectModes::MeterInUpdate) {
        FLog.pShowDebugMsg(clr::Red, TAG_ALIVE,
                           QStringLiteral("非初始检测模式下,仪表更新数据操作放缓."));
    }
}

// ---------------------------------------------------------------------------------------------
// Steps of the chain

void TMeterDetection::pHandleReadChainStep(const QString& ACommID, uint8_t ACmdChar) {
    // The reply is matched first to the device being detected, which must be Linked (an initial
    // read), then to the re-read meters, which are read from a copy of their list record. A meter
    // that is neither is ignored. When both match, the initial read wins.
    if (ACommID.isEmpty()) return;
    TReadChainInput in;
    in.CmdChar = ACmdChar;
    const TMeterControl* source = nullptr;
    TMeterControl listRecord;
    if (FStore.LPInitControl() && FStore.LPInitControl()->CommID == ACommID &&
        FStore.LPInitControl()->AppRunState == AppRunStates::Linked) {
        in.IsInitialRead = true;
        in.MeterModel = FStore.LPInitControl()->MeterModel;
        source = FStore.LPInitControl();
    } else if (const auto repeat = FRepeatCommIDs.find(ACommID); repeat != FRepeatCommIDs.end()) {
        if (!FStore.fGetMeterControl(ACommID, listRecord)) return;
        in.IsInitialRead = false;
        // The state reply has just stored the model the meter reports.
        if (ACmdChar == METER_RUN_STATE) repeat->second = listRecord.MeterModel;
        in.MeterModel = repeat->second;
        source = &listRecord;
    } else {
        return;
    }
    // Only the reply to the request in flight moves the chain on: a late or repeated reply would
    // send the next request a second time, and every later one after it.
    const auto expected = FChainRequest.find(ACommID);
    // A reply other than the awaited one, or any reply while nothing is awaited, stops here, so a
    // duplicate reply can never send the next request twice.
    if (expected == FChainRequest.end() || expected->second != ACmdChar) {
        const QString waiting =
            expected == FChainRequest.end() ? QStringLiteral("-") : CmdCodeToStr(expected->second);
        FLog.pShowDebugMsg(clr::Maroon, TAG_CMD,
                           "CommID[" + ACommID + "]回复[" + CmdCodeToStr(ACmdChar) +
                               "]不是正在等待的回复[" + waiting + "],已忽略.");
        return;
    }
    // The chain's choices (update mode, version branch, extension flag) come from the record
    // picked above, filled in by the replies stored earlier in the chain.
    in.MeterRunMode = source->ZOR8MeterCurrentState.MeterRunMode;
    in.MeterSoftVersion = source->MeterSoftVersion;
    in.EM_SupportExtFunction = source->ZOR8FactoryData.EM_SupportExtFunction;
    in.OrgName = MeterTextToString(source->ZOR8MeterCurrentState.OrgName);
    const bool initial = in.IsInitialRead;

    const TReadChainStep step = fGetReadChainStep(in);
    if (!step.ErrorText.isEmpty()) FLog.pShowDebugMsg(clr::Red, step.ErrorTag, step.ErrorText);
    if (!step.BranchText.isEmpty()) FLog.pShowDebugMsg(clr::Gold, TAG_CMD, step.BranchText);
    switch (step.Kind) {
        case TReadChainStep::None:
            return;
        case TReadChainStep::Request:
            // The status prompt is shown only on an initial read.
            if (!step.StatusPrompt.isEmpty() && initial) pShowInitPrompt(4, step.StatusPrompt);
            // As in pRequestMeterRunState, the awaited reply is recorded before sending, and the
            // sub run state follows the step.
            pNoteChainRequest(ACommID, step.CmdChar);
            FStore.pSetMeterAppSubRunState(ACommID, step.StepCode);
            pSendReadRequest(ACommID, step.CmdChar, step.Prompt, step.FirstPiece);
            return;
        case TReadChainStep::End:
            // End: the device is forgotten, set Ready and dropped from the re-reads. An initial
            // read announces the meter and moves to the next device. A re-read reports InitEnd in
            // MeterInUpdate mode and then checks the timer, after the erase so that this meter no
            // longer keeps the supervision running.
            pForgetDevice(ACommID);
            if (!step.EndText.isEmpty()) FLog.pShowDebugMsg(step.EndColor, TAG_CMD, step.EndText);
            FStore.pSetMeterAppRunState(ACommID, AppRunStates::Ready);
            FRepeatCommIDs.erase(ACommID);
            if (initial) {
                pHandleThisMeterInitEnd(ACommID);
            } else {
                FHooks.pOnDetectEnd(ACommID, ComDetectModes::MeterInUpdate, DetectResults::InitEnd);
                pStopTimerWhenIdle();
            }
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// Calibration data file

bool TMeterDetection::pHandleCalibrationData(const QString& ACommID, const uint8_t* AData,
                                             int ALength) {
    // Writes a file only for a listed meter that is Ready with sub run state ReadCalibrationData.
    // Every other reply leaves no file and returns false.
    TMeterControl mc;
    if (!FStore.fGetMeterControl(ACommID, mc)) {
        FLog.pShowDebugMsg(clr::Maroon, TAG_CAL_FILE,
                           "没有找到CommID[" + ACommID + "]对应的仪表控制数据.");
        return false;
    }
    if (mc.AppRunState != AppRunStates::Ready ||
        mc.AppSubRunState != AppSubRunStates::ReadCalibrationData)
        return false;
    // A file that could never be written back to a meter is not made.
    if (!fIsCalibrationBlockSize(ALength)) {
        FLog.pShowDebugMsg(clr::Red, TAG_CAL_FILE,
                           "读取校准数据[" + QString::number(ALength) + "][" +
                               QString::number(CALIBRATION_DATA_MAX_LEN) + "]准备写入文件时失败.");
        return false;
    }
    const QString dir = CalibrationDirName();
    if (!ForceCurrentSubDir(dir)) {
        FLog.pShowDebugMsg(clr::Maroon, TAG_CAL_FILE,
                           "无法创建目录[" + QDir::current().filePath(dir) + "].");
        return false;
    }
    // The serial number comes from the meter: it names one file inside the folder, nothing else.
    const QString sn = SanitizeFileName(MeterTextToString(mc.MeterOriginalInfo.MeterSN),
                                        CALIBRATION_FALLBACK_NAME);
    const QString fileName =
        QDir::toNativeSeparators(QDir::current().filePath(dir + "/" + sn + ".dld"));
    const QByteArray block =
        AData ? QByteArray(reinterpret_cast<const char*>(AData), ALength) : QByteArray();
    if (QString reason; !fWriteCalibrationFile(fileName, block, reason)) {
        FLog.pShowDebugMsg(clr::Red, TAG_CAL_FILE,
                           "写入校准数据文件[" + fileName + "]失败:" + reason);
        return false;
    }
    FLog.pShowDebugMsg(clr::Navy, TAG_CAL_FILE, "写入校准数据文件[" + fileName + "]成功.");
    // The sub run state goes back to None, so a later calibration block is not written again
    // unless the meter is marked for it once more.
    FStore.pSetMeterAppSubRunState(ACommID, AppSubRunStates::None);
    // The confirmation is shown in English for system language 2 and in Chinese for 1 and 3. Any
    // other language shows nothing, but the call still returns true.
    switch (FHooks.fDetectionSystemLanguageID()) {
        case 2:
            TCommonFunc::ShowErrorMsg("Write calibration data file [" + fileName + "] OK.");
            break;
        case 1:
        case 3:
            TCommonFunc::ShowErrorMsg("写入校准数据文件[" + fileName + "]成功!");
            break;
        default:
            break;
    }
    return true;
}
