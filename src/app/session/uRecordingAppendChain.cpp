/*
 * Drives the append of a recording the meter is already running as a sequence of requests on the
 * base request chain. Start asks for the description, whose handler asks for the buffered groups,
 * starts a card read, or ends at once. The buffer handler hands its groups to FTarget.Group,
 * raises the card count when the first buffered sample lies past the described card groups, and
 * starts the card read with the buffer's group length. Each card reply is merged group by group,
 * and another read follows while the plan from the next index still yields groups. Every request
 * sets FAwaiting and every answer or end clears it; the outcome comes from pEnd on a normal end,
 * from OnEnded when the chain ends by itself, and from Stop when the end comes from outside.
 */
#include "uRecordingAppendChain.h"

#include <QSignalBlocker>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "uBaseDef.h"
#include "uCardReplyFrame.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

namespace {

// At least four uppercase hex digits, zero-padded: 520 gives "0208".
QString Hex4(int32_t AValue) {
    return QStringLiteral("%1").arg(AValue, 4, 16, QLatin1Char('0')).toUpper();
}

// Counts from the meter are unsigned and may be 64-bit wide; anything above INT32_MAX becomes
// INT32_MAX, so 5000000000 gives 2147483647.
int32_t fClampCount(uint64_t ACount) {
    return static_cast<int32_t>(std::min<uint64_t>(ACount, INT32_MAX));
}

// Offset and size of the first card read when the group length is not yet known; later reads are
// sized by fPlanSDRead.
constexpr int32_t kCardHeadLen = 520;
constexpr uint32_t kCardReadBytes = 512;

}  // namespace

TRecordingAppendChain::TRecordingAppendChain(QObject* AParent) : TRequestChain(AParent) {
    // Each read waits READ_TIMEOUT_MS for its answer and is sent at most READ_MAX_RESENDS more
    // times before the chain ends with TChainEnd::Silent.
    FTimeoutMs = READ_TIMEOUT_MS;
    FMaxResends = READ_MAX_RESENDS;
}

// Clears everything a previous append left, so a restarted chain neither reuses an old file name
// nor resumes at an old card index.
bool TRecordingAppendChain::Start() {
    FProgress = TAppendProgress();
    FOutcome = TOutcome::Running;
    FCardPlan = TSDReadPlan();
    FRawName.clear();
    pBegin();
    pAsk(TRead::Description, QStringLiteral("请求追加文件信息指令提交."));
    // Reports whether the chain is still running once the first request has been handed to the
    // send function.
    return IsRunning();
}

void TRecordingAppendChain::SetSendFunc(TChainSendFunc AFunc) {
    TRequestChain::SetSendFunc(
        [this, AFunc = std::move(AFunc)](const QString& ACommID, const TChainRequest& ARequest) {
            // A nonzero resend count means this send repeats the pending request, so the line
            // comes before the send.
            if (ResendCount() > 0)
                pLine(clr::Maroon, QStringLiteral("读取") + ARequest.fWhat() +
                                       QStringLiteral("没有回应,第[") +
                                       QString::number(ResendCount()) + QStringLiteral("]次重发."));
            // With no function set, the send counts as failed and the base chain ends the append.
            return AFunc && AFunc(ACommID, ARequest);
        });
}

void TRecordingAppendChain::Stop() {
    // Calling Stop on a chain that is not running does nothing.
    if (!IsRunning()) return;
    // Set before Cancel so that OnEnded, which Cancel leads to, finds the outcome no longer
    // Running and keeps Stopped.
    FOutcome = TOutcome::Stopped;
    FAwaiting = false;
    // The caller ends the append and says why; the chain adds no line of its own.
    const QSignalBlocker quiet(this);
    Cancel();
}

bool TRecordingAppendChain::IsReadPending() const {
    return IsRunning() && FAwaiting;
}

