#pragma once
// What the fuzz targets of the write chains share: a sender that checks every set it is given
// (never past its record, never after the chain ended, at most one per frame offered), the
// frames of a meter taken from fuzz bytes (acknowledgements of any length and content, of the
// set in flight or of any command, refusals, "accepted", time-outs and late answers to earlier
// sets), and a meter that then takes everything, which must bring the chain to its end.
//
// Input after the target's own plan bytes: frames [kind][command][length lo][length hi][payload];
// kind % 6: 0 an acknowledgement of the set in flight, 1 one of the command byte given, 2 a
// refusal of the set in flight, 3 an "accepted" of it, 4 its time-out, 5 a late acknowledgement
// of an earlier set (the command byte picks which).

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "fuzz_frame.h"
#include "fuzz_meter.h"
#include "fuzz_wire.h"
#include "uAcqDef.h"
#include "uBlockReadBack.h"
#include "uConfigDef.h"
#include "uMeterText.h"
#include "uRequestChain.h"
#include "uSensorLibDef.h"
#include "uSetupWriteChain.h"

namespace fuzzwrite {

// A set as it may go to a meter: the record's length, the counted entries only, a parameter-set
// continuation within the 20 sets a table holds, with its index as the additional byte. A read
// (of a block whose write had no known outcome) carries nothing.
inline bool fSetIsSound(const TChainRequest& R) {
    const auto* p = reinterpret_cast<const uint8_t*>(R.Payload.constData());
    const size_t n = size_t(R.Payload.size());
    if (R.DataType == PACKET_READ) return n == 0;
    if (R.DataType != PACKET_WRITE) return false;
    switch (R.CmdChar) {
        case ZOR_8_SENSOR_CAL_PARAM_DATA: {
            if (n < SENSOR_TABLE_HEAD_LEN || p[0] > SENSOR_CAL_PARAM_MAX_NUM) return false;
            const bool whole = R.AddDataID == 0 && n == SensorCalParamSetLength(p[0]);
            const size_t index = whole ? 0 : p[1];
            const size_t count = whole ? p[0] : p[2];
            if (!whole && (R.AddDataID != p[1] || n != SensorCalParamSetLength(count)))
                return false;
            return index + count <= SENSOR_CAL_PARAM_MAX_NUM && count <= p[0];
        }
        case METER_SENSOR_LIB_DATA:
            return n >= SENSOR_TABLE_HEAD_LEN && n <= sizeof(TSensorModelLibSumData) &&
                   n == SensorModelLibSetLength(size_t(p[0] | (p[1] << 8)));
        case ZOR_8_SENSOR_TEMPLET_DATA:
            return n >= SENSOR_TABLE_HEAD_LEN && n <= sizeof(TZOR8ArraySensorTempletSumData) &&
                   n == SensorTempletSetLength(size_t(p[0] | (p[1] << 8)));
        case METER_SENSOR_TYPE_DATA:
            return n >= SENSOR_TABLE_HEAD_LEN && n <= sizeof(TSensorTypeSumData) &&
                   n ==
                       SENSOR_TABLE_HEAD_LEN + sizeof(TSensorTypeData) * size_t(p[0] | (p[1] << 8));
        case ZOR_8_RUN_CONFIG_DATA:
            return n == sizeof(TZOR8ArrayChannelRunConfigData);
        case EXT_FUNC_CONFIG_DATA:
            return n == sizeof(TExtFuncConfigData);
        case METER_DISPLAY_CONFIG_DATA:
            return n == sizeof(TMeterDisplayConfigData);
        case ZOR8_SAMPLE_RATE:
            return n == sizeof(TZOR8SampleRate);
        case COMPANY_NAME:
            return n >= 1 && n <= 20 && p[n - 1] == 0;
        default:  // PARAMETER_INIT and the other models' blocks
            return true;
    }
}

// The length of the block a read is answered with (a table: its head, no entries).
inline size_t ReadReplyLength(uint8_t ACmd) {
    switch (ACmd) {
        case METER_RUN_STATE:
            return sizeof(TZOR8MeterCurrentState);
        case ZOR_8_RUN_CONFIG_DATA:
            return sizeof(TZOR8ArrayChannelRunConfigData);
        case EXT_FUNC_CONFIG_DATA:
            return sizeof(TExtFuncConfigData);
        case METER_DISPLAY_CONFIG_DATA:
            return sizeof(TMeterDisplayConfigData);
        case COMPANY_NAME:
            return 0;
        default:
            return SENSOR_TABLE_HEAD_LEN;
    }
}

// The answer a meter that takes the whole set gives: the library and the parameter sets' head
// name what was taken; a read is answered with a blank block.
inline void FillGoodAck(TCmdHandleData& AFrame, const TChainRequest& R) {
    if (R.DataType == PACKET_READ) {
        const QByteArray block(qsizetype(ReadReplyLength(R.CmdChar)), '\0');
        fuzzframe::Fill(AFrame, PACKET_REPLY, R.CmdChar,
                        reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()));
        return;
    }
    QByteArray ack;
    if (R.CmdChar == METER_SENSOR_LIB_DATA) ack = R.Payload;
    if (R.CmdChar == ZOR_8_SENSOR_CAL_PARAM_DATA && R.Payload.size() >= 10) {
        ack = R.Payload.left(10);
        const auto* p = reinterpret_cast<const uint8_t*>(R.Payload.constData());
        const bool whole =
            R.AddDataID == 0 && size_t(R.Payload.size()) == SensorCalParamSetLength(p[0]);
        ack[1] = char(whole ? 0 : p[1]);
        ack[2] = char((R.Payload.size() - 10) / 40);
    }
    fuzzframe::Fill(AFrame, PACKET_EXECUTED, R.CmdChar,
                    reinterpret_cast<const uint8_t*>(ack.constData()), size_t(ack.size()));
}

