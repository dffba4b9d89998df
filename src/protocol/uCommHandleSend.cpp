// The send side of the frame layer: the command senders, the last-command record and the resend.

#include <algorithm>
#include <cstring>
#include <exception>

#include "uCommContainer.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uMeterText.h"

namespace {

const QString kTagGet = QStringLiteral("CommHandle.pCommonGetCmd()");
const QString kTagSet = QStringLiteral("CommHandle.pCommonSetCmd()");
const QString kTagRepeat = QStringLiteral("CommHandle.pRepeatSendCmd()");

}  // namespace

bool TCommHandle::fHasSender() const {
    return FSendDataFunc || FCommContainer;
}

int TCommHandle::fSendData(const QString& ACommID, const uint8_t* ABuf, int ALength) {
    try {
        if (FSendDataFunc) return FSendDataFunc(ACommID, ABuf, ALength);
        if (FCommContainer) return FCommContainer->fSendData(ACommID, ABuf, ALength);
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, QStringLiteral("CommHandle.fSendData()"),
                      QStringLiteral("ID[") + ACommID + QStringLiteral("]发送异常.e.msg=") +
                          ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, QStringLiteral("CommHandle.fSendData()"),
                      QStringLiteral("ID[") + ACommID + QStringLiteral("]发送异常."));
    }
    return -1;
}

TCommHandle* gCommHandle = nullptr;

bool TCommHandle::fSendRequest(const QString& ACommID, uint8_t ADataType, uint8_t ACmdChar,
                               uint8_t AAddID, const QByteArray& APayload,
                               const QString& ACmdPrompt) {
    const TChainSendScope chain(*this);
    return fSendCmd(ACommID, ADataType, ACmdChar, AAddID,
                    reinterpret_cast<const uint8_t*>(APayload.constData()),
                    static_cast<int>(APayload.size()), false, ACmdPrompt, TLogLen::WithLength) > 0;
}

int TCommHandle::fSendCmd(const QString& ACommID, uint8_t ADataType, uint8_t ACmdChar,
                          uint8_t AAddID, const uint8_t* APayload, int APayloadLength,
                          bool AZeroEnd, const QString& ACmdPrompt, TLogLen ALogLen) {
    const QString& tag = ADataType == PACKET_READ ? kTagGet : kTagSet;
    const int64_t total = int64_t(APayloadLength) + (AZeroEnd ? 1 : 0);
    if (APayloadLength < 0 || (APayloadLength > 0 && !APayload) ||
        total > int64_t(MAX_SEND_PAYLOAD)) {
        pShowDebugMsg(clr::Maroon, tag,
                      QStringLiteral("ID[") + ACommID + QStringLiteral("]发送[") + ACmdPrompt +
                          QStringLiteral("]数据长度[") + QString::number(APayloadLength) +
                          QStringLiteral("]无效,放弃."));
        return 0;
    }

    const TProtocolHead head =
        MakeProtocolHead(ADataType, ACmdChar, AAddID, static_cast<uint16_t>(total));
    std::memcpy(FCmdBuf.data(), &head, PROTOCOL_HEAD_SIZE);
    if (APayloadLength > 0)
        std::memcpy(FCmdBuf.data() + PROTOCOL_HEAD_SIZE, APayload, size_t(APayloadLength));
    if (AZeroEnd) FCmdBuf[PROTOCOL_HEAD_SIZE + size_t(APayloadLength)] = 0;
    const int frameLength = static_cast<int>(PROTOCOL_HEAD_SIZE + total);

    if (!fHasSender()) {
        pShowDebugMsg(
            clr::Maroon, tag,
            QStringLiteral("ID[") + ACommID + QStringLiteral("]FCommContainer未分配实例."));
        return 0;
    }
    // The frame is kept before sending: a send may run an event loop that sends again.
    const QByteArray frame(reinterpret_cast<const char*>(FCmdBuf.data()), frameLength);
    int n = fSendData(ACommID, reinterpret_cast<const uint8_t*>(frame.constData()), frameLength);
    if (n <= 0) {
        pShowDebugMsg(clr::Maroon, tag,
                      QStringLiteral("ID[") + ACommID + QStringLiteral("]发送[") + ACmdPrompt +
                          QStringLiteral("]失败."));
        return 0;
    }
    n = std::min(n, frameLength);
    if (fIsDumpOn())
        pDumpFrame(tag, QStringLiteral("ID[") + ACommID + QStringLiteral("]发送数据包: "),
                   reinterpret_cast<const uint8_t*>(frame.constData()), size_t(n));
    if (ALogLen == TLogLen::WithLength)
        pShowDebugMsg(clr::Blue, tag,
                      QStringLiteral("ID[") + ACommID + QStringLiteral("]发送[") + ACmdPrompt +
                          QStringLiteral("]长度[") + QString::number(n) + QStringLiteral("]成功."));
    else
        pShowDebugMsg(clr::Blue, tag,
                      QStringLiteral("ID[") + ACommID + QStringLiteral("]发送[") + ACmdPrompt +
                          QStringLiteral("]成功."));

    if (FChainSend && !FReadSend) return n;
    TLastCmdData last;
    last.ProtocolHead = head;
    last.CMDChar = ACmdChar;
    last.AddDataID = AAddID;
    last.CMDBuf = frame.left(n);
    last.CMDLength = n;
    last.SendTime = TCommonFunc::NowUtc();
    last.CmdPrompt = ACmdPrompt;
    if (FReadSend) FReadCmdData[ACommID] = last;
    if (!FChainSend) FLastCmdData[ACommID] = std::move(last);
    return n;
}

