// The stored-file readers: list parts, file heads and data replies of any length and content, in
// any order, fed to the list and download exchanges as a meter would send them. Nothing may read
// past a record, and the download may never count more groups than a file has or store a row it
// did not decode.
//
// Input: a script of frames, each [kind][length lo][length hi][payload]; kind % 5 picks a list
// part (0x16), the last list part, a head reply, a data reply or a refusal of the request in
// flight.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "fuzz_frame.h"
#include "uSDFileData.h"
#include "uZOR8DownLoadChain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzzframe::EnsureApp("fuzz_sdfile");

    static TCmdHandleData frame;
    TSDListChain list;
    TSDDownloadChain download;
    auto sent = [](const QString&, const TChainRequest&) { return true; };
    list.SetSendFunc(sent);
    download.SetSendFunc(sent);

    std::map<QString, int64_t> rows;  // rows stored per file
    std::map<QString, int32_t> groups;
    download.FTarget.HasFile = [&](const QString& N) { return groups.count(N) > 0; };
    download.FTarget.AddFile = [&](const QString& N, const TZOR8CSVFileHead&) { groups[N] = 0; };
    download.FTarget.AddRows = [&](const QString& N, std::vector<TZOR8csvRunData>&& R) {
        rows[N] += int64_t(R.size());
    };
    download.FTarget.FileEnded = [&](const QString& N, bool AComplete, int32_t AGot,
                                     int32_t ATotal) {
        if (AGot < 0 || AGot > ATotal || (AComplete && AGot != ATotal) || rows[N] != AGot)
            std::abort();
    };
    list.Start();

    size_t at = 0;
    while (at + 3 <= ASize) {
        const uint8_t kind = AData[at] % 5;
        const size_t len = std::min<size_t>(AData[at + 1] | (AData[at + 2] << 8), ASize - at - 3);
        const uint8_t* p = AData + at + 3;
        at += 3 + len;

        // The pure readers, on every payload.
        for (const TFileListData& f : fParseSDFileList(p, len))
            if (f.RecordNumber < 0) std::abort();

        TRequestChain& chain = list.IsRunning() ? static_cast<TRequestChain&>(list) : download;
        const uint8_t cmd = chain.IsRunning() ? chain.InFlight().CmdChar : SD_GET_FILE_DATA;
        switch (kind) {
            case 0: fuzzframe::Fill(frame, PACKET_LIST_PIECE, SD_GET_FILE_LIST, p, len); break;
            case 1: fuzzframe::Fill(frame, PACKET_REPLY, SD_GET_FILE_LIST, p, len); break;
            case 2: fuzzframe::Fill(frame, PACKET_REPLY, SD_GET_FILE_HEAD, p, len); break;
            case 3: fuzzframe::Fill(frame, PACKET_REPLY, SD_GET_FILE_DATA, p, len); break;
            default: fuzzframe::Fill(frame, PACKET_REFUSED, cmd, p, len); break;
        }
        chain.Feed(frame);
        if (&chain == &list && list.State() == TChainState::Done) {
            std::vector<TFileListData> files = list.Files();
            if (files.size() > 4) files.resize(4);
            download.SetMeterControl(TMeterControl{});
            download.Start(std::move(files));
        }
        if (const TFileListData* f = download.CurrentFile())
            if (f->RecordCount > f->RecordNumber || f->CurrentReadNum > 512) std::abort();
    }
    download.Cancel();
    return 0;
}
