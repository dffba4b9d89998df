// Cases of the reply dispatcher for every packet type but read replies: commands accepted (0x11)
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
#include "uMeterText.h"
#include "uProtocolDef.h"

using namespace blldispatch;

namespace {

QString fSetText(const QString& ACommID, const char* AText) {
    return QStringLiteral("设置CommID[") + ACommID + QString::fromUtf8(AText);
}

QString fPushText(const QString& ACommID, const char* AText) {
    return QStringLiteral("主动上传CommID[") + ACommID + QString::fromUtf8(AText);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Accepted (0x11)

void TMainBaseBLL::pHandleAcceptedCmd(const QString& ACommID, const TCmdHandleData& AData) {
    auto log = [&](const QString& AText, TColor AColor = clr::Fuchsia,
                   const QString& ATag = kTag()) { pShowDebugMsg(AColor, ATag, AText); };
    switch (AData.CmdChar) {
        case ENTER_ONLINE_MODE:
        case EXIT_ONLINE_MODE:
            break;
        case ERASE_FLASH_DATA:
            log(QStringLiteral("擦除所有程序Flash段-->指令接受."));
            break;
        case WRITE_FLASH_DATA:
            log(QStringLiteral("写入Flash段数据-->指令接受."));
            break;
        case WRITE_BIN_FLASH_DATA:
            log(QStringLiteral("写入二进制Flash段数据-->指令接受."));
            break;
        case WRITE_FLASH_DATA_END:
            log(QStringLiteral("写入Flash段数据完成-->指令接受."));
            break;
        case DEBUG_TEST:
            log(QStringLiteral("测试指令数据写 -->指令接受."));
            break;
        case SENSOR_RANGE_UNIT:
            log(QStringLiteral("设置仪表传感器输出范围 -->指令接受."));
            break;
        case FORMAT_HD_SPACE:
            log(QStringLiteral("格式化指令接受."), clr::Fuchsia, kTagShort());
            break;
        case CMD_CHAR_MERO_ONECE_REAL_DATA:
            log(QStringLiteral("设置仪表一次性采集数据 -->指令接受."), clr::WebSkyBlue);
            break;
        case CMD_CHAR_PRE_DAQ_DATA:
            log(fSetText(ACommID, "]预先采集状态指令."), clr::WebSkyBlue);
            break;
        case CMD_CHAR_RW_RELATION_ID:
            log(fSetText(ACommID, "]仪表采集数据系统关联标识数据."), clr::WebSkyBlue);
            break;
        default:
            log(QStringLiteral("未能被程序处理的确认指令[") + CmdCodeToStr(AData.CmdChar) +
                    QStringLiteral("]."),
                clr::Red);
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Carried out (0x12)

QString TMainBaseBLL::fSentPassword(const QString& ACommID) const {
    TLastCmdData last;
    if (!FCommHandle || !FCommHandle->fGetLastCmdData(ACommID, last)) return QString();
    if (last.CMDChar != METER_PASSWORD || last.ProtocolHead.DataType != PACKET_WRITE ||
        last.CMDBuf.size() <= qsizetype(PROTOCOL_HEAD_SIZE))
        return QString();
    const QByteArray text = last.CMDBuf.mid(qsizetype(PROTOCOL_HEAD_SIZE));
    return MeterTextToString(text.constData(), size_t(text.size()));
}

void TMainBaseBLL::pHandleExecutedCmd(const QString& ACommID, const TCmdHandleData& AData) {
    const uint8_t value = AData.CharValue;
    auto navy = [&](const QString& AText) { pShowDebugMsg(clr::Navy, kTag(), AText); };
    // Only the meter being detected has its run mode kept in the detection record.
    const bool isInitControl =
        FLPInitControl && !ACommID.isEmpty() && FLPInitControl->CommID == ACommID;

    switch (AData.CmdChar) {
        case ENTER_ONLINE_MODE:
        case EXIT_ONLINE_MODE: {
            const bool enter = AData.CmdChar == ENTER_ONLINE_MODE;
            if (isInitControl) FLPInitControl->ZOR8MeterCurrentState.MeterRunMode = value;
            pShowDebugMsg(clr::Olive, kTag(),
                          (enter ? QStringLiteral("CMD_CHAR_ENTER_ONLINE_MODE: ") : QString()) +
                              QStringLiteral("gMeterRunData.RunMode = ") +
                              MeterRunModeToStr(value));
            if (enter) {
                if (value == METER_RUN_MODE_UPDATE) navy(QStringLiteral("仪表在更新模式下."));
                if (value == METER_RUN_MODE_APP) navy(QStringLiteral("仪表处于主应用模式下."));
            } else {
                if (value == METER_RUN_MODE_INIT) navy(QStringLiteral("仪表在初始化模式下."));
                if (value == METER_RUN_MODE_UPDATE) navy(QStringLiteral("仪表仍在更新模式下."));
                if (value == METER_RUN_MODE_APP)
                    navy(QStringLiteral("仪表离开在线更新模式,回到主应用模式下."));
            }
            break;
        }
        case ERASE_FLASH_DATA:
            navy(QStringLiteral("在线程序更新-擦除所有程序Flash段-->成功."));
            break;
        case WRITE_FLASH_DATA:
            navy(QStringLiteral("在线程序更新-写入Flash段数据-->成功."));
            break;
        case WRITE_BIN_FLASH_DATA:
            navy(QStringLiteral("在线程序更新-写入二进制Flash段数据-->成功."));
            break;
        case WRITE_FLASH_DATA_END:
            navy(QStringLiteral("在线程序更新-写入Flash段数据结束指令 -->成功."));
            break;
        case SET_TIME:
            break;
        case DEBUG_TEST:
            navy(QStringLiteral("测试指令数据写 -->成功."));
            break;
        case SENSOR_RANGE_UNIT:
            navy(QStringLiteral("设置传感器量程(热流单位)数据指令 -->成功."));
            break;
        case UPPER_COMPUTER_STATE:
            navy(QStringLiteral("设置上位机程序状态指令 -->成功."));
            break;
        case METER_PASSWORD: {
            // The password itself never goes into a debug line.
            pShowDebugMsg(
                clr::Purple, kTag(),
                QStringLiteral("修改CommID[") + ACommID + QStringLiteral("]仪表密码成功."));
            // A bare acknowledgement took what was sent; when that is not known the record keeps
            // its password: it never takes an empty one.
            QString password = AData.fStrValue();
            if (password.isEmpty()) password = fSentPassword(ACommID);
            if (password.isEmpty()) break;
            pSetMeterPassword(ACommID, password);
            if (isInitControl)
                StringToMeterText(password, FLPInitControl->MeterOriginalInfo.MeterPassword);
            break;
        }
        case ZOR8_SAMPLE_RATE:
            navy(QStringLiteral("设置ZOR8采样速率指令完成."));
            break;
        case PUSH_APP_STATE:
            navy(QStringLiteral("推送应用状态到仪表指令执行成功."));
            if (FOnPushAppStateEvent) FOnPushAppStateEvent(ACommID, AData.AddDataID);
            break;
        case CMD_CHAR_OTHER_DATA:
            navy(QStringLiteral("读取缓存采集数据令完成."));
            break;
        case SAMPLEING_INTERVAL:
            navy(QStringLiteral("采样间隔设置完成."));
            FRunData.SampleInterval = value;
            break;
        case DIGI_EQUALLY_FILTER:
            navy(QStringLiteral("数字滤波设置完成."));
            FRunData.DigiEquallyFilter = value;
            break;
        case REAL_READ_DATA:
            navy(fSetText(ACommID, "]实时数据提取成功."));
            pSetReportedRunState(ACommID, AppRunStates::Acquiring);
            if (FOnReceiveShowStateEvent) FOnReceiveShowStateEvent(ACommID, '1', QString());
            break;
        case CANCEL_REAL_READ_DATA: {
            navy(fSetText(ACommID, "]取消数据实时提取成功."));
            TMeterControl mc;
            if (fGetMeterControl(ACommID, mc) && mc.AppRunState == AppRunStates::Acquiring) {
                pSetReportedRunState(ACommID, AppRunStates::Ready);
                if (FOnReceiveShowStateEvent) FOnReceiveShowStateEvent(ACommID, '0', QString());
            }
            break;
        }
        case CMD_CHAR_VEX_REAL_DATA:
            navy(QStringLiteral("设置VEX运行状态[") + RunStateToStr(value) +
                 QStringLiteral("]成功."));
            break;
        case READ_FILE_NAME:
            navy(QStringLiteral("读取文件名称指令完成."));
            break;
        case READ_FILE_HEAD_DATA:
            navy(QStringLiteral("读取文件头数据指令完成."));
            break;
        case READ_FILE_DATA:
            navy(QStringLiteral("读取文件数据指令完成."));
            break;
        case COMPANY_NAME: {
            const QString name = AData.fStrValue();
            navy(QStringLiteral("修改公司名称[") + name + QStringLiteral("]成功."));
            pSetMeterOrgName(ACommID, name);
            break;
        }
        case PARAMETER_INIT:
            navy(QStringLiteral("参数初始化指令执行成功."));
            break;
        case MANAGE_ID: {
            const QString id = AData.fStrValue();
            navy(QStringLiteral("修改管理标识ManageID[") + id + QStringLiteral("]成功."));
            pSetMeterManageID(ACommID, id);
            break;
        }
        case FORMAT_HD_SPACE:
            navy(QStringLiteral("格式化指令完成."));
            break;
        case COEFFICIENT_HOTFLOW_OLD:
        case CALIBRATION_HOTFLOW:
            navy(QStringLiteral("热流校准指令执行成功."));
            break;
        case CALIBRATION_TEMP_OLD:
        case CALIBRATION_TEMP:
            navy(QStringLiteral("温度校准指令执行成功."));
            break;
        case CALIBRATION_BATTERY_VOLTAGE:
            navy(QStringLiteral("电压校准指令执行成功."));
            break;
        case CALIBRATION_DATA: {
            navy(QStringLiteral("仪表CommID[") + ACommID +
                 QStringLiteral("]校准数据指令执行成功."));
            // The main window marks a meter before it sends it default calibration data; this
            // acknowledgement confirms that load.
            TMeterControl mc;
            if (fGetMeterControl(ACommID, mc) &&
                mc.AppSubRunState == AppSubRunStates::LoadDefaultCalibration) {
                navy(QStringLiteral("加载缺省校准数据成功."));
                pSetMeterAppSubRunState(ACommID, AppSubRunStates::None);
                switch (FSystemRunData.LanguageID) {
                    case 1:
                        TCommonFunc::ShowErrorMsg(QStringLiteral("加载缺省校准数据成功!"));
                        break;
                    case 2:
                        TCommonFunc::ShowErrorMsg(
                            QStringLiteral("Load default calibration data  OK."));
                        break;
                    case 3:
                        TCommonFunc::ShowErrorMsg(QStringLiteral(
                            "Des données d'étalonnage de chargement avec succès par défaut"));
                        break;
                    default:
                        break;
                }
            }
            break;
        }
        case CALIBRATION_ZOR8_CHANNEL:
            navy(QStringLiteral("ZOR8校准指令执行成功."));
            break;
        case SD_BASE_DATA:
            if (AData.AddDataID == 0) navy(QStringLiteral("格式化SD卡采集数据存储空间指令完成."));
            if (AData.AddDataID == 1) navy(QStringLiteral("删除指定文件指令完成."));
            break;
        case CMD_CHAR_FACTORY_HARDWARE_DATA:
            navy(QStringLiteral("设置仪表出厂描述定义数据完成."));
            break;
        case CMD_CHAR_FACTORY_CHANNEL_DATA:
            navy(QStringLiteral("设置出厂采集通道定义数据指令完成."));
            break;
        case FACTORY_COMM_CHANNEL_DATA:
            navy(QStringLiteral("设置出厂通信通道定义数据指令完成."));
            break;
        case ZOR_8_METER_ORIGINAL_INFO_DATA:
            navy(QStringLiteral("设置仪表硬件描述指令完成."));
            break;
        case ZOR_8_FACTORY_DATA:
            navy(QStringLiteral("设置ZOR8出厂数据指令完成."));
            break;
        case ZOR_8_FACTORY_CHANNEL_DATA:
            navy(QStringLiteral("设置ZOR8出厂通道定义数据指令完成."));
            break;
        case CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA:
            navy(QStringLiteral("设置出厂数字IO通道定义数据指令完成."));
            break;
        case ZOR8_START_REAL_DATA:
            pHandleStartData(ACommID, AData, false);
            break;
        case ZOR8_STOP_REAL_DATA:
            pHandleStopData(ACommID, AData, false);
            break;
        case CMD_CHAR_RW_RELATION_ID: {
            const auto rec = fRecord<TRetDaqRelationID>(AData);
            navy(QStringLiteral("设置采集关联标识RelationID[") + fTextOf(rec.RelationID) +
                 QStringLiteral("]成功."));
            if (FOnMeterRetRelationIDEvent) FOnMeterRetRelationIDEvent(ACommID, rec);
            break;
        }
        case SAMPLE_RATE:
            FRunData.SampleRateID = value;
            if (FCommHandle)
                FCommHandle->pCommonSetCmd(ACommID, PARAMETER_INIT, uint8_t(0),
                                           QStringLiteral("修改采样速率后参数初始化"));
            break;
        case CHANNEL_RUN_CONFIG_DATA:
            navy(QStringLiteral("设置仪表通道运行配置数据-->成功."));
            break;
        case SENSOR_TEMPLET_DATA:
            navy(QStringLiteral("设置传感器模板数据-->成功."));
            break;
        case EXT_FUNC_CONFIG_DATA:
            navy(QStringLiteral("设置仪表配置数据指令完成."));
            break;
        case NUX_RUN_CONFIG_DATA:
            navy(QStringLiteral("设置NUX配置数据完成."));
            break;
        case VEX_RUN_CONFIG_DATA:
            navy(QStringLiteral("设置VEX配置数据完成."));
            break;
        case METER_DISPLAY_CONFIG_DATA:
            navy(QStringLiteral("设置显示配置数据指令完成."));
            break;
        case ZOR_8_RUN_CONFIG_DATA:
            navy(QStringLiteral("设置ZOR8通道配置指令完成."));
            break;
        case ZOR_8_SENSOR_TEMPLET_DATA:
            navy(QStringLiteral("设置ZOR8传感器模板指令完成."));
            break;
        case METER_SENSOR_LIB_DATA:
            navy(QStringLiteral("设置传感器型号库数据指令完成."));
            break;
        case METER_SENSOR_UNIT_CLASS_DATA:
            navy(QStringLiteral("设置传感器单位类别指令完成."));
            break;
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            navy(QStringLiteral("设置传感器计算参数数据指令完成."));
            break;
        case METER_SENSOR_TYPE_DATA:
            navy(QStringLiteral("设置传感器类型指令完成."));
            break;
        case CMD_CHAR_METER_RUN_PARAM_DATA:
            navy(QStringLiteral("设置仪表运行配置指令完成."));
            break;
        case CMD_CHAR_METER_COMM_PARAM_DATA:
            navy(QStringLiteral("设置仪表通信参数指令完成."));
            break;
        case CMD_CHAR_METER_CAL_FORMULA_DATA:
            navy(QStringLiteral("设置计算公式指令完成."));
            break;
        default:
            pShowDebugMsg(clr::Maroon, kTag(),
                          QStringLiteral("未能被程序处理的执行结果指令[") +
                              CmdCodeToStr(AData.CmdChar) + QStringLiteral("]."));
            break;
    }
}

bool TMainBaseBLL::fIsBeingDetected(const QString& ACommID) const {
    return FLPInitControl && !ACommID.isEmpty() && FLPInitControl->CommID == ACommID &&
           (FLPInitControl->AppRunState == AppRunStates::Opened ||
            FLPInitControl->AppRunState == AppRunStates::Linked);
}

void TMainBaseBLL::pSetReportedRunState(const QString& ACommID, int32_t AAppRunState) {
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
    const QString head =
        APushed ? QStringLiteral("CommID[") + ACommID + QStringLiteral("]ZOR8仪表启动实时数据采集.")
                : fSetText(ACommID, "]ZOR8实时数据提取成功.");
    pShowDebugMsg(clr::Navy, kTag(), head);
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
    pSetReportedRunState(ACommID, AppRunStates::Acquiring);
    if (FOnMeterStartDataEvent) FOnMeterStartDataEvent(ACommID, rec);
}

void TMainBaseBLL::pHandleStopData(const QString& ACommID, const TCmdHandleData& AData,
                                   bool APushed) {
    const QString head = APushed ? QStringLiteral("CommID[") + ACommID +
                                       QStringLiteral("]ZOR8/MERO仪表主动停止实时数据采集.")
                                 : fSetText(ACommID, "]ZOR8/MERO停止实时数据提取成功.");
    pShowDebugMsg(clr::Navy, kTag(), head);
    if (!fFitsRecord<TMeterStopData>(AData)) return;
    const auto rec = fRecord<TMeterStopData>(AData);
    const QString detail =
        (APushed ? QStringLiteral("CommID[") + ACommID +
                       QStringLiteral("]ZOR8/MERO仪表停止实时数据提取.返回的文件名称为[")
                 : fSetText(ACommID, "]ZOR8/MERO仪表停止实时数据提取.返回的文件名称为[")) +
        fTextOf(rec.FileName) + QStringLiteral("]停止方式[") +
        fGetFileEndTypeName(FSystemRunData.LanguageID, rec.FileEndTypeID) + QStringLiteral("].");
    pShowDebugMsg(clr::Navy, kTag(), detail);
    pSetReportedRunState(ACommID, AppRunStates::Ready);
    if (FOnMeterStopDataEvent) FOnMeterStopDataEvent(ACommID, rec);
}

// ---------------------------------------------------------------------------------------------
// Refused (0x13)

void TMainBaseBLL::pHandleRefusedCmd(const QString& ACommID, const TCmdHandleData& AData) {
    pShowDebugMsg(
        clr::Maroon, kTagShort(),
        QStringLiteral("指令[") + CmdCodeToStr(AData.CmdChar) + QStringLiteral("]被拒绝执行."));
    // Only the read chain of the older models asks for the file format; it is not followed here.
    if (AData.CmdChar == METER_APPFILE_FORMAT)
        pShowDebugMsg(clr::Purple, kTag(),
                      QStringLiteral("取CommID[") + ACommID +
                          QStringLiteral("]仪表应用文件格式指令被拒绝,按BIN格式处置."));
}

// ---------------------------------------------------------------------------------------------
// Pushed by the meter (0x14)

void TMainBaseBLL::pHandlePushedData(const QString& ACommID, const TCmdHandleData& AData) {
    switch (AData.CmdChar) {
        case ZOR8_PUSH_REAL_DATA: {
            // The hot path: up to 100 groups a second from each meter.
            TZOR8SendRealData rec;
            if (!fRealDataFromBytes(AData.ArrayCharValue, fPayloadLength(AData), rec)) {
                pShowDebugMsg(clr::Maroon, kTag(),
                              fReceText(ACommID, QStringLiteral("]ZOR8实时采集数据不完整,长度[") +
                                                     QString::number(fPayloadLength(AData)) +
                                                     QStringLiteral("].")));
                break;
            }
            if (fIsTraceOn())
                pShowDebugMsg(clr::Purple, kTag(),
                              fReceText(ACommID, QStringLiteral("]ZOR8实时采集数据.")));
            if (FOnZOR8RealDataEvent) FOnZOR8RealDataEvent(ACommID, rec);
            break;
        }
        case ALIVE:
            pHandleMeterAlivePush(ACommID, AData.CharValue);
            break;
        case SHOW_MESSAGE:
            pShowDebugMsg(clr::Olive, kTag(),
                          QStringLiteral("仪表请求显示[") +
                              BufToCommaDisplayStr(AData.ArrayCharValue,
                                                   static_cast<int>(fPayloadLength(AData))) +
                              QStringLiteral("]."));
            break;
        case METER_RUN_STATE: {
            const auto rec = fRecord<TZOR8MeterCurrentState>(AData);
            pShowDebugMsg(clr::Maroon, kTag(),
                          QStringLiteral("仪表[") + ACommID + QStringLiteral("]主动上传工作状态[") +
                              RunStateToStr(rec.MeterRunState) + QStringLiteral("]."));
            // A meter with a session has its listed record kept there.
            if (fMeterEvents(ACommID))
                pStoreDetectionRecord(ACommID,
                                      [&](TMeterControl& m) { m.ZOR8MeterCurrentState = rec; });
            else
                pSetMeterCurrentState(ACommID, rec);
            if (FOnMeterPushRunStateEvent) FOnMeterPushRunStateEvent(ACommID, rec);
            break;
        }
        case CMD_CHAR_GPS_DATA: {
            auto rec = fRecord<TMeterGPSData>(AData);
            pShowDebugMsg(clr::Purple, kTag(),
                          fReceText(ACommID, QStringLiteral("]主动推送的GPS数据.")));
            pCheckMeterGPSData(ACommID, rec);
            if (FOnMeterGPSDataEvent) FOnMeterGPSDataEvent(ACommID, rec);
            break;
        }
        case ZOR8_START_REAL_DATA:
            pHandleStartData(ACommID, AData, true);
            break;
        case ZOR8_STOP_REAL_DATA:
            pHandleStopData(ACommID, AData, true);
            break;
        case CMD_CHAR_MERO_ONECE_REAL_DATA:
            break;
        case CMD_CHAR_RW_RELATION_ID: {
            pShowDebugMsg(clr::WebSkyBlue, kTag(),
                          QStringLiteral("仪表CommID[") + ACommID +
                              QStringLiteral("]推送仪表采集数据系统关联标识数据."));
            const auto rec = fRecord<TRetDaqRelationID>(AData);
            pShowDebugMsg(clr::Gold, kTag(),
                          QStringLiteral("推送采集关联标识RelationID[") + fTextOf(rec.RelationID) +
                              QStringLiteral("]文件名[") + fTextOf(rec.DaqFileName) +
                              QStringLiteral("]."));
            if (FOnMeterRetRelationIDEvent) FOnMeterRetRelationIDEvent(ACommID, rec);
            break;
        }
        case EXT_FUNC_CONFIG_DATA:
            pShowDebugMsg(clr::Purple, kTagShort(), fPushText(ACommID, "]仪表扩展功能数据."));
            pGuard(*this, QStringLiteral("主动上传仪表扩展功能数据处理错误.e.msg="), [&] {
                const auto rec = fRecord<TExtFuncConfigData>(AData);
                pSetExtFuncConfigData(ACommID, rec);
                if (FOnReadExtFuncConfigDataEvent) FOnReadExtFuncConfigDataEvent(ACommID, rec);
            });
            break;
        case METER_DISPLAY_CONFIG_DATA:
            pShowDebugMsg(clr::Purple, kTagShort(), fPushText(ACommID, "]仪表显示配置数据."));
            pGuard(*this, QStringLiteral("主动上传仪表显示配置数据处理错误.e.msg="), [&] {
                const auto rec = fRecord<TMeterDisplayConfigData>(AData);
                pSetMeterDisplayConfigData(ACommID, rec);
                if (FOnReadMeterDisplayConfigDataEvent)
                    FOnReadMeterDisplayConfigDataEvent(ACommID, rec);
            });
            break;
        case ZOR_8_RUN_CONFIG_DATA:
            pShowDebugMsg(clr::Purple, kTag(), fPushText(ACommID, "]ZOR8仪表通道配置数据."));
            pGuard(*this, QStringLiteral("主动上传ZOR8仪表通道配置数据处理错误.e.msg="), [&] {
                auto rec = fRecord<TZOR8ArrayChannelRunConfigData>(AData);
                pCheckMeterZOR8ChannelData(ACommID, rec);
                pSetZOR8ChannelRunConfigData(ACommID, rec);
                if (FOnReadZOR8ArrayChannelRunConfigDataEvent)
                    FOnReadZOR8ArrayChannelRunConfigDataEvent(ACommID, rec);
            });
            break;
        case ZOR_8_SENSOR_TEMPLET_DATA:
            fHandleSensorTable(ACommID, AData, true);
            break;
        case METER_SENSOR_TYPE_DATA:
            pShowDebugMsg(clr::Purple, kTag(), fPushText(ACommID, "]仪表传感器类型信息."));
            pGuard(*this, QStringLiteral("主动上传仪表传感器类型信息数据处理错误.e.msg="), [&] {
                const auto rec = fRecord<TSensorTypeSumData>(AData);
                // Heard before it is stored: the meter's session converts the templets by what changed
                // against the table the record held.
                if (FOnReadSensorTypeSumDataEvent) FOnReadSensorTypeSumDataEvent(ACommID, rec);
                pSetSensorTypeSumData(ACommID, rec);
            });
            break;
        case CMD_CHAR_METER_RUN_PARAM_DATA:
            pShowDebugMsg(clr::Purple, kTag(), fPushText(ACommID, "]仪表运行配置信息."));
            pGuard(*this, QStringLiteral("主动上传仪表运行配置信息数据处理错误.e.msg="), [&] {
                const auto rec = fRecord<TMeterRunParamDefData>(AData);
                pSetMeterRunParamData(ACommID, rec);
                if (FOnReadMeterRunParamDataEvent) FOnReadMeterRunParamDataEvent(ACommID, rec);
            });
            break;
        case CMD_CHAR_METER_COMM_PARAM_DATA:
            pShowDebugMsg(clr::Purple, kTag(), fPushText(ACommID, "]仪表通信参数信息."));
            pGuard(*this, QStringLiteral("主动上传仪表通信参数数据处理错误.e.msg="), [&] {
                const auto rec = fRecord<TMeterCommParamData>(AData);
                pSetMeterCommParamData(ACommID, rec);
                if (FOnReadMeterCommParamDataEvent) FOnReadMeterCommParamDataEvent(ACommID, rec);
            });
            break;
        case CMD_CHAR_METER_CAL_FORMULA_DATA:
            pShowDebugMsg(clr::Purple, kTag(), fPushText(ACommID, "]仪表计算公式信息."));
            pGuard(*this, QStringLiteral("主动上传仪表计算公式数据处理错误.e.msg="), [&] {
                const auto rec = fRecord<TCalculationFormulaData>(AData);
                pSetCalculationFormulaData(ACommID, rec);
                if (FOnReadCalculationFormulaDataEvent)
                    FOnReadCalculationFormulaDataEvent(ACommID, rec);
            });
            break;
        case REAL_READ_DATA: {
            // Live values of the older models, one float per value.
            const size_t count = std::min<size_t>(AData.ParamNum > 0 ? size_t(AData.ParamNum) : 0,
                                                  CMD_HANDLE_VALUE_SIZE / 4);
            for (size_t i = 0; i < count; ++i) {
                const float v = AData.SingleValue[i];
                pShowDebugMsg(clr::Green, kTag(),
                              QStringLiteral("Value[%1]=%2").arg(i).arg(double(v)));
                if (FOnZORRealDataEvent) FOnZORRealDataEvent(ACommID, v, int32_t(i));
            }
            break;
        }
        case CMD_CHAR_VEX_REAL_DATA: {
            const size_t count = std::min<size_t>(AData.ParamNum > 0 ? size_t(AData.ParamNum) : 0,
                                                  CMD_HANDLE_VALUE_SIZE / 2);
            for (size_t i = 0; i < count; ++i) {
                const uint16_t v = AData.WordValue[i];
                pShowDebugMsg(clr::Green, kTag(), QStringLiteral("Value[%1]=%2").arg(i).arg(v));
                if (FOnVEXRealDataEvent) FOnVEXRealDataEvent(ACommID, v, int32_t(i));
            }
            break;
        }
        default:
            pShowDebugMsg(clr::Red, kTag(),
                          QStringLiteral("未能被程序处理的主动上传数据指令[") +
                              CmdCodeToStr(AData.CmdChar) + QStringLiteral("]."));
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Further piece of the stored-file list (0x16)

void TMainBaseBLL::pHandleFileListPiece(const QString& ACommID, const TCmdHandleData& AData) {
    if (AData.CmdChar != SD_GET_FILE_LIST) return;
    pShowDebugMsg(clr::Purple, kTag(),
                  fReceText(ACommID, QStringLiteral("]SD卡指定文件名称列表数据信息,继续接收...")));
    pGuard(*this, QStringLiteral("获取SD卡文件名称列表数据信息处理错误.e.msg="), [&] {
        const auto rec = fRecord<TSDFileNameListSumData>(AData);
        if (FOnReadSDFileNameListSumDataEvent) FOnReadSDFileNameListSumDataEvent(ACommID, rec);
    });
}
