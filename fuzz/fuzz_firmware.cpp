// The checks of firmware files (TI-TXT, Intel HEX, binary), the update exchange over a link that
// loses, delays, doubles and refuses, and the reader of calibration files, on any content.
//
// A file that passes must be one the meter can take: every line within the meter's line buffers,
// a TI-TXT file ending in "q", data to program, no address written twice, a binary image byte for
// byte. The meter is then put into update mode (it erases and writes nothing outside it), and its
// programming runs against a meter that carries out its commands in order and answers each at
// once, late by any number of waits (or only after the run), twice, never (the command or its
// answer lost) or with a refusal, as a script says. The exchange must end; nothing of the
// programming is sent twice and nothing is skipped; when it ends done, no refusal came and no
// answer more than the commands sent, and the meter holds the file's image and carried out the
// file's end ("q", the end record, the end of a binary write), unless a doubled answer came before
// a command lost on its way (the one case that no count of answers can see: README.md,
// "Calibration and firmware update"); what comes after the end changes nothing. A calibration file
// is read exactly when its size is one a calibration block can have.
//
// Input: [what][script length][script...][content...]; what % 5 picks TI-TXT, Intel HEX or binary
// checks, the kind chosen for a file of that content, or the calibration file reader (whose
// input is [what][content...]). Script byte k says what becomes of the k-th command sent, the
// entering of update mode first (the low three bits: 0-3 answered at once, 4 lost on its way,
// 5 carried out with its answer lost, 6 answered late by as many waits as the next script byte
// says, 255 only after the run, 7 refused; bit 4: an "accepted" comes first, bit 5: the answer
// carries bytes, bit 6: a push of another command comes first, bit 7: the answer comes twice);
// the first one also chooses AUTO (erase first, bit 3) or PROGR.

#include <QFile>
#include <QtEndian>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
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

// The link between the exchange and the meter, as the script says.
class TLink {
public:
    TLink(TZOR8UpdateChain& AChain, const QByteArray& AScript) : FChain(AChain), FScript(AScript) {
        AChain.SetSendFunc([this](const QString&, const TChainRequest& R) {
            pOnSend(R);
            return true;
        });
    }

    TFlash Meter;
    std::vector<TChainRequest> Sent;
    // The meter answered a command of the programming twice, and a command was lost on its way
    // after it.
    bool Blind = false;

    bool fAuto() const { return !FScript.isEmpty() && (uint8_t(FScript[0]) & 8); }

    // From here on the commands sent and the answers and refusals that reach the exchange are
    // counted (the run of the programming: entering update mode is a run of its own).
    void StartCounting() { FCounted = {}; }
    // More answers than commands sent reached the exchange: one was doubled.
    bool fSurplus() const { return FCounted.Answers > FCounted.Sent; }
    bool fRefused() const { return FCounted.Refused; }

    // Runs the exchange until it waits for nothing: what is due is delivered, else a wait passes.
    void Run(size_t ABound) {
        for (size_t turn = 0; FChain.IsRunning(); ++turn) {
            if (turn > ABound) Fail();
            if (pDeliverOne()) continue;
            if (!FChain.ElapseTimer()) Fail();  // running, yet waiting for nothing
            ++FNow;
        }
        while (pDeliverOne()) {
        }
    }
    // Everything still on its way comes.
    void Settle() {
        for (auto& [due, answer] : FLate) FNow = std::max(FNow, due);
        while (pDeliverOne()) {
        }
    }

private:
    struct TAnswer {
        uint8_t Type;
        uint8_t Cmd;
        bool WithBytes;  // carries bytes the chain has no use for
    };

    uint8_t pNextByte() {
        return FStep < size_t(FScript.size()) ? uint8_t(FScript[qsizetype(FStep++)]) : 0;
    }
    void pOnSend(const TChainRequest& R) {
        Sent.push_back(R);
        ++FCounted.Sent;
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
        const uint8_t type = fate == 7 ? uint8_t(PACKET_REFUSED) : Meter.CarryOut(R);
        if (fate == 5) return;  // its answer lost
        std::vector<TAnswer> answers{{type, R.CmdChar, withBytes}};
        if (code & 0x80) {
            answers.push_back({type, R.CmdChar, withBytes});
            if (R.CmdChar != ENTER_ONLINE_MODE) FDoubled = true;
        }
        if (fate == 6) {
            const uint8_t waits = pNextByte();
            const size_t due = waits == 255 ? SIZE_MAX : FNow + waits;
            for (const TAnswer& a : answers) FLate.push_back({due, a});
            return;
        }
        FNowQueue.insert(FNowQueue.end(), answers.begin(), answers.end());
    }
    bool pDeliverOne() {
        for (auto it = FLate.begin(); it != FLate.end();) {
            if (it->first > FNow) {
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
            ++FCounted.Answers;
            FCounted.Refused = FCounted.Refused || a.Type == PACKET_REFUSED;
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
    size_t FNow = 0;        // waits passed
    bool FDoubled = false;  // the meter answered a command of the programming twice
    std::deque<TAnswer> FNowQueue;
    std::deque<std::pair<size_t, TAnswer>> FLate;
    TCmdHandleData FFrame;
    struct {
        size_t Sent = 0;
        size_t Answers = 0;  // acknowledgements and refusals of the programming
        bool Refused = false;
    } FCounted;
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
        // Every answer that came was owed, and none was a refusal: the run did not take one
        // command's answer for another's.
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
