// The stored-file exchanges fed as a meter could answer them: list parts, heads and data replies
// of any length and content, replies built for the request in flight or for an earlier one (a
// late answer, after its resend), refusals, time-outs, cancels and deletions, in any order.
// What must hold whatever comes: nothing reads past a record; one request at a time, never one
// after its chain has ended, a data request never asks for more than 512 bytes; the counts stay
// within the file (groups decoded never more than it has, rows stored exactly the groups counted);
// an answer built for another request is never taken for the one in flight; every chain ends; a
// file cut short is never reported whole, nor one short on the card that holds all it counts; the
// list names a file once.
//
// Input: a setup byte (resends allowed: bits 0-1), then operations, each
// [kind][arg][length lo][length hi][payload]; kind % 9 picks: 0 a list part with a successor, 1 the
// last list part, 2 an answer built for the request in flight (arg: bytes it claims, payload: its
// data or head), 3 a head reply as sent, 4 a data reply as sent, 5 a refusal of the request in
// flight, 6 the time-out of the request in flight, 7 an answer built for an earlier request (arg
// picks which), 8 a deletion of the listed files (odd arg) or a cancel (even arg).

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "fuzz_frame.h"
#include "uSDFileData.h"
#include "uZOR8DownLoadChain.h"
#include "uZOR8DownLoadChainCard.h"

