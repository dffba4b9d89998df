#pragma once
// A business logic wired as the program wires it, with a frame layer whose sends are recorded
// instead of written to a device, and frames built field by field as the frame reader decodes
// them.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstring>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

#include "meterrecord_testutil.h"
#include "uBaseDef.h"
#include "uCommHandle.h"
#include "uConfigDef.h"
#include "uMainBaseBLL.h"
#include "uMeterEvents.h"
#include "uMeterText.h"
#include "uPublic.h"
#include "uRequestChain.h"

namespace dtest {

struct TSentFrame {
    QString CommID;
    uint8_t DataType = 0;
    uint8_t CmdChar = 0;
    uint8_t AddDataID = 0;
    QByteArray Payload;
};

struct TLogLine {
    TColor Color = 0;
    QString Tag;
    QString Text;
};

using PFrame = std::unique_ptr<TCmdHandleData>;

inline PFrame NewFrame(uint8_t ADataType, uint8_t ACmdChar, uint8_t AAddDataID = 0) {
    auto f = std::make_unique<TCmdHandleData>();
    std::memset(static_cast<void*>(f.get()), 0, sizeof(TCmdHandleData));
    f->DataType = ADataType;
    f->CmdChar = ACmdChar;
    f->AddDataID = AAddDataID;
    f->ChannelNo = AAddDataID;
    return f;
}

// A block form: ParamNum is the payload length.
inline PFrame BlockFrame(uint8_t ADataType, uint8_t ACmdChar, const QByteArray& APayload,
                         uint8_t AAddDataID = 0) {
    auto f = NewFrame(ADataType, ACmdChar, AAddDataID);
    f->ParamNum = static_cast<int32_t>(APayload.size());
    std::memcpy(f->ArrayCharValue, APayload.constData(), static_cast<size_t>(APayload.size()));
    return f;
}

// The one-byte form: the value travels in the additional byte.
inline PFrame ValueFrame(uint8_t ADataType, uint8_t ACmdChar, uint8_t AValue) {
    auto f = NewFrame(ADataType, ACmdChar, AValue);
    f->ParamNum = 1;
    f->CharValue = AValue;
    return f;
}

inline PFrame TextFrame(uint8_t ADataType, uint8_t ACmdChar, const QString& AText) {
    auto f = NewFrame(ADataType, ACmdChar);
    const QByteArray bytes = EncodeMeterText(AText).left(CMD_HANDLE_STR_MAX);
    f->ParamNum = 1;
    f->StrValue.Len = static_cast<uint8_t>(bytes.size());
    std::memcpy(f->StrValue.Chars, bytes.constData(), static_cast<size_t>(bytes.size()));
    return f;
}

template <class T>
QByteArray Bytes(const T& ARecord) {
    static_assert(std::is_trivially_copyable_v<T>);
    return QByteArray(reinterpret_cast<const char*>(&ARecord), sizeof(T));
}

template <class T>
T FromBytes(const QByteArray& ABytes) {
    T record;
    std::memset(static_cast<void*>(&record), 0, sizeof(T));
    std::memcpy(static_cast<void*>(&record), ABytes.constData(),
                std::min<size_t>(sizeof(T), static_cast<size_t>(ABytes.size())));
    return record;
}

// Records every chain request and the meter it went to; answers nothing by itself. A send that
// does not work (Works false) is still recorded.
class TRecordingSender {
public:
    std::vector<TChainRequest> Sent;
    QStringList CommIDs;  // of Sent, in the same order
    bool Works = true;

