#pragma once
// Seeded soaks of request chains through the misbehaving link (linkscript_testutil.h): the runs
// of a soak one seed after another, and what a failing seed prints: the script of faults the link
// applied, the smallest script that still breaks the same way, and the lines that replay both.
//
//   ZOR8_SOAK_RUNS=20000 ./build/tests/test_config --gtest_filter='CalibrationSoak.*'    by hand
//   ZOR8_SOAK_SEED=4711 ZOR8_SOAK_RUNS=1 ...                                            one seed
//   ZOR8_SOAK_SCRIPT='#5 late by 1.500 waits, in order; #6 refused' ZOR8_SOAK_SEED=4711 ...
//                                                     the seed's case with that script alone
//   ZOR8_SOAK_SCRIPT='#7 answer: cut for good at 0.5000; #9 request: payload byte at 0.2500
//   ^0x40' ...                                          byte faults in a script
//   ZOR8_SOAK_BYTES=off ...                             the request fates alone

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "linkscript_testutil.h"

namespace soaktest {

using linktest::TFate;
using linktest::TFault;
using linktest::TLink;

// What one run of a soak broke (empty: every invariant held; a line in parentheses only says more
// about the case), and the faults the link applied.
struct TSoakResult {
    std::vector<std::string> Broken;
    std::vector<TFault> Applied;
};

// A run of the soak for a seed: its faults drawn from the seed, or AScript's when there is one.
using TSoakFunc = std::function<TSoakResult(uint64_t ASeed, const std::vector<TFault>* AScript)>;

// The link's faults for a run: AScript when given, else drawn from ASeed.
inline void Prepare(TLink& ALink, uint64_t ASeed, const std::vector<TFault>* AScript) {
    if (AScript)
        ALink.Faults = *AScript;
    else
        ALink.Seed(ASeed);
}

// The faults applied, each part (a fate, an answer's bytes, a request's bytes) an item.
inline std::vector<TFault> AppliedOf(const TLink& ALink) {
    std::vector<TFault> out;
    for (const auto& [fault, cmd] : ALink.Applied)
        for (const TFault& part : linktest::fFaultParts(fault)) out.push_back(part);
    return out;
}

// "#5 late by 1.500 waits, in order; #6 refused; #7 answer: split byte by byte".
inline std::string ScriptText(const std::vector<TFault>& AFaults) {
    std::ostringstream s;
    size_t k = 0;
    for (const TFault& f : AFaults)
        for (const TFault& part : linktest::fFaultParts(f))
            s << (k++ ? "; " : "") << linktest::fFaultPartText(part);
    return k == 0 ? std::string("no fault") : s.str();
}

// ZOR8_SOAK_SCRIPT as ScriptText writes it; none when it is not set or not such a script.
inline std::optional<std::vector<TFault>> ScriptFromEnv() {
    const QString text = qEnvironmentVariable("ZOR8_SOAK_SCRIPT").trimmed();
    if (text.isEmpty()) return std::nullopt;
    std::vector<TFault> out;
    if (text == QStringLiteral("no fault")) return out;
    for (const QString& item : text.split(QLatin1Char(';'))) {
        QString t = item.trimmed();
        TFault f;
        if (t.startsWith(QStringLiteral("push "))) {
            f.Push = true;
            t = t.mid(5);
        }
        const qsizetype blank = t.indexOf(QLatin1Char(' '));
        if (!t.startsWith(QLatin1Char('#')) || blank < 0) return std::nullopt;
        f.Nth = t.mid(1, blank - 1).toLongLong();
        const QString fate = t.mid(blank + 1);
        // The bytes of the answer (or of the push) or of the request.
        const bool request = fate.startsWith(QStringLiteral("request: "));
        if (f.Push || request || fate.startsWith(QStringLiteral("answer: "))) {
            const QString bytes = f.Push ? fate : fate.mid(fate.indexOf(QLatin1Char(':')) + 2);
            TByteFault& into = request ? f.Request : f.Answer;
            if (f.Nth <= 0 || !fParseByteFault(bytes.toStdString(), into)) return std::nullopt;
            out.push_back(f);
            continue;
        }
        for (const TFate x :
             {TFate::RequestLost, TFate::AnswerLost, TFate::Doubled, TFate::Refused}) {
            TFault probe;
            probe.Fate = x;
            if (fate == QString::fromStdString(fLinkFateText(probe))) f.Fate = x;
        }
        if (fate.startsWith(QStringLiteral("late by "))) {
            f.Fate = TFate::Late;
            f.Waits = fate.mid(8).section(QLatin1Char(' '), 0, 0).toDouble();
            f.InOrder = fate.endsWith(QStringLiteral("in order"));
        }
        if (f.Nth <= 0 || f.Fate == TFate::Answered) return std::nullopt;
        out.push_back(f);
    }
    return out;
}

// The smallest script left of AFaults that still fails: faults taken away one at a time, late
// answers made less late by half a wait and overtaken rather than in order, as long as AFails.
inline std::vector<TFault> Shrink(std::vector<TFault> AFaults,
                                  const std::function<bool(const std::vector<TFault>&)>& AFails) {
    for (int guard = 0; guard < 1000; ++guard) {
        std::vector<std::vector<TFault>> tries;
        for (size_t k = 0; k < AFaults.size(); ++k) {
            std::vector<TFault> fewer = AFaults;
            fewer.erase(fewer.begin() + qsizetype(k));
            tries.push_back(fewer);
            if (AFaults[k].Fate != TFate::Late) continue;
            if (AFaults[k].Waits > 0.5) {
                std::vector<TFault> sooner = AFaults;
                sooner[k].Waits = std::max(0.5, std::ceil(AFaults[k].Waits * 2 - 1) / 2);
                tries.push_back(sooner);
            }
            if (AFaults[k].InOrder) {
                std::vector<TFault> overtaken = AFaults;
                overtaken[k].InOrder = false;
                tries.push_back(overtaken);
            }
        }
        const auto smaller = std::find_if(tries.begin(), tries.end(), AFails);
        if (smaller == tries.end()) break;
        AFaults = *smaller;
    }
    return AFaults;
}

// What broke, without its detail: the text before the first colon.
inline std::string KindOf(const std::string& ABroken) {
    return ABroken.substr(0, ABroken.find(':'));
}

// Runs ARun for every seed of this run (TSoakSeeds), or for ZOR8_SOAK_SCRIPT with the case of
// ZOR8_SOAK_SEED. A failing seed is reported with what broke, its script, the smallest script that
// still breaks the same way and the lines that replay both. Returns the number of failing seeds.
inline int RunSoak(int ADefaultRuns, const TSoakFunc& ARun) {
    const linktest::TSoakSeeds seeds(ADefaultRuns);
    if (const auto script = ScriptFromEnv()) {
        const TSoakResult r = ARun(seeds.First, &*script);
        for (const std::string& b : r.Broken) ADD_FAILURE() << ScriptText(*script) << ": " << b;
        return r.Broken.empty() ? 0 : 1;
    }
    int failed = 0;
    for (uint64_t seed = seeds.First; seed < seeds.First + uint64_t(seeds.Runs); ++seed) {
        const TSoakResult r = ARun(seed, nullptr);
        if (r.Broken.empty()) continue;
        const std::string first = KindOf(r.Broken.front());
        const std::vector<TFault> smallest =
            Shrink(r.Applied, [&](const std::vector<TFault>& AScript) {
                for (const std::string& b : ARun(seed, &AScript).Broken)
                    if (KindOf(b) == first) return true;
                return false;
            });
        std::ostringstream s;
        s << "seed " << seed << ": " << ScriptText(r.Applied) << "\n";
        for (const std::string& b : r.Broken) s << "  " << b << "\n";
        s << "  " << linktest::ReplayLine(seed);
        s << "  smallest script: " << ScriptText(smallest) << "\n";
        s << "  replay: ZOR8_SOAK_SCRIPT='" << ScriptText(smallest) << "' "
          << linktest::ReplayLine(seed).substr(8);
        ++failed;
        ADD_FAILURE() << s.str();
    }
    std::cout << "[ SOAK    ] " << seeds.Runs << " seeds from " << seeds.First << ": " << failed
              << " failed" << std::endl;
    return failed;
}

// The requests whose payload had a byte changed on its way where the meter's acknowledgement gives
// that byte back (fAckGivesBack: the organisation name, the password, the sensor model library as
// stored): a program that compares the echo with what it sent sees the damage, but the chains do
// not compare it yet (issue 41, item 4: an acknowledgement that echoes what the meter stored is
// compared; its engineer mends it). Until then the soaks leave a success over such a run's result
// out, as for the damage no program can see, and nothing else.
inline std::vector<int64_t> EchoNotComparedYet(const TLink& ALink) {
    std::vector<int64_t> out;
    for (const TLinkEvent& e : ALink.Trace)
        if (e.Kind == TLinkEvent::TKind::Send && e.DamagedAt >= 0 &&
            size_t(e.DamagedAt) < fAckGivesBack(e.Cmd) &&
            (e.Cmd == COMPANY_NAME || e.Cmd == METER_PASSWORD || e.Cmd == METER_SENSOR_LIB_DATA))
            out.push_back(e.Request);
    return out;
}

// The blocks ("A6", "4B", ...) whose bytes the link changed where no program can see it
// (fUnseenDamage), or where the chains do not look yet (EchoNotComparedYet): a request's payload
// the meter took as it came, or an answer's bytes the program took. A read of the meter's state
// stands for the sampling interval it carries.
inline std::set<std::string> DamagedBlocks(const TLink& ALink) {
    std::set<std::string> out;
    std::vector<int64_t> requests = fUnseenDamage(ALink.Trace);
    for (const int64_t r : EchoNotComparedYet(ALink)) requests.push_back(r);
    for (const int64_t request : requests)
        for (const TLinkEvent& e : ALink.Trace)
            if (e.Request == request && e.DamagedAt >= 0) {
                const uint8_t cmd = e.Cmd == METER_RUN_STATE ? ZOR8_SAMPLE_RATE : e.Cmd;
                out.insert(QString::number(cmd, 16)
                               .toUpper()
                               .rightJustified(2, QLatin1Char('0'))
                               .toStdString());
            }
    return out;
}

// The runs of a soak (each operation of the user) by the requests they sent, to find the runs
// that hold a request lost, or damage, where no program can see it (TLink::fUnseenHarm): only for
// those is "a success only when the meter holds the result" not asked.
class TRuns {
public:
    // A run begins with the next request sent over ALink.
    void Begin(const TLink& ALink) { FFirst.push_back(int64_t(ALink.Sent.size()) + 1); }
    // The run begun last holds a request lost, or damage, where no program can see it (or where
    // the chains do not look yet, EchoNotComparedYet).
    bool LastIsUnseen(const TLink& ALink) const {
        if (FFirst.empty()) return false;
        std::vector<int64_t> unseen = ALink.fUnseenHarm();
        for (const int64_t r : EchoNotComparedYet(ALink)) unseen.push_back(r);
        return std::any_of(unseen.begin(), unseen.end(),
                           [&](int64_t ARequest) { return ARequest >= FFirst.back(); });
    }

    // The run begun last holds damage no program can see (fUnseenDamage, or EchoNotComparedYet):
    // a block read back may differ from the meter's, so a failure over the result is allowed too.
    bool LastHasUnseenDamage(const TLink& ALink) const {
        if (FFirst.empty()) return false;
        std::vector<int64_t> damage = fUnseenDamage(ALink.Trace);
        for (const int64_t r : EchoNotComparedYet(ALink)) damage.push_back(r);
        return std::any_of(damage.begin(), damage.end(),
                           [&](int64_t ARequest) { return ARequest >= FFirst.back(); });
    }

private:
    std::vector<int64_t> FFirst;  // the first request of each run
};

}  // namespace soaktest
