// The checks of firmware files (TI-TXT, Intel HEX, binary), the update exchange over a link that
// loses, delays, doubles and refuses, and the reader of calibration files, on any content.
//
// A file that passes must be one the meter can take: every line within the meter's line buffers,
// a TI-TXT file ending in "q", data to program, no address written twice, a binary image byte for
// byte. The meter is then put into update mode (it erases and writes nothing outside it), and its
// programming runs against a meter that carries out its commands in order and answers each at
// once, late by any number of waits (or only after the run), twice, never (the command or its
// answer lost) or with a refusal, at once or late, as a script says. Time is the exchange's own,
// on a virtual clock: it passes only when nothing is due, to the exchange's next time-out or the
// next late answer. The exchange must end; nothing of the programming is sent twice and nothing is
// skipped; when it ends done, no refusal came, no command sent as several requests (a line, a
// block) got more answers than it went, and the meter holds the file's image and carried out the
// file's end ("q", the end record, the end of a binary write). A second answer of a command sent
// once in the run (the erase, the end of a binary write) changes nothing: that command was carried
// out, whichever of the two is its own. The one exception is the loss no count of answers can see
// (README.md, "Calibration and firmware update"): a doubled answer of a line or block before a
// request lost on its way, or refused with a refusal later than an answer lives (which, to the
// program, never comes). What comes after the end changes nothing. A calibration file is read
// exactly when its size is one a calibration block can have.
//
// Input: [what][script length][script...][content...]; what % 5 picks TI-TXT, Intel HEX or binary
// checks, the kind chosen for a file of that content, or the calibration file reader (whose
// input is [what][content...]). Script byte k says what becomes of the k-th command sent, the
// entering of update mode first (the low three bits: 0-3 answered at once, 4 lost on its way,
// 5 carried out with its answer lost, 6 answered late by as many waits as the next script byte
// says, 255 only after the run, 7 refused; bit 3, but for the first byte: a refusal comes late by
// as many waits as the next script byte says, as a late answer does; bit 4: an "accepted" comes
// first, bit 5: the answer carries bytes, bit 6: a push of another command comes first, bit 7:
// the answer comes twice); the first byte's bit 3 chooses AUTO (erase first) or PROGR.

#include <QFile>
#include <QtEndian>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "fuzz_frame.h"
#include "uCalibrationFile.h"
#include "uFirmwareFile.h"
#include "uZOR8UpdateChain.h"

namespace {

// Ends the run at a broken invariant, naming the line that found it.
[[noreturn]] void FailAt(int ALine) {
    std::fprintf(stderr, "invariant broken at %s:%d\n", __FILE__, ALine);
    std::abort();
}
#define Fail() FailAt(__LINE__)

// What a meter programs from the commands it carries out, in order; outside update mode it
// erases and writes nothing.
class TFlash {
public:
    std::map<int64_t, uint8_t> Bytes;
    bool InUpdate = false;
    // The end of the programming was carried out ("q", the end record, the end of a binary
    // write), and nothing was erased or written after it.
    bool Ended = false;

