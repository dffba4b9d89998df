// The meter-state soak: generated meter states (tests/support/meterstate_gen_testutil.h) through
// the real setup dialog against zor8-sim --strict, every write checked against the meter's dump
// (tests/integration/meterstate_soak_testutil.h says what is checked).
//
// CI runs the seeds 1..200 (1..50 in a sanitizer build) in six slices, one CTest entry each (about
// 2 s a state, mostly waits: some 3.5 minutes of a 2-core CI's plain build); by hand,
// ZOR8_SOAK_SEED sets the first seed and ZOR8_SOAK_STATES the count (split among the slices as
// well), ZOR8_SOAK_SHRINK=1 shrinks each failing state to the fewest fields that still fail, and
// ZOR8_SOAK_STATE_FILE runs one state file (a kept or shrunk one, or a fixed row) with the scenario
// its head names (else the seed's). A failing state is kept under the system's temporary folder
// (zor8-soak/) with its scenario, and reported with the line that replays it. The smallest states
// found are fixed rows: tests/data/sim/soak-*.state, each with its scenario.

#include <QFile>
#include <QFileInfo>

#include "meterstate_soak_run_testutil.h"

using namespace soak;

namespace {

constexpr int kSlices = 6;

uint64_t DefaultStates() {
    return kSanitized ? 50 : 200;
}

// A state file of patches (as StateFileText writes them) read back as a state, with the
// scenario its head names ("# soak: action=..."), if any.
std::optional<stategen::TState> ReadPatches(const QString& APath, uint64_t ASeed,
                                            std::optional<TScenario>* AScenario = nullptr) {
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    stategen::TState s;
    s.Seed = ASeed;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const qsizetype hash = raw.indexOf('#');
        const QByteArray comment = hash < 0 ? QByteArray() : raw.mid(hash + 1).trimmed();
        if (AScenario && hash == 0 && comment.startsWith("soak: "))
            *AScenario = ReadScenario(QString::fromLatin1(comment.mid(6)));
        const QList<QByteArray> words =
            raw.left(hash < 0 ? raw.size() : hash).simplified().split(' ');
        const qsizetype at = words[0].indexOf('@');
        const bool reply = words[0] == "reply" && words.size() == 3;
        if (words[0].isEmpty() || (at < 0 && !reply)) continue;
        stategen::TPatch p;
        if (reply) {
            p.Cmd = uint8_t(words[1].toUInt(nullptr, 16));
            p.ReplyBytes = words[2].toInt();
        } else {
            p.Cmd = uint8_t(words[0].left(at).toUInt(nullptr, 16));
            p.Offset = words[0].mid(at + 1).toULongLong();
            for (qsizetype i = 1; i < words.size(); ++i) p.Bytes += QByteArray::fromHex(words[i]);
        }
        const qsizetype colon = comment.indexOf(':');
        p.Field = comment.left(colon < 0 ? comment.size() : colon).toStdString();
        p.What = colon < 0 ? std::string() : comment.mid(colon + 1).trimmed().toStdString();
        s.Patches.push_back(p);
    }
    return s;
}

// A kept state's head: the scenario that goes with it, then what it showed.
QString KeptHead(const TScenario& AUser, const std::string& AFindings) {
    return QStringLiteral("soak: ") + QString::fromStdString(ScenarioText(AUser)) +
           QLatin1Char('\n') + QString::fromStdString(AFindings);
}

std::string Replay(uint64_t ASeed, const QString& AFile = QString()) {
    std::string line = "ZOR8_SOAK_SEED=" + std::to_string(ASeed) + " ZOR8_SOAK_STATES=1 ";
    if (!AFile.isEmpty()) line += "ZOR8_SOAK_STATE_FILE=" + AFile.toStdString() + " ";
    return line +
           "QT_QPA_PLATFORM=offscreen TZ=Asia/Shanghai LC_ALL=C.UTF-8 "
           "./build/tests/test_integration --gtest_filter='Seeds/MeterStateSoak.*/0'";
}

// Each fault of AFindings once: the first finding of each place.
std::vector<TFinding> Distinct(const std::vector<TFinding>& AFindings) {
    std::vector<TFinding> out;
    for (const TFinding& f : AFindings)
        if (std::none_of(out.begin(), out.end(),
                         [&](const TFinding& O) { return O.What == f.What; }))
            out.push_back(f);
    return out;
}

std::string Listed(const std::vector<TFinding>& AFindings) {
    std::string text;
    for (const TFinding& f : AFindings) text += "  " + f.Text() + "\n";
    return text;
}

