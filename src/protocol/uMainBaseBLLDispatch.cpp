// The reply dispatcher: every decoded frame of every meter comes here from the frame layer, is
// handled by packet type and command, and is then handed on to the main window's reply pointer.
// This file holds the dispatch, the read replies and the sensor tables sent in pieces; the other
// packet types are in uMainBaseBLLAck.cpp.

#include <QString>
#include <cstring>
#include <exception>

#include "uAcqDef.h"
#include "uBaseDefFunc.h"
#include "uMainBaseBLL.h"
#include "uMainBaseBLLDispatchUtil.h"
#include "uProtocolDef.h"

using namespace blldispatch;

void TMainBaseBLL::SetCommHandle(TCommHandle* ACommHandle) {
    FCommHandle = ACommHandle;
    if (!FCommHandle) return;
    FCommHandle->SetOnCmdHandleEvent([this](const QString& ACommID, const TCmdHandleData& AData) {
        BLLCmdHandleEvent(ACommID, AData);
    });
    FCommHandle->SetOnPIDReceiveEvent([this](const QByteArray& APIDStr, const QString& AFromIP) {
        OnPIDReceive(APIDStr, AFromIP);
    });
}

void TMainBaseBLL::OnPIDReceive(const QByteArray& APIDStr, const QString& AFromIP) {
    if (FOnPIDReceiveEvent) FOnPIDReceiveEvent(APIDStr, AFromIP);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void TMainBaseBLL::BLLCmdHandleEvent(const QString& ACommID, const TCmdHandleData& ACmdHandleData) {
    try {
        // Any answer but a push shows the meter is alive: its silence count starts again. Its
        // resends are counted on until the read chain moves (pNoteChainRequest).
        if (ACmdHandleData.DataType != PACKET_PUSH) pNoteMeterAnswer(ACommID);
        switch (ACmdHandleData.DataType) {
            case PACKET_REPLY:
                pHandleReadReply(ACommID, ACmdHandleData);
                break;
            case PACKET_ACCEPTED:
                pHandleAcceptedCmd(ACommID, ACmdHandleData);
                break;
            case PACKET_EXECUTED:
                pHandleExecutedCmd(ACommID, ACmdHandleData);
                break;
            case PACKET_REFUSED:
                pHandleRefusedCmd(ACommID, ACmdHandleData);
                break;
            case PACKET_PUSH:
                pHandlePushedData(ACommID, ACmdHandleData);
                break;
            case PACKET_LIST_PIECE:
                pHandleFileListPiece(ACommID, ACmdHandleData);
                break;
            default:
                pShowDebugMsg(clr::Red, kTag(),
                              QStringLiteral("无效的指令类型[%1].").arg(ACmdHandleData.DataType));
                break;
        }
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
    pHandOverCmd(ACommID, ACmdHandleData);
}

void TMainBaseBLL::pHandOverCmd(const QString& ACommID, const TCmdHandleData& AData) {
    static const QString tag = QStringLiteral("BLLCmdHandleEvent.OnCmdHandleEvent");
    FReplyChannel.Offer(ACommID, AData, [this, &AData](const QString& AWhat) {
        pShowDebugMsg(clr::Red, tag,
                      QStringLiteral("拆分[") + CmdCodeToStr(AData.CmdChar) +
                          QStringLiteral("]消息错误:") + AWhat);
    });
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

void TMainBaseBLL::pHandleReadReply(const QString& ACommID, const TCmdHandleData& AData) {
    const uint8_t cmd = AData.CmdChar;
    auto rece = [&](const char* AText, TColor AColor = clr::Purple) {
        pShowDebugMsg(AColor, kTag(), fReceText(ACommID, QString::fromUtf8(AText)));
    };
    // A block stored and raised inside a guard; true when the read chain may go on.
    auto block = [&](const char* AReceText, const char* AGuardText, auto AWork) {
        rece(AReceText);
        pGuard(*this, QString::fromUtf8(AGuardText), AWork);
    };
    bool chain = false;

    switch (cmd) {
        case 0x01:  // raw bytes of a USB prototype
            pShowDebugMsg(clr::Green, kTag(), QStringLiteral("收到样机回复数据."));
            // Only the answer of the prototype being greeted ends its detection; data of one
            // found earlier, or a second piece of the answer, would end another device's or
            // hand over to the next device twice.
            if (FLPInitControl && FLPInitControl->CommID == ACommID &&
                FLPInitControl->AppRunState == AppRunStates::Opened) {
                pSetMeterModel(ACommID, METER_MODEL_PROTOTYPE);
                pSetMeterAppRunState(ACommID, AppRunStates::Ready);
                pHandleThisMeterInitEnd(ACommID);
            }
            break;
        case ALIVE:
            pShowDebugMsg(clr::Green, kTag(),
                          QStringLiteral("收到[") + ACommID + QStringLiteral("]心跳检测回复."));
            pHandleMeterAlive(ACommID, AData.CharValue);
            break;
        case DEBUG_TEST:
            pShowDebugMsg(clr::Fuchsia, kTag(), QStringLiteral("测试指令数据读取-->完成."));
            break;
        case METER_RUN_STATE: {
            const auto rec = fRecord<TZOR8MeterCurrentState>(AData);
            pShowDebugMsg(clr::Purple, kTagBrackets(),
                          fReadText(ACommID, QStringLiteral("]仪表当前运行状态[") +
                                                 RunStateToStr(rec.MeterRunState) +
                                                 QStringLiteral("]完成.")));
            pShowDebugMsg(clr::Purple, kTagBrackets(),
                          fReadText(ACommID, QStringLiteral("]仪表当前运行状态时区[%1].")
                                                 .arg(int32_t(rec.MeterUTCBiasSeconds))));
            pGuard(*this, QStringLiteral("仪表当前运行状态置数据处理错误.e.msg="), [&] {
                pSetMeterModel(ACommID, rec.MeterModel);
                pSetMeterCurrentState(ACommID, rec);
            });
            chain = true;
            break;
        }
        case CMD_CHAR_ZOR_UTC_DATA: {
            auto rec = fRecord<TMeterUTCData>(AData);
            pShowDebugMsg(clr::Purple, kTag(),
                          fReadText(ACommID, QStringLiteral("]仪表UTC数据完成.")));
            pGuard(*this, QStringLiteral("仪表UTC数据处理错误.e.msg="), [&] {
                pCheckMeterUTCData(ACommID, rec);
                pSetMeterUTCBias(ACommID, rec);
                if (FOnMeterUTCEvent) FOnMeterUTCEvent(ACommID, rec);
            });
            break;
        }
        case PUSH_APP_STATE:
            pShowDebugMsg(clr::Green, kTag(), QStringLiteral("收到(上位机推送应用状态)回复."));
            break;
        case CMD_CHAR_OTHER_DATA:
        case READ_FILE_HEAD_DATA:
        case READ_FILE_DATA: {
            const QString text = cmd == CMD_CHAR_OTHER_DATA ? QStringLiteral("]缓存采集数据完成.")
                                 : cmd == READ_FILE_HEAD_DATA ? QStringLiteral("]文件头数据完成.")
                                                              : QStringLiteral("]文件数据完成.");
            pShowDebugMsg(clr::Purple, kTagShort(), fReadText(ACommID, text));
            if (FOnSecondCmdHandleEvent) FOnSecondCmdHandleEvent(ACommID, AData);
            break;
        }
        case READ_FILE_NAME:
            pShowDebugMsg(clr::Purple, kTag(),
                          fReadText(ACommID, QStringLiteral("]文件名称完成.")));
            break;
        case GET_SPACE_OF_HD:
            pShowDebugMsg(clr::Navy, kTag(),
                          QStringLiteral("获取剩余存储空间指令完成,剩余空间为[") +
                              AData.fStrValue() + QStringLiteral("]."));
            break;
        case CMD_CHAR_GET_BATTARY_LEVEL: {
            auto rec = fRecord<TMeterBattaryLevel>(AData);
            pShowDebugMsg(clr::Purple, kTagShort(),
                          fReadText(ACommID, QStringLiteral("]电池电量数据指令完成.")));
            pGuard(*this, QStringLiteral("电池电量数据处理错误.e.msg="), [&] {
                pCheckMeterBattaryData(ACommID, rec);
                pSetMeterBattaryLevel(ACommID, rec);
                if (FOnMeterBattaryLevelEvent) FOnMeterBattaryLevelEvent(ACommID, rec);
            });
            chain = true;
            break;
        }
        case CMD_CHAR_GPS_DATA: {
            auto rec = fRecord<TMeterGPSData>(AData);
            pShowDebugMsg(clr::Purple, kTag(),
                          fReadText(ACommID, QStringLiteral("]仪表GPS数据完成.")));
            pGuard(*this, QStringLiteral("仪表GPS数据处理错误.e.msg="), [&] {
                pCheckMeterGPSData(ACommID, rec);
                pSetMeterGPSData(ACommID, rec);
                if (FOnMeterGPSDataEvent) FOnMeterGPSDataEvent(ACommID, rec);
            });
            break;
        }
        case CALIBRATION_DATA:
            pShowDebugMsg(clr::Navy, kTag(),
                          fReadText(ACommID, QStringLiteral("]仪表校准数据-->完成.")));
            pHandleCalibrationData(ACommID, AData.ArrayCharValue,
                                   static_cast<int>(fPayloadLength(AData)));
            break;
        case SD_BASE_DATA:
            rece("]SD卡基础数据操作指令回复数据.");
            switch (AData.AddDataID) {
                case 0:
                    if (!fFitsRecord<TSDBaseData>(AData)) break;
                    pGuard(*this, QStringLiteral("获取SD卡基本信息处理错误.e.msg="), [&] {
                        const auto rec = fRecord<TSDBaseData>(AData);
                        if (FOnReadSDBaseDataEvent) FOnReadSDBaseDataEvent(ACommID, rec);
                    });
                    break;
                case 1:
                    if (!fFitsRecord<TSDGetSpaceResult>(AData)) break;
                    pGuard(*this, QStringLiteral("获取SD卡获取剩余空间数据处理错误.e.msg="), [&] {
                        const auto rec = fRecord<TSDGetSpaceResult>(AData);
                        if (FOnSDGetSpaceResultEvent) FOnSDGetSpaceResultEvent(ACommID, rec);
                    });
                    break;
                case 2:
                    break;
                default:
                    pShowDebugMsg(clr::Red, kTag(),
                                  QStringLiteral("SD卡基础数据操作数据中无效的附加编码[%1].")
                                      .arg(AData.AddDataID, 2, 16, QLatin1Char('0'))
                                      .toUpper());
                    break;
            }
            break;
        case SD_GET_FILE_LIST:
            block("]SD卡指定文件名称列表数据信息.",
                  "获取SD卡文件名称列表数据信息处理错误.e.msg=", [&] {
                      const auto rec = fRecord<TSDFileNameListSumData>(AData);
                      if (FOnReadSDFileNameListSumDataEvent)
                          FOnReadSDFileNameListSumDataEvent(ACommID, rec);
                  });
            break;
        case SD_GET_FILE_HEAD:
            block("]SD卡获取指定文件名的文件头数据信息.",
                  "SD卡获取指定文件名的文件头数据处理错误.e.msg=", [&] {
                      const auto rec = fRecord<TSDFileHeadDataResult>(AData);
                      if (FOnReadSDFileHeadDataResultEvent)
                          FOnReadSDFileHeadDataResultEvent(ACommID, rec);
                  });
            break;
        case SD_GET_FILE_DATA:
            block("]获取SD卡指定文件名存储数据信息.",
                  "获取SD卡指定文件名存储数据处理错误.e.msg=", [&] {
                      const auto rec = fRecord<TSDFileRealDataResult>(AData);
                      if (FOnReadSDFileRealDataResultEvent)
                          FOnReadSDFileRealDataResultEvent(ACommID, rec);
                  });
            break;
        case FACTORY_COMM_CHANNEL_DATA:
            block("]仪表通信信道数据.", "仪表通信信道数据处理错误.e.msg=", [&] {
                const auto rec = fRecord<TCommChannelFactoryData>(AData);
                pSetCommChannelFactoryData(ACommID, rec);
                if (FOnReadFactoryCommChannelDataEvent)
                    FOnReadFactoryCommChannelDataEvent(ACommID, rec);
            });
            chain = true;
            break;
        case ZOR_8_METER_ORIGINAL_INFO_DATA:
            block("]仪表基本信息.", "仪表基本信息数据处理错误.e.msg=", [&] {
                const auto rec = fRecord<TMeterOriginalInfo>(AData);
                pSetMeterOriginalInfo(ACommID, rec);
                if (FOnReadMeterOriginalInfoDataEvent)
                    FOnReadMeterOriginalInfoDataEvent(ACommID, rec);
            });
            chain = true;
            break;
        case ZOR_8_FACTORY_DATA:
            block("]仪表ZOR8/MERO/KZOR出厂信息.", "仪表ZOR8出厂信息数据处理错误.e.msg=", [&] {
                const auto rec = fRecord<TZOR8FactoryData>(AData);
                pModifyCtrlZOR8FactoryData(ACommID, rec);
                if (FOnReadZOR8FactoryDataEvent) FOnReadZOR8FactoryDataEvent(ACommID, rec);
            });
            chain = true;
            break;
        case ZOR_8_FACTORY_CHANNEL_DATA:
            block("]仪表ZOR8出厂通道信息.", "仪表ZOR8出厂通道数据处理错误.e.msg=", [&] {
                const auto rec = fRecord<TZOR8ArrayChannelFactoryData>(AData);
                pSetZOR8FactoryChannelData(ACommID, rec);
                if (FOnReadZOR8FactoryChannelDataEvent)
                    FOnReadZOR8FactoryChannelDataEvent(ACommID, rec);
            });
            chain = true;
            break;
        case CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA:
            block("]仪表出厂数字IO通道信息.", "仪表出厂数字IO通道数据处理错误.e.msg=", [&] {
                const auto rec = fRecord<TMERODIOChannelFactoryData>(AData);
                pSetMEROFactoryDIOChannelData(ACommID, rec);
                if (FOnReadMEROFactoryDIOChannelDataEvent)
                    FOnReadMEROFactoryDIOChannelDataEvent(ACommID, rec);
            });
            chain = true;
            break;
        case CMD_CHAR_ZOR8_ADDTO_REAL_DATA:
            pShowDebugMsg(clr::Purple, kTagBrackets(),
                          fReadText(ACommID, QStringLiteral("]仪表追加采集文件数据完成.")));
            pGuard(*this, QStringLiteral("仪表仪表追加采集文件数据处理错误.e.msg="), [&] {
                const auto rec = fRecord<TAddToMeterReturnData>(AData);
                if (FOnAddToMeterReturnDataEvent) FOnAddToMeterReturnDataEvent(ACommID, rec);
            });
            break;
        case CMD_CHAR_MERO_ONECE_REAL_DATA: {
            rece("]MERO一次性实时采集数据.");
            TZOR8SendRealData rec;
            if (!fRealDataFromBytes(AData.ArrayCharValue, fPayloadLength(AData), rec)) break;
            if (FOnMEROOneceRealDataEvent) FOnMEROOneceRealDataEvent(ACommID, rec);
            break;
        }
        case CMD_CHAR_PRE_DAQ_DATA:
            rece("]预先采集状态指令.");
            break;
        case CMD_CHAR_RW_RELATION_ID:
            rece("]仪表采集数据系统关联标识数据.");
            break;
        case EXT_FUNC_CONFIG_DATA:
            pShowDebugMsg(clr::Purple, kTagShort(),
                          fReadText(ACommID, QStringLiteral("]仪表扩展功能数据完成.")));
            pGuard(*this, QStringLiteral("仪表扩展功能数据处理错误.e.msg="),
                   [&] { pSetExtFuncConfigData(ACommID, fRecord<TExtFuncConfigData>(AData)); });
            chain = true;
            break;
        case METER_DISPLAY_CONFIG_DATA:
            pShowDebugMsg(clr::Purple, kTagShort(),
                          fReadText(ACommID, QStringLiteral("]仪表显示配置数据完成.")));
            pGuard(*this, QStringLiteral("仪表显示配置数据处理错误.e.msg="), [&] {
                pSetMeterDisplayConfigData(ACommID, fRecord<TMeterDisplayConfigData>(AData));
            });
            chain = true;
            break;
        case ZOR_8_RUN_CONFIG_DATA:
            block("]ZOR8仪表通道配置数据.", "ZOR8仪表通道配置数据处理错误.e.msg=", [&] {
                auto rec = fRecord<TZOR8ArrayChannelRunConfigData>(AData);
                pCheckMeterZOR8ChannelData(ACommID, rec);
                pSetZOR8ChannelRunConfigData(ACommID, rec);
                if (FOnReadZOR8ArrayChannelRunConfigDataEvent)
                    FOnReadZOR8ArrayChannelRunConfigDataEvent(ACommID, rec);
            });
            chain = true;
            break;
        case ZOR_8_SENSOR_TEMPLET_DATA:
        case METER_SENSOR_LIB_DATA:
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            chain = fHandleSensorTable(ACommID, AData, false);
            break;
        case METER_SENSOR_UNIT_CLASS_DATA:
            block("]传感器单位类别信息.", "传感器单位类别信息数据处理错误.e.msg=", [&] {
                const auto rec = fRecord<TSensorUnitClassSumData>(AData);
                pSetSensorUnitClassSumData(ACommID, rec);
                if (FOnReadSensorUnitClassDataEvent) FOnReadSensorUnitClassDataEvent(ACommID, rec);
            });
            chain = true;
            break;
        case METER_SENSOR_TYPE_DATA:
            block("]仪表传感器类型信息.", "仪表传感器类型信息数据处理错误.e.msg=", [&] {
                const auto rec = fRecord<TSensorTypeSumData>(AData);
                // Heard before it is stored: the meter's session converts the templets by what changed
                // against the table the record held.
                if (FOnReadSensorTypeSumDataEvent) FOnReadSensorTypeSumDataEvent(ACommID, rec);
                pSetSensorTypeSumData(ACommID, rec);
            });
            chain = true;
            break;
        case CMD_CHAR_METER_RUN_PARAM_DATA:
            block("]仪表运行配置信息.", "仪表运行配置信息数据处理错误.e.msg=", [&] {
                const auto rec = fRecord<TMeterRunParamDefData>(AData);
                pSetMeterRunParamData(ACommID, rec);
                if (FOnReadMeterRunParamDataEvent) FOnReadMeterRunParamDataEvent(ACommID, rec);
            });
            chain = true;
            break;
        case CMD_CHAR_METER_COMM_PARAM_DATA:
            block("]仪表通信参数信息.", "仪表通信参数信息数据处理错误.e.msg=", [&] {
                const auto rec = fRecord<TMeterCommParamData>(AData);
                pSetMeterCommParamData(ACommID, rec);
                if (FOnReadMeterCommParamDataEvent) FOnReadMeterCommParamDataEvent(ACommID, rec);
            });
            chain = true;
            break;
        case CMD_CHAR_METER_CAL_FORMULA_DATA:
            block("]仪表计算公式信息.", "仪表计算公式数据处理错误.e.msg=", [&] {
                const auto rec = fRecord<TCalculationFormulaData>(AData);
                pSetCalculationFormulaData(ACommID, rec);
                if (FOnReadCalculationFormulaDataEvent)
                    FOnReadCalculationFormulaDataEvent(ACommID, rec);
            });
            chain = true;
            break;
        default:
            pShowDebugMsg(clr::Red, kTag(),
                          QStringLiteral("未能被程序处理的读取返回指令[") + CmdCodeToStr(cmd) +
                              QStringLiteral("]."));
            break;
    }
    if (chain) pHandleReadChainStep(ACommID, cmd);
}

// ---------------------------------------------------------------------------------------------
// Sensor tables: whole from a ZOR-8, in pieces from MERO and KZOR meters

namespace {

// What sets one sensor table apart from the others: its command, its entries, its count and
// where it goes once whole. Every table starts its entries at byte 10, both in a piece and in
// the whole table.
template <class TSum>
struct TSensorTableRow {
    uint8_t Cmd;
    size_t EntrySize;
    size_t Capacity;  // entries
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
    // Checks and stores a whole table and raises its event.
    void (*Store)(TMainBaseBLL& ABLL, const QString& ACommID, TSum& ATable);
};

template <class TSum>
QString fPieceCountText(const char* AText, const TSum& APiece, size_t ATotal) {
    return QString::fromUtf8(AText).arg(ATotal).arg(APiece.DataIndex).arg(APiece.DataNumber);
}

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
        if (APushed)
            return QStringLiteral("主动上传CommID[") + ACommID +
                   QStringLiteral("]ZOR8传感器模板数据.");
        return fReceText(ACommID, AZOR8 ? QStringLiteral("]ZOR-8传感器模板数据.")
                                        : QStringLiteral("]MERO或KZOR传感器模板数据."));
    },
    .Store =
        [](TMainBaseBLL& ABLL, const QString& ACommID, TZOR8ArraySensorTempletSumData& ATable) {
            ABLL.pCheckZOR8SensorTempletData(ACommID, ATable);
            if (ABLL.FOnReadZOR8ArraySensorTempletDataEvent)
                ABLL.FOnReadZOR8ArraySensorTempletDataEvent(ACommID, ATable);
        },
};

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
        const size_t total = APiece.ModelLibNum;
        if (AZOR8)
            return fReceText(ACommID,
                             QStringLiteral("]ZOR-8仪表传感器型号库信息,数量[%1].").arg(total));
        return fReceText(ACommID,
                         fPieceCountText("]MERO或KZOR仪表传感器型号库信息,总数量[%1]Index[%2]"
                                         "Number[%3].",
                                         APiece, total));
    },
    .Store =
        [](TMainBaseBLL& ABLL, const QString& ACommID, TSensorModelLibSumData& ATable) {
            ABLL.pSetSensorModelLibSumData(ACommID, ATable);
            if (ABLL.FOnReadSensorModelLibSumDataEvent)
                ABLL.FOnReadSensorModelLibSumDataEvent(ACommID, ATable);
        },
};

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
        const size_t total = APiece.ParamNumber;
        if (AZOR8)
            return fReceText(ACommID,
                             QStringLiteral("]ZOR-8仪表传感器计算参数信息,数量[%1].").arg(total));
        return fReceText(
            ACommID,
            fPieceCountText("]传感器计算参数信息,总数量[%1]Index[%2]Number[%3].", APiece, total));
    },
    .Store =
        [](TMainBaseBLL& ABLL, const QString& ACommID, TSensorCalParamSum& ATable) {
            ABLL.pSetSensorCalParamSum(ACommID, ATable);
            if (ABLL.FOnReadSensorCalParamsDataEvent)
                ABLL.FOnReadSensorCalParamsDataEvent(ACommID, ATable);
        },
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
    constexpr size_t kEntries = 10;
    static_assert(sizeof(TSum) >= kEntries);
    const uint8_t index = APiece.DataIndex;
    const uint8_t number = APiece.DataNumber;
    ANext = static_cast<uint8_t>((index + number) % 256);
    if (index == 0 && ATotal == number) {
        AAsm.CommID.clear();
        return TPieceResult::Whole;
    }
    // A piece that carries nothing or does not continue the table would only ask for itself
    // again; one that ends beyond the table cannot be joined.
    const bool continues = index == 0 || (AAsm.CommID == ACommID && index == AAsm.NextIndex);
    if (number == 0 || size_t(index) + number > ARow.Capacity || !continues) {
        AAsm.CommID.clear();
        return TPieceResult::Refused;
    }
    auto* dst = reinterpret_cast<uint8_t*>(&AAsm.Table);
    const auto* src = reinterpret_cast<const uint8_t*>(&APiece);
    if (index == 0 && ARow.WholeFirst) {
        std::memcpy(dst, src, sizeof(TSum));
    } else {
        // The piece carries its entries from byte 10 on, whatever their place in the table.
        std::memcpy(dst + kEntries + size_t(index) * ARow.EntrySize, src + kEntries,
                    size_t(number) * ARow.EntrySize);
    }
    ARow.SetCount(AAsm.Table, ATotal);
    if (index > 0 && ATotal == ANext) {
        AAsm.CommID.clear();
        return TPieceResult::Complete;
    }
    AAsm.CommID = ACommID;
    AAsm.NextIndex = ANext;
    return TPieceResult::More;
}

