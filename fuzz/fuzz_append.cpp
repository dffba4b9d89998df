// The append of a recording the meter was already running when its session came, through the
// frame layer, the dispatcher and the session down to the recording's file under Data/: the first
// check finds the meter recording at normal speed, the session asks for the recording's
// description, then its buffered groups and the groups on its card, while the meter goes on
// sampling and pushes every new group live. The script loses, delays, doubles and refuses requests
// and their answers, and malforms answers: counts that do not add up or claim more or fewer groups
// or bytes than the reply carries, another file's name, a group cut short or with a short length,
// card bytes of another place than the one asked for, a group's sample index damaged (its time as
// it was). Otherwise the meter answers in order, from what it holds when it answers.
//
// What must hold: every request goes to the running recording (a card read names its file,
// starts at a group, asks for whole groups of the recording's length, a reply's worth at most) and
// none goes once the append has ended; the append ends within a bound. After the recording ends
// (the meter's stop with the automatic save, or the meter leaving) each of its files under Data/
// holds its rows in ascending sample index, none twice, each a group the meter sent under that
// index (its own, or one a malformed answer gave it); a file under the recording's own name holds
// every group from the first to the last one pushed (a file that lacks some is
// <name>_incomplete.csv); and no group the program took is lost: every group whose push reached
// the program after a file was opened for the recording is in that file.
//
// Input: [flags][items][card lo][card hi][buffered][script...]. Flags bit 0: the meter keeps the
// buffer it described until it is read (else its groups move on to the card as it samples); bit
// 1: the recording ends with the meter's stop and the automatic save, else the meter leaves;
// bits 2-3: groups the meter takes per wait; bit 4: the meter's time zone differs from the PC's;
// bit 5: the recording ends after (items >> 4) waits, the append done or not. Items: 1 +
// (items & 15) % 9 items per group. Card: groups on the card (at most 120), buffered: groups
// in the meter's buffer (at most what it holds). The script (fuzz_session.h, TFate) says what
// becomes of each request of the append; bit 6 of a request's byte: the meter takes
// 1 + (next byte % 16) groups first, each pushed live; bits 3-5 malform its answer (TMalform),
// the next byte saying which count, group or byte.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_session.h"
#include "uCommonFunc.h"
#include "uCsvDef.h"
#include "uMeterFirstCheck.h"
#include "uMeterText.h"
#include "uRecordingAppendChain.h"
#include "uSDFileDef.h"
#include "uZOR8CsvFile.h"

using namespace fuzzsession;

namespace {

constexpr int32_t kPCBias = -28800;
constexpr int32_t kStart = 1700000000;  // the recording's first second; a group a second
constexpr size_t kHeadLen = SD_FILE_HEAD_LEN;
constexpr size_t kMaxReply = 512;  // bytes a card read asks for at most
const char kName[15] = "23010203040501";

// How a malformed answer is malformed (bits 3-5 of a request's script byte).
enum TMalform : uint8_t {
    kSound = 0,
    kWrongCounts = 1,   // counts that do not add up, or claim more or fewer than carried
    kOtherName = 2,     // another file's name
    kShortGroups = 3,   // a group cut short, or one whose length byte is short
    kOtherPlace = 4,    // card bytes of another place than the one asked for
    kIndexDamaged = 5,  // a group's sample index, its time as it was
};

// A request on its way to the meter and back, or a group the meter pushes (Group > 0).
struct TRequest {
    uint8_t Cmd = 0;
    uint8_t Add = 0;
    QByteArray Payload;
    bool Refused = false;
    uint32_t Group = 0;
    uint8_t Malform = kSound;
    uint8_t Param = 0;  // which count, group or byte a malformed answer gets wrong
};

// The running recording of the meter, and its answers.
class TMeter {
public:
    TMeter(TRig& ARig, const uint8_t* AScript, size_t ASize)
        : FRig(ARig), FScript(AScript, ASize) {}