// A failing state: kept (and each of its faults shrunk when asked), and reported with the line
// that replays it.
void Report(TSoak& K, const stategen::TState& AState, const TScenario& AUser, uint64_t ASeed) {
    const std::vector<TFinding> findings = K.Findings;
    const QString kept = KeptStatePath(QStringLiteral("seed-%1.state").arg(ASeed));
    stategen::WriteStateFile(AState, kept, KeptHead(AUser, Listed(findings)));
    std::string text = "seed " + std::to_string(ASeed) + ": state " + kept.toStdString() + " (" +
                       std::to_string(AState.Patches.size()) + " fields drawn; " +
                       ScenarioText(AUser) + ")\n" + Listed(findings) + "what was done:\n" + K.Log +
                       "replay: " + Replay(ASeed, kept) + "\n";
    if (EnvNumber("ZOR8_SOAK_SHRINK", 0)) {
        int n = 0;
        for (const TFinding& fault : Distinct(findings)) {
            const stategen::TState small = stategen::Shrink(AState, [&](const stategen::TState& C) {
                if (!K.Running() && !K.Start()) return false;
                RunState(K, C, AUser);
                return std::any_of(K.Findings.begin(), K.Findings.end(),
                                   [&](const TFinding& F) { return F.Matches(fault); });
            });
            RunState(K, small, AUser);
            const QString path =
                KeptStatePath(QStringLiteral("seed-%1-small-%2.state").arg(ASeed).arg(++n));
            stategen::WriteStateFile(small, path, KeptHead(AUser, Listed(K.Findings)));
            text += "smallest state for \"" + fault.What + "\" (" +
                    std::to_string(small.Patches.size()) + " fields): " + path.toStdString() +
                    "\n" + stategen::StateFileText(small).toStdString() + Listed(K.Findings) +
                    "replay: " + Replay(ASeed, path) + "\n";
        }
    }
    ADD_FAILURE() << text;
}

// A state file and its scenario: the state file's own, else the seed's.
std::optional<std::pair<stategen::TState, TScenario>> ReadKept(const QString& APath,
                                                               uint64_t ASeed) {
    std::optional<TScenario> user;
    const std::optional<stategen::TState> state = ReadPatches(APath, ASeed, &user);
    if (!state) return std::nullopt;
    return std::make_pair(*state, user ? *user : DrawScenario(ASeed));
}

class MeterStateSoak : public ::testing::TestWithParam<int> {};

TEST_P(MeterStateSoak, EveryWriteChangesOnlyWhatTheUserChanged) {
    const uint64_t first = EnvNumber("ZOR8_SOAK_SEED", 1);
    const uint64_t count = EnvNumber("ZOR8_SOAK_STATES", DefaultStates());
    // Rounded up, so that a count below the slices' lands in the first ones.
    const uint64_t from = first + (count * uint64_t(GetParam()) + kSlices - 1) / kSlices;
    const uint64_t to = first + (count * uint64_t(GetParam() + 1) + kSlices - 1) / kSlices;
    // Taken from the folder the test was started in, before the program works in its own.
    const char* fileEnv = std::getenv("ZOR8_SOAK_STATE_FILE");
    const QString file = fileEnv && *fileEnv
                             ? QFileInfo(QString::fromLocal8Bit(fileEnv)).absoluteFilePath()
                             : QString();
    if (from == to) GTEST_SKIP() << "no seed in this slice";
    TSoak soak;
    ASSERT_TRUE(soak.Start()) << soak.Sim().LogSoFar().toStdString();
    for (uint64_t seed = from; seed < to; ++seed) {
        stategen::TState state = stategen::Generate(seed);
        TScenario user = DrawScenario(seed);
        if (!file.isEmpty()) {
            const auto kept = ReadKept(file, seed);
            ASSERT_TRUE(kept) << file.toStdString();
            std::tie(state, user) = *kept;
        }
        if (!soak.Running()) {
            ASSERT_TRUE(soak.Start());
        }
        RunState(soak, state, user);
        if (EnvNumber("ZOR8_SOAK_VERBOSE", 0))
            std::cerr << "seed " << seed << ": " << soak.Findings.size() << " findings\n"
                      << Listed(soak.Findings) << soak.Log;
        ++soak.Counts[soak.Findings.empty() ? "states passed" : "states failed"];
        if (soak.Findings.empty()) continue;
        Report(soak, state, user, seed);
        // A program that no longer talks to its meter starts afresh for the next state.
        if (!soak.Healthy()) soak.Stop();
    }
    // What the soak did, for the record of a run.
    std::string summary = "seeds " + std::to_string(from) + ".." + std::to_string(to - 1) + ":";
    for (const auto& [what, n] : soak.Counts) summary += "\n  " + what + ": " + std::to_string(n);
    RecordProperty("summary", summary);
    std::cout << summary << "\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, MeterStateSoak, ::testing::Range(0, kSlices));

// The smallest states the soak found, each with its scenario, as fixed rows
// (tests/data/sim/soak-*.state): each must pass.
TEST(MeterStateRows, TheSmallestStatesFoundPass) {
    const QDir dir(QStringLiteral(ZOR8_TEST_DATA "/sim"));
    const QStringList rows =
        dir.entryList({QStringLiteral("soak-*.state")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(rows.isEmpty());
    TSoak soak;
    ASSERT_TRUE(soak.Start());
    for (const QString& row : rows) {
        std::optional<TScenario> user;
        const auto state = ReadPatches(dir.filePath(row), 0, &user);
        ASSERT_TRUE(state && user) << row.toStdString() << ": no state or no scenario";
        if (!soak.Running()) {
            ASSERT_TRUE(soak.Start());
        }
        RunState(soak, *state, *user);
        if (soak.Findings.empty()) continue;
        ADD_FAILURE() << row.toStdString() << " (" << ScenarioText(*user) << ")\n"
                      << Listed(soak.Findings) << "what was done:\n"
                      << soak.Log;
        if (!soak.Healthy()) soak.Stop();
    }
}

}  // namespace
