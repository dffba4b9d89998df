#pragma once
// Stands where the meters' sessions stand for a write under test: what the write tells as
// accepted goes into one record by the program's own table (fTakeAcceptedBlock), as the meter's
// session takes it, and each block told is listed with its meter.

#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "uAcceptedBlocks.h"

struct TAcceptedInto : IAcceptedBlocks {
    explicit TAcceptedInto(TMeterMirror* ARecord = nullptr) : Record(ARecord) {}

    void pBlockAccepted(const QString& ACommID, uint8_t ACmd, const TMeterMirror& AFrom) override {
        Told.emplace_back(ACommID, ACmd);
        if (Record) fTakeAcceptedBlock(*Record, ACmd, AFrom);
        if (OnTold) OnTold(ACmd, AFrom);
    }
    // The commands told, in order.
    std::vector<uint8_t> fCmds() const {
        std::vector<uint8_t> out;
        for (const auto& [id, cmd] : Told) out.push_back(cmd);
        return out;
    }

    TMeterMirror* Record;
    std::vector<std::pair<QString, uint8_t>> Told;
    std::function<void(uint8_t ACmd, const TMeterMirror& AFrom)> OnTold;
};