namespace {

constexpr size_t kDataHead = offsetof(TSDFileRealDataResult, ReadData);

// An answer to ARequest: its name (and offset) as the meter echoes them, then the fuzz bytes.
void BuildAnswer(TCmdHandleData& AFrame, const TChainRequest& ARequest, uint16_t AClaimed,
                 const uint8_t* P, size_t L) {
    static std::vector<uint8_t> buf;
    buf.assign(ARequest.Payload.begin(), ARequest.Payload.end());
    uint8_t type = PACKET_REPLY;
    switch (ARequest.CmdChar) {
        case SD_GET_FILE_HEAD:
            buf.resize(15);
            buf.insert(buf.end(), P, P + std::min(L, sizeof(TSDFileHeadData)));
            break;
        case SD_GET_FILE_DATA: {
            buf.resize(kDataHead);
            const uint32_t claimed = AClaimed;
            std::memcpy(buf.data() + 19, &claimed, 4);
            buf.insert(buf.end(), P, P + std::min<size_t>(L, SD_FILE_READ_DATA_LEN));
            break;
        }
        case SD_BASE_DATA:  // a deletion: its acknowledgement names the file
            type = PACKET_EXECUTED;
            buf.erase(buf.begin());
            if (!buf.empty()) buf[0] = 1;
            break;
        default:
            buf.assign(P, P + L);
            break;
    }
    fuzzframe::Fill(AFrame, type, ARequest.CmdChar, buf.data(), buf.size());
    AFrame.AddDataID = ARequest.AddDataID;
}

// The part of a request its answer must repeat: name (15 bytes) and, for data, the offset.
QByteArray Key(const TChainRequest& ARequest) {
    const qsizetype n = ARequest.CmdChar == SD_GET_FILE_DATA ? 19 : 15;
    return QByteArray(1, char(ARequest.CmdChar)) + ARequest.Payload.left(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzzframe::EnsureApp("fuzz_sdfile");
    static TCmdHandleData frame;
    if (ASize < 1) return 0;

    TSDListChain list;
    TSDDownloadChain download;
    TSDDeleteChain deletion;
    TRequestChain* chains[] = {&list, &download, &deletion};
    const auto running = [&] {
        return list.IsRunning() || download.IsRunning() || deletion.IsRunning();
    };
    std::vector<TChainRequest> history;  // every request sent, resends included
    int sends = 0;
    for (TRequestChain* c : chains) {
        c->SetSendFunc([&](const QString&, const TChainRequest& R) {
            if (!running()) std::abort();  // nothing after the end
            if (R.CmdChar == SD_GET_FILE_DATA) {
                TSDReadPlan plan;
                const QByteArrayView request(R.Payload);
                if (request.size() != 23) std::abort();
                std::memcpy(&plan.BeginPointer, request.data() + 15, 4);
                std::memcpy(&plan.ReadBytes, request.data() + 19, 4);
                if (plan.ReadBytes == 0 || plan.ReadBytes > 512 || plan.BeginPointer < 520)
                    std::abort();
            }
            history.push_back(R);
            ++sends;
            return true;
        });
        // A time-out is an operation of the input: the timer fires only when events are run.
        c->FTimeoutMs = 0;
        c->FMaxResends = AData[0] & 3;
    }

    // The page's data map: files cut short may be fetched again. It keeps a row per sample index,
    // so the group read again after a step back replaces the one taken before.
    std::map<QString, std::set<uint32_t>> rows;
    std::map<QString, bool> whole;
    std::map<QString, TFileListData> listed;
    std::map<QString, int> ended;  // ends of each file since its head came
    bool downloadStarted = false;
    download.FTarget.HasFile = [&](const QString& N) { return whole.count(N) && whole[N]; };
    download.FTarget.AddFile = [&](const QString& N, const TZOR8CSVFileHead&) {
        if (whole.count(N) && whole[N]) std::abort();  // a whole file is never replaced
        rows[N].clear();
        whole[N] = false;
        ended[N] = 0;
    };
    download.FTarget.AddRows = [&](const QString& N, std::vector<TZOR8csvRunData>&& R) {
        if (!rows.count(N)) std::abort();
        for (const TZOR8csvRunData& r : R) rows[N].insert(r.SampleIndex);
    };
    download.FTarget.FileEnded = [&](const QString& N, TSDFileEnd AEnd, int32_t AGot,
                                     int32_t ATotal) {
        const bool complete = AEnd == TSDFileEnd::Whole;
        const TFileListData* f = download.CurrentFile();
        if (!f || f->FileName != N || !rows.count(N) || ++ended[N] > 1) std::abort();
        if (AGot < 0 || AGot > ATotal || int64_t(rows[N].size()) != AGot || AGot != f->RecordCount)
            std::abort();
        if (complete && (AGot != ATotal || ATotal != f->RecordNumber || fSDFileUnreadable(*f)))
            std::abort();
        // Short on the card: fewer groups than it should hold, or not even a whole head.
        if (AEnd == TSDFileEnd::ShortOnCard && AGot >= ATotal && f->FileSize >= 520) std::abort();
        whole[N] = complete;
    };
    list.Start();

    size_t at = 1;
    while (at + 4 <= ASize) {
        const uint8_t kind = AData[at] % 9;
        const uint8_t arg = AData[at + 1];
        const size_t len = std::min<size_t>(AData[at + 2] | (AData[at + 3] << 8), ASize - at - 4);
        const uint8_t* p = AData + at + 4;
        at += 4 + len;

        // The pure reader, on list parts the list chain does not take.
        if (kind <= 1 && !list.IsRunning())
            for (const TFileListData& f : fParseSDFileList(p, len))
                if (f.RecordNumber < 0 || (f.DataNumberPerGroup < 10 && f.RecordNumber != 0))
                    std::abort();

        TRequestChain* chain = nullptr;
        for (TRequestChain* c : chains)
            if (c->IsRunning()) chain = c;
        const bool inFlight = chain && !history.empty();
        const TChainRequest current = inFlight ? chain->InFlight() : TChainRequest{};
        const int before = sends;
        bool fed = false;
        switch (kind) {
            case 0:
            case 1:
                fuzzframe::Fill(frame, kind == 0 ? PACKET_LIST_PIECE : PACKET_REPLY,
                                SD_GET_FILE_LIST, p, len);
                break;
            case 2:
                if (!inFlight) continue;
                BuildAnswer(frame, current, uint16_t(arg * 8), p, len);
                break;
            case 3:
                fuzzframe::Fill(frame, PACKET_REPLY, SD_GET_FILE_HEAD, p, len);
                break;
            case 4:
                fuzzframe::Fill(frame, PACKET_REPLY, SD_GET_FILE_DATA, p, len);
                break;
            case 5:
                if (!inFlight) continue;
                fuzzframe::Fill(frame, PACKET_REFUSED, current.CmdChar, p, len);
                break;
            case 6:
                QCoreApplication::processEvents();
                if (sends - before > 1) std::abort();
                continue;
            case 7: {
                if (history.empty()) continue;
                const TChainRequest old = history[arg % history.size()];
                BuildAnswer(frame, old, uint16_t(old.Payload.size() == 23 ? 512 : 0), p, len);
                for (TRequestChain* c : chains)
                    if (c->IsRunning()) fed = c->Feed(frame) || fed;
                // Taken only by the request it answers (the same request sent again).
                if (fed && (!inFlight || Key(old) != Key(current))) std::abort();
                if (sends - before > 1) std::abort();
                continue;
            }
            default:
                if (arg & 1) {
                    if (running() || listed.empty()) continue;
                    std::vector<TFileListData> files;
                    for (const auto& [n, f] : listed) files.push_back(f);
                    deletion.Start(std::move(files));
                } else if (chain) {
                    chain->Cancel();
                }
                if (sends - before > 1) std::abort();
                continue;
        }
        for (TRequestChain* c : chains)
            if (c->IsRunning()) fed = c->Feed(frame) || fed;
        if (sends - before > 1) std::abort();  // one request per answer

        if (list.State() == TChainState::Done && !downloadStarted) {
            // The list came: the first files are downloaded, once.
            std::vector<TFileListData> files = list.Files();
            // A name is listed once, however often its part came.
            for (size_t i = 0; i < files.size(); ++i)
                for (size_t j = i + 1; j < files.size(); ++j)
                    if (files[i].RawName == files[j].RawName) std::abort();
            if (files.size() > 4) files.resize(4);
            for (const TFileListData& f : files) listed[f.FileName] = f;
            download.SetMeterControl(TMeterControl{});
            downloadStarted = true;
            download.Start(std::move(files));
        }
        if (const TFileListData* f = download.CurrentFile())
            if (f->RecordCount > f->RecordNumber || f->CurrentReadIndex > f->RecordNumber ||
                (f->DataNumberPerGroup && f->CurrentReadNum > 512 / f->DataNumberPerGroup))
                std::abort();
        for (const QString& n : deletion.Deleted())
            if (!listed.count(n)) std::abort();
    }
    // Left alone, every chain ends within its resends.
    for (int tick = 0; tick < 16 && running(); ++tick) QCoreApplication::processEvents();
    if (running()) std::abort();
    return 0;
}
