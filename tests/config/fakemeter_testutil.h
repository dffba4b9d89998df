#pragma once
// A meter for the requests of the calibration, password and update dialogs: it keeps what they
// send and answers each request through a reply channel after the send has returned, as the
// business logic hands frames on. Requests can be held, refused or answered by a test. It sends
// its calibration block and its identity (which holds the password) when they are read.

#include <algorithm>
#include <cstring>
#include <vector>

#include "../protocol/dispatch_testutil.h"
#include "queuedmeter_testutil.h"
#include "uAppDataDef.h"
#include "uIdentityDef.h"
#include "uPublic.h"
#include "uReplyChannel.h"
#include "uRequestChain.h"

namespace fmtest {

using namespace dtest;

// The identity block (0x86) of a meter that holds APassword.
inline QByteArray IdentityBlock(const QByteArray& APassword) {
    TMeterOriginalInfo info = ZeroWireRecord<TMeterOriginalInfo>();
    info.ChannelNumber = 8;
    std::memcpy(info.MeterPassword, APassword.constData(),
                std::min(sizeof info.MeterPassword, size_t(APassword.size())));
    return QByteArray(reinterpret_cast<const char*>(&info), sizeof info);
}

class TFakeMeter : public TQueuedMeter {
public:
    TFakeMeter(TReplyChannel& AChannel, const QString& ACommID)
        : Channel(AChannel), CommID(ACommID) {}

    TReplyChannel& Channel;
    QString CommID;
    QByteArray Block = Pattern(372);  // the calibration block
    QByteArray Password = "807162";
    uint8_t EnterMode = METER_RUN_MODE_UPDATE;  // the run mode the answer to entering names
    bool BareAcks = false;                      // acknowledgements carry no text
    bool BlockReplies = false;                  // a block write is answered with the block (0x10)

    TChainSendFunc Sender(QObject* AContext) { return ChannelSender(Channel, CommID, AContext); }
    bool fTakes(const QString& AID) const override { return AID == CommID; }

    // Answers the last request now.
    void Answer() {
        if (auto f = Reply(Sent.back())) Offer(*f);
    }
    void Offer(const TCmdHandleData& AData) { Channel.Offer(CommID, AData); }

    PFrame Reply(const TChainRequest& AReq) override {
        if (AReq.DataType == PACKET_READ && AReq.CmdChar == CALIBRATION_DATA)
            return BlockFrame(PACKET_REPLY, CALIBRATION_DATA, Block);
        if (AReq.DataType == PACKET_READ && AReq.CmdChar == ZOR_8_METER_ORIGINAL_INFO_DATA)
            return BlockFrame(PACKET_REPLY, AReq.CmdChar, IdentityBlock(Password));
        switch (AReq.CmdChar) {
            case CALIBRATION_DATA:
                Block = AReq.Payload;
                return BlockReplies ? BlockFrame(PACKET_REPLY, CALIBRATION_DATA, Block)
                                    : BlockFrame(PACKET_EXECUTED, CALIBRATION_DATA, {});
            case METER_PASSWORD: {
                Password = AReq.Payload;
                auto f = NewFrame(PACKET_EXECUTED, METER_PASSWORD);
                if (BareAcks) return f;
                f->ParamNum = 1;
                f->StrValue.Len = uint8_t(Password.size());
                std::memcpy(f->StrValue.Chars, Password.constData(), size_t(Password.size()));
                return f;
            }
            case ENTER_ONLINE_MODE:
                return ValueFrame(PACKET_EXECUTED, AReq.CmdChar, EnterMode);
            case EXIT_ONLINE_MODE:
                return ValueFrame(PACKET_EXECUTED, AReq.CmdChar, METER_RUN_MODE_APP);
            default:
                return BlockFrame(PACKET_EXECUTED, AReq.CmdChar, {});
        }
    }

    std::vector<TChainRequest> Of(uint8_t ACmd) const {
        std::vector<TChainRequest> out;
        for (const TChainRequest& r : Sent)
            if (r.CmdChar == ACmd) out.push_back(r);
        return out;
    }
};

}  // namespace fmtest
