#pragma once
// A small SD card for tests of the stored-file exchanges: list parts, and head and data replies
// made from a formula for the requests a chain sends; and the data map of a page as a download
// fills it.

#include <QMetaObject>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "../protocol/dispatch_testutil.h"
#include "linkscript_testutil.h"
#include "queuedmeter_testutil.h"
#include "uReplyChannel.h"
#include "uSDFileData.h"
#include "uZOR8DownLoadChainCard.h"

namespace sdtest {

using namespace dtest;

inline TSDFileNameListData Entry(const char* AName, int32_t ASize, uint8_t ALength,
                                 uint8_t AFlag = 0) {
    TSDFileNameListData e{};
    std::strncpy(e.FileName, AName, sizeof e.FileName);
    e.FileFlag = AFlag;
    e.FileSize = ASize;
    e.DataNumberPerGroup = ALength;
    return e;
}

// A part of the list: AClaimed entries said to be carried, the first at ABegin in the card's list
// of ATotal entries (0: a meter that gives no counts).
inline QByteArray ListPart(const std::vector<TSDFileNameListData>& AEntries, uint16_t AClaimed,
                           uint16_t ABegin = 0, uint16_t ATotal = 0) {
    QByteArray p(8, '\0');
    p[0] = char(ATotal & 0xFF);
    p[1] = char(ATotal >> 8);
    p[2] = char(AClaimed & 0xFF);
    p[3] = char(AClaimed >> 8);
    p[4] = char(ABegin & 0xFF);
    p[5] = char(ABegin >> 8);
    const uint16_t end = uint16_t(ABegin + std::max<size_t>(AEntries.size(), 1) - 1);
    p[6] = char(end & 0xFF);
    p[7] = char(end >> 8);
    for (const auto& e : AEntries) p.append(reinterpret_cast<const char*>(&e), sizeof e);
    return p;
}

// ---- A card that answers ----

// Group n (from 0) of file k holds, for the ambient temperature and eight channels,
// 100 k + code + 0.01 (n + 1).
inline constexpr int32_t kFirstGroupTime = 1767254400;

inline QByteArray GroupBytes(int AFile, uint32_t AGroup, uint8_t ALength) {
    TZOR8GroupRealData g{};
    g.GroupTypeCode = 1;
    g.GroupDataLength = ALength;
    g.TimeStamp = kFirstGroupTime + int32_t(AGroup);
    g.SampleIndex = AGroup + 1;
    const size_t items = (ALength - 10) / 5;
    for (size_t i = 0; i < items; ++i)
        g.AcquiredData[i] = {uint8_t(i), float(100.0 * AFile + i + 0.01 * (AGroup + 1))};
    return QByteArray(reinterpret_cast<const char*>(&g), ALength);
}

struct TCardFile {
    int K = 1;
    uint32_t Groups = 0;
    uint8_t Length = 55;
    int64_t HeadGroups = -1;  // what its head counts; -1: the groups it holds
};

// Held requests are answered by Answer() (the last one). The card carries out what it is sent:
// it deletes a file it holds (and refuses a name it does not), formats, and lists its files in
// pieces of PieceSize entries (0: one piece), each with the counts it carries.
class TFakeCard : public TQueuedMeter {
public:
    std::map<QString, TCardFile> Files;
    int WrongLengthAt = -1;  // the data reply at this offset has a bad second group
    int PieceSize = 0;
    // Changes the payload of the ANth reply (from 1) of ACmd (a list piece, a head, file data) as
    // it leaves: a byte damaged on the line.
    std::function<void(uint8_t ACmd, int ANth, QByteArray& APayload)> Tamper;

