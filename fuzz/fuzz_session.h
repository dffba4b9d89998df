#pragma once
// What the fuzz targets of a meter's session share: the frame layer, the business logic's
// dispatcher and the sessions wired as the program wires them, one ZOR-8 meter listed with a
// session of its own, the requests the session sends taken apart as the meter reads them, the
// meter's frames fed in as a transport hands them on, and a meter's script of what becomes of
// each request on the way.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "../tests/support/meterrecord_testutil.h"
#include "fuzz_frame.h"
#include "fuzz_meter.h"
#include "fuzz_wire.h"
#include "uCommHandle.h"
#include "uMeterSession.h"
#include "uZOR8MeterBLL.h"

namespace fuzzsession {

using fuzzmeter::Quiet;
using fuzzwire::TWire;

// A request as it left the program.
struct TSent {
    uint8_t DataType = 0;
    uint8_t CmdChar = 0;
    uint8_t AddDataID = 0;
    QByteArray Payload;
};

inline QByteArray Frame(uint8_t AType, uint8_t ACmd, uint8_t AAdd, const void* P, size_t L) {
    QByteArray f(qsizetype(PROTOCOL_HEAD_SIZE + L), '\0');
    f[0] = char(PROTOCOL_HEAD_ID1);
    f[1] = char(PROTOCOL_HEAD_ID2);
    f[2] = char(AType);
    f[3] = char(L & 0xFF);
    f[4] = char(L >> 8);
    f[5] = char(ACmd);
    f[6] = char(AAdd);
    f[7] = char(0xEE);
    if (L) std::memcpy(f.data() + PROTOCOL_HEAD_SIZE, P, L);
    return f;
}

class TRig {
public:
    const QString ID = QStringLiteral("/dev/ttyUSB0");

    explicit TRig(const char* AName) : Sessions(&List) {
        fuzzframe::EnsureApp(AName);
        gSystemRunData.DebugLevel = 0;
        Handle.SetLPMeterControlList(&List);
        Handle.SetLPInitControl(&Init);
        Handle.SetSendDataFunc([this](const QString& AID, const uint8_t* ABuf, int ALen) {
            // A well-formed request to the one meter there is.
            Check(AID == ID);
            Check(ALen >= int(PROTOCOL_HEAD_SIZE) &&
                  size_t(ALen) <= PROTOCOL_HEAD_SIZE + MAX_SEND_PAYLOAD);
            Check(ABuf[0] == PROTOCOL_HEAD_ID1 && ABuf[1] == PROTOCOL_HEAD_ID2 && ABuf[7] == 0xEE);
            Check(ABuf[2] == PACKET_READ || ABuf[2] == PACKET_WRITE);
            Check(size_t(ABuf[3] | (ABuf[4] << 8)) + PROTOCOL_HEAD_SIZE == size_t(ALen));
            TSent s;
            s.DataType = ABuf[2] == PACKET_WRITE ? PACKET_WRITE : PACKET_READ;
            s.CmdChar = ABuf[5];
            s.AddDataID = ABuf[6];
            s.Payload = QByteArray(reinterpret_cast<const char*>(ABuf) + PROTOCOL_HEAD_SIZE,
                                   qsizetype(ALen) - qsizetype(PROTOCOL_HEAD_SIZE));
            Sent.push_back(s);
            if (FOnSent) FOnSent(Sent.back());
            return ALen;
        });
        Bll.SetLPMeterControlList(&List);
        Bll.SetLPInitControl(&Init);
        Bll.SetCommHandle(&Handle);
        Bll.SetComPortList({});
        Bll.SetMeterSessions(&Sessions);
        Sessions.SetCommHandle(&Handle);
        // Each session's notices of the host's state are answered through the replies of its
        // meter, as the program wires them.
        Sessions.SetReplyChannel(&Bll.ReplyChannel());
        for (TBaseUnit* u : std::initializer_list<TBaseUnit*>{&Handle, &Bll})
            u->SetOnShowDebugMsg(Quiet);
        Sessions.SetOnShowDebugMsg(Quiet);
        // FUZZ_TRACE=1 prints the debug lines of the frame layer, the dispatcher and the session.
        if (std::getenv("FUZZ_TRACE")) {
            const auto trace = [](TColor, const QString& ATag, const QString& AText) {
                std::fprintf(stderr, "%s %s\n", qPrintable(ATag), qPrintable(AText));
            };
            Handle.SetOnShowDebugMsg(trace);
            Bll.SetOnShowDebugMsg(trace);
            Sessions.SetOnShowDebugMsg(trace);
        }
    }

    TMeterControlList List;
    TMeterControl Init;
    TCommHandle Handle;
    TZOR8MeterBLL Bll;
    TMeterSessions Sessions;
    std::vector<TSent> Sent;

