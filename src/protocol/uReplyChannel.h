#pragma once
// Where every decoded frame goes after the dispatcher has handled it: to any number of listeners,
// each of which takes the frames of one meter (or of every meter). A dialog joins while it is
// open and leaves when it closes; nested dialogs each listen on their own, so none can deafen
// another, and a reply of one meter is never taken for another's.
//
// Listeners may join or leave from inside a handler (a chain that ends closes its dialog); a
// listener that left is not called again, not even for the frame being offered.

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "uCommHandle.h"
#include "uOwedAnswers.h"

class TReplyChannel;

// A place in the channel; leaving happens when it is destroyed or Leave() is called.
class TReplyListener {
public:
    TReplyListener() = default;
    ~TReplyListener() { Leave(); }
    TReplyListener(TReplyListener&& AOther) noexcept;
    TReplyListener& operator=(TReplyListener&& AOther) noexcept;
    TReplyListener(const TReplyListener&) = delete;
    TReplyListener& operator=(const TReplyListener&) = delete;

    void Leave();
    bool IsListening() const;

private:
    friend class TReplyChannel;
    std::weak_ptr<TReplyChannel*> FChannel;
    uint64_t FId = 0;
};

class TReplyChannel {
public:
    TReplyChannel();
    ~TReplyChannel();
    TReplyChannel(const TReplyChannel&) = delete;
    TReplyChannel& operator=(const TReplyChannel&) = delete;

    // AHandler gets the frames of ACommID; an empty ACommID takes the frames of every meter.
    [[nodiscard]] TReplyListener Join(const QString& ACommID, TCmdHandleEvent AHandler);

    // Offers one frame to every listener of its CommID, in the order they joined. A handler that
    // throws is reported through AOnError (when given) and the others still get the frame.
    void Offer(const QString& ACommID, const TCmdHandleData& AData,
               const std::function<void(const QString& AWhat)>& AOnError = {});

    int ListenerCount() const;

    // What ACommID still owes, the one count of it its chains and its gate ask (uOwedAnswers.h).
    // The channel counts an answer of a command owed to nobody as it offers the frame.
    std::shared_ptr<TOwedAnswers> OwedAnswers(const QString& ACommID);

private:
    friend class TReplyListener;
    struct TEntry {
        uint64_t Id;
        QString CommID;
        std::shared_ptr<TCmdHandleEvent> Handler;  // shared: it may leave while it runs
    };
    void pLeave(uint64_t AId);

    std::vector<TEntry> FEntries;
    std::map<QString, std::shared_ptr<TOwedAnswers>> FOwed;
    uint64_t FNextId = 1;
    // Listeners hold a weak reference, so a listener outliving the channel leaves nothing.
    std::shared_ptr<TReplyChannel*> FSelf;
};