    uint8_t Length = 15;  // bytes per group
    size_t Capacity = 0;  // groups the buffer holds
    uint32_t Taken = 0;   // groups taken so far: 1..Taken
    uint32_t OnCard = 0;  // groups on the card: 1..OnCard; the buffer holds the others
    bool KeepsBuffer = false;
    // A description was answered and its buffer not read yet: the meter keeps the buffer as
    // described for the read, and its card file shows the groups it had then.
    bool Frozen = false;
    uint32_t FrozenCard = 0, FrozenTo = 0;
    bool CheckRuns = true;
    // Groups sent under another index than their own (that index, their own): nothing tells them
    // from a sound group when the index stays in its place.
    std::set<std::pair<uint32_t, uint32_t>> Misindexed;
    bool AppendEnded = false;
    TWire<TRequest> Wire;
    std::vector<uint32_t> Pushed;  // the groups whose push reached the program, in order

    TZOR8GroupRealData Group(uint32_t AIndex) const {
        TZOR8GroupRealData g{};
        g.GroupTypeCode = 1;
        g.GroupDataLength = Length;
        g.TimeStamp = kStart + int32_t(AIndex);
        g.SampleIndex = AIndex;
        const size_t items = (Length - ZOR8_GROUP_HEAD_LEN) / ZOR8_GROUP_ITEM_LEN;
        for (size_t k = 0; k < items; ++k) {
            g.AcquiredData[k].ChannelCode = uint8_t(k + 1);
            g.AcquiredData[k].Value = float(AIndex % 1000) + float(k);
        }
        return g;
    }
    // The meter takes its next group and pushes it, behind what it sent before; the buffer lets
    // its oldest go to the card.
    void Sample() {
        ++Taken;
        if (Taken - OnCard > Capacity) OnCard = Taken - uint32_t(Capacity);
        const TZOR8GroupRealData g = Group(Taken);
        // A live sample is its whole record; its group says which bytes are used.
        Wire.Put(0, {ZOR8_PUSH_REAL_DATA, 0,
                     QByteArray(reinterpret_cast<const char*>(&g), int(sizeof g)), false, Taken});
    }

    void OnSent(const TSent& S) {
        if (S.CmdChar == CMD_CHAR_ZOR_UTC_DATA || S.CmdChar == PUSH_APP_STATE) {
            // The first check's: answered at once.
            Check(CheckRuns);
            Wire.Put(0, {S.CmdChar, S.AddDataID, S.Payload});
            return;
        }
        if (S.CmdChar == CMD_CHAR_GPS_DATA) return;  // the position of a recording: not kept
        Check(!AppendEnded && S.DataType == PACKET_READ);
        Check(S.CmdChar == CMD_CHAR_ZOR8_ADDTO_REAL_DATA || S.CmdChar == SD_GET_FILE_DATA);
        if (S.CmdChar == CMD_CHAR_ZOR8_ADDTO_REAL_DATA)
            Check(S.AddDataID == ADDTO_TYPE_SD_FILE_INFO || S.AddDataID == ADDTO_TYPE_BUF_DATA);
        else
            pCheckCardRead(S.Payload);
        const TFate fate = FScript.Next();
        if (fate.Flags & 0x40) {
            // Groups taken while the request was on its way: pushed ahead of its answer.
            const int n = 1 + FScript.Byte() % 16;
            for (int k = 0; k < n; ++k) Sample();
        }
        const uint8_t malform = (fate.Flags >> 3) & 7;
        const uint8_t param = malform ? FScript.Byte() : 0;
        if (fate.Kind == TFate::Lost) return;
        TRequest r{S.CmdChar, S.AddDataID, S.Payload, fate.Kind == TFate::Refused};
        r.Malform = malform;
        r.Param = param;
        // A file the meter does not hold (the one a misnamed description named) is refused.
        if (S.CmdChar == SD_GET_FILE_DATA && std::memcmp(S.Payload.constData(), kName, 15) != 0)
            r.Refused = true;
        if (fate.Kind == TFate::AnswerLost) {
            pCarryOut(r);
            return;
        }
        const size_t waits = fate.Kind == TFate::Late ? fate.Waits : 0;
        Wire.Put(waits, r);
        if (fate.Twice) Wire.Put(waits, r);
    }