    // The meter listed afresh with ARecord, its session opened: nothing sent yet.
    TMeterSession* Open(const TMeterControl& ARecord, std::function<void(const TSent&)> AOnSent) {
        Sessions.pMeterLeft(ID);
        TMeterRecordTestPeer::Remove(List, ID);
        Init = TMeterControl();
        Handle.pResetReceiveState(ID);
        Bll.pNoteChainRequest(ID, 0);
        Bll.pNoteMeterAnswer(ID);
        // The answers an earlier input's dialogs were still owed are not this meter's.
        Bll.ReplyChannel().OwedAnswers(ID)->ForgetNobodys();
        TMeterRecordTestPeer::Put(List, ID, ARecord);
        Sent.clear();
        FOnSent = std::move(AOnSent);
        Sessions.pMeterListed(ID);
        TMeterSession* s = Sessions.fFind(ID);
        Check(s != nullptr);
        return s;
    }
    // The meter leaves: its session saves its files and goes.
    void Close() {
        Sessions.pMeterLeft(ID);
        FOnSent = nullptr;
    }

    // One frame of the meter, whole, as the transport hands it on.
    void Feed(uint8_t AType, uint8_t ACmd, uint8_t AAdd, const void* P, size_t L) {
        const QByteArray f = Frame(AType, ACmd, AAdd, P, L);
        Handle.OnThisOnCommReceiveEvent(reinterpret_cast<const uint8_t*>(f.constData()),
                                        int(f.size()), ID);
        QCoreApplication::sendPostedEvents();
    }
    template <class T>
    void FeedRecord(uint8_t AType, uint8_t ACmd, uint8_t AAdd, const T& ARecord) {
        Feed(AType, ACmd, AAdd, &ARecord, sizeof ARecord);
    }

private:
    std::function<void(const TSent&)> FOnSent;
};

// A ZOR-8 meter's record as the detection leaves it: the defaults, named (its recordings go to
// Data/<name>), in the application's run mode and the given run state.
inline TMeterControl NewMeter(const QString& AID, uint8_t ARunState, uint8_t ASubState,
                              int32_t AUTCBias) {
    static const TMeterControl defaults = [] {
        TMeterControl d;
        InitMeterControl(d);
        return d;
    }();
    TMeterControl mc = defaults;
    mc.CommID = AID;
    mc.CommType = 1;
    mc.MeterModel = METER_MODEL_ZOR8;
    mc.ZOR8FactoryData.MeterModel = METER_MODEL_ZOR8;
    mc.AppRunState = AppRunStates::Ready;
    TZOR8MeterCurrentState& st = mc.ZOR8MeterCurrentState;
    st.MeterModel = METER_MODEL_ZOR8;
    st.MeterRunMode = METER_RUN_MODE_APP;
    st.MeterRunState = ARunState;
    st.MeterSubState = ASubState;
    st.MeterUTCBiasSeconds = AUTCBias;
    std::memset(st.OrgName, 0, sizeof st.OrgName);
    std::memcpy(st.OrgName, "Bench", 5);
    return mc;
}

// What becomes of a request on its way, as a script byte says (the low three bits: 0-3 answered
// at once, 4 lost on its way, 5 carried out with its answer lost, 6 answered late by as many
// waits as the next script byte says, 255 only after the run, 7 refused; bit 7: the answer comes
// twice). Bits 3 to 6 are the target's own.
struct TFate {
    enum TKind : uint8_t { Now, Lost, AnswerLost, Late, Refused };
    TKind Kind = Now;
    bool Twice = false;
    uint8_t Flags = 0;  // bits 3 to 6 of the script byte
    size_t Waits = 0;   // Late: waits until the answer comes; SIZE_MAX: only after the run
};

// The script of a run, read a byte per request (zeros once it runs out: everything answered at
// once).
class TScript {
public:
    TScript(const uint8_t* AData, size_t ASize) : FData(AData), FSize(ASize) {}
    uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    TFate Next() {
        const uint8_t code = Byte();
        TFate f;
        f.Twice = (code & 0x80) != 0;
        f.Flags = code & 0x78;
        switch (code & 7) {
            case 4:
                f.Kind = TFate::Lost;
                break;
            case 5:
                f.Kind = TFate::AnswerLost;
                break;
            case 6: {
                f.Kind = TFate::Late;
                const uint8_t waits = Byte();
                f.Waits = waits == 255 ? SIZE_MAX : waits;
                break;
            }
            case 7:
                f.Kind = TFate::Refused;
                break;
            default:
                break;
        }
        return f;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

}  // namespace fuzzsession
