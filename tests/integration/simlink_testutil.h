#pragma once
// The simulated meter's seeded link (zor8-sim link-faults) as an end-to-end test reads it: the
// script the meter logged since the link was last switched on, the losses no program can see in
// it, and a wait until every answer still on its way has come and the program has handled it.

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <set>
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
// answers it sent: the link's script, and the losses and the damage no program can see in it. The
// log has no times: an answer counts as coming within its request's wait whenever it comes before
// the next request of that command; an answer sent with a byte changed counts as taken.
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
            QStringLiteral("link answer #(\\d+) 0x([0-9A-F]{2})( refused)?( damaged at (\\d+))?"));
        static const QRegularExpression changed(
            QStringLiteral("link #(\\d+): payload byte (\\d+) changed on its way"));
        int64_t at = 0;
        for (const QString& line : ALog.mid(on).split(QLatin1Char('\n'))) {
            TLinkEvent e;
            e.AtMs = ++at;
            if (const auto m = request.match(line); m.hasMatch()) {
                e.Kind = TLinkEvent::TKind::Send;
                e.Request = m.captured(1).toLongLong();
                e.Cmd = uint8_t(m.captured(2).toUInt(nullptr, 16));
                const QString fate = m.captured(3);
                e.Fate = fate.startsWith(QStringLiteral("request lost")) ? TLinkFate::RequestLost
                         : fate.startsWith(QStringLiteral("refused"))    ? TLinkFate::Refused
                                                                         : TLinkFate::Answered;
                e.WaitMs = int64_t(1) << 40;
                if (fate != QStringLiteral("answered"))
                    Faults.push_back(
                        QStringLiteral("#%1 %2").arg(e.Request).arg(fate).toStdString());
                Trace.push_back(e);
            } else if (const auto c = changed.match(line); c.hasMatch()) {
                // The request's payload as the meter received it.
                for (auto it = Trace.rbegin(); it != Trace.rend(); ++it)
                    if (it->Kind == TLinkEvent::TKind::Send &&
                        it->Request == c.captured(1).toLongLong()) {
                        it->DamagedAt = c.captured(2).toLongLong();
                        break;
                    }
            } else if (const auto a = answer.match(line); a.hasMatch()) {
                // (An answer lost on the line never reached the program.)
                if (line.contains(QStringLiteral(" lost on the line"))) {
                    std::erase(LateUnanswered, a.captured(1).toLongLong());
                    continue;
                }
                e.Kind = TLinkEvent::TKind::Answer;
                e.Request = a.captured(1).toLongLong();
                e.Cmd = uint8_t(a.captured(2).toUInt(nullptr, 16));
                e.Refusal = !a.captured(3).isEmpty();
                if (!a.captured(5).isEmpty()) e.DamagedAt = a.captured(5).toLongLong();
                std::erase(LateUnanswered, e.Request);
                Trace.push_back(e);
            }
        }
    }
    // The requests of a loss or damage no program can see (uSimFaultDraw.h), and of a request
    // whose payload was changed where its acknowledgement gives the byte back and the chains do
    // not compare it yet (issue 41, item 4: its engineer mends it; soaktest::EchoNotComparedYet
    // says the same on the virtual link).
    std::vector<int64_t> Unseen() const {
        std::vector<int64_t> out = fUnseenLosses(Trace);
        for (const int64_t r : fUnseenDamage(Trace)) out.push_back(r);
        for (const TLinkEvent& e : Trace)
            if (e.Kind == TLinkEvent::TKind::Send && e.DamagedAt >= 0 &&
                (e.Cmd == COMPANY_NAME || e.Cmd == METER_PASSWORD ||
                 e.Cmd == METER_SENSOR_LIB_DATA))
                out.push_back(e.Request);
        return out;
    }
    bool HasUnseen() const { return !Unseen().empty(); }
    // Such a request from AFirst on (a run's first request).
    bool UnseenSince(int64_t AFirst) const {
        const std::vector<int64_t> u = Unseen();
        return std::any_of(u.begin(), u.end(), [&](int64_t R) { return R >= AFirst; });
    }
    // The number of the last request so far (0: none).
    int64_t LastRequest() const {
        int64_t last = 0;
        for (const TLinkEvent& e : Trace)
            if (e.Kind == TLinkEvent::TKind::Send) last = std::max(last, e.Request);
        return last;
    }
    // The blocks ("2D", "A6", ...) those requests (and their answers) were of: the program's
    // record may differ from the meter there. A read of the state stands for the sampling
    // interval.
    std::set<std::string> DamagedBlocks() const {
        std::set<std::string> out;
        for (const int64_t r : Unseen())
            for (const TLinkEvent& e : Trace)
                if (e.Request == r && e.Kind == TLinkEvent::TKind::Send) {
                    const uint8_t cmd = e.Cmd == METER_RUN_STATE ? ZOR8_SAMPLE_RATE : e.Cmd;
                    out.insert(
                        QString::number(cmd, 16).toUpper().rightJustified(2, '0').toStdString());
                }
        return out;
    }
    size_t FaultCount() const { return Faults.size(); }
    std::string Script() const {
        std::string s;
        for (const std::string& f : Faults) s += (s.empty() ? "" : "; ") + f;
        return s.empty() ? "no fault" : s;
    }
};

// Every answer still on its way has come and the program has handled it: the meter sent every
// late answer it logged, and then answered a reading the program sent after them (the link keeps
// the order of the frames). ACommID is the port the program knows the meter by, when not its own.
inline bool Settle(TSim& ASim, int AMs = 120000, const QString& ACommID = QString()) {
    const QString id = ACommID.isEmpty() ? ASim.Path : ACommID;
    for (const int64_t request : TSimLinkLog(ASim.LogSoFar()).LateUnanswered)
        if (ASim.WaitLog(QStringLiteral("link answer #%1 ").arg(request), AMs).isEmpty())
            return false;
    int answered = 0;
    const TReplyListener listener =
        gZOR8MeterBLL->ReplyChannel().Join(id, [&](const QString&, const TCmdHandleData& AData) {
            if (AData.CmdChar == CMD_CHAR_GET_BATTARY_LEVEL && AData.DataType == PACKET_REPLY)
                ++answered;
        });
    gCommHandle->pCommonGetCmd(id, CMD_CHAR_GET_BATTARY_LEVEL,
                               QStringLiteral("读取电池电量指令提交."));
    return testscope::WaitFor([&] { return answered > 0; }, AMs);
}

}  // namespace simlink