    // The next answer due, made from what the meter holds now; false when none is due.
    bool DeliverOne() {
        TRequest r;
        if (!Wire.Take(r)) return false;
        if (r.Refused) {
            FRig.Feed(PACKET_REFUSED, r.Cmd, r.Add, nullptr, 0);
            return true;
        }
        if (r.Group > 0) {
            Pushed.push_back(r.Group);
            FRig.Feed(PACKET_PUSH, r.Cmd, 0, r.Payload.constData(), size_t(r.Payload.size()));
            return true;
        }
        const QByteArray answer = pCarryOut(r);
        const uint8_t type = r.Cmd == PUSH_APP_STATE ? PACKET_EXECUTED : PACKET_REPLY;
        FRig.Feed(type, r.Cmd, r.Add, answer.constData(), size_t(answer.size()));
        return true;
    }

private:
    void pCheckCardRead(const QByteArray& P) {
        // The file the description named (another one only when the meter misnamed it).
        Check(P.size() == 23 && (std::memcmp(P.constData(), kName, 15) == 0 || Misnamed));
        int32_t begin = 0;
        uint32_t bytes = 0;
        std::memcpy(&begin, P.constData() + 15, 4);
        std::memcpy(&bytes, P.constData() + 19, 4);
        Check(begin >= int32_t(kHeadLen) && bytes > 0 && bytes <= kMaxReply);
        // The first read of a recording whose group length is not known yet asks for a reply's
        // worth from the first group; every other one for whole groups.
        if (!(begin == int32_t(kHeadLen) && bytes == kMaxReply))
            Check((size_t(begin) - kHeadLen) % Length == 0 && bytes % Length == 0);
    }
    // What the meter answers to R now, malformed as R says.
    QByteArray pCarryOut(const TRequest& R) {
        if (R.Cmd != CMD_CHAR_ZOR8_ADDTO_REAL_DATA && R.Cmd != SD_GET_FILE_DATA) return R.Payload;
        if (R.Cmd == SD_GET_FILE_DATA) return pMalformCard(pCardBytes(R.Payload, R), R);
        QByteArray sound = pAddToAnswer(R);
        if (R.Add == ADDTO_TYPE_SD_FILE_INFO) return pMalformDescription(sound, R);
        return pMalformBuffer(sound, R);
    }
    // The sound answer to a description or buffer request.
    QByteArray pAddToAnswer(const TRequest& R) {
        TAddToMeterReturnData r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.AddToDataType = R.Add;
        if (R.Add == ADDTO_TYPE_SD_FILE_INFO) {
            TAddToSDFileInfo& I = r.AddToSDFileInfo;
            std::memcpy(I.FileName, kName, sizeof I.FileName);
            I.FileCreateTypeID = 1;
            I.StartTime = kStart;
            I.SumGroupNumber = I.RunDataGroupNumber = I.EndSampleIndex = Taken;
            I.BeginSampleIndex = 1;
            I.BuffGroupNumber = Taken - OnCard;
            I.BufBeginSampleIndex = Taken > OnCard ? OnCard + 1 : 0;
            I.FileGroupNumber = OnCard;
            if (KeepsBuffer) {
                Frozen = true;
                FrozenCard = OnCard;
                FrozenTo = Taken;
            }
        } else {
            TAddToBufData& B = r.AddToBufData;
            const uint32_t from = (Frozen ? FrozenCard : OnCard) + 1;
            const uint32_t to = Frozen ? FrozenTo : Taken;
            B.BuffGroupNumber = uint16_t(to + 1 - from);
            B.GroupDataLength = Length;
            B.SumDataLength = uint16_t(B.BuffGroupNumber * Length);
            for (uint32_t i = from; i <= to; ++i) {
                const TZOR8GroupRealData g = Group(i);
                std::memcpy(B.BufData + size_t(i - from) * Length, &g, Length);
            }
            Frozen = false;
        }
        return QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
    }
    // The card file's bytes a read asks for: its 520-byte head, then the groups on the card (of
    // another place, whole groups away, when the answer is malformed so).
    QByteArray pCardBytes(const QByteArray& P, const TRequest& R) {
        int32_t begin = 0;
        uint32_t want = 0;
        std::memcpy(&begin, P.constData() + 15, 4);
        std::memcpy(&want, P.constData() + 19, 4);
        const size_t size = kHeadLen + size_t(Frozen ? FrozenCard : OnCard) * Length;
        int64_t place = begin;
        if (R.Malform == kOtherPlace)
            place += (R.Param & 1 ? -1 : 1) * int64_t(1 + (R.Param >> 1) % 4) * Length;
        const size_t from = std::min(size_t(std::max<int64_t>(place, 0)), size);
        const size_t n = std::min<size_t>({want, size - from, SD_FILE_READ_DATA_LEN});
        QByteArray out(23, '\0');
        std::memcpy(out.data(), kName, 15);
        std::memcpy(out.data() + 15, &begin, 4);
        const uint32_t delivered = uint32_t(n);
        std::memcpy(out.data() + 19, &delivered, 4);
        for (size_t at = from; at < from + n; ++at) {
            if (at < kHeadLen) {
                out.append('\0');
                continue;
            }
            const size_t pos = at - kHeadLen;
            const TZOR8GroupRealData g = Group(uint32_t(pos / Length + 1));
            out.append(reinterpret_cast<const char*>(&g)[pos % Length]);
        }
        return out;
    }