// Runs the frames of AData on AChain, then a meter that takes everything; aborts when a check
// fails. ASent is what the chain's sender recorded (the target's sender pushes to it).
inline void Run(TRequestChain& AChain, const std::vector<TChainRequest>& ASent,
                const uint8_t* AData, size_t ASize) {
    static TCmdHandleData frame;
    size_t at = 0;
    while (at + 4 <= ASize && AChain.IsRunning()) {
        const uint8_t kind = AData[at] % 6;
        const uint8_t cmd = AData[at + 1];
        const size_t len = std::min<size_t>(AData[at + 2] | (AData[at + 3] << 8), ASize - at - 4);
        const uint8_t* p = AData + at + 4;
        at += 4 + len;
        const uint8_t inFlight = AChain.InFlight().CmdChar;
        const size_t before = ASent.size();
        switch (kind) {
            case 0:
                fuzzframe::Fill(frame, PACKET_EXECUTED, inFlight, p, len);
                break;
            case 1:
                fuzzframe::Fill(frame, PACKET_EXECUTED, cmd, p, len);
                break;
            case 2:
                fuzzframe::Fill(frame, PACKET_REFUSED, inFlight, p, len);
                break;
            case 3:
                fuzzframe::Fill(frame, PACKET_ACCEPTED, inFlight, p, len);
                break;
            case 4:
                // The chain's time is 0: its timer fires as soon as events are handled.
                QCoreApplication::processEvents();
                if (ASent.size() - before > 1) std::abort();
                continue;
            default: {
                // An answer to a set sent before: as the meter gave it, or with these bytes.
                if (ASent.empty()) continue;
                const TChainRequest& old = ASent[cmd % ASent.size()];
                if (len == 0)
                    FillGoodAck(frame, old);
                else
                    fuzzframe::Fill(frame, PACKET_EXECUTED, old.CmdChar, p, len);
                break;
            }
        }
        AChain.Feed(frame);
        if (ASent.size() - before > 1) std::abort();  // one set per acknowledgement
    }
    // A meter that takes everything ends the chain: no answer asks for a set without end.
    for (int k = 0; k < 64 && AChain.IsRunning(); ++k) {
        const size_t before = ASent.size();
        FillGoodAck(frame, AChain.InFlight());
        AChain.Feed(frame);
        if (ASent.size() - before > 1) std::abort();
    }
    if (AChain.IsRunning()) std::abort();
    // Nothing more goes out once it ended, whatever comes.
    const size_t ended = ASent.size();
    if (!ASent.empty()) {
        FillGoodAck(frame, ASent.back());
        AChain.Feed(frame);
    }
    QCoreApplication::processEvents();
    if (ASent.size() != ended) std::abort();
}

// ---------------------------------------------------------------------------------------------
// A meter that holds its configuration, for the targets' second mode: a set that reaches it is
// carried out as it comes (parameter sets whole or continued, as they stand) and acknowledged as
// the simulated meter does (the library's image, the parameter sets' head); a read is answered
// with the block it holds. What becomes of each request is read from a script (fuzz_session.h's
// fates: low three bits 4 lost on its way, 5 carried out with its answer lost, 6 answered late by
// as many quarter waits as the next byte says, 7 refused; bit 7 answered twice).

