#pragma once
// The simulated meter's SD card: K stored run files whose heads and sample groups are made on
// demand from a formula (so a 4 MB file costs no memory), the file of a recording that is still
// running, and the card commands 0x70 (free space, delete, format), 0x71 (list, in parts),
// 0x72 (file head) and 0x73 (file data), with faults on request.
//
// Stored file k (1..K) has G groups; group n (from 0) has sample index n + 1, time stamp
// start_k + n seconds and, for item code c (0 the ambient temperature, 1..8 the channels), the
// value float(100 k + c + 0.01 (n + 1)) in the base unit of the channel's sensor type.
//
// The running recording's file holds the groups that have left the memory buffer; with the
// option AppendCardGrows off, a description of the recording (0x93) freezes it at the groups it
// held then, until the recording stops.

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "uAcqDef.h"
#include "uSDFileDef.h"
#include "uSimCardOptions.h"
#include "uSimFault.h"
#include "uSimPayloads.h"

class TSimCard {
public:
    // Sends one frame (packet type, command, additional byte, payload).
    using TSendFunc = std::function<void(uint8_t AType, uint8_t ACmd, uint8_t AAdd,
                                         const void* APayload, size_t ALength)>;
    using TLogFunc = std::function<void(const std::string&)>;
    // The groups of the running recording, made as its live samples were.
    using TGroupFunc = std::function<TZOR8GroupRealData(uint32_t AIndex)>;

    void Init(const TSimCardOptions& AOptions, const TSimMeterData& AMeter);

    TSendFunc FSend;
    TLogFunc FLog;

    // The running recording: its name, group length and start, how its groups are made, and
    // how many of them (the oldest) are on the card by now.
    void SetRunningFile(const char (&AName)[15], int AGroupLength, int64_t AStartTime,
                        TGroupFunc AGroups, std::function<uint32_t()> AStored);
    // The recording stopped with AGroups groups: its file is a stored file from now on.
    void pEndRunningFile(uint32_t AGroups);
    // The recording was described with AGroups groups on the card: without AppendCardGrows its
    // file keeps those until it stops. True when it was frozen.
    bool fFreezeRunningFile(uint32_t AGroups);

    // Handles a card command; false when ACmd is not one of the card's.
    bool fHandle(uint8_t AType, uint8_t ACmd, uint8_t AAdd, const uint8_t* P, size_t L,
                 const TSimMeterData& AMeter);

    // The fault for the N-th 0x73 request from now (1: the next one) and the ACount - 1 after it.
    void SetFault(TSimFault AFault, int ANth, int ACount = 1) { FFault.Set(AFault, ANth, ACount); }
    // Byte AByte of the payload of the ANth reply of ACmd from now (0x71 a list part, 0x72 a head,
    // 0x73 file data; 1: the next one), and of the ACount - 1 after it, goes out XORed with AXor:
    // a byte damaged on the line.
    void AddDamage(uint8_t ACmd, int ANth, int AByte, uint8_t AXor, int ACount = 1);

    // The bytes of a stored file from AOffset on, at most ACount; for tests and for 0x73.
    QByteArray fRead(const std::string& AName, int64_t AOffset, uint32_t ACount,
                     const TSimMeterData& AMeter) const;
    int64_t fFileSize(const std::string& AName) const;
    // A data reply (0x73, APayload as sent) whose payload byte AAt was changed on the line (with
    // ATail: every byte from AAt on): "card groups A..B of NAME" whose samples the program may
    // now hold wrong (its bytes delivered; its count: every group of the reply); empty when the
    // damage begins in what the program compares with its request (the name and where the bytes
    // begin) or lies in the file's head.
    std::string fDamagedGroupsText(const uint8_t* APayload, size_t ALength, size_t AAt,
                                   bool ATail = false) const;

private:
    struct TFile {
        std::string Name;
        int K = 0;  // 0 for the running recording
        uint32_t Groups = 0;
        int GroupLength = 0;
        int64_t StartTime = 0;
        TGroupFunc Made;  // groups of a recording; empty: the stored-file formula
    };
    uint32_t fGroupsOf(const TFile& AFile) const;

    const TFile* fFind(const std::string& AName) const;
    TSDFileHeadData fHead(const TFile& AFile, const TSimMeterData& AMeter) const;
    TZOR8GroupRealData fGroup(const TFile& AFile, uint32_t AIndex) const;
    std::vector<uint8_t> fCodes(int AGroupLength) const;

    void pList();
    void pHead(const uint8_t* P, size_t L, const TSimMeterData& AMeter);
    void pData(const uint8_t* P, size_t L, const TSimMeterData& AMeter);
    void pBase(uint8_t AType, uint8_t AAdd, const uint8_t* P, size_t L);
    void pRefuse(uint8_t ACmd, uint8_t AAdd, const std::string& AWhy);
    // Sends a reply of the list, a head or file data, damaged where AddDamage says.
    void pSendReply(uint8_t AType, uint8_t ACmd, const void* APayload, size_t ALength);
    void pLog(const std::string& AText) const {
        if (FLog) FLog(AText);
    }

    TSimCardOptions FOptions;
    std::vector<TFile> FFiles;
    TFile FRunning;
    std::function<uint32_t()> FRunningStored;
    bool FRunningFrozen = false;
    uint32_t FRunningFrozenGroups = 0;
    // A data reply held back by the fault "late": it goes out before the next one.
    QByteArray FLateReply;
    TSimNthFault FFault;
    struct TDamage {
        uint8_t Cmd;
        int First, Last;  // the replies hit, counted from when it was set
        int Byte;
        uint8_t Xor;
        int Seen = 0;
    };
    std::vector<TDamage> FDamage;
};