    // A description that counts wrong or names another file.
    QByteArray pMalformDescription(QByteArray A, const TRequest& R) {
        const uint8_t p = R.Param;
        TAddToMeterReturnData r;
        std::memcpy(static_cast<void*>(&r), A.constData(), sizeof r);
        TAddToSDFileInfo& I = r.AddToSDFileInfo;
        const uint32_t d = 1 + (p >> 3) % 8;
        switch (R.Malform) {
            case kWrongCounts:
                switch (p % 5) {
                    case 0:
                        I.FileGroupNumber = I.FileGroupNumber + d;
                        break;
                    case 1:
                        I.BuffGroupNumber = I.BuffGroupNumber + d;
                        break;
                    case 2: {
                        const uint32_t stored = I.FileGroupNumber;
                        I.FileGroupNumber = stored - std::min(d, stored);
                        break;
                    }
                    case 3:
                        I.SumGroupNumber = I.SumGroupNumber + d;
                        break;
                    default:
                        I.BeginSampleIndex = I.BeginSampleIndex + d;
                        break;
                }
                break;
            case kOtherName:
                I.FileName[13] = char('0' + (I.FileName[13] - '0' + 1 + p % 8) % 10);
                Misnamed = true;
                break;
            default:
                // A description cut short reaches the session as the record zero filled, which
                // reads as a recording with nothing stored yet: not drawn.
                return A;
        }
        std::memcpy(A.data(), &r, sizeof r);
        return A;
    }
    // A buffer reply that counts wrong, cuts or shortens a group, or damages a sample index.
    QByteArray pMalformBuffer(QByteArray A, const TRequest& R) {
        const uint8_t p = R.Param;
        TAddToMeterReturnData r;
        std::memcpy(static_cast<void*>(&r), A.constData(), sizeof r);
        TAddToBufData& B = r.AddToBufData;
        const size_t n = B.BuffGroupNumber;
        constexpr size_t kData = 10 + offsetof(TAddToBufData, BufData);
        switch (R.Malform) {
            case kWrongCounts:
                if (p % 3 == 0) {
                    B.BuffGroupNumber = uint16_t(n + 1);
                    B.SumDataLength = uint16_t((n + 1) * Length);
                } else if (p % 3 == 1 && n > 0) {
                    B.BuffGroupNumber = uint16_t(n - 1);
                } else if (n > 0) {
                    B.BuffGroupNumber = uint16_t(n - 1);
                    B.SumDataLength = uint16_t((n - 1) * Length);
                }
                break;
            case kShortGroups:
                if (n == 0) return A;
                if (p & 1) {
                    // The last group cut short: the frame ends inside it.
                    std::memcpy(A.data(), &r, sizeof r);
                    return A.left(qsizetype(kData + (n - 1) * Length + (p >> 1) % Length));
                }
                B.BufData[(p >> 1) % n * Length + 1] = uint8_t(Length - ZOR8_GROUP_ITEM_LEN);
                break;
            case kIndexDamaged:
                if (n == 0) return A;
                pDamageIndex(B.BufData + (p % n) * Length, p);
                break;
            default:
                return A;
        }
        std::memcpy(A.data(), &r, sizeof r);
        return A;
    }
    // A card reply that counts wrong, names another file, cuts or shortens a group, or damages a
    // sample index.
    QByteArray pMalformCard(QByteArray A, const TRequest& R) {
        const uint8_t p = R.Param;
        uint32_t delivered = 0;
        std::memcpy(&delivered, A.constData() + 19, 4);
        const size_t groups = delivered / Length;
        switch (R.Malform) {
            case kWrongCounts: {
                const uint32_t d = 1 + (p >> 1) % 64;
                delivered = (p & 1) ? delivered + d : delivered - std::min(d, delivered);
                std::memcpy(A.data() + 19, &delivered, 4);
                break;
            }
            case kOtherName:
                A[13] = char('0' + (A[13] - '0' + 1 + p % 8) % 10);
                break;
            case kShortGroups:
                if (groups == 0) return A;
                if (p & 1) {
                    delivered -= 1 + (p >> 1) % (Length - 1);
                    std::memcpy(A.data() + 19, &delivered, 4);
                    return A.left(23 + qsizetype(delivered));
                }
                A[qsizetype(23 + (p >> 1) % groups * Length + 1)] =
                    char(Length - ZOR8_GROUP_ITEM_LEN);
                break;
            case kIndexDamaged:
                if (groups == 0) return A;
                pDamageIndex(reinterpret_cast<uint8_t*>(A.data()) + 23 + (p % groups) * Length, p);
                break;
            default:
                break;
        }
        return A;
    }
    // The sample index of the group at AGroup, moved by a few; its time stays.
    void pDamageIndex(uint8_t* AGroup, uint8_t AParam) {
        uint32_t index = 0;
        std::memcpy(&index, AGroup + 6, 4);
        const uint32_t damaged = index + ((AParam & 0x80) ? uint32_t(-1) : 1 + (AParam >> 4) % 4);
        std::memcpy(AGroup + 6, &damaged, 4);
        Misindexed.insert({damaged, index});
    }

