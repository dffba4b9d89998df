#include "uSampleGapFetch.h"

#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "uBaseDef.h"
#include "uCardReplyFrame.h"
#include "uProtocolDef.h"

namespace {

constexpr uint32_t kCardReadBytes = 512;

QString Hex4(int32_t AValue) {
    return QStringLiteral("%1").arg(AValue, 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

TSampleGapFetch::TSampleGapFetch(QObject* AParent)
    : TRequestChain(AParent), FWaitTimer(new QTimer(this)) {
    FTimeoutMs = READ_TIMEOUT_MS;
    FMaxResends = READ_MAX_RESENDS;
    FWaitTimer->setSingleShot(true);
    connect(FWaitTimer, &QTimer::timeout, this, [this] { pNext(); });
}

TSampleGapFetch::TJob* TSampleGapFetch::fJob(const QString& AName) {
    for (TJob& j : FJobs)
        if (j.Name == AName) return &j;
    return nullptr;
}

bool TSampleGapFetch::IsFetching(const QString& AName) const {
    return std::any_of(FJobs.begin(), FJobs.end(), [&](const TJob& J) { return J.Name == AName; });
}

void TSampleGapFetch::pFetch(const QString& AName, const QByteArray& ARawName, uint8_t AGroupLength,
                             std::optional<uint32_t> AFirst, bool AStopped) {
    TJob* job = fJob(AName);
    if (!job) {
        FJobs.push_back(TJob{});
        job = &FJobs.back();
        job->Name = AName;
    }
    job->RawName = ARawName;
    // A length known already (from a live sample or the card) stays when none is given now.
    if (AGroupLength != 0) job->Length = AGroupLength;
    if (!job->First) job->Guess = AFirst;
    if (AStopped && !job->Stopped) {
        // The card file is whole now: what it did not hold yet is read at once.
        job->Stopped = true;
        job->FailedRounds = 0;
    }
    if (!IsRunning()) pWait(0);
}

QStringList TSampleGapFetch::fStopAll() {
    QStringList names;
    for (const TJob& j : FJobs) names << j.Name;
    for (const TNameCheck& c : FChecks)
        if (!names.contains(c.Name)) names << c.Name;
    FJobs.clear();
    FChecks.clear();
    FWaitTimer->stop();
    if (IsRunning()) {
        // The caller says why; the chain adds no line of its own.
        const QSignalBlocker quiet(this);
        Cancel();
    }
    return names;
}

bool TSampleGapFetch::TakeCardReply(const TSDFileRealDataResult& AData) {
    return IsRunning() && Feed(*fReplyFrameOf(SD_GET_FILE_DATA, 0, AData));
}

bool TSampleGapFetch::TakeRefusal(const TCmdHandleData& AData) {
    return IsRunning() && AData.CmdChar == SD_GET_FILE_DATA && Feed(AData);
}

void TSampleGapFetch::pWait(int AMs) {
    FWaitTimer->start(AMs);
}

uint32_t TSampleGapFetch::fLag(const TJob& AJob) const {
    const uint32_t buffer = AJob.Length ? uint32_t(ADDTO_BUF_DATA_LEN / AJob.Length) : 0;
    return std::max(buffer, AJob.Lag);
}

void TSampleGapFetch::pNoteCardEnd(TJob& AJob, int64_t ALast) {
    const auto newest = FTarget.Newest ? FTarget.Newest(AJob.Name) : std::nullopt;
    if (!newest) return;
    const int64_t lag = std::max<int64_t>(int64_t(*newest) - ALast, 1);
    AJob.Lag = uint32_t(std::min<int64_t>(std::max<int64_t>(AJob.Lag, lag), INT32_MAX));
}

// ---------------------------------------------------------------------------------------------
// What to read next

bool TSampleGapFetch::fToRead(const TJob& AJob, uint32_t AIndex, uint32_t& AFirst,
                              uint32_t& ACount) const {
    const TIndexRanges* missing = FTarget.Missing ? FTarget.Missing(AJob.Name) : nullptr;
    if (!missing) return false;
    uint64_t at = AIndex;
    uint32_t a = 0, b = 0;
    while (at <= UINT32_MAX && missing->fRangeFrom(uint32_t(at), a, b)) {
        uint64_t s = std::max<uint64_t>(a, at);
        while (s <= b) {
            uint32_t la = 0, lb = 0;
            const bool lacking = AJob.Lacking.fRangeFrom(uint32_t(s), la, lb);
            if (lacking && la <= s) {
                s = uint64_t(lb) + 1;
                continue;
            }
            const uint64_t end = lacking && la <= b ? uint64_t(la) - 1 : b;
            AFirst = uint32_t(s);
            ACount = uint32_t(std::min<uint64_t>(end - s + 1, UINT32_MAX));
            return true;
        }
        at = uint64_t(b) + 1;
    }
    return false;
}

bool TSampleGapFetch::fPlan(const TJob& AJob, TRead& ARead, uint64_t& AReadyAt) const {
    if (AJob.GaveUp) return false;
    uint32_t first = 0, count = 0;
    if (!fToRead(AJob, 0, first, count)) return false;
    if (AJob.Length == 0) {
        // Once the recording stopped, its card file's first group says how long its groups are.
        ARead = TRead{};
        ARead.LengthProbe = true;
        ARead.Plan = fPlanSDRead(uint8_t(sizeof(TZOR8GroupRealData)), 1, 0);
        AReadyAt = UINT64_MAX;
        return true;
    }
    const uint32_t most = kCardReadBytes / AJob.Length;
    ARead = TRead{};
    if (!AJob.First) {
        // The card's first groups tell where its samples begin.
        ARead.Probe = true;
        ARead.Plan = fPlanSDRead(AJob.Length, int32_t(most), 0);
        AReadyAt = uint64_t(first) + fLag(AJob);
    } else {
        if (first < *AJob.First) return false;  // the target forgets those (Begins)
        const uint64_t at = uint64_t(first) - *AJob.First;
        const uint32_t groups = std::min(count, most);
        if (at + groups > uint64_t(INT32_MAX)) return false;
        ARead.Plan = fPlanSDRead(AJob.Length, int32_t(at + groups), int32_t(at));
        ARead.FirstIndex = first;
        AReadyAt = uint64_t(first) + groups - 1 + fLag(AJob);
    }
    return ARead.Plan.Groups > 0;
}

void TSampleGapFetch::pNext() {
    if (IsRunning()) return;
    FWaitTimer->stop();
    if (!FChecks.empty()) {
        if (FTarget.MayRead && !FTarget.MayRead()) return pWait(FPollMs);
        fSendNameCheck();
        return;
    }
    while (!FJobs.empty()) {
        TJob& job = FJobs.front();
        TRead read;
        uint64_t readyAt = 0;
        if (!fPlan(job, read, readyAt)) {
            pEndJob();
            continue;
        }
        if (FTarget.MayRead && !FTarget.MayRead()) return pWait(FPollMs);
        if (!job.Stopped) {
            const std::optional<uint32_t> newest =
                FTarget.Newest ? FTarget.Newest(job.Name) : std::nullopt;
            if (!newest) {
                job.Stopped = true;
                continue;
            }
            // The meter has not written those groups to its card yet.
            if (*newest < readyAt) return pWait(FPollMs);
        }
        FRead = read;
        FRead.AfterStop = job.Stopped;
        pStart(fCardRead(job.Name, job.RawName, read.Plan, QStringLiteral("缺少的采样")));
        return;
    }
}

TChainRequest TSampleGapFetch::fCardRead(const QString& AName, const QByteArray& ARawName,
                                         const TSDReadPlan& APlan, const QString& AWhat) {
    TChainRequest r;
    r.CmdChar = SD_GET_FILE_DATA;
    r.Payload = fSDDataRequest(ARawName, APlan);
    r.What = AWhat + QStringLiteral("[地址:0x") + Hex4(APlan.BeginPointer) + QLatin1Char(']');
    r.Prompt = QStringLiteral("读取文件[") + AName + QLatin1Char(']') + AWhat +
               QStringLiteral("[地址:0x") + Hex4(APlan.BeginPointer) + QStringLiteral("][字节") +
               QString::number(APlan.ReadBytes) + QStringLiteral("]提交.");
    // Told by its file and offset: the card read of a window of the meter is not this one.
    const int32_t begin = APlan.BeginPointer;
    r.Matches = [ARawName, begin](const TCmdHandleData& AData) {
        return fSDDataReplyOf(AData, ARawName, begin);
    };
    return r;
}

// ---------------------------------------------------------------------------------------------
// Which card file holds a stopped recording

void TSampleGapFetch::pCheckName(const QString& AName, const QByteArray& ARawName,
                                 const QByteArray& AOther) {
    FChecks.push_back(TNameCheck{AName, ARawName, AOther});
    if (!IsRunning()) pWait(0);
}

bool TSampleGapFetch::IsChecking(const QString& AName) const {
    return std::any_of(FChecks.begin(), FChecks.end(),
                       [&](const TNameCheck& C) { return C.Name == AName; });
}

bool TSampleGapFetch::fSendNameCheck() {
    if (FChecks.empty()) return false;
    const TNameCheck& check = FChecks.front();
    FRead = TRead{};
    FRead.NameCheck = true;
    FRead.Plan = fPlanSDRead(uint8_t(sizeof(TZOR8GroupRealData)), 1, 0);
    pStart(fCardRead(check.Name, check.OwnRefused ? check.Other : check.Own, FRead.Plan,
                     QStringLiteral("的名称检查")));
    return true;
}

void TSampleGapFetch::pEndNameCheck(const QByteArray& ARawName) {
    const QString name = FChecks.front().Name;
    FChecks.pop_front();
    if (FTarget.NameChecked) FTarget.NameChecked(name, ARawName);
}

void TSampleGapFetch::pEndJob() {
    const QString name = FJobs.front().Name;
    FJobs.pop_front();
    if (FTarget.Ended) FTarget.Ended(name);
}

void TSampleGapFetch::pGiveUp(TJob& AJob) {
    AJob.GaveUp = true;
}

// ---------------------------------------------------------------------------------------------
// Answers

void TSampleGapFetch::OnAnswer(const TCmdHandleData& AData) {
    if (FRead.NameCheck) {
        // The card holds the file read.
        if (!FChecks.empty()) {
            const TNameCheck& check = FChecks.front();
            pEndNameCheck(check.OwnRefused ? check.Other : check.Own);
        }
    } else if (!FJobs.empty()) {
        auto card = std::make_unique<TSDFileRealDataResult>();
        std::memset(static_cast<void*>(card.get()), 0, sizeof(TSDFileRealDataResult));
        AData.fCopyTo(*card);
        FJobs.front().FailedRounds = 0;
        pTake(FJobs.front(), *card);
    }
    pFinish(QString());
}

void TSampleGapFetch::pTake(TJob& AJob, const TSDFileRealDataResult& AData) {
    if (FRead.LengthProbe) {
        // By value: the count lies unaligned in the packed reply.
        const uint32_t claimed = AData.ReadBytes;
        const uint32_t delivered = std::min<uint32_t>(claimed, uint32_t(sizeof(AData.ReadData)));
        constexpr size_t kLengthAt = offsetof(TZOR8GroupRealData, GroupDataLength);
        const uint8_t length = delivered > kLengthAt ? AData.ReadData[kLengthAt] : 0;
        if (fSDGroupLengthUsable(length))
            AJob.Length = length;
        else
            pGiveUp(AJob);
        return;
    }
    const uint32_t length = AJob.Length;
    if (length == 0) return;
    const uint32_t asked = uint32_t(std::max(FRead.Plan.Groups, 0));
    // By value: the count lies unaligned in the packed reply.
    const uint32_t claimed = AData.ReadBytes;
    const uint32_t delivered = std::min<uint32_t>(claimed, uint32_t(sizeof(AData.ReadData)));
    const uint32_t whole = std::min(asked, delivered / length);
    const auto group = [&](uint32_t AAt) {
        return fGroupFromBytes(AData.ReadData + size_t(AAt) * length, length);
    };
    uint32_t first = FRead.FirstIndex;
    if (FRead.Probe) {
        for (uint32_t i = 0; i < whole && !AJob.First; ++i) {
            const TZOR8GroupRealData g = group(i);
            if (g.GroupDataLength == length && g.SampleIndex >= i) AJob.First = g.SampleIndex - i;
        }
        // A card whose first groups hold nothing of their own: where they should begin.
        if (!AJob.First && whole > 0) AJob.First = AJob.Guess;
        if (!AJob.First) {
            if (FRead.AfterStop || whole > 0)
                pGiveUp(AJob);
            else
                pNoteCardEnd(AJob, int64_t(AJob.Guess.value_or(1)) - 1);
            return;
        }
        if (FTarget.Begins) FTarget.Begins(AJob.Name, *AJob.First);
        first = *AJob.First;
    }
    for (uint32_t i = 0; i < whole; ++i) {
        const uint64_t index = uint64_t(first) + i;
        if (index > UINT32_MAX) break;
        const TZOR8GroupRealData g = group(i);
        if (g.GroupDataLength != length || g.SampleIndex != index) {
            // The card holds something else where that sample belongs.
            AJob.Lacking.Add(uint32_t(index), uint32_t(index));
            continue;
        }
        const TIndexRanges* missing = FTarget.Missing ? FTarget.Missing(AJob.Name) : nullptr;
        if (!missing || !missing->Contains(uint32_t(index))) continue;
        TZOR8SendRealData sample{};
        sample.GroupData = g;
        if (!FTarget.Group || !FTarget.Group(AJob.Name, sample)) return pGiveUp(AJob);
    }
    if (whole >= asked) return;
    if (FRead.AfterStop) {
        // The card file is whole and seems to end before them. A reply whose count of bytes the
        // line shortened would say the same: the end is believed once a read from it brings
        // nothing (the next read asks from the first sample still lacking).
        if (whole > 0 && !FRead.Probe) return;
        const uint64_t end = uint64_t(first) + whole;
        if (end > UINT32_MAX) return;
        if (FTarget.EndsBefore) FTarget.EndsBefore(AJob.Name, uint32_t(end));
        // Nothing after its end is on the card, however far what the file lacks goes.
        AJob.Lacking.Add(uint32_t(end), UINT32_MAX);
    } else {
        // The meter has not written them yet: asked again once it went on that far.
        pNoteCardEnd(AJob, int64_t(first) + int64_t(whole) - 1);
    }
}

void TSampleGapFetch::OnEnded(TChainState AState) {
    if (AState == TChainState::Cancelled) return;
    if (AState == TChainState::Failed && FRead.NameCheck) {
        if (!FChecks.empty()) {
            TNameCheck& check = FChecks.front();
            const std::optional<TChainEnd> cause = EndCause();
            // Only a refusal says the card lacks the file; silence says nothing and is tried
            // again. Whatever stays unsure leaves the recording its own name.
            const bool refused = cause == TChainEnd::Refused || cause == TChainEnd::RefusedRepeat;
            if (refused && !check.OwnRefused) {
                check.OwnRefused = true;
                check.Failed = 0;
            } else if (++check.Failed >= (refused ? NAME_CHECK_REFUSALS : MAX_FAILED_ROUNDS)) {
                pEndNameCheck(check.Own);
            } else {
                pWait(FPauseMs);
                return;
            }
        }
    } else if (AState == TChainState::Failed && !FJobs.empty()) {
        TJob& job = FJobs.front();
        if (++job.FailedRounds >= MAX_FAILED_ROUNDS) {
            pGiveUp(job);
        } else {
            pWait(FPauseMs);
            return;
        }
    }
    // The next read goes once this run has ended.
    pWait(0);
}