    void Erase() {
        Bytes.clear();
        FAt = FBase = 0;
        Ended = false;
    }
    void TextLine(const QByteArray& ALine) {
        Ended = ALine == "q" || ALine == "Q";
        if (ALine.startsWith('@')) {
            FAt = int64_t(ALine.mid(1).toULongLong(nullptr, 16));
        } else if (ALine.startsWith(':')) {
            const QByteArray r = QByteArray::fromHex(ALine.mid(1));
            const int type = uint8_t(r[3]);
            const int64_t at = int64_t(uint8_t(r[1])) << 8 | uint8_t(r[2]);
            const int64_t upper = r.size() >= 7 ? int64_t(uint8_t(r[4])) << 8 | uint8_t(r[5]) : 0;
            Ended = type == 1;
            if (type == 0)
                for (int k = 0; k < uint8_t(r[0]); ++k) Bytes[FBase + at + k] = uint8_t(r[4 + k]);
            if (type == 2) FBase = upper << 4;
            if (type == 4) FBase = upper << 16;
        } else if (ALine != "q" && ALine != "Q") {
            for (const QByteArray& token : ALine.split(' '))
                if (!token.isEmpty()) Bytes[FAt++] = uint8_t(token.toUInt(nullptr, 16));
        }
    }
    void Block(const QByteArray& APayload) {
        Ended = false;
        const int64_t offset = qFromLittleEndian<uint32_t>(APayload.constData());
        for (qsizetype k = 4; k < APayload.size(); ++k)
            Bytes[offset + k - 4] = uint8_t(APayload[k]);
    }
    // Carries out ARequest; the packet type of its answer.
    uint8_t CarryOut(const TChainRequest& ARequest) {
        if (ARequest.CmdChar == ENTER_ONLINE_MODE) {
            InUpdate = true;
            return PACKET_EXECUTED;
        }
        if (!InUpdate) return PACKET_REFUSED;
        switch (ARequest.CmdChar) {
            case ERASE_FLASH_DATA:
                Erase();
                break;
            case WRITE_FLASH_DATA:
                TextLine(ARequest.Payload);
                break;
            case WRITE_BIN_FLASH_DATA:
                Block(ARequest.Payload);
                break;
            case WRITE_FLASH_DATA_END:
                Ended = true;
                break;
            default:
                break;
        }
        return PACKET_EXECUTED;
    }

private:
    int64_t FAt = 0;
    int64_t FBase = 0;
};

// The link between the exchange and the meter, as the script says, on the exchange's clock.
class TLink {
public:
    // A wait for an answer: a line's or block's, and the erase's, as the update window sets them
    // (shorter here, in the same ratio as the update soaks).
    static constexpr qint64 kWaitMs = 1000;
    static constexpr qint64 kEraseWaitMs = 5000;

    TLink(TZOR8UpdateChain& AChain, const QByteArray& AScript) : FChain(AChain), FScript(AScript) {
        AChain.FTimeoutMs = int(kWaitMs);
        AChain.FEraseTimeoutMs = int(kEraseWaitMs);
        AChain.SetClock([this] { return FNowMs; });
        AChain.SetSendFunc([this](const QString&, const TChainRequest& R) {
            pOnSend(R);
            return true;
        });
    }

    TFlash Meter;
    std::vector<TChainRequest> Sent;
    // A line or block was answered twice, and a command after it was lost on its way, or refused
    // with a refusal that comes later than an answer lives (to the program, it never comes).
    bool Blind = false;

    bool fAuto() const { return !FScript.isEmpty() && (uint8_t(FScript[0]) & 8); }

    // From here on the commands sent and the answers and refusals that reach the exchange are
    // counted (the run of the programming: entering update mode is a run of its own).
    void StartCounting() { FCounted.clear(); }
    // A command sent as several requests got more answers than it went: an answer was taken for
    // another's.
    bool fSurplus() const {
        for (const auto& [cmd, c] : FCounted)
            if (c.Sent > 1 && c.Answers > c.Sent) return true;
        return false;
    }
    bool fRefused() const {
        for (const auto& [cmd, c] : FCounted)
            if (c.Refused) return true;
        return false;
    }

    // Runs the exchange until it waits for nothing: what is due is delivered; else time passes to
    // the exchange's next time-out, or to the next late answer when that comes first.
    void Run(size_t ABound) {
        for (size_t turn = 0; FChain.IsRunning(); ++turn) {
            if (turn > ABound) Fail();
            if (pDeliverOne()) continue;
            const std::optional<qint64> due = FChain.TimerDue();
            if (!due) Fail();  // running, yet waiting for nothing
            const qint64 late = fNextLateMs();
            if (late <= *due) {
                FNowMs = std::max(FNowMs, late);
                continue;
            }
            FNowMs = std::max(FNowMs, *due);
            if (!FChain.ElapseTimer()) Fail();
        }
        while (pDeliverOne()) {
        }
    }
    // Everything still on its way comes.
    void Settle() {
        for (const auto& [due, answer] : FLate) FNowMs = std::max(FNowMs, due);
        while (pDeliverOne()) {
        }
    }

private:
    // The due time of an answer that comes only once the run has ended.
    static constexpr qint64 kAfterTheRun = std::numeric_limits<qint64>::max() / 2;