    bool Misnamed = false;  // a description named another file
    TRig& FRig;
    TScript FScript;
};

TRig& Rig() {
    static TRig rig("fuzz_append");
    return rig;
}

// The rows of a saved file, in the order they stand: sample index and time text.
std::vector<std::pair<uint32_t, QByteArray>> Rows(const QString& APath) {
    QFile f(APath);
    Check(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    std::vector<std::pair<uint32_t, QByteArray>> rows;
    // Thirteen head lines and the column head, then the rows.
    for (qsizetype i = 14; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        const QList<QByteArray> fields = line.split(',');
        if (std::getenv("FUZZ_TRACE") && rows.empty())
            std::fprintf(stderr, "%s: %s\n", qPrintable(APath), line.constData());
        Check(fields.size() == 11);
        bool ok = false;
        const uint32_t index = fields[0].toUInt(&ok);
        Check(ok);
        rows.emplace_back(index, fields[2]);
    }
    return rows;
}

QByteArray TimeText(uint32_t AIndex) {
    char buf[40];
    const int n = FormatCsvTime(UnixTimeToCsvTime(kStart + int32_t(AIndex)), buf);
    return QByteArray(buf, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TRig& rig = Rig();
    const fuzzframe::TInScratch inScratch;
    fuzzmeter::TReader in(AData, ASize);
    const uint8_t flags = in.Byte();
    const uint8_t itemsByte = in.Byte();
    const size_t items = 1 + (itemsByte & 0x0F) % 9;
    // Flag bit 5: the recording ends after this many waits, while the append may still read.
    const size_t endAfter = (flags & 0x20) ? size_t(itemsByte >> 4) : SIZE_MAX;
    const uint32_t card = in.Word() % 121;
    const uint8_t buffered = in.Byte();
    TMeter meter(rig, AData + std::min<size_t>(ASize, 5), ASize - std::min<size_t>(ASize, 5));
    meter.Length = uint8_t(ZOR8_GROUP_HEAD_LEN + ZOR8_GROUP_ITEM_LEN * items);
    meter.Capacity = ADDTO_BUF_DATA_LEN / meter.Length;
    meter.OnCard = card;
    meter.Taken = card + uint32_t(buffered % (meter.Capacity + 1));
    meter.KeepsBuffer = (flags & 1) != 0;
    const int perWait = (flags >> 2) & 3;
    gTimeZoneBias = kPCBias;
    gSystemRunData.IsAutoSave = (flags & 2) != 0;

    TMeterSession* session =
        rig.Open(NewMeter(rig.ID, METER_RUN_STATE_ACQUIRING, METER_SUB_STATE_NORMAL,
                          (flags & 0x10) ? kPCBias + 3600 : kPCBias),
                 [&meter](const TSent& S) { meter.OnSent(S); });
    // The files opened for the recording, and how many pushes had reached the program then.
    std::vector<std::pair<QString, size_t>> opened;
    QObject::connect(session, &TMeterSession::fileOpened, [&](const QString& AName) {
        opened.emplace_back(AName, meter.Pushed.size());
    });

    session->pFirstCheck();
    TMeterFirstCheck* check = session->FirstCheck();
    for (size_t turn = 0; check->IsRunning(); ++turn) {
        Check(turn < 64);
        Check(meter.DeliverOne());
    }
    meter.CheckRuns = false;
    TRecordingAppendChain* chain = session->AppendChain();
    Check(chain->IsRunning());
    // Reads of a reply's worth each, every one sent again a few times, some waits apart.
    const size_t reads = meter.Taken / (kMaxReply / meter.Length) + 4;
    const size_t bound =
        8 * reads * size_t(TRecordingAppendChain::READ_MAX_RESENDS + 2) * (1 + size_t(perWait));
    size_t waits = 0;
    for (size_t turn = 0; chain->IsRunning() && waits < endAfter; ++turn) {
        Check(turn < 8 * bound);
        if (meter.DeliverOne()) continue;
        ++meter.Wire.Now;
        Check(chain->ElapseTimer());  // running, yet waiting for nothing: it would never end
        Check(++waits <= bound);
        for (int k = 0; k < perWait; ++k) meter.Sample();
    }
    if (!chain->IsRunning()) {
        // The recording goes on a while after the append; whatever was late comes.
        meter.AppendEnded = true;
        for (int k = 0; k < 3; ++k) meter.Sample();
        meter.Wire.Flush();
        while (meter.DeliverOne()) {
        }
    }
    // The recording ends: the meter's stop (with the automatic save) behind what it sent
    // before, or the meter leaves, and what was on its way never comes. What comes after the
    // stop changes nothing, and nothing more is asked.
    if (flags & 2) {
        while (meter.DeliverOne()) {
        }
        meter.AppendEnded = true;
        TMeterStopData stop{};
        stop.MeterState = METER_RUN_STATE_READY;
        stop.FileEndTypeID = 2;
        std::memcpy(stop.FileName, kName, sizeof stop.FileName);
        stop.DataNumber = int32_t(meter.Taken);
        rig.FeedRecord(PACKET_PUSH, ZOR8_STOP_REAL_DATA, 0, stop);
        Check(!chain->IsRunning());
        meter.Wire.Flush();
        while (meter.DeliverOne()) {
        }
    }
    rig.Close();

    // The files written, by name.
    std::map<QString, std::vector<std::pair<uint32_t, QByteArray>>> files;
    for (QDirIterator it(QStringLiteral("Data"), {QStringLiteral("*.csv")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        files[QFileInfo(path).completeBaseName()] = Rows(path);
    }
    const QString name = MeterTextToString(kName);
    const uint32_t lastPushed = meter.Pushed.empty() ? 0 : meter.Pushed.back();
    for (const auto& [file, rows] : files) {
        // Ascending, none twice, each the meter's group of its index.
        for (size_t i = 0; i < rows.size(); ++i) {
            Check(i == 0 || rows[i - 1].first < rows[i].first);
            const uint32_t index = rows[i].first;
            bool sent = rows[i].second == TimeText(index) && index >= 1 && index <= meter.Taken;
            for (auto it = meter.Misindexed.lower_bound({index, 0});
                 !sent && it != meter.Misindexed.end() && it->first == index; ++it)
                sent = rows[i].second == TimeText(it->second);
            Check(sent);
        }
        // Under the recording's own name only whole: every group from the first on, the last
        // one pushed included.
        if (file == name) {
            Check(rows.empty() || rows.size() == rows.back().first);
            Check(rows.size() >= lastPushed);
        }
    }
    // Every group whose push reached the program after a file of the recording opened is in
    // that file.
    for (const auto& [file, from] : opened) {
        std::set<uint32_t> have;
        for (const auto& [saved, rows] : files)
            if (saved == file || saved == file + ZOR8_INCOMPLETE_SUFFIX)
                for (const auto& row : rows) have.insert(row.first);
        for (size_t k = from; k < meter.Pushed.size(); ++k) {
            const uint32_t group = meter.Pushed[k];
            if (!have.count(group) && std::getenv("FUZZ_TRACE"))
                std::fprintf(stderr, "group %u pushed after %s opened is missing\n", group,
                             qPrintable(file));
            Check(have.count(group) == 1);
        }
    }
    return 0;
}
