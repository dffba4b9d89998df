#pragma once
// Seeded soaks of request chains through the fault link: which seeds a run takes (a few hundred in
// the suite, any number by hand, one alone to replay it), and what a failing seed prints: its
// script of faults and the one line that replays it.
//
//   ZOR8_SOAK_SEEDS=20000 ./build/tests/test_config --gtest_filter='*Soak*'   by hand
//   ZOR8_SOAK_SEED=4711 ./build/tests/test_config --gtest_filter=...          one seed again
//   ZOR8_SOAK_SCRIPT='2 late 3, 3 refused' ZOR8_SOAK_SEED=4711 ...            its case, one script

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "linkscript_testutil.h"

namespace soaktest {

// The seeds of this run: ZOR8_SOAK_SEED alone, else 1..ZOR8_SOAK_SEEDS, else 1..ADefault.
inline std::vector<uint32_t> Seeds(int ADefault) {
    bool ok = false;
    const uint32_t one = qEnvironmentVariable("ZOR8_SOAK_SEED").toUInt(&ok);
    if (ok) return {one};
    int count = qEnvironmentVariableIntValue("ZOR8_SOAK_SEEDS", &ok);
    if (!ok || count <= 0) count = ADefault;
    std::vector<uint32_t> out;
    for (int k = 1; k <= count; ++k) out.push_back(uint32_t(k));
    return out;
}

// The line that runs the current test again with ASeed alone.
inline std::string ReplayLine(uint32_t ASeed, const char* AProgram) {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::ostringstream s;
    s << "ZOR8_SOAK_SEED=" << ASeed << " QT_QPA_PLATFORM=offscreen ./build/tests/" << AProgram
      << " --gtest_filter='" << t->test_suite_name() << "." << t->name() << "'";
    return s.str();
}

inline const char* FateName(linktest::TFate AFate) {
    using linktest::TFate;
    switch (AFate) {
        case TFate::Answered:
            return "answered";
        case TFate::RequestLost:
            return "request lost";
        case TFate::AnswerLost:
            return "answer lost";
        case TFate::Late:
            return "late";
        case TFate::Doubled:
            return "doubled";
        case TFate::Refused:
            return "refused";
    }
    return "?";
}

// "2 late 3, 5 refused": each faulty sending (from 1) and its fate.
inline std::string ScriptText(const std::vector<linktest::TFault>& AFaults) {
    std::ostringstream s;
    for (size_t k = 0; k < AFaults.size(); ++k) {
        if (k) s << ", ";
        s << AFaults[k].Nth << ' ' << FateName(AFaults[k].Fate);
        if (AFaults[k].Fate == linktest::TFate::Late) s << ' ' << AFaults[k].Waits;
    }
    return AFaults.empty() ? std::string("no fault") : s.str();
}

// The fates of the first ASendings sendings: each faulty with the seed's rate (2 to 10 %), and
// after a fault the next one with even odds, so that faults come in bursts; a late answer comes
// one to three waits late.
inline std::vector<linktest::TFault> DrawFaults(uint32_t ASeed, int ASendings) {
    using linktest::TFate;
    std::mt19937 rng(ASeed);
    const double rate = std::uniform_real_distribution<double>(0.02, 0.10)(rng);
    std::vector<linktest::TFault> out;
    bool burst = false;
    for (int n = 1; n <= ASendings; ++n) {
        const double p = burst ? 0.5 : rate;
        burst = std::uniform_real_distribution<double>(0, 1)(rng) < p;
        if (!burst) continue;
        const TFate fates[] = {TFate::RequestLost, TFate::AnswerLost, TFate::Late, TFate::Doubled,
                               TFate::Refused};
        const TFate fate = fates[std::uniform_int_distribution<int>(0, 4)(rng)];
        out.push_back(
            {n, fate, fate == TFate::Late ? std::uniform_int_distribution<int>(1, 3)(rng) : 0});
    }
    return out;
}

// A script as ScriptText writes it; empty when ZOR8_SOAK_SCRIPT is not set (or not a script).
inline std::optional<std::vector<linktest::TFault>> ScriptFromEnv() {
    using linktest::TFate;
    const QString text = qEnvironmentVariable("ZOR8_SOAK_SCRIPT").trimmed();
    if (text.isEmpty()) return std::nullopt;
    std::vector<linktest::TFault> out;
    if (text == QStringLiteral("no fault")) return out;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList w = item.simplified().split(QLatin1Char(' '));
        if (w.size() < 2) return std::nullopt;
        linktest::TFault f{w[0].toInt(), TFate::Answered, 0};
        const QString fate = w.mid(1).join(QLatin1Char(' '));
        for (const TFate x :
             {TFate::RequestLost, TFate::AnswerLost, TFate::Late, TFate::Doubled, TFate::Refused})
            if (fate.startsWith(QString::fromLatin1(FateName(x)))) f.Fate = x;
        if (f.Fate == TFate::Late) f.Waits = w.last().toInt();
        if (f.Nth <= 0 || f.Fate == TFate::Answered) return std::nullopt;
        out.push_back(f);
    }
    return out;
}

