#pragma once
// The base of the meters of the dialog tests: it keeps every request sent and answers each one
// (Reply) through a reply channel after the send has returned, as the business logic hands a
// meter's frames on. Held requests stay unanswered; the one at RefuseAt is refused.

#include <QMetaObject>
#include <QObject>
#include <vector>

#include "../protocol/dispatch_testutil.h"
#include "uReplyChannel.h"
#include "uRequestChain.h"

class TQueuedMeter {
public:
    virtual ~TQueuedMeter() = default;

    std::vector<TChainRequest> Sent;
    bool Hold = false;
    int RefuseAt = -1;  // the request with this index in Sent is refused, held or not

    // The answer to AReq; none for a request the meter does not answer.
    virtual dtest::PFrame Reply(const TChainRequest& AReq) = 0;
    // False for a send to a meter this one is not: it is not taken.
    virtual bool fTakes(const QString& /*AID*/) const { return true; }

    // Sends go to this meter; its answers reach AChannel as frames of ACommID.
    TChainSendFunc ChannelSender(TReplyChannel& AChannel, const QString& ACommID,
                                 QObject* AContext) {
        return [this, &AChannel, ACommID, AContext](const QString& AID, const TChainRequest& AReq) {
            if (!fTakes(AID)) return false;
            Sent.push_back(AReq);
            const bool refuse = int(Sent.size()) - 1 == RefuseAt;
            if (!Hold || refuse)
                QMetaObject::invokeMethod(
                    AContext,
                    [this, &AChannel, ACommID, AReq, refuse] {
                        auto f =
                            refuse ? dtest::NewFrame(PACKET_REFUSED, AReq.CmdChar) : Reply(AReq);
                        if (f) AChannel.Offer(ACommID, *f);
                    },
                    Qt::QueuedConnection);
            return true;
        };
    }
};