void TCommHandle::pCommonGetCmd(const QString& ACommID, uint8_t ACmdChar,
                                const QString& ACmdPrompt) {
    fSendCmd(ACommID, PACKET_READ, ACmdChar, 0, nullptr, 0, false, ACmdPrompt, TLogLen::WithLength);
}

void TCommHandle::pCommonGetCmd(const QString& ACommID, uint8_t ACmdChar, uint8_t AAddID,
                                const QString& ACmdPrompt) {
    fSendCmd(ACommID, PACKET_READ, ACmdChar, AAddID, nullptr, 0, false, ACmdPrompt,
             TLogLen::WithoutLength);
}

void TCommHandle::pCommonGetCmd(const QString& ACommID, uint8_t ACmdChar, int32_t AChNo,
                                const QString& ACmdPrompt) {
    fSendCmd(ACommID, PACKET_READ, ACmdChar, static_cast<uint8_t>(AChNo & 0xFF), nullptr, 0, false,
             ACmdPrompt, TLogLen::WithLength);
}

void TCommHandle::pCommonGetCmd(const QString& ACommID, uint8_t ACmdChar, uint16_t AWordValue,
                                const QString& ACmdPrompt) {
    const uint8_t word[2] = {static_cast<uint8_t>(AWordValue & 0xFF),
                             static_cast<uint8_t>(AWordValue >> 8)};
    fSendCmd(ACommID, PACKET_READ, ACmdChar, 0, word, 2, false, ACmdPrompt, TLogLen::WithLength);
}

void TCommHandle::pCommonGetCmd(const QString& ACommID, uint8_t ACmdChar, uint8_t AAddID,
                                const uint8_t* ABuf, int ALength, const QString& ACmdPrompt) {
    fSendCmd(ACommID, PACKET_READ, ACmdChar, AAddID, ABuf, ALength, false, ACmdPrompt,
             TLogLen::WithLength);
}

void TCommHandle::pCommonSetCmd(const QString& ACommID, uint8_t ACmdChar, uint8_t AValueChar,
                                const QString& ACmdPrompt) {
    if (fSendCmd(ACommID, PACKET_WRITE, ACmdChar, AValueChar, nullptr, 0, false, ACmdPrompt,
                 TLogLen::WithLength) > 0)
        pMirrorValue(ACmdChar, AValueChar);
}

void TCommHandle::pCommonSetCmd(const QString& ACommID, uint8_t ACmdChar, uint8_t AIndex,
                                uint8_t AValueChar, const QString& ACmdPrompt) {
    fSendCmd(ACommID, PACKET_WRITE, ACmdChar, AIndex, &AValueChar, 1, false, ACmdPrompt,
             TLogLen::WithLength);
}

void TCommHandle::pCommonSetCmd(const QString& ACommID, uint8_t ACmdChar, uint8_t AIndex,
                                const QByteArray& AValueStr, const QString& ACmdPrompt) {
    fSendCmd(ACommID, PACKET_WRITE, ACmdChar, AIndex,
             reinterpret_cast<const uint8_t*>(AValueStr.constData()),
             static_cast<int>(std::min<qsizetype>(AValueStr.size(), 0x7FFFFFFF)), true, ACmdPrompt,
             TLogLen::WithLength);
}

void TCommHandle::pCommonSetCmd(const QString& ACommID, uint8_t ACmdChar, const uint8_t* ABuf,
                                int ALength, const QString& ACmdPrompt) {
    fSendCmd(ACommID, PACKET_WRITE, ACmdChar, 0, ABuf, ALength, false, ACmdPrompt,
             TLogLen::WithLength);
}

