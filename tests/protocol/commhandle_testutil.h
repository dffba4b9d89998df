/*
 * Gives protocol tests a frame layer with a meter list and a detection record attached, its
 * decoded events and debug lines captured, and helpers that build raw bytes and whole frames.
 * SetUp registers one ZOR8 meter under kListMeter and points the detection record at kInitMeter
 * with an unknown model, so a test can feed bytes under either CommID. Feed pushes a stream
 * through the receive handler in pieces. Each event lands in FEvents as a TRecorded and each debug
 * line in FMsgs, which HasMsg searches.
 */
#pragma once
// A frame layer wired to a meter list, a detection record, an event recorder and a message
// recorder; frames built byte for byte.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "meterrecord_testutil.h"
#include "uCommHandle.h"
#include "uMeterControl.h"
#include "uProtocolDef.h"
#include "uPublic.h"

namespace chtest {

inline QByteArray Bytes(std::initializer_list<int> AValues) {
    QByteArray out;
    // Each int keeps only its low eight bits through the char cast, so 0x1FF appends 0xFF.
    for (int v : AValues) out.append(static_cast<char>(v));
    return out;
}

inline QByteArray Pattern(int ALength, int ASeed = 1) {
    QByteArray out(ALength, '\0');
    // Byte i is (7*i + seed) mod 256; with seed 1 the first bytes are 1, 8, 15, 22.
    for (int i = 0; i < ALength; ++i) out[i] = static_cast<char>((i * 7 + ASeed) & 0xFF);
    return out;
}

inline QByteArray Frame(uint8_t AType, uint8_t ACmd, uint8_t AAdd,
                        const QByteArray& APayload = {}) {
    return fBuildFrame(AType, ACmd, AAdd, APayload.constData(), size_t(APayload.size()));
}

// What one event carried, the whole value area included.
struct TRecorded {
    QString CommID;
    uint8_t CmdChar = 0;
    uint8_t AddDataID = 0;
    uint8_t DataType = 0;
    int32_t ParamNum = 0;
    int32_t ChannelNo = 0;
    uint8_t CharValue = 0;
    QByteArray Value;

    bool operator==(const TRecorded&) const = default;
};

// The whole value area is copied, CMD_HANDLE_VALUE_SIZE bytes and not just ParamNum of them, so
// comparing two records also compares bytes past the payload.
inline TRecorded Record(const QString& ACommID, const TCmdHandleData& d) {
    return TRecorded{
        ACommID,
        d.CmdChar,
        d.AddDataID,
        d.DataType,
        d.ParamNum,
        d.ChannelNo,
        d.CharValue,
        QByteArray(reinterpret_cast<const char*>(d.ArrayCharValue), int(CMD_HANDLE_VALUE_SIZE))};
}

struct TMsg {
    TColor Color;
    QString Tag;
    QString Text;
};

// Sets the debug level for one test and restores it.
class TDebugLevelScope {
public:
    // The old level is saved before it is overwritten, so the destructor restores it even when an
    // ASSERT ends the test early.
    explicit TDebugLevelScope(int ALevel) : FOld(gSystemRunData.DebugLevel) {
        gSystemRunData.DebugLevel = ALevel;
    }
    ~TDebugLevelScope() { gSystemRunData.DebugLevel = FOld; }

private:
    int FOld;
};

inline const QString kListMeter = QStringLiteral("/dev/ttyUSB0");
inline const QString kInitMeter = QStringLiteral("/dev/hidraw3");

class CommHandleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetListMeter(kListMeter, METER_MODEL_ZOR8);
        // The detection record is a separate meter from the listed one, on another CommID and with
        // no model yet.
        FInit.CommID = kInitMeter;
        FInit.MeterModel = METER_MODEL_UNKNOWN;
        FHandle.SetLPInitControl(&FInit);
        FHandle.SetLPMeterControlList(&FList);
        FHandle.SetOnCmdHandleEvent([this](const QString& AID, const TCmdHandleData& d) {
            FEvents.push_back(Record(AID, d));
        });
        FHandle.SetOnShowDebugMsg([this](TColor c, const QString& tag, const QString& text) {
            FMsgs.push_back({c, tag, text});
        });
    }

    void SetListMeter(const QString& AID, uint8_t AModel) {
        TMeterControl m;
        m.CommID = AID;
        m.MeterModel = AModel;
        TMeterRecordTestPeer::Put(FList, AID, m);
    }

    // Feeds AStream in pieces of APiece bytes (0: whole).
    void Feed(const QByteArray& AStream, int APiece = 0, const QString& AID = kListMeter) {
        // A piece size of 0 or less means one call for the whole stream; the max with 1 keeps the
        // step positive, and an empty stream makes no call. For example, 10 bytes in pieces of 4
        // arrive as calls of 4, 4 and 2 bytes.
        const int step = APiece > 0 ? APiece : std::max<int>(1, int(AStream.size()));
        for (int at = 0; at < AStream.size(); at += step) {
            const int n = std::min<int>(step, int(AStream.size()) - at);
            FHandle.OnThisOnCommReceiveEvent(
                reinterpret_cast<const uint8_t*>(AStream.constData()) + at, n, AID);
        }
    }

    // The colour must match exactly and the text need only contain APart; the tag is not compared.
    bool HasMsg(const QString& APart, TColor AColor) const {
        return std::any_of(FMsgs.begin(), FMsgs.end(), [&](const TMsg& m) {
            return m.Color == AColor && m.Text.contains(APart);
        });
    }

    TMeterControlList FList;
    TMeterControl FInit;
    TCommHandle FHandle;
    std::vector<TRecorded> FEvents;
    std::vector<TMsg> FMsgs;
};

}  // namespace chtest