// A block as the program compares it: the bytes its set carries (the parameter sets without
// the head bytes that only count a table sent in parts).
inline QByteArray Canonical(uint8_t ACmd, const TMeterControl& AMeter) {
    if (ACmd != ZOR_8_SENSOR_CAL_PARAM_DATA) return TSetupWriteChain::fBlockPayload(ACmd, AMeter);
    TMeterControl m = AMeter;
    m.SensorCalParamSum.DataIndex = 0;
    m.SensorCalParamSum.DataNumber = 0;
    return TSetupWriteChain::fBlockPayload(ACmd, m);
}

class TMeterModel {
public:
    static constexpr qint64 kWait = 1000;  // the chain's time for an answer
    TMeterModel(const uint8_t* AScript, size_t ASize) : FIn(AScript, ASize) {}

    TMeterControl Held;  // what the meter holds
    // The answers on their way, on the clock of the run (milliseconds).
    fuzzwire::TWire<std::shared_ptr<TCmdHandleData>> Wire;
    qint64 Now() const { return qint64(Wire.Now); }
    void Advance(qint64 ATo) { Wire.Now = std::max(Wire.Now, size_t(ATo)); }

    void OnSent(const TChainRequest& R) {
        const uint8_t code = FIn.Byte();
        size_t late = 0;
        if ((code & 7) == 6) {
            const uint8_t q = FIn.Byte();
            late = q == 255 ? Wire.kAfterTheRun : size_t(q * (kWait / 4));
        }
        if ((code & 7) == 4) return;  // lost on its way
        static TCmdHandleData frame;
        if ((code & 7) == 7) {
            fuzzframe::Fill(frame, PACKET_REFUSED, R.CmdChar, nullptr, 0);
        } else {
            const QByteArray a = R.DataType == PACKET_READ ? pRead(R.CmdChar) : pWrite(R);
            fuzzframe::Fill(frame, R.DataType == PACKET_READ ? PACKET_REPLY : PACKET_EXECUTED,
                            R.CmdChar, reinterpret_cast<const uint8_t*>(a.constData()),
                            size_t(a.size()));
            frame.AddDataID = R.AddDataID;
        }
        if ((code & 7) == 5) return;  // carried out, its answer lost
        const auto answer = std::make_shared<TCmdHandleData>(frame);
        Wire.Put(late, answer);
        if (code & 0x80) Wire.Put(late, answer);
    }
    // The next answer due by now, fed to AChain; false when none is.
    bool DeliverDue(TRequestChain& AChain) {
        std::shared_ptr<TCmdHandleData> f;
        if (!Wire.Take(f)) return false;
        AChain.Feed(*f);
        return true;
    }

private:
    // Carries out a set; its acknowledgement's payload.
    QByteArray pWrite(const TChainRequest& R) {
        const auto* p = reinterpret_cast<const uint8_t*>(R.Payload.constData());
        const size_t n = size_t(R.Payload.size());
        TMeterControl& m = Held;
        switch (R.CmdChar) {
            case COMPANY_NAME: {
                auto& name = m.ZOR8MeterCurrentState.OrgName;
                std::memset(name, 0, sizeof name);
                std::memcpy(name, p, std::min(strnlen(R.Payload.constData(), n), sizeof name));
                return TSetupWriteChain::fBlockPayload(COMPANY_NAME, m);
            }
            case ZOR8_SAMPLE_RATE:
                fPayloadToRecord(m.ZOR8MeterCurrentState.SampleRate, p, n);
                return {};
            case ZOR_8_RUN_CONFIG_DATA:
                fPayloadToRecord(m.ZOR8ArrayChannelRunConfigData, p, n);
                return {};
            case EXT_FUNC_CONFIG_DATA:
                fPayloadToRecord(m.ExtFuncConfigData, p, n);
                return {};
            case METER_DISPLAY_CONFIG_DATA:
                fPayloadToRecord(m.MeterDisplayConfigData, p, n);
                return {};
            case METER_SENSOR_TYPE_DATA:
                fPayloadToRecord(m.SensorTypeSumData, p, n);
                return {};
            case ZOR_8_SENSOR_TEMPLET_DATA:
                fPayloadToRecord(m.ZOR8ArraySensorTempletData, p, n);
                return {};
            case METER_SENSOR_LIB_DATA:
                fPayloadToRecord(m.SensorModelLibSumData, p, n);
                return MakeSensorModelLibSetPayload(m.SensorModelLibSumData);
            case ZOR_8_SENSOR_CAL_PARAM_DATA:
                return pCalParams(R.AddDataID, p, n);
            default:
                return {};
        }
    }
    // Parameter sets, whole (additional byte 0) or a continuation from the set the additional
    // byte names; the acknowledgement is the table's head as the meter now holds it.
    QByteArray pCalParams(uint8_t AAdd, const uint8_t* P, size_t L) {
        TSensorCalParamSum& T = Held.SensorCalParamSum;
        const size_t total = P[0];
        const bool whole = AAdd == 0 && L == SensorCalParamSetLength(total);
        const size_t first = whole ? 0 : P[1];
        const size_t count = whole ? total : P[2];
        if (whole) std::memset(static_cast<void*>(&T), 0, sizeof T);
        std::memcpy(&T.ReversedByte, P + 3, sizeof T.ReversedByte);
        std::memcpy(static_cast<void*>(&T.CalParams[first]), P + SENSOR_TABLE_HEAD_LEN,
                    count * sizeof(TSensorCalParam));
        T.ParamNumber = uint8_t(total);
        T.DataIndex = uint8_t(first);
        T.DataNumber = uint8_t(count);
        return QByteArray(reinterpret_cast<const char*>(&T), SENSOR_TABLE_HEAD_LEN);
    }
    // The block a read asks for, whole.
    QByteArray pRead(uint8_t ACmd) const {
        const TMeterControl& m = Held;
        const auto bytes = [](const auto& ARecord) {
            return QByteArray(reinterpret_cast<const char*>(&ARecord), sizeof ARecord);
        };
        switch (ACmd) {
            case METER_RUN_STATE:
                return bytes(m.ZOR8MeterCurrentState);
            case COMPANY_NAME:
                return TSetupWriteChain::fBlockPayload(COMPANY_NAME, m);
            case ZOR_8_RUN_CONFIG_DATA:
                return bytes(m.ZOR8ArrayChannelRunConfigData);
            case EXT_FUNC_CONFIG_DATA:
                return bytes(m.ExtFuncConfigData);
            case METER_DISPLAY_CONFIG_DATA:
                return bytes(m.MeterDisplayConfigData);
            case METER_SENSOR_TYPE_DATA:
                return bytes(m.SensorTypeSumData);
            case ZOR_8_SENSOR_TEMPLET_DATA:
                return bytes(m.ZOR8ArraySensorTempletData);
            case METER_SENSOR_LIB_DATA:
                return bytes(m.SensorModelLibSumData);
            case ZOR_8_SENSOR_CAL_PARAM_DATA:
                return bytes(m.SensorCalParamSum);
            default:
                return {};
        }
    }