bool TRecordingAppendChain::TakeReply(const TAddToMeterReturnData& AData) {
    // The decoded reply is rewrapped as a frame of the append command and its data type, so that
    // Feed checks it against the pending request's Matches exactly as it would a raw frame.
    return Feed(*fReplyFrameOf(CMD_CHAR_ZOR8_ADDTO_REAL_DATA, AData.AddToDataType, AData));
}

bool TRecordingAppendChain::TakeCardReply(const TSDFileRealDataResult& AData) {
    // Card replies carry no data type; the pending request matches them by their offset instead.
    return Feed(*fReplyFrameOf(SD_GET_FILE_DATA, 0, AData));
}

void TRecordingAppendChain::pAsk(TRead ARead, const QString& APrompt) {
    TChainRequest r;
    r.CmdChar = CMD_CHAR_ZOR8_ADDTO_REAL_DATA;
    // Any value other than Description asks for the buffer.
    r.AddDataID = ARead == TRead::Description ? ADDTO_TYPE_SD_FILE_INFO : ADDTO_TYPE_BUF_DATA;
    r.Prompt = APrompt;
    r.What = ARead == TRead::Description ? QStringLiteral("追加文件描述信息")
                                         : QStringLiteral("追加文件缓存数据");
    // The description and the buffer share a command: each answer says which it is, so a late
    // description is never taken for the buffer (nor merged twice).
    const uint8_t type = r.AddDataID;
    r.Matches = [type](const TCmdHandleData& AData) {
        return AData.fBlockLength() > 0 && AData.ArrayCharValue[0] == type;
    };
    // Raised before the send so that IsReadPending is already true if the answer arrives during
    // pSend.
    FAwaiting = true;
    pSend(r);
}

void TRecordingAppendChain::pAskCard(const TSDReadPlan& APlan, const QString& APrompt) {
    FCardPlan = APlan;
    TChainRequest r;
    r.CmdChar = SD_GET_FILE_DATA;
    // The request names the file by the raw name the description handler saved, so a card read
    // only makes sense once the description has been handled.
    r.Payload = fSDDataRequest(FRawName, APlan);
    r.Prompt = APrompt;
    r.What = QStringLiteral("文件已存数据[地址:0x") + Hex4(APlan.BeginPointer) + QLatin1Char(']');
    // Told by its offset only: a reply of another file at this offset ends the append.
    const int32_t begin = APlan.BeginPointer;
    r.Matches = [begin](const TCmdHandleData& AData) { return fCardReplyPointer(AData) == begin; };
    FAwaiting = true;
    pSend(r);
}

QString TRecordingAppendChain::fEndText(TChainEnd AEnd, const TChainRequest& ARequest,
                                        int ASent) const {
    // ASent counts the first send as well, so with three resends and no answer ASent is 4 and the
    // line reports 3.
    if (AEnd == TChainEnd::Silent)
        return QStringLiteral("读取") + ARequest.fWhat() + QStringLiteral("重发[") +
               QString::number(ASent - 1) +
               QStringLiteral("]次后仍没有回应,追加操作结束,实时采集继续.");
    return TRequestChain::fEndText(AEnd, ARequest, ASent);
}

void TRecordingAppendChain::OnEnded(TChainState AState) {
    FAwaiting = false;
    // An outcome already set by pEnd or Stop is kept.
    if (FOutcome != TOutcome::Running) return;
    if (AState == TChainState::Cancelled) {
        FOutcome = TOutcome::Stopped;
        return;
    }
    // Ended by the chain itself (silence, refusal, a failed send): what was not read is missing.
    const bool described = !FProgress.FileName.isEmpty();
    // The description fills the file name, so an empty name means the chain ended before the
    // description was handled.
    FOutcome = described ? TOutcome::Incomplete : TOutcome::NotDescribed;
}

void TRecordingAppendChain::pEnd(TOutcome AOutcome, const QString& AText) {
    // The outcome is set before pFinish or pFail, so OnEnded, which may run during these calls,
    // leaves it alone.
    FOutcome = AOutcome;
    if (AOutcome == TOutcome::Whole)
        pFinish(AText);
    else
        pFail(AText);
}

