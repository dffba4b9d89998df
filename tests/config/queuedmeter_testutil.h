#pragma once
// The base of the meters of the dialog tests: it keeps every request sent and answers each one
// (Reply) through a reply channel after the send has returned, as the business logic hands a
// meter's frames on. Held requests stay unanswered.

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

    // The answer to AReq; none for a request the meter does not answer.
    virtual dtest::PFrame Reply(const TChainRequest& AReq) = 0;

    // Sends go to this meter; its answers reach AChannel as frames of ACommID.
    TChainSendFunc ChannelSender(TReplyChannel& AChannel, const QString& ACommID,
                                 QObject* AContext) {
        return [this, &AChannel, ACommID, AContext](const QString&, const TChainRequest& AReq) {
            Sent.push_back(AReq);
            if (!Hold)
                QMetaObject::invokeMethod(
                    AContext,
                    [this, &AChannel, ACommID, AReq] {
                        if (auto f = Reply(AReq)) AChannel.Offer(ACommID, *f);
                    },
                    Qt::QueuedConnection);
            return true;
        };
    }
};