    fuzzmeter::TReader FIn;
};

// Runs AChain against AMeter on a virtual clock until it ends, whatever the script lost or
// delayed: once the script is done every answer comes. At most one set goes per answer.
inline void RunWithMeter(TRequestChain& AChain, TMeterModel& AMeter,
                         const std::vector<TChainRequest>& ASent) {
    for (int turn = 0; AChain.IsRunning(); ++turn) {
        Check(turn < 4096);
        const size_t before = ASent.size();
        if (AMeter.DeliverDue(AChain)) {
            Check(ASent.size() - before <= 1);
            continue;
        }
        std::optional<size_t> next = AMeter.Wire.NextDue();
        const std::optional<qint64> timer = AChain.TimerDue();
        if (timer && (!next || size_t(*timer) < *next)) {
            AMeter.Advance(*timer);
            AChain.ElapseTimer();
            continue;
        }
        if (!next) {
            AMeter.Wire.Release();
            next = AMeter.Wire.NextDue();
        }
        Check(next.has_value());  // running, yet waiting for nothing
        AMeter.Advance(qint64(*next));
    }
    // What is still on its way changes nothing and asks for nothing.
    const size_t ended = ASent.size();
    AMeter.Wire.Release();
    AMeter.Advance(AMeter.Now() + TMeterModel::kWait * 256);
    while (AMeter.DeliverDue(AChain)) {
    }
    Check(ASent.size() == ended);
}

}  // namespace fuzzwrite