    // Every frame of the answer to AReq: the pieces of a list, else one frame (or none).
    std::vector<PFrame> Answers(const TChainRequest& AReq) {
        std::vector<PFrame> out;
        if (AReq.CmdChar != SD_GET_FILE_LIST) {
            if (PFrame f = Reply(AReq)) out.push_back(std::move(f));
            return out;
        }
        std::vector<TSDFileNameListData> entries;
        for (const auto& [name, f] : Files)
            entries.push_back(
                Entry(name.toLatin1().constData(), int32_t(520 + f.Groups * f.Length), f.Length));
        const size_t total = entries.size();
        const size_t size = PieceSize > 0 ? size_t(PieceSize) : std::max<size_t>(total, 1);
        size_t at = 0;
        do {
            const size_t n = std::min(size, total - at);
            const std::vector<TSDFileNameListData> part(entries.begin() + qsizetype(at),
                                                        entries.begin() + qsizetype(at + n));
            at += n;
            out.push_back(BlockFrame(
                at < total ? PACKET_LIST_PIECE : PACKET_REPLY, SD_GET_FILE_LIST,
                fTampered(SD_GET_FILE_LIST,
                          ListPart(part, uint16_t(n), uint16_t(at - n), uint16_t(total)))));
        } while (at < total);
        return out;
    }
    QByteArray fTampered(uint8_t ACmd, QByteArray APayload) {
        if (Tamper) Tamper(ACmd, ++FReplies[ACmd], APayload);
        return APayload;
    }

    TChainSendFunc Sender(TRequestChain& AChain) {
        return [this, &AChain](const QString&, const TChainRequest& AReq) {
            Sent.push_back(AReq);
            if (!Hold)
                QMetaObject::invokeMethod(
                    &AChain,
                    [this, &AChain, AReq] {
                        for (const PFrame& f : Answers(AReq)) AChain.Feed(*f);
                    },
                    Qt::QueuedConnection);
            return true;
        };
    }

    PFrame Reply(const TChainRequest& AReq) override {
        if (AReq.CmdChar == SD_GET_FILE_LIST) {
            std::vector<PFrame> pieces = Answers(AReq);
            return std::move(pieces.back());
        }
        if (AReq.CmdChar == SD_BASE_DATA && AReq.DataType == PACKET_WRITE && AReq.AddDataID == 0) {
            Files.clear();
            return NewFrame(PACKET_EXECUTED, SD_BASE_DATA, 0);
        }
        if (AReq.CmdChar == SD_BASE_DATA && AReq.DataType == PACKET_WRITE) {
            const QString victim =
                QString::fromLatin1(AReq.Payload.mid(2, 15)).section(QChar(0), 0, 0);
            if (!Files.erase(victim)) return NewFrame(PACKET_REFUSED, SD_BASE_DATA, 1);
            TSDDeleteFileResult r{};
            r.SDFileType = 1;
            std::memcpy(r.SDFileName, AReq.Payload.constData() + 2, 15);
            return BlockFrame(PACKET_EXECUTED, SD_BASE_DATA, Bytes(r), 1);
        }
        const QString name = QString::fromLatin1(AReq.Payload.left(15)).section(QChar(0), 0, 0);
        auto it = Files.find(name);
        if (AReq.CmdChar == SD_GET_FILE_HEAD) {
            if (it == Files.end()) return NewFrame(PACKET_REFUSED, SD_GET_FILE_HEAD);
            TSDFileHeadDataResult r{};
            std::memcpy(r.FileName, AReq.Payload.constData(), 15);
            r.FileHead.DataLengthPerGroup = it->second.Length;
            r.FileHead.DataGroupNumber =
                it->second.HeadGroups >= 0 ? uint32_t(it->second.HeadGroups) : it->second.Groups;
            // The groups it holds: indexes from 1, a second apart (GroupBytes).
            r.FileHead.BeginSampleIndex = 1;
            r.FileHead.EndSampleIndex = it->second.Groups;
            r.FileHead.StartTime = kFirstGroupTime;
            r.FileHead.EndTime =
                kFirstGroupTime + int32_t(it->second.Groups > 0 ? it->second.Groups - 1 : 0);
            r.FileHead.IsSupportAT = 1;
            r.FileHead.MeterModel = 30;
            for (auto& ch : r.FileHead.ChData) {
                ch.DefIsValid = 1;
                ch.SensorTypeID = sensortype::Temperature;
            }
            return BlockFrame(PACKET_REPLY, SD_GET_FILE_HEAD,
                              fTampered(SD_GET_FILE_HEAD, Bytes(r)));
        }
        if (AReq.CmdChar == SD_GET_FILE_DATA) {
            int32_t begin = 0;
            uint32_t bytes = 0;
            std::memcpy(&begin, AReq.Payload.constData() + 15, 4);
            std::memcpy(&bytes, AReq.Payload.constData() + 19, 4);
            const TCardFile& f = it->second;
            QByteArray data;
            for (uint32_t g = uint32_t(begin - 520) / f.Length;
                 data.size() < qsizetype(bytes) && g < f.Groups; ++g)
                data += GroupBytes(f.K, g, f.Length);
            if (begin == WrongLengthAt) data[f.Length + 1] = char(f.Length - 5);
            QByteArray p = AReq.Payload.left(19);
            const uint32_t n = uint32_t(data.size());
            p.append(reinterpret_cast<const char*>(&n), 4);
            return BlockFrame(PACKET_REPLY, SD_GET_FILE_DATA,
                              fTampered(SD_GET_FILE_DATA, p + data));
        }
        return nullptr;
    }

private:
    std::map<uint8_t, int> FReplies;  // sent so far, by command
};

// The card behind a link that misbehaves (linktest::TLink): the card carries out what reaches it
// and answers, a list in pieces; beside the link's fates, single pieces of a list may be lost
// (LostPieces: the request's number and the piece's, from 1).
class TCardLink : public linktest::TLink {
public:
    explicit TCardLink(TFakeCard& ACard) : Card(ACard) {
        MeterFrames = [this](const TChainRequest& ARequest) {
            const int nth = int(Sent.size());
            std::vector<PFrame> answer = Card.Answers(ARequest), kept;
            for (size_t k = 0; k < answer.size(); ++k)
                if (!LostPieces.count({nth, int(k) + 1})) kept.push_back(std::move(answer[k]));
            return kept;
        };
    }