    struct TAnswer {
        uint8_t Type;
        uint8_t Cmd;
        bool WithBytes;  // carries bytes the chain has no use for
    };
    struct TCount {
        size_t Sent = 0;
        size_t Answers = 0;  // acknowledgements and refusals
        bool Refused = false;
    };

    uint8_t pNextByte() {
        return FStep < size_t(FScript.size()) ? uint8_t(FScript[qsizetype(FStep++)]) : 0;
    }
    qint64 fNextLateMs() const {
        qint64 next = std::numeric_limits<qint64>::max();
        for (const auto& [due, answer] : FLate) next = std::min(next, due);
        return next;
    }
    // The due time of an answer late by the next script byte's count of waits of ARequest.
    qint64 fLateDueMs(const TChainRequest& ARequest, uint8_t AWaits) const {
        const qint64 wait = ARequest.TimeoutMs > 0 ? ARequest.TimeoutMs : kWaitMs;
        return AWaits == 255 ? kAfterTheRun : FNowMs + qint64(AWaits) * wait;
    }
    // A command of the programming that the run sends as many requests, whose answers a doubled
    // one can shift.
    static bool fShiftable(uint8_t ACmd) {
        return ACmd == WRITE_FLASH_DATA || ACmd == WRITE_BIN_FLASH_DATA;
    }
    void pOnSend(const TChainRequest& R) {
        const bool first = Sent.empty();
        Sent.push_back(R);
        ++FCounted[R.CmdChar].Sent;
        const uint8_t code = pNextByte();
        const uint8_t fate = code & 7;
        const bool withBytes = (code & 0x20) != 0;
        // Before the answer: a frame of a command the exchange never sends, an "accepted".
        if (code & 0x40) FNowQueue.push_back({PACKET_PUSH, ALIVE, true});
        if ((code & 0x10) && fate != 4) FNowQueue.push_back({PACKET_ACCEPTED, R.CmdChar, false});
        if (fate == 4) {  // lost on its way
            if (FDoubled) Blind = true;
            return;
        }
        if (fate == 7 && !first && (code & 8)) {  // refused, the refusal late
            const uint8_t waits = pNextByte();
            const int life = TRequestChain::kAnswerLifeWaits;
            if (FDoubled && (waits == 255 || waits > life)) Blind = true;
            FLate.push_back({fLateDueMs(R, waits), {PACKET_REFUSED, R.CmdChar, withBytes}});
            return;
        }
        const uint8_t type = fate == 7 ? uint8_t(PACKET_REFUSED) : Meter.CarryOut(R);
        if (fate == 5) return;  // its answer lost
        std::vector<TAnswer> answers{{type, R.CmdChar, withBytes}};
        if (code & 0x80) {
            answers.push_back({type, R.CmdChar, withBytes});
            if (fShiftable(R.CmdChar)) FDoubled = true;
        }
        if (fate == 6) {
            const qint64 due = fLateDueMs(R, pNextByte());
            for (const TAnswer& a : answers) FLate.push_back({due, a});
            return;
        }
        FNowQueue.insert(FNowQueue.end(), answers.begin(), answers.end());
    }
    bool pDeliverOne() {
        for (auto it = FLate.begin(); it != FLate.end();) {
            if (it->first > FNowMs) {
                ++it;
                continue;
            }
            FNowQueue.push_back(it->second);
            it = FLate.erase(it);
        }
        if (FNowQueue.empty()) return false;
        const TAnswer a = FNowQueue.front();
        FNowQueue.pop_front();
        if (a.Cmd != ENTER_ONLINE_MODE && (a.Type == PACKET_EXECUTED || a.Type == PACKET_REFUSED)) {
            TCount& c = FCounted[a.Cmd];
            ++c.Answers;
            c.Refused = c.Refused || a.Type == PACKET_REFUSED;
        }
        static const uint8_t bytes[4] = {0x00, 0x12, 0xFF, 0x7E};
        fuzzframe::Fill(FFrame, a.Type, a.Cmd, bytes, a.WithBytes ? sizeof bytes : 0);
        if (a.Cmd == ENTER_ONLINE_MODE && a.Type == PACKET_EXECUTED) {
            // The acknowledgement names the run mode the meter is in now.
            FFrame.AddDataID = FFrame.CharValue = METER_RUN_MODE_UPDATE;
            FFrame.ParamNum = 1;
        }
        FChain.Feed(FFrame);
        return true;
    }