void TRecordingAppendChain::OnAnswer(const TCmdHandleData& AData) {
    FAwaiting = false;
    // Card replies and append replies are told apart by command; the append reply's data type then
    // picks between description and buffer.
    if (AData.CmdChar == SD_GET_FILE_DATA) {
        auto card = std::make_unique<TSDFileRealDataResult>();
        // Zero-filled first, so any field the frame does not fill reads as 0 rather than as
        // leftover memory.
        std::memset(static_cast<void*>(card.get()), 0, sizeof(TSDFileRealDataResult));
        AData.fCopyTo(*card);
        pHandleCard(*card);
        return;
    }
    auto reply = std::make_unique<TAddToMeterReturnData>();
    std::memset(static_cast<void*>(reply.get()), 0, sizeof(TAddToMeterReturnData));
    AData.fCopyTo(*reply);
    if (reply->AddToDataType == ADDTO_TYPE_SD_FILE_INFO)
        pHandleDescription(reply->AddToSDFileInfo);
    else
        pHandleBuffer(reply->AddToBufData);
}

// ---------------------------------------------------------------------------------------------
// Description and buffered groups

void TRecordingAppendChain::pHandleDescription(const TAddToSDFileInfo& AInfo) {
    // FRawName feeds every later card request, and FFileBegin is the sample index the buffer
    // handler measures card groups from.
    const TAddToSDFileInfo& info = AInfo;
    const QString name = MeterTextToString(info.FileName);
    FRawName = fSDRawName(info.FileName);
    FFileBegin = info.BeginSampleIndex;
    // What the append has to fetch is fixed now: the groups buffered and those on the card.
    // Live groups from here on come by themselves.
    TAppendProgress& p = FProgress;
    p = TAppendProgress();
    p.FileName = name;
    // RecordNumber counts card groups and RecordSum counts card plus buffer, summed in 64 bits
    // before clamping: 100 on the card and 20 buffered give 120.
    p.RecordNumber = fClampCount(info.FileGroupNumber);
    p.RecordSum = fClampCount(uint64_t(info.FileGroupNumber) + info.BuffGroupNumber);
    // The target opens its file here, before any group read back is handed to it.
    if (FTarget.Described) FTarget.Described(info);
    pLine(clr::OrangeRed, QStringLiteral("读取追加文件[") + name +
                              QStringLiteral("]描述信息完成,文件名称[") + name +
                              QStringLiteral("]总组数[") + QString::number(info.SumGroupNumber) +
                              QStringLiteral("]已存数据[") + QString::number(info.FileGroupNumber) +
                              QStringLiteral("]缓存数据[") + QString::number(info.BuffGroupNumber) +
                              QStringLiteral("]."));
    // With groups buffered the buffer is read first and the buffer handler starts the card read;
    // otherwise the card is read at once, or the append ends.
    if (info.BuffGroupNumber > 0) {
        pLine(clr::OrangeRed,
              QStringLiteral("准备执行追加文件[") + name + QStringLiteral("]缓存数据[") +
                  QString::number(info.BuffGroupNumber) + QStringLiteral("]文件已存数据[") +
                  QString::number(info.FileGroupNumber) + QStringLiteral("]读取操作..."));
        pAsk(TRead::Buffer, QStringLiteral("读取追加文件缓存数据指令提交."));
    } else if (info.SumGroupNumber > 0) {
        pLine(clr::OrangeRed, QStringLiteral("处理追加文件[") + name +
                                  QStringLiteral("]描述信息完成,仪表已经存储了文件数据[") +
                                  QString::number(info.SumGroupNumber) +
                                  QStringLiteral("]组,需要继续读取文件存储数据..."));
        // Nothing buffered: every group of the recording is on the card, read from the first.
        if (info.FileGroupNumber > 0) {
            // Length 0 means the group length is unknown, so the first card reply supplies it.
            pStartCardRead(0);
            return;
        }
        // Groups recorded that neither the buffer nor the card offers: the file lacks them.
        p.RecordSum = fClampCount(info.SumGroupNumber);
        pEnd(TOutcome::Incomplete, QStringLiteral("追加文件[") + name +
                                       QStringLiteral("]的已存数据为空,无法读取已记录的[") +
                                       QString::number(info.SumGroupNumber) +
                                       QStringLiteral("]组."));
    } else {
        // Nothing recorded yet: the live groups make the whole file.
        pEnd(TOutcome::Whole,
             QStringLiteral("处理追加文件[") + name +
                 QStringLiteral("]描述信息完成,仪表还没有开始存储数据,按正常数据处理执行..."));
    }
}