// The smallest script left of AFaults that still fails: faults taken away one at a time, and
// late answers made less late, as long as AFails holds.
inline std::vector<linktest::TFault> Shrink(
    std::vector<linktest::TFault> AFaults,
    const std::function<bool(const std::vector<linktest::TFault>&)>& AFails) {
    for (bool smaller = true; smaller;) {
        smaller = false;
        for (size_t k = 0; k < AFaults.size(); ++k) {
            std::vector<linktest::TFault> fewer = AFaults;
            fewer.erase(fewer.begin() + qsizetype(k));
            if (AFails(fewer)) {
                AFaults = fewer;
                smaller = true;
                break;
            }
            if (AFaults[k].Fate == linktest::TFate::Late && AFaults[k].Waits > 1) {
                std::vector<linktest::TFault> sooner = AFaults;
                --sooner[k].Waits;
                if (AFails(sooner)) {
                    AFaults = sooner;
                    smaller = true;
                    break;
                }
            }
        }
    }
    return AFaults;
}

// The line that runs the current test again with ASeed's case and AScript in place of its faults.
inline std::string ScriptReplayLine(uint32_t ASeed, const std::vector<linktest::TFault>& AScript,
                                    const char* AProgram) {
    return "ZOR8_SOAK_SCRIPT='" + ScriptText(AScript) + "' " + ReplayLine(ASeed, AProgram);
}

// The one case no program can see on this protocol, watched on a link: an answer that comes after
// the chain stopped waiting for it (later than the whole wait, or the second copy of a doubled
// one), just while the newest sending of its command is the request of a later run that was lost
// on its way, and taken for that request's: every count agrees, and no later answer is missing.
// A run in which this happened is not held to what it says. Attach after the link's Meter and
// Deliver are set (ADone: whether the chain's run has ended done), send through Func, and call
// NewRun when a run (an operation of the user) begins.
class TUnseeable {
public:
    void Attach(linktest::TLink& ALink, std::function<bool()> ADone) {
        FLink = &ALink;
        auto meter = ALink.Meter;
        ALink.Meter = [this, meter](const TChainRequest& R) {
            linktest::PFrame f = meter(R);
            if (f) FOwner[f.get()] = int(FLink->Sent.size());
            return f;
        };
        auto deliver = ALink.Deliver;
        ALink.Deliver = [this, deliver, ADone](const TCmdHandleData& D) {
            const bool unseeable = fUnseeable(D);
            const bool before = ADone();
            deliver(D);
            if (unseeable && !before && ADone()) {
                FHappened = true;
                ++Count();
            }
        };
    }
    // The link's send function, noting the run of each sending.
    TChainSendFunc Func() {
        return [this, send = FLink->Func()](const QString& AID, const TChainRequest& R) {
            FRunOf.push_back(FRun);
            return send(AID, R);
        };
    }
    void NewRun() {
        ++FRun;
        FHappened = false;
    }
    // In the run begun last.
    bool Happened() const { return FHappened; }
    // Runs it happened in, in this test program.
    static int& Count() {
        static int count = 0;
        return count;
    }

private:
    bool fUnseeable(const TCmdHandleData& AData) {
        const auto it = FOwner.find(&AData);
        int from = 0;
        if (it != FOwner.end()) {
            from = it->second;
            FOwner.erase(it);
        } else {
            // The copy of a doubled answer, delivered before its original.
            for (const linktest::TFault& f : FLink->Faults)
                if (f.Fate == linktest::TFate::Doubled && f.Nth <= int(FLink->Sent.size()))
                    from = std::max(from, f.Nth);
        }
        if (from <= 0) return false;
        const TChainRequest& own = FLink->Sent[size_t(from - 1)];
        for (int j = int(FLink->Sent.size()); j > from; --j) {
            const TChainRequest& r = FLink->Sent[size_t(j - 1)];
            if (r.CmdChar != own.CmdChar || r.DataType != own.DataType) continue;
            return fRunOf(j) > fRunOf(from) && fFate(j) == linktest::TFate::RequestLost;
        }
        return false;
    }
    int fRunOf(int ANth) const {
        return ANth <= int(FRunOf.size()) ? FRunOf[size_t(ANth - 1)] : FRun;
    }
    linktest::TFate fFate(int ANth) const {
        for (const linktest::TFault& f : FLink->Faults)
            if (f.Nth == ANth) return f.Fate;
        return linktest::TFate::Answered;
    }

