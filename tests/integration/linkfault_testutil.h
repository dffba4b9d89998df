#pragma once
// The seeded link end to end: zor8-sim's --link-faults mode (control word link-faults) numbers the
// requests it receives and logs each with its fate, and each frame it sends as the answer of one
// (tools/zor8-sim/README.md, "The seeded link"). TLinkRecorder notes, on the program's side, when
// a chain sent each request and when each answer reached the dialogs; lined up with the
// simulator's log, that is what the link did on the program's own clock, so the loss no program
// can see is found exactly as on the virtual clock (fUnseenLosses, uSimFaultDraw.h).
//
// Usage (the program in this process, inproc::TInProcessApp):
//
//     TLinkRecorder rec(Sim.Path, {WRITE_FLASH_DATA, ...});  // before the dialog opens
//     dialog.pSetSendFunc(rec.Sender());                     // its chains send through it
//     Sim.Control("link-faults 42:0:500"); ... the run ...; Sim.Control("link-faults off");
//     rec.Stop();
//     const std::vector<TLinkEvent> trace = rec.fTrace(Sim.LogSoFar(), 500);
//     fUnseenLosses(trace) ... ; on failure print fLinkScript(Sim.LogSoFar()) and the replay line.

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>
#include <set>
#include <string>
#include <vector>

#include "uRequestChain.h"
#include "uSimFaultDraw.h"
#include "uZOR8MeterBLL.h"

namespace linkfault {

class TLinkRecorder {
public:
    // Notes the requests and answers of ACommands on the meter of ACommID from now on.
    TLinkRecorder(const QString& ACommID, std::set<uint8_t> ACommands)
        : FCommands(std::move(ACommands)) {
        FClock.start();
        FListener = gZOR8MeterBLL->ReplyChannel().Join(
            ACommID, [this](const QString&, const TCmdHandleData& AData) {
                if (!FOn || !FCommands.count(AData.CmdChar)) return;
                if (AData.DataType != PACKET_EXECUTED && AData.DataType != PACKET_REFUSED &&
                    AData.DataType != PACKET_REPLY)
                    return;
                FEvents.push_back({TLinkEvent::TKind::Answer, FClock.elapsed(), 0, AData.CmdChar,
                                   TLinkFate::Answered, 0, AData.DataType == PACKET_REFUSED});
            });
    }

    // The frame layer's sender, noting each request of the commands noted.
    TChainSendFunc Sender() {
        const TChainSendFunc real = fCommHandleSender();
        return [this, real](const QString& ACommID, const TChainRequest& ARequest) {
            if (FOn && FCommands.count(ARequest.CmdChar))
                FEvents.push_back({TLinkEvent::TKind::Send, FClock.elapsed(), 0, ARequest.CmdChar,
                                   TLinkFate::Answered, 0, false});
            return real(ACommID, ARequest);
        };
    }
    // Noting starts (again, afresh) and stops: around the run whose link faults.
    void Start() {
        FEvents.clear();
        FOn = true;
    }
    void Stop() { FOn = false; }

    // What the link did while noting, from the simulator's log of its last link-faults run: each
    // request its number and fate, each answer the request it answers. AWaitMs: the program's
    // time for an answer.
    std::vector<TLinkEvent> fTrace(const QString& ASimLog, int64_t AWaitMs) const {
        static const QRegularExpression request(
            QStringLiteral("link #(\\d+) [^\\n]*\\(0x([0-9A-F]{2})\\): ([^\\n]*)"));
        static const QRegularExpression answer(
            QStringLiteral("link answer #(\\d+) 0x([0-9A-F]{2})[^\\n]*"));
        const QString log = ASimLog.mid(ASimLog.lastIndexOf(QStringLiteral("link faults on:")));
        struct TSim {
            int64_t Request;
            uint8_t Cmd;
            TLinkFate Fate;
        };
        std::vector<TSim> requests, answers;
        for (auto it = request.globalMatch(log); it.hasNext();) {
            const auto m = it.next();
            const uint8_t cmd = uint8_t(m.captured(2).toUInt(nullptr, 16));
            if (FCommands.count(cmd))
                requests.push_back({m.captured(1).toLongLong(), cmd, fFateOf(m.captured(3))});
        }
        std::vector<bool> sure;  // the answer reached the program whole unless the line lost it
        for (auto it = answer.globalMatch(log); it.hasNext();) {
            const auto m = it.next();
            const uint8_t cmd = uint8_t(m.captured(2).toUInt(nullptr, 16));
            if (!FCommands.count(cmd) || m.captured(0).contains(QStringLiteral("lost on the line")))
                continue;
            answers.push_back({m.captured(1).toLongLong(), cmd, TLinkFate::Answered});
            sure.push_back(!m.captured(0).contains(QStringLiteral("damaged at")) &&
                           !m.captured(0).endsWith(QStringLiteral(" cut")));
        }
        std::vector<TLinkEvent> trace;
        size_t r = 0, a = 0;
        for (TLinkEvent e : FEvents) {
            if (e.Kind == TLinkEvent::TKind::Send) {
                if (r >= requests.size() || requests[r].Cmd != e.Cmd) break;  // not lined up
                e.Request = requests[r].Request;
                e.Fate = requests[r++].Fate;
                e.WaitMs = AWaitMs;
            } else {
                // An answer the line may have lost (damaged, cut) is passed over when the
                // program's answer is not of its command.
                while (a < answers.size() && answers[a].Cmd != e.Cmd && !sure[a]) ++a;
                if (a >= answers.size() || answers[a].Cmd != e.Cmd) break;
                e.Request = answers[a++].Request;
            }
            trace.push_back(e);
        }
        return trace;
    }

    // True when every event noted was lined up with the simulator's log.
    bool fLinedUp(const QString& ASimLog, int64_t AWaitMs) const {
        return fTrace(ASimLog, AWaitMs).size() == FEvents.size();
    }

private:
    static TLinkFate fFateOf(const QString& AText) {
        if (AText.startsWith(QStringLiteral("request lost"))) return TLinkFate::RequestLost;
        if (AText.startsWith(QStringLiteral("answer lost"))) return TLinkFate::AnswerLost;
        if (AText.startsWith(QStringLiteral("late"))) return TLinkFate::Late;
        if (AText.startsWith(QStringLiteral("answer doubled"))) return TLinkFate::Doubled;
        if (AText.startsWith(QStringLiteral("refused"))) return TLinkFate::Refused;
        return TLinkFate::Answered;
    }

    std::set<uint8_t> FCommands;
    QElapsedTimer FClock;
    TReplyListener FListener;
    std::vector<TLinkEvent> FEvents;
    bool FOn = false;
};

// The faults the simulator applied in its last link-faults run, one a line: the script.
inline std::string fLinkScript(const QString& ASimLog) {
    const QString log = ASimLog.mid(ASimLog.lastIndexOf(QStringLiteral("link faults on:")));
    std::string out;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        const bool head = line.contains(QStringLiteral("link faults on:"));
        const bool fault =
            line.contains(QStringLiteral("link #")) && !line.endsWith(QStringLiteral(": answered"));
        if (head || fault) out += "  " + line.trimmed().toStdString() + "\n";
    }
    return out;
}

}  // namespace linkfault