void TRecordingAppendChain::pHandleBuffer(const TAddToBufData& ABuf) {
    const TAddToBufData& buf = ABuf;
    std::vector<TZOR8SendRealData> groups;
    int64_t cutLength = 0;
    const QString counts = QString::number(buf.BuffGroupNumber) + QStringLiteral("]总长度[") +
                           QString::number(buf.SumDataLength) + QStringLiteral("]实际长度[");
    // Groups of a length no record holds, or more than the reply can carry, are refused like a
    // length that does not add up.
    if (fCutAddToBufData(buf, groups, cutLength) != TAddToBufCheck::OK) {
        // The file keeps its description and the live groups; the stored ones are missing.
        pEnd(TOutcome::Incomplete, QStringLiteral("追加操作无效的组数[") + counts +
                                       QString::number(cutLength) + QStringLiteral("]."));
        return;
    }
    pLine(clr::WebSkyBlue, QStringLiteral("文件[") + FProgress.FileName +
                               QStringLiteral("]追加操作的组数[") + counts +
                               QString::number(cutLength) + QStringLiteral("]."));
    for (const TZOR8SendRealData& group : groups)
        if (!FTarget.Group || !FTarget.Group(group)) {
            pEnd(TOutcome::Stopped, QStringLiteral("没有找到文件名称[") + FProgress.FileName +
                                        QStringLiteral("]对应的数据."));
            return;
        }
    // Called once, after every buffered group is in.
    if (FTarget.GroupsMerged) FTarget.GroupsMerged();
    TAppendProgress& p = FProgress;
    p.RecordCount = fClampCount(groups.size());
    // The buffer may have moved on since the description: the groups it let go are on the card
    // now, and are read from there too.
    if (!groups.empty()) {
        // Example: the card begins at sample 1000 and held 50 groups when described; if the first
        // buffered group is sample 1080, 80 groups now precede it, so RecordNumber becomes 80. A
        // first sample at or before the file's begin leaves the count as it was and avoids an
        // unsigned wrap.
        const uint32_t first = groups.front().GroupData.SampleIndex;
        const uint32_t fileBegin = FFileBegin;
        const uint64_t onCard = first > fileBegin ? uint64_t(first - fileBegin) : 0;
        if (onCard > uint64_t(p.RecordNumber)) p.RecordNumber = fClampCount(onCard);
    }
    p.RecordSum = fClampCount(uint64_t(p.RecordNumber) + uint64_t(p.RecordCount));
    // No card groups: the buffer and the live groups already make the whole file.
    if (p.RecordNumber == 0) {
        pLine(clr::WebSkyBlue, QStringLiteral("文件已存数据为空,直接按照正常采集流程处理."));
        pEnd(TOutcome::Whole);
        return;
    }
    pLine(clr::WebSkyBlue, QStringLiteral("文件已存数据数量[") + QString::number(p.RecordNumber) +
                               QStringLiteral("]不为空,还需要继续获取文件已存数据."));
    // Only the low byte is used as the card's group length, and zero is refused before it could
    // divide a card reply into groups.
    const uint8_t length = static_cast<uint8_t>(buf.GroupDataLength & 0xFF);
    if (length == 0) {
        pEnd(TOutcome::Incomplete, QStringLiteral("每组数据长度不能为0."));
        return;
    }
    pStartCardRead(length);
}

