#pragma once
// The append of a recording that the meter was already running when its page came, without
// widgets: its description, the groups of the meter's buffer, then the groups stored on its card
// from the first on, while live groups keep arriving by themselves. Each read waits for its own
// answer (a card read is told by its offset); an unanswered read is sent again a few times, then
// the append ends and the live recording goes on. What is read lands in the target's file; the
// chain says how the append ended (whole, cut short, or never described).
//
// The meter's session hands it decoded replies; TakeReply/TakeCardReply offer them to the chain
// as the frames they came in, so that a session fed raw frames (Feed) works the same way.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "uAcqDef.h"
#include "uRequestChain.h"
#include "uSDFileData.h"
#include "uSDFileDef.h"

// How far the read of a running recording's groups got.
struct TAppendProgress {
    QString FileName;
    uint8_t DataNumberPerGroup = 0;  // bytes per group on the card
    int32_t RecordNumber = 0;        // groups on the card when the buffer arrived
    int32_t RecordCount = 0;         // groups obtained so far
    int32_t RecordSum = 0;           // groups of the recording as described
    int32_t CurrentReadIndex = 0;    // next card group to read
    int32_t CurrentReadNum = 0;      // groups asked for in the pending request
};

class TRecordingAppendChain : public TRequestChain {
    Q_OBJECT
public:
    explicit TRecordingAppendChain(QObject* AParent = nullptr);

    static constexpr int READ_TIMEOUT_MS = 3000;
    static constexpr int READ_MAX_RESENDS = 3;

    // Where the append's file is.
    struct TTarget {
        // The running recording is described: its file is opened now; the live groups from here
        // on go to it.
        std::function<void(const TAddToSDFileInfo& AInfo)> Described;
        // One group read back, into the file; false when the file is gone.
        std::function<bool(const TZOR8SendRealData& AGroup)> Group;
        // A reply's groups are all in.
        std::function<void()> GroupsMerged;
    };
    TTarget FTarget;

    enum class TOutcome {
        Running,
        Whole,         // every group of the recording is in the file
        Incomplete,    // the read stopped before its end: the file lacks groups
        NotDescribed,  // the description never came: the file's start is not known
        Stopped,       // stopped from outside (the recording ended, the page went)
    };

    // Sends through AFunc; a resend is told in a line first.
    void SetSendFunc(TChainSendFunc AFunc);

    // Asks for the description of the running recording.
    bool Start();
    // Stops the append where it is (no line of its own: the caller says why).
    void Stop();

    // A decoded answer of the append's commands; true when it was the answer awaited.
    bool TakeReply(const TAddToMeterReturnData& AData);
    bool TakeCardReply(const TSDFileRealDataResult& AData);

    TOutcome Outcome() const { return FOutcome; }
    const TAppendProgress& AppendProgress() const { return FProgress; }
    // True while a read waits for its answer.
    bool IsReadPending() const;

protected:
    void OnAnswer(const TCmdHandleData& AData) override;
    void OnStrayAnswer(const TCmdHandleData&) override {}
    void OnEnded(TChainState AState) override;
    QString fEndText(TChainEnd AEnd, const TChainRequest& ARequest, int ASent) const override;

private:
    enum class TRead { Description, Buffer, Card };
    void pAsk(TRead ARead, const QString& APrompt);
    void pAskCard(const TSDReadPlan& APlan, const QString& APrompt);
    void pStartCardRead(uint8_t ALength);
    void pHandleDescription(const TAddToSDFileInfo& AInfo);
    void pHandleBuffer(const TAddToBufData& ABuf);
    void pHandleCard(const TSDFileRealDataResult& AData);
    // Merges the whole groups of a card reply; true when every group asked for was merged.
    bool fMergeCard(const TSDFileRealDataResult& AData);
    // Why the groups cut from a buffer reply are not the meter's buffer (a group of another
    // length, indexes that do not follow, short of the last group described); empty when they
    // are.
    QString fBufferFault(const TAddToBufData& ABuf,
                         const std::vector<TZOR8SendRealData>& AGroups) const;
    void pEnd(TOutcome AOutcome, const QString& AText = QString());
    void pLineRed(const QString& AText);

    TAppendProgress FProgress;
    TOutcome FOutcome = TOutcome::Running;
    TSDReadPlan FCardPlan;
    QByteArray FRawName;
    uint32_t FFileBegin = 0;        // sample index of the first group on the card
    uint32_t FDescribedEnd = 0;     // sample index of the last group when it was described
    uint64_t FDescribedGroups = 0;  // groups on the card and in the buffer then
    bool FAwaiting = false;         // a read waits for its answer
};
