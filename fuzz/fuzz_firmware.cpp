// The checks of firmware files (TI-TXT, Intel HEX, binary), the update exchange over a link that
// loses, delays and refuses, and the reader of calibration files, on any content.
//
// A file that passes must be one the meter can take: every line within the meter's line buffers,
// a TI-TXT file ending in "q", data to program, no address written twice, a binary image byte for
// byte. Its programming then runs against a meter that carries out its commands in order and
// answers each at once, late (after the program's time-out), never (the command or its answer
// lost) or with a refusal, as a script says. The exchange must end; when it ends done, the meter
// holds the file's image; a TI-TXT data line never goes twice without its address line right
// before it. A calibration file is read exactly when its size is one a calibration block can have.
//
// Input: [what][script length][script...][content...]; what % 5 picks TI-TXT, Intel HEX or binary
// checks, the kind chosen for a file of that content, or the calibration file reader (whose
// input is [what][content...]). Script byte k says what becomes of the k-th command sent (the
// low three bits: 0-3 answered at once, 4 lost on its way, 5 carried out with its answer lost,
// 6 answered late, 7 refused); the first one also chooses AUTO (erase first) or PROGR.

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "fuzz_frame.h"
#include "uCalibrationFile.h"
#include "uFirmwareFile.h"
#include "uZOR8UpdateChain.h"

namespace {

[[noreturn]] void Fail() {
    std::abort();
}

// What a meter programs from the commands it carries out, in order.
class TFlash {
public:
    std::map<int64_t, uint8_t> Bytes;

    void Erase() {
        Bytes.clear();
        FAt = FBase = 0;
    }
    void TextLine(const QByteArray& ALine) {
        if (ALine.startsWith('@')) {
            FAt = int64_t(ALine.mid(1).toULongLong(nullptr, 16));
        } else if (ALine.startsWith(':')) {
            const QByteArray r = QByteArray::fromHex(ALine.mid(1));
            const int type = uint8_t(r[3]);
            const int64_t at = int64_t(uint8_t(r[1])) << 8 | uint8_t(r[2]);
            const int64_t upper = r.size() >= 7 ? int64_t(uint8_t(r[4])) << 8 | uint8_t(r[5]) : 0;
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
        const int64_t offset = qFromLittleEndian<uint32_t>(APayload.constData());
        for (qsizetype k = 4; k < APayload.size(); ++k)
            Bytes[offset + k - 4] = uint8_t(APayload[k]);
    }

private:
    int64_t FAt = 0;
    int64_t FBase = 0;
};

struct TSent {
    QByteArray Payload;
    const TChainRequest* Lead;  // the lead of a data line that needs one; null otherwise
};

void RunUpdate(const TFirmwareFile& AFile, const QByteArray& AScript) {
    static TCmdHandleData frame;
    TZOR8UpdateChain chain;
    chain.SetFile(AFile);
    TFlash meter;
    std::vector<TSent> sent;
    std::set<QByteArray> leads;  // of the data lines sent: no two start at one address
    std::deque<std::pair<uint8_t, uint8_t>> now, late;  // (packet type, command)
    size_t step = 0;
    chain.SetSendFunc([&](const QString&, const TChainRequest& R) {
        // A data line that goes again follows its own address line at once.
        const TChainRequest* lead =
            R.Repeat == TChainRequest::TRepeat::Lead && R.Lead ? R.Lead.get() : nullptr;
        if (lead && !leads.insert(lead->Payload).second &&
            (sent.empty() || sent.back().Payload != lead->Payload || sent.back().Lead != nullptr))
            Fail();
        sent.push_back({R.Payload, lead});
        const uint8_t fate = step < size_t(AScript.size()) ? uint8_t(AScript[step]) & 7 : 0;
        ++step;
        if (fate == 4) return true;  // lost on its way
        if (fate == 7) {
            now.push_back({PACKET_REFUSED, R.CmdChar});
            return true;
        }
        switch (R.CmdChar) {
            case ERASE_FLASH_DATA:
                meter.Erase();
                break;
            case WRITE_FLASH_DATA:
                meter.TextLine(R.Payload);
                break;
            case WRITE_BIN_FLASH_DATA:
                meter.Block(R.Payload);
                break;
            default:
                break;
        }
        if (fate == 6) late.push_back({PACKET_EXECUTED, R.CmdChar});
        if (fate < 4) now.push_back({PACKET_EXECUTED, R.CmdChar});
        return true;
    });
    const bool autoMode = !AScript.isEmpty() && (uint8_t(AScript[0]) & 8);
    if (!(autoMode ? chain.Erase(true) : chain.Program())) Fail();
    // Every command goes at most 1 + FMaxResends times, a data line's lead as often; the answers
    // a command may owe are waited for once.
    const size_t bound = (size_t(chain.Total()) + 4) * size_t(3 * (chain.FMaxResends + 1) + 4);
    for (size_t turn = 0; chain.IsRunning(); ++turn) {
        if (turn > bound) Fail();
        if (!now.empty()) {
            const auto [type, cmd] = now.front();
            now.pop_front();
            static const uint8_t none = 0;
            fuzzframe::Fill(frame, type, cmd, &none, 0);
            chain.Feed(frame);
            continue;
        }
        // Time passes. A late answer comes after its request's time-out (it crosses what the
        // time-out sends) and within the next one: it is there before a wait for it ends.
        const bool draining = chain.IsDraining();
        now.insert(now.begin(), late.begin(), late.end());
        late.clear();
        if (!draining || now.empty()) chain.ElapseTimer();
    }
    if (chain.State() != TChainState::Done) {
        if (chain.State() != TChainState::Failed || chain.ResultText().isEmpty()) Fail();
        return;
    }
    if (chain.ProgramIncomplete()) Fail();
    TFlash expected;
    if (AFile.fType() == ftBin) {
        QByteArray whole(4, '\0');
        whole += AFile.Bytes;
        expected.Block(whole);
    } else {
        for (const QByteArray& line : AFile.Lines) expected.TextLine(line);
    }
    if (meter.Bytes != expected.Bytes) Fail();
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
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("block.cld"));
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