// ---------------------------------------------------------------------------------------------
// Groups stored on the card

void TRecordingAppendChain::pStartCardRead(uint8_t ALength) {
    TAppendProgress& p = FProgress;
    // The card is always read from group 0 with CurrentReadIndex counting the groups merged since.
    p.DataNumberPerGroup = ALength;
    p.CurrentReadIndex = 0;
    p.CurrentReadNum = 0;
    TSDReadPlan plan;
    QString prompt = QStringLiteral("读取文件运行数据指令[地址:0x") + Hex4(kCardHeadLen);
    // With the length unknown, CurrentReadNum stays 0 until fMergeCard learns the length from the
    // first reply and sets how many groups that reply should carry.
    if (ALength == 0) {
        // The first reply tells the group length; as many whole groups as fit are taken.
        plan.BeginPointer = kCardHeadLen;
        plan.ReadBytes = kCardReadBytes;
        prompt +=
            QStringLiteral("][字节") + QString::number(plan.ReadBytes) + QStringLiteral("]提交.");
    } else {
        // A known length lets the first request be sized by fPlanSDRead for the card's
        // RecordNumber groups from index 0.
        plan = fPlanSDRead(ALength, p.RecordNumber, 0);
        p.CurrentReadNum = plan.Groups;
        prompt += QStringLiteral("][每组") + QString::number(ALength) +
                  QStringLiteral("字节][字节") + QString::number(plan.ReadBytes) +
                  QStringLiteral("]提交.");
    }
    pAskCard(plan, prompt);
}

void TRecordingAppendChain::pHandleCard(const TSDFileRealDataResult& AData) {
    pLine(clr::Purple,
          QStringLiteral("收到CommID[") + CommID() + QStringLiteral("]SD卡指定文件采集数据信息."));
    pLine(clr::Purple, QStringLiteral("收到追加文件[") + MeterTextToString(AData.FileName) +
                           QStringLiteral("]采集数据信息,本次读取[") +
                           QString::number(AData.ReadBytes) + QStringLiteral("]字节."));
    const TAppendProgress& p = FProgress;
    // A reply that merged groups leads to the next plan from the advanced index; a plan of no
    // groups, or a failed merge, ends the append below.
    if (fMergeCard(AData)) {
        const TSDReadPlan next =
            fPlanSDRead(p.DataNumberPerGroup, p.RecordNumber, p.CurrentReadIndex);
        if (next.Groups > 0) {
            FProgress.CurrentReadNum = next.Groups;
            const QString prompt = QStringLiteral("继续读取文件运行数据指令[地址:0x") +
                                   Hex4(next.BeginPointer) + QStringLiteral("][字节") +
                                   QString::number(next.ReadBytes) + QStringLiteral("]提交.");
            pLine(clr::Purple, prompt);
            pAskCard(next, prompt);
            return;
        }
    }
    const QString text =
        QStringLiteral("追加文件[") + p.FileName + QStringLiteral("]采集数据信息提取结束.");
    // Whole only when every card group counted in RecordNumber was merged: 80 of 80 is Whole, 64
    // of 80 is Incomplete.
    pEnd(p.CurrentReadIndex < p.RecordNumber ? TOutcome::Incomplete : TOutcome::Whole, text);
}