void TCommHandle::pCommonSetCmd(const QString& ACommID, uint8_t ACmdChar, uint8_t AAddID,
                                const uint8_t* ABuf, int ALength, const QString& ACmdPrompt) {
    fSendCmd(ACommID, PACKET_WRITE, ACmdChar, AAddID, ABuf, ALength, false, ACmdPrompt,
             TLogLen::WithLength);
}

void TCommHandle::pCommonSetCmd(const QString& ACommID, uint8_t ACmdChar,
                                const QByteArray& AValueStr, const QString& ACmdPrompt) {
    fSendCmd(ACommID, PACKET_WRITE, ACmdChar, 0,
             reinterpret_cast<const uint8_t*>(AValueStr.constData()),
             static_cast<int>(std::min<qsizetype>(AValueStr.size(), 0x7FFFFFFF)), true, ACmdPrompt,
             TLogLen::WithLength);
}

void TCommHandle::pMirrorValue(uint8_t ACmdChar, uint8_t AValue) {
    if (!FReadyToSetupDataPtr) return;
    TRunData& d = *FReadyToSetupDataPtr;
    switch (ACmdChar) {
        case CURRENT_CHANNEL_NO:
            d.CurrentChannelNo = AValue;
            break;
        case CHANNEL_SUM_COUNT:
            d.ChannelSum = AValue;
            break;
        case SAMPLE_RATE:
            d.SampleRateID = AValue;
            break;
        case METER_RUN_STATE:
            d.HotFlowUnit = AValue;
            break;
        case TEMP_UNIT:
            d.TemperatureUnit = AValue;
            break;
        case SENSOR_RANGE_UNIT:
            d.SensorOutRange = AValue;
            break;
        default:
            break;
    }
}

void TCommHandle::pRepeatSendCmd(const QString& ACommID) {
    pResend(ACommID, FLastCmdData);
}

void TCommHandle::pRepeatReadCmd(const QString& ACommID) {
    pResend(ACommID, FReadCmdData);
}

void TCommHandle::pResend(const QString& ACommID,
                          std::unordered_map<QString, TLastCmdData>& ARecords) {
    if (!fHasSender()) {
        pShowDebugMsg(clr::Maroon, kTagRepeat, QStringLiteral("FCommContainer未分配实例."));
        return;
    }
    auto it = ARecords.find(ACommID);
    if (it == ARecords.end()) {
        pShowDebugMsg(
            clr::Maroon, kTagRepeat,
            QStringLiteral("重复发送时没有找到ID[") + ACommID + QStringLiteral("]对应的记录."));
        return;
    }
    // Sent from a copy: the record may be replaced by a send made while this one runs.
    const TLastCmdData last = it->second;
    const int length = static_cast<int>(std::min<qsizetype>(last.CMDLength, last.CMDBuf.size()));
    const int n =
        fSendData(ACommID, reinterpret_cast<const uint8_t*>(last.CMDBuf.constData()), length);
    if (n > 0) {
        if (fIsDumpOn())
            pDumpFrame(kTagRepeat,
                       QStringLiteral("ID[") + ACommID + QStringLiteral("]发送数据包: "),
                       reinterpret_cast<const uint8_t*>(last.CMDBuf.constData()),
                       size_t(std::min(n, length)));
        pShowDebugMsg(clr::Blue, kTagRepeat,
                      QStringLiteral("重复发送[") + last.CmdPrompt + QStringLiteral("]成功."));
    } else
        pShowDebugMsg(clr::Maroon, kTagRepeat,
                      QStringLiteral("重复发送[") + last.CmdPrompt + QStringLiteral("]失败."));
    ARecords[ACommID].SendTime = TCommonFunc::NowUtc();
}

bool TCommHandle::fGetLastCmdData(const QString& ACommID, TLastCmdData& AData) const {
    auto it = FLastCmdData.find(ACommID);
    if (it == FLastCmdData.end()) return false;
    AData = it->second;
    return true;
}

void TCommHandle::pGetTimeCal(const QString& ACommID) {
    pCommonGetCmd(ACommID, SET_TIME, QStringLiteral("校准时间"));
}

void TCommHandle::pSetTimeCal(const QString& ACommID, const QDateTime& ATime) {
    const std::array<uint8_t, 6> bcd = DateTimeToBCDTimestamp(ATime);
    pCommonSetCmd(ACommID, SET_TIME, bcd.data(), static_cast<int>(bcd.size()),
                  QStringLiteral("校准时间"));
}

void TCommHandle::pGetCompanyName(const QString& ACommID) {
    pCommonGetCmd(ACommID, COMPANY_NAME, QStringLiteral("公司名称"));
}

void TCommHandle::pSetCompanyName(const QString& ACommID, const QString& AName) {
    pCommonSetCmd(ACommID, COMPANY_NAME, EncodeMeterText(AName), QStringLiteral("公司名称"));
}
