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
#include <vector>

#include "fuzz_frame.h"
#include "uAcqDef.h"
#include "uConfigDef.h"
#include "uRequestChain.h"
#include "uSensorLibDef.h"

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

}  // namespace fuzzwrite