    TZOR8UpdateChain& FChain;
    const QByteArray FScript;
    size_t FStep = 0;
    qint64 FNowMs = 0;
    bool FDoubled = false;  // the meter answered a line or block twice
    std::deque<TAnswer> FNowQueue;
    std::deque<std::pair<qint64, TAnswer>> FLate;
    TCmdHandleData FFrame;
    std::map<uint8_t, TCount> FCounted;  // of the programming, by command
};

// The erase (AUTO only), then the file's lines or blocks and the end of a binary write: a run
// sends a prefix of these, each once, in this order.
std::vector<QByteArray> Expected(const TFirmwareFile& AFile, bool AAuto) {
    std::vector<QByteArray> out;
    if (AAuto) out.emplace_back();
    if (AFile.fType() == ftText) {
        out.insert(out.end(), AFile.Lines.begin(), AFile.Lines.end());
        return out;
    }
    for (qsizetype at = 0; at < AFile.Bytes.size(); at += FIRMWARE_BIN_BLOCK) {
        QByteArray block(4, '\0');
        qToLittleEndian<uint32_t>(uint32_t(at), block.data());
        out.push_back(block + AFile.Bytes.mid(at, FIRMWARE_BIN_BLOCK));
    }
    out.emplace_back();
    return out;
}

void RunUpdate(const TFirmwareFile& AFile, const QByteArray& AScript) {
    TZOR8UpdateChain chain;
    chain.SetFile(AFile);
    TLink link(chain, AScript);
    const size_t bound = 16 * (size_t(chain.Total()) + 8) * size_t(chain.FMaxResends + 2);
    if (!chain.Enter()) Fail();
    link.Run(bound);
    // The update window sends nothing more to a meter that did not say it is in update mode.
    if (chain.State() != TChainState::Done) return;
    if (!link.Meter.InUpdate) Fail();
    const size_t entering = link.Sent.size();
    const bool autoMode = link.fAuto();
    link.StartCounting();
    if (!(autoMode ? chain.Erase(true) : chain.Program())) Fail();
    link.Run(bound);
    const std::vector<QByteArray> expected = Expected(AFile, autoMode);
    if (link.Sent.size() - entering > expected.size()) Fail();
    for (size_t i = entering; i < link.Sent.size(); ++i)
        if (link.Sent[i].Payload != expected[i - entering]) Fail();
    const TChainState end = chain.State();
    if (end == TChainState::Done) {
        if (chain.ProgramIncomplete()) Fail();
        // No refusal came, and no line or block got more answers than it went: the run did not
        // take one request's answer for another's.
        if (link.fSurplus() || link.fRefused()) Fail();
        if (!link.Meter.Ended && !link.Blind) Fail();
        TFlash file;
        if (AFile.fType() == ftBin) {
            QByteArray whole(4, '\0');
            whole += AFile.Bytes;
            file.Block(whole);
        } else {
            for (const QByteArray& line : AFile.Lines) file.TextLine(line);
        }
        if (link.Meter.Bytes != file.Bytes && !link.Blind) Fail();
    } else if (end != TChainState::Failed || chain.ResultText().isEmpty()) {
        Fail();
    }
    link.Settle();
    if (chain.State() != end || link.Sent.size() - entering > expected.size()) Fail();
}

void CheckFirmware(const QByteArray& AContent, TFirmwareKind AKind, const QByteArray& AScript) {
    TFirmwareFile file;
    TFirmwareError error;
    const bool ok = fParseFirmware(AContent, AKind, file, error);
    if (!ok) {
        if (!file.fIsEmpty() || error.Reason.isEmpty() || error.Line < 0) Fail();
        return;
    }
    if (file.Kind != AKind || file.fIsEmpty()) Fail();
    if (AKind == TFirmwareKind::Binary) {
        if (file.Bytes != AContent) Fail();
        if (file.Bytes.size() <= 64 * 1024) RunUpdate(file, AScript);
        return;
    }
    if (file.DataBytes <= 0 ||
        file.LineAddress.size() != (AKind == TFirmwareKind::TiTxt ? file.Lines.size() : size_t(0)))
        Fail();
    for (size_t i = 0; i < file.Lines.size(); ++i) {
        const QByteArray& l = file.Lines[i];
        const int limit = i == 0 ? FIRMWARE_FIRST_LINE_MAX : FIRMWARE_LINE_MAX;
        if (l.isEmpty() || l.size() > limit || l.contains('\n') || l.contains('\r')) Fail();
        // Exactly the data lines of a TI-TXT file need their address to go again.
        const bool data =
            AKind == TFirmwareKind::TiTxt && !l.startsWith('@') && l != "q" && l != "Q";
        if ((file.fLineAddress(i) >= 0) != data) Fail();
    }
    if (AKind == TFirmwareKind::TiTxt && file.Lines.back() != "q" && file.Lines.back() != "Q")
        Fail();
    if (AKind == TFirmwareKind::IntelHex && !file.Lines.front().startsWith(':')) Fail();
    // No address is programmed twice by the file itself.
    TFlash image;
    int64_t written = 0;
    for (const QByteArray& line : file.Lines) {
        const size_t before = image.Bytes.size();
        image.TextLine(line);
        written += int64_t(image.Bytes.size() - before);
    }
    if (written != file.DataBytes) Fail();
    RunUpdate(file, AScript);
}

void CheckCalibrationFile(const QByteArray& AContent) {
    static const QString path = fuzzframe::ScratchDir() + QStringLiteral("/block.cld");
    QString error;
    if (!fWriteCalibrationFile(path, AContent, error)) Fail();
    QByteArray read;
    const bool ok = fReadCalibrationFile(path, read, error);
    if (ok != fIsCalibrationBlockSize(AContent.size())) Fail();
    if (ok ? read != AContent : (!read.isEmpty() || error.isEmpty())) Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzzframe::EnsureApp("fuzz_firmware");  // the exchange's timer needs one
    if (ASize == 0) return 0;
    const uint8_t what = AData[0] % 5;
    if (what == 4) {
        CheckCalibrationFile(
            QByteArray(reinterpret_cast<const char*>(AData + 1), qsizetype(ASize - 1)));
        return 0;
    }
    const size_t scriptLength = ASize > 1 ? std::min<size_t>(AData[1], ASize - 2) : 0;
    const QByteArray script(reinterpret_cast<const char*>(AData + 2), qsizetype(scriptLength));
    const size_t at = std::min(ASize, 2 + scriptLength);
    const QByteArray content(reinterpret_cast<const char*>(AData + at), qsizetype(ASize - at));
    switch (what) {
        case 0:
            CheckFirmware(content, TFirmwareKind::TiTxt, script);
            break;
        case 1:
            CheckFirmware(content, TFirmwareKind::IntelHex, script);
            break;
        case 2:
            CheckFirmware(content, TFirmwareKind::Binary, script);
            break;
        default:
            CheckFirmware(content, fFirmwareKind(0, QStringLiteral("firmware"), content), script);
            break;
    }
    return 0;
}