QString fPieceRefusedText(const QString& ACommID, const char* ABlock, size_t ATotal, uint8_t AIndex,
                          uint8_t ANumber) {
    return QStringLiteral("CommID[") + ACommID + QStringLiteral("]") + QString::fromUtf8(ABlock) +
           QStringLiteral("分批数据不连续或超出容量,总数量[%1]Index[%2]Number[%3],本批放弃.")
               .arg(ATotal)
               .arg(AIndex)
               .arg(ANumber);
}

}  // namespace

bool TMainBaseBLL::fHandleSensorTable(const QString& ACommID, const TCmdHandleData& AData,
                                      bool APushed) {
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
    pShowDebugMsg(clr::Purple, kTag(),
                  ARow.ReceText(ACommID, model == METER_MODEL_ZOR8, APushed, piece));
    if (!fFitsRecord<TSum>(AData)) return false;

    bool complete = false;
    const QString guard =
        (APushed ? QStringLiteral("主动上传") : QString()) + QString::fromUtf8(ARow.GuardText);
    pGuard(*this, guard, [&] {
        auto storeAndRaise = [&](TSum& ATable) {
            complete = true;
            ARow.Store(*this, ACommID, ATable);
        };
        if (model == METER_MODEL_ZOR8) return storeAndRaise(piece);
        uint8_t next = 0;
        switch (fJoinPiece(ARow, APieces, ACommID, piece, total, next)) {
            case TPieceResult::Whole:
                return storeAndRaise(piece);
            case TPieceResult::Complete: {
                // A copy: the store may repair it, and a handler of its event may join anew.
                TSum table = APieces.Table;
                return storeAndRaise(table);
            }
            case TPieceResult::More:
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
    return complete;
}