    TChainSendFunc Func() {
        return [this](const QString& AID, const TChainRequest& AReq) {
            Sent.push_back(AReq);
            CommIDs << AID;
            return Works;
        };
    }
    void Clear() {
        Sent.clear();
        CommIDs.clear();
    }
    std::vector<uint8_t> Commands() const {
        std::vector<uint8_t> out;
        for (const TChainRequest& r : Sent) out.push_back(r.CmdChar);
        return out;
    }
    const TChainRequest& Last() const { return Sent.back(); }
};

// The head of a parameter-set write or of its acknowledgement: sets AIndex .. AIndex + ACount - 1
// of ANumber.
inline QByteArray CalParamHead(uint8_t ANumber, uint8_t AIndex, uint8_t ACount) {
    QByteArray h(qsizetype(SENSOR_TABLE_HEAD_LEN), '\0');
    h[0] = char(ANumber);
    h[1] = char(AIndex);
    h[2] = char(ACount);
    return h;
}

// N bytes that never form a NaN float (every byte is below 0x40).
inline QByteArray Pattern(int N, uint8_t ASeed = 1) {
    QByteArray b(N, '\0');
    for (int i = 0; i < N; ++i) b[i] = static_cast<char>((i * 7 + ASeed) % 0x3F + 1);
    return b;
}

// What one meter's session heard: the event, with the bytes of its record.
struct TMeterHeard {
    QString CommID;
    QString Event;  // the IMeterEvents method, or "pRecordPushed" with the record's type index
    QByteArray Record;
    int Index = -1;  // the type's index in TPushedRecord for a pushed record
};

// The sessions of the meters as the dispatcher sees them: the meters in Listening have one,
// which records every event it hears (OnHeard may throw, as a failing session would). The
// records are not kept: which record a session keeps is the session's business.
class TMeterHearing : public IMeterSessions, public IMeterEvents {
public:
    QStringList Listening;
    std::vector<TMeterHeard> Heard;
    std::function<void(const TMeterHeard&)> OnHeard;

    IMeterEvents* fMeterEvents(const QString& ACommID) override {
        FSpeaking = ACommID;
        return Listening.contains(ACommID) ? this : nullptr;
    }
    void pMeterListed(const QString& ACommID) override { Listed << ACommID; }
    void pMeterLeft(const QString& ACommID) override { Left << ACommID; }
    QStringList Listed, Left;

    void pSampleArrived(const TZOR8SendRealData& AData) override {
        Hear("pSampleArrived", Bytes(AData));
    }
    void pRecordingStarted(const TMeterStartData& AData) override {
        Hear("pRecordingStarted", Bytes(AData));
    }
    void pRecordingEnded(const TMeterStopData& AData) override {
        Hear("pRecordingEnded", Bytes(AData));
    }
    void pChannelConfigRead(const TZOR8ArrayChannelRunConfigData& AData) override {
        Hear("pChannelConfigRead", Bytes(AData));
    }
    void pSensorTempletRead(const TZOR8ArraySensorTempletSumData& AData) override {
        Hear("pSensorTempletRead", Bytes(AData));
    }
    void pSensorTypesRead(const TSensorTypeSumData& AData) override {
        Hear("pSensorTypesRead", Bytes(AData));
    }
    void pRecordPushed(const TPushedRecord& ARecord) override {
        Hear("pRecordPushed", std::visit([](const auto& r) { return Bytes(r); }, ARecord),
             int(ARecord.index()));
    }