    linktest::TLink* FLink = nullptr;
    std::map<const TCmdHandleData*, int> FOwner;  // answers on their way, by the sending (from 1)
    std::vector<int> FRunOf;                      // the run of each sending
    int FRun = 0;
    bool FHappened = false;
};

// What broke, without its detail: the text before the first colon.
inline std::string KindOf(const std::string& ABroken) {
    return ABroken.substr(0, ABroken.find(':'));
}

// Runs ARun over every seed of this run (or the script of ZOR8_SOAK_SCRIPT, with the case of
// ZOR8_SOAK_SEED); ARun gives what broke for a seed's case and a script, nothing when every
// invariant held (a line in parentheses only says more about the case). A failing seed is reported
// with its script, the smallest script that still breaks the same way and the lines that replay
// both. A seed that broke only invariants named in AAwaiting (faults of a chain reported to its
// owner, whose mending is awaited) is printed the same way but does not fail the test. Returns the
// number of failing seeds.
inline int RunSoak(
    int ADefaultSeeds, int ASendings, const char* AProgram,
    const std::function<std::vector<std::string>(uint32_t, const std::vector<linktest::TFault>&)>&
        ARun,
    const std::set<std::string>& AAwaiting = {}) {
    auto awaited = [&](const std::vector<std::string>& ABroken) {
        for (const std::string& b : ABroken)
            if (!b.starts_with('(') && !AAwaiting.count(KindOf(b))) return false;
        return true;
    };
    if (const auto script = ScriptFromEnv()) {
        const std::vector<std::string> broken = ARun(Seeds(1).front(), *script);
        for (const std::string& b : broken) ADD_FAILURE() << ScriptText(*script) << ": " << b;
        return broken.empty() ? 0 : 1;
    }
    int failed = 0, waiting = 0;
    for (const uint32_t seed : Seeds(ADefaultSeeds)) {
        const std::vector<linktest::TFault> faults = DrawFaults(seed, ASendings);
        const std::vector<std::string> broken = ARun(seed, faults);
        if (broken.empty()) continue;
        const std::string first = KindOf(broken.front());
        const std::vector<linktest::TFault> smallest =
            Shrink(faults, [&](const std::vector<linktest::TFault>& F) {
                for (const std::string& b : ARun(seed, F))
                    if (KindOf(b) == first) return true;
                return false;
            });
        std::ostringstream s;
        s << "seed " << seed << ", script: " << ScriptText(faults) << "\n";
        for (const std::string& b : broken) s << "  " << b << "\n";
        s << "  replay: " << ReplayLine(seed, AProgram) << "\n";
        s << "  smallest script: " << ScriptText(smallest) << "\n";
        s << "  replay: " << ScriptReplayLine(seed, smallest, AProgram);
        if (awaited(broken)) {
            ++waiting;
            std::cout << "[ AWAITED ] " << s.str() << std::endl;
            continue;
        }
        ++failed;
        ADD_FAILURE() << s.str();
    }
    if (waiting)
        std::cout << "[ AWAITED ] " << waiting << " seeds broke only invariants whose mending is "
                  << "awaited in the chain" << std::endl;
    return failed;
}

}  // namespace soaktest
