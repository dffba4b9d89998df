#pragma once
// The simulated meter's seeded link (zor8-sim link-faults) as an end-to-end test reads it: the
// script the meter logged since the link was last switched on, the losses no program can see in
// it, and a wait until every answer still on its way has come and the program has handled it.

#include <QRegularExpression>
#include <QString>
#include <string>
#include <vector>

#include "e2e_testutil.h"
#include "scope_testutil.h"
#include "uCommHandle.h"
#include "uSimFaultDraw.h"
#include "uZOR8MeterBLL.h"

namespace simlink {

using e2etest::TSim;

// The requests of the link since it was last switched on, as the simulator logged them, and the
// answers it sent: the link's script, and the losses no program can see in it. The log has no
// times: an answer counts as coming within its request's wait whenever it comes before the next
// request of that command.
struct TSimLinkLog {
    std::vector<TLinkEvent> Trace;
    std::vector<std::string> Faults;
    std::vector<int64_t> LateUnanswered;  // late answers the meter has not sent yet

    explicit TSimLinkLog(const QString& ALog) {
        const qsizetype on = ALog.lastIndexOf(QStringLiteral("link faults on:"));
        if (on < 0) return;
        static const QRegularExpression request(
            QStringLiteral("link #(\\d+) [^\\n]*\\(0x([0-9A-F]{2})\\): ([^\\n]*)"));
        static const QRegularExpression answer(
            QStringLiteral("link answer #(\\d+) 0x([0-9A-F]{2})( refused)?"));
        int64_t at = 0;
        for (const QString& line : ALog.mid(on).split(QLatin1Char('\n'))) {
            TLinkEvent e;
            e.AtMs = ++at;
            if (const auto m = request.match(line); m.hasMatch()) {
                e.Kind = TLinkEvent::TKind::Send;
                e.Request = m.captured(1).toLongLong();
                e.Cmd = uint8_t(m.captured(2).toUInt(nullptr, 16));
                const QString fate = m.captured(3);
                e.Fate = fate == QStringLiteral("request lost") ? TLinkFate::RequestLost
                                                                : TLinkFate::Answered;
                e.WaitMs = int64_t(1) << 40;
                if (fate != QStringLiteral("answered"))
                    Faults.push_back(
                        QStringLiteral("#%1 %2").arg(e.Request).arg(fate).toStdString());
                Trace.push_back(e);
            } else if (const auto a = answer.match(line); a.hasMatch()) {
                e.Kind = TLinkEvent::TKind::Answer;
                e.Request = a.captured(1).toLongLong();
                e.Cmd = uint8_t(a.captured(2).toUInt(nullptr, 16));
                e.Refusal = !a.captured(3).isEmpty();
                std::erase(LateUnanswered, e.Request);
                Trace.push_back(e);
            }
        }
    }
    bool HasUnseen() const { return !fUnseenLosses(Trace).empty(); }
    size_t FaultCount() const { return Faults.size(); }
    std::string Script() const {
        std::string s;
        for (const std::string& f : Faults) s += (s.empty() ? "" : "; ") + f;
        return s.empty() ? "no fault" : s;
    }
};

// Every answer still on its way has come and the program has handled it: the meter sent every
// late answer it logged, and then answered a reading the program sent after them (the link keeps
// the order of the frames).
inline bool Settle(TSim& ASim, int AMs = 120000) {
    for (const int64_t request : TSimLinkLog(ASim.LogSoFar()).LateUnanswered)
        if (ASim.WaitLog(QStringLiteral("link answer #%1 ").arg(request), AMs).isEmpty())
            return false;
    int answered = 0;
    const TReplyListener listener = gZOR8MeterBLL->ReplyChannel().Join(
        ASim.Path, [&](const QString&, const TCmdHandleData& AData) {
            if (AData.CmdChar == CMD_CHAR_GET_BATTARY_LEVEL && AData.DataType == PACKET_REPLY)
                ++answered;
        });
    gCommHandle->pCommonGetCmd(ASim.Path, CMD_CHAR_GET_BATTARY_LEVEL,
                               QStringLiteral("读取电池电量指令提交."));
    return testscope::WaitFor([&] { return answered > 0; }, AMs);
}

}  // namespace simlink