    // The bytes of every pushed record of type T heard.
    template <class T>
    std::vector<QByteArray> Pushed() const {
        const int index = int(TPushedRecord(T{}).index());
        std::vector<QByteArray> out;
        for (const TMeterHeard& h : Heard)
            if (h.Event == QLatin1String("pRecordPushed") && h.Index == index)
                out.push_back(h.Record);
        return out;
    }
    // The bytes of every event AEvent heard.
    std::vector<QByteArray> Of(const char* AEvent) const {
        std::vector<QByteArray> out;
        for (const TMeterHeard& h : Heard)
            if (h.Event == QLatin1String(AEvent)) out.push_back(h.Record);
        return out;
    }

private:
    void Hear(const char* AEvent, const QByteArray& ARecord, int AIndex = -1) {
        Heard.push_back({FSpeaking, QString::fromLatin1(AEvent), ARecord, AIndex});
        if (OnHeard) OnHeard(Heard.back());
    }
    QString FSpeaking;
};

// The business logic with a meter list, a detection record and a recording frame layer; the
// meters have no session unless the test gives them one (FMeters.Listening).
class TBLLFixture : public ::testing::Test {
protected:
    void SetUp() override {
        gSystemRunData.DebugLevel = 0;
        FCommHandle.SetLPMeterControlList(&FList);
        FCommHandle.SetLPInitControl(&FInit);
        FCommHandle.SetSendDataFunc([this](const QString& ACommID, const uint8_t* ABuf, int ALen) {
            TSentFrame s;
            s.CommID = ACommID;
            if (ALen >= 8) {
                s.DataType = ABuf[2];
                s.CmdChar = ABuf[5];
                s.AddDataID = ABuf[6];
                s.Payload = QByteArray(reinterpret_cast<const char*>(ABuf) + 8, ALen - 8);
            }
            FSent.push_back(s);
            return ALen;
        });
        FBLL.SetLPMeterControlList(&FList);
        FBLL.SetLPInitControl(&FInit);
        FBLL.SetCommHandle(&FCommHandle);
        FBLL.SetOnShowDebugMsg([this](TColor AColor, const QString& ATag, const QString& AText) {
            FLog.push_back({AColor, ATag, AText});
        });
        FBLL.FOnCmdHandleEvent = [this](const QString& ACommID, const TCmdHandleData& AData) {
            FHandedOver.push_back(
                {ACommID, AData.DataType, AData.CmdChar, AData.AddDataID, QByteArray()});
        };
        FBLL.SetMeterSessions(&FMeters);
    }

    void TearDown() override { gSystemRunData.DebugLevel = 0; }

    // A ready meter of AModel in the list (not the detection record).
    void AddMeter(const QString& ACommID, uint8_t AModel, int32_t AAppRunState = 4) {
        TMeterControl mc;
        mc.CommID = ACommID;
        mc.CommType = 2;
        mc.MeterModel = AModel;
        mc.ZOR8FactoryData.MeterModel = AModel;
        mc.ZOR8FactoryData.ChannelNumber = 8;
        mc.AppRunState = AAppRunState;
        TMeterRecordTestPeer::Put(FList, ACommID, mc);
    }

    // The meter being detected: in the list and the detection record, run state 3; its read
    // chain waits for the reply to AWaitingFor (0: for nothing).
    void DetectMeter(const QString& ACommID, uint8_t AModel, int32_t AAppRunState = 3,
                     uint8_t AWaitingFor = 0) {
        AddMeter(ACommID, AModel, AAppRunState);
        FList.TryGetValue(ACommID, FInit);
        if (AWaitingFor) FBLL.pNoteChainRequest(ACommID, AWaitingFor);
    }

    TMeterControl Meter(const QString& ACommID) const {
        TMeterControl mc;
        EXPECT_TRUE(FList.TryGetValue(ACommID, mc)) << ACommID.toStdString();
        return mc;
    }

    void Dispatch(const QString& ACommID, const PFrame& AFrame) {
        FBLL.BLLCmdHandleEvent(ACommID, *AFrame);
    }

    int CountLog(TColor AColor, const QString& APart) const {
        int n = 0;
        for (const auto& l : FLog)
            if (l.Color == AColor && l.Text.contains(APart)) ++n;
        return n;
    }
    bool HasLog(TColor AColor, const QString& AText) const {
        for (const auto& l : FLog)
            if (l.Color == AColor && l.Text == AText) return true;
        return false;
    }
    std::vector<TSentFrame> SentOf(uint8_t ACmdChar) const {
        std::vector<TSentFrame> out;
        for (const auto& s : FSent)
            if (s.CmdChar == ACmdChar) out.push_back(s);
        return out;
    }

    TMeterControlList FList;
    TMeterControl FInit;
    TCommHandle FCommHandle;
    TMainBaseBLL FBLL;
    std::vector<TSentFrame> FSent;
    std::vector<TLogLine> FLog;
    std::vector<TSentFrame> FHandedOver;
    TMeterHearing FMeters;
};

}  // namespace dtest
