/*
 * Each incoming frame goes to the handlers that joined for its meter or for every meter, and the
 * channel keeps one TOwedAnswers per meter. Listeners hold a weak pointer to a shared cell with
 * the channel's address. A listener that outlives its channel therefore finds the pointer expired
 * and leaves without touching the channel. Offer counts a final answer against what is owed to
 * nobody before any handler runs.
 */
#include "uReplyChannel.h"

#include <algorithm>
#include <exception>

#include "uCommonFunc.h"
#include "uProtocolDef.h"

TReplyListener::TReplyListener(TReplyListener&& AOther) noexcept
    : FChannel(std::move(AOther.FChannel)), FId(AOther.FId) {
    // The moved-from listener is left not listening, so calling its Leave does nothing.
    AOther.FId = 0;
    AOther.FChannel.reset();
}

TReplyListener& TReplyListener::operator=(TReplyListener&& AOther) noexcept {
    if (this != &AOther) {
        // The target leaves its own channel first, or its old entry would stay in that channel.
        Leave();
        FChannel = std::move(AOther.FChannel);
        FId = AOther.FId;
        AOther.FId = 0;
        AOther.FChannel.reset();
    }
    return *this;
}

void TReplyListener::Leave() {
    if (FId == 0) return;
    if (auto channel = FChannel.lock()) (*channel)->pLeave(FId);
    FId = 0;
    FChannel.reset();
}

bool TReplyListener::IsListening() const {
    return FId != 0 && !FChannel.expired();
}

TReplyChannel::TReplyChannel() : FSelf(std::make_shared<TReplyChannel*>(this)) {}

TReplyChannel::~TReplyChannel() = default;

TReplyListener TReplyChannel::Join(const QString& ACommID, TCmdHandleEvent AHandler) {
    TReplyListener listener;
    // An empty handler gives a listener that is not listening and adds no entry.
    if (!AHandler) return listener;
    const uint64_t id = FNextId++;
    FEntries.push_back({id, ACommID, std::make_shared<TCmdHandleEvent>(std::move(AHandler))});
    listener.FChannel = FSelf;
    listener.FId = id;
    return listener;
}

void TReplyChannel::pLeave(uint64_t AId) {
    std::erase_if(FEntries, [AId](const TEntry& AEntry) { return AEntry.Id == AId; });
}

int TReplyChannel::ListenerCount() const {
    return int(FEntries.size());
}

std::shared_ptr<TOwedAnswers> TReplyChannel::OwedAnswers(const QString& ACommID) {
    std::shared_ptr<TOwedAnswers>& owed = FOwed[ACommID];
    // The object is created on the first request and then shared by every caller that asks for the
    // same CommID.
    if (!owed) owed = std::make_shared<TOwedAnswers>();
    return owed;
}

void TReplyChannel::Offer(const QString& ACommID, const TCmdHandleData& AData,
                          const std::function<void(const QString&)>& AOnError) {
    // An answer a closed chain was still owed: it came, so nobody need wait for it.
    const bool final = AData.DataType == PACKET_REPLY || AData.DataType == PACKET_EXECUTED ||
                       AData.DataType == PACKET_REFUSED;
    if (const auto meter = FOwed.find(ACommID); final && meter != FOwed.end())
        meter->second->Heard(AData.CmdChar);
    if (FEntries.empty()) return;
    // Those who listen now; one that leaves before its turn is skipped, one that joins waits for
    // the next frame.
    std::vector<uint64_t> ids;
    ids.reserve(FEntries.size());
    for (const TEntry& e : FEntries)
        if (e.CommID.isEmpty() || e.CommID == ACommID) ids.push_back(e.Id);
    std::weak_ptr<TReplyChannel*> self = FSelf;
    for (uint64_t id : ids) {
        if (self.expired()) return;  // a handler freed the channel
        auto it = std::find_if(FEntries.begin(), FEntries.end(),
                               [id](const TEntry& AEntry) { return AEntry.Id == id; });
        if (it == FEntries.end()) continue;
        // The handler is copied so that it stays alive while it runs, even if its listener leaves
        // during the call.
        const std::shared_ptr<TCmdHandleEvent> handler = it->Handler;
        try {
            (*handler)(ACommID, AData);
        } catch (const std::exception& E) {
            // An exception ends only that handler's turn, and the remaining listeners still get
            // the frame.
            if (AOnError) AOnError(ExceptionText(E));
        } catch (...) {
            if (AOnError) AOnError(QStringLiteral("?"));
        }
    }
}