    TFakeCard& Card;
    std::set<std::pair<int, int>> LostPieces;
};

// The data map of a page, as the download fills it: a file that ended cut short may be
// downloaded again, and its new head replaces it.
struct TPageMap {
    std::map<QString, TZOR8CSVFileHead> Heads;
    // Whole or not, with the groups that came of how many.
    std::map<QString, std::tuple<bool, int32_t, int32_t>> Ended;
    std::map<QString, TSDFileEnd> How;
    // What a change of the card said of each file, last word.
    std::map<QString, TSDCardCopy> Copies;

    bool fKeeps(const QString& N) const {
        auto ended = Ended.find(N);
        return Heads.count(N) > 0 && (ended == Ended.end() || std::get<0>(ended->second));
    }
    TSDDownloadChain::TTarget Target() {
        TSDDownloadChain::TTarget t{[this](const QString& N) { return fKeeps(N); },
                                    [this](const QString& N, const TZOR8CSVFileHead& H) {
                                        Heads[N] = H;
                                        Heads[N].csvData.reset();
                                        Ended.erase(N);
                                    },
                                    [this](const QString& N, std::vector<TZOR8csvRunData>&& R) {
                                        Heads[N].Rows().AddRows(std::move(R));
                                    },
                                    [this](const QString& N, TSDFileEnd E, int32_t G, int32_t T) {
                                        Ended[N] = {E == TSDFileEnd::Whole, G, T};
                                        How[N] = E;
                                    },
                                    {},
                                    [this](const QString& N, TSDCardCopy C) { Copies[N] = C; }};
        return t;
    }
};

// A download chain wired to a card of two files (F1: 100 groups of 50 bytes, F2: 30 groups of 55)
// and the page map it fills.
struct TDownloadRig {
    TSDDownloadChain Chain;
    TFakeCard Card;
    TPageMap Page;

    TDownloadRig() {
        Chain.SetCommID(QStringLiteral("/dev/ttyS9"));
        Chain.SetSendFunc(Card.Sender(Chain));
        Chain.FTarget = Page.Target();
        Card.Files[QStringLiteral("F1")] = {1, 100, 50};
        Card.Files[QStringLiteral("F2")] = {2, 30, 55};
    }
};

inline TFileListData Listed(const QString& AName, uint32_t AGroups, uint8_t ALength) {
    TFileListData f;
    f.FileName = AName;
    f.RawName = AName.toLatin1();
    f.DataNumberPerGroup = ALength;
    f.FileSize = int32_t(520 + AGroups * ALength);
    f.RecordNumber = fSDFileRecordNumber(f.FileSize, ALength);
    return f;
}

}  // namespace sdtest