bool TRecordingAppendChain::fMergeCard(const TSDFileRealDataResult& AData) {
    const QString replyName = MeterTextToString(AData.FileName);
    TAppendProgress& p = FProgress;
    // A reply for any file other than the described one merges nothing and ends the append.
    if (replyName != p.FileName) {
        pLineRed(QStringLiteral("读取的数据文件名称[") + replyName +
                 QStringLiteral("]与当前名称[") + p.FileName + QStringLiteral("]不一致."));
        return false;
    }
    // The reply cannot carry more than its record holds, whatever it claims. By value: std::min
    // takes references, and the count lies unaligned in the packed reply.
    const uint32_t claimed = AData.ReadBytes;
    const uint32_t delivered =
        std::min<uint32_t>(claimed, static_cast<uint32_t>(sizeof(AData.ReadData)));
    if (p.DataNumberPerGroup == 0) {
        // The first group's byte 1 gives the length, read only when at least a group head's worth
        // of bytes came; otherwise 0 stands in, which the usability check refuses.
        const uint8_t length = delivered >= ZOR8_GROUP_HEAD_LEN ? AData.ReadData[1] : 0;
        if (!fSDGroupLengthUsable(length)) {
            pLineRed(QStringLiteral("文件已存数据的组长度[") + QString::number(length) +
                     QStringLiteral("]无效."));
            return false;
        }
        p.DataNumberPerGroup = length;
        // As many groups as the fixed first read holds, but no more than the card holds: a length
        // of 40 gives 512 / 40 = 12 groups, or fewer when RecordNumber is lower.
        p.CurrentReadNum = std::min(int32_t(kCardReadBytes / length), p.RecordNumber);
    }
    const uint32_t length = p.DataNumberPerGroup;
    // A negative count is taken as 0 instead of wrapping to a huge unsigned value.
    const uint32_t asked = uint32_t(std::max(p.CurrentReadNum, 0));
    // A reply shorter than asked (the card file ends there for now) still carries whole groups:
    // every one of them is taken.
    const uint32_t whole = std::min(asked, delivered / length);
    if (whole < asked)
        pLineRed(QStringLiteral("检查文件实时数据异常,请求包长度[") +
                 QString::number(length * asked) + QStringLiteral("]实际包长度[") +
                 QString::number(AData.ReadBytes) + QStringLiteral("]."));
    int merged = 0;
    bool consistent = true;
    for (uint32_t i = 0; i < whole; ++i) {
        TZOR8SendRealData group{};
        group.GroupData = fGroupFromBytes(AData.ReadData + size_t(i) * length, length);
        // A group whose own length disagrees stops the loop; the groups before it stay merged and
        // counted.
        if (group.GroupData.GroupDataLength != length) {
            pLineRed(QStringLiteral("检查文件实时数据异常,请求包长度[") + QString::number(length) +
                     QStringLiteral("]实际包长度[") +
                     QString::number(group.GroupData.GroupDataLength) + QStringLiteral("]."));
            consistent = false;
            break;
        }
        // A refusal returns before RecordCount and CurrentReadIndex advance, so groups already
        // handed to the target in this reply are not counted.
        if (!FTarget.Group || !FTarget.Group(group)) {
            pLineRed(QStringLiteral("没有找到文件名称[") + p.FileName +
                     QStringLiteral("]对应的数据."));
            return false;
        }
        ++merged;
    }
    if (merged > 0 && FTarget.GroupsMerged) FTarget.GroupsMerged();
    pLine(clr::Orange,
          QStringLiteral("处理追加文件数据,起始序号[") + QString::number(p.CurrentReadIndex) +
              QStringLiteral("]之前已处理总组数[") + QString::number(p.RecordCount) +
              QStringLiteral("]应数据组数[") + QString::number(p.CurrentReadNum) +
              QStringLiteral("]本次数据组数[") + QString::number(merged) +
              QStringLiteral("]记录组总数[") + QString::number(p.RecordSum) + QStringLiteral("]."));
    // Both counters advance by the merged groups, so the next plan starts right after the last
    // group taken.
    p.RecordCount += merged;
    p.CurrentReadIndex += merged;
    // True when at least one group was merged and none disagreed in length, even if fewer than
    // asked arrived.
    return consistent && merged > 0;
}

void TRecordingAppendChain::pLineRed(const QString& AText) {
    pLine(clr::Red, AText);
}
