#pragma once
// What a write of several configuration blocks (Setup's write chain, the sensor-library write)
// said, checked against the blocks the meter holds: every block it says the meter took is held,
// a block it says was refused or not sent is not, a write it says is done left every planned
// block, and the program's copy equals the meter (but for a block the write says it could not
// read back). Shared by the soaks on the virtual clock and end to end.

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../config/recorddiff_testutil.h"
#include "uBlockReadBack.h"
#include "uMeterControl.h"
#include "uProtocolDef.h"
#include "uRequestChain.h"
#include "uSetupWriteReport.h"

namespace configwrite {

// The blocks a set writes, as the fields of a meter record that hold them.
inline std::set<std::string> BlockNames(uint8_t ACmd) {
    switch (ACmd) {
        case ZOR8_SAMPLE_RATE:
            return {"2D"};
        case COMPANY_NAME:
            return {"4B"};
        case METER_SENSOR_TYPE_DATA:
            return {"AB"};
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return {"AA"};
        case ZOR_8_SENSOR_TEMPLET_DATA:
            return {"A7"};
        case ZOR_8_RUN_CONFIG_DATA:
            return {"A6"};
        case EXT_FUNC_CONFIG_DATA:
            return {"A2"};
        case METER_DISPLAY_CONFIG_DATA:
            return {"A5"};
        case METER_SENSOR_LIB_DATA:
            return {"A8"};
        default:
            return {};
    }
}

// The fields of ACmd's block that differ between two records.
inline std::set<std::string> DiffOf(uint8_t ACmd, const TMeterControl& A, const TMeterControl& B) {
    std::set<std::string> out;
    const std::set<std::string> blocks = BlockNames(ACmd);
    for (const std::string& d : recdiff::DiffBlocks(A, B))
        if (blocks.count(d.substr(0, 2))) out.insert(d);
    return out;
}

inline std::string Join(const std::set<std::string>& A) {
    std::ostringstream s;
    for (const std::string& x : A) s << x << ' ';
    return s.str();
}

// What a write of several blocks said, against the meter (AHeld): ABefore as the meter held it,
// AEdited as it would hold it had it taken every set sent, ACopy the program's copy afterwards.
// AUnseen: the run holds a request lost, or damage, where no program can see it; what the report
// says the meter took is not held to it. ADamaged: the blocks (as "A6") whose bytes were changed
// on the line where no program can see it, in this run or before: the copy may differ there.
inline std::vector<std::string> CheckRun(const TWriteReport& AReport, TChainState AState,
                                         const TMeterControl& ABefore, const TMeterControl& AEdited,
                                         const std::vector<uint8_t>& APlanned,
                                         const TMeterControl& AHeld, const TMeterControl& ACopy,
                                         bool AUnseen, const std::set<std::string>& ADamaged = {}) {
    std::vector<std::string> broken;
    auto holds = [&](uint8_t ACmd) { return DiffOf(ACmd, AHeld, AEdited).empty(); };
    auto untouched = [&](uint8_t ACmd) { return DiffOf(ACmd, AHeld, ABefore).empty(); };
    auto hex = [](uint8_t ACmd) { return QString::number(ACmd, 16).toUpper().toStdString(); };
    for (uint8_t cmd : AReport.Taken)
        if (!holds(cmd) && !AUnseen)
            broken.push_back("reported taken, not held: " + hex(cmd) + " " +
                             Join(DiffOf(cmd, AHeld, AEdited)));
    for (uint8_t cmd : AReport.NotSent)
        if (!untouched(cmd)) broken.push_back("reported not sent, held: " + hex(cmd));
    for (uint8_t cmd : AReport.Refused)
        if (!untouched(cmd)) broken.push_back("reported refused, held: " + hex(cmd));
    if (AReport.Why == TWriteStop::Refused && !BlockNames(AReport.Stopped).empty() &&
        holds(AReport.Stopped) && !untouched(AReport.Stopped))
        broken.push_back("reported refused, held: " + hex(AReport.Stopped));
    if (AReport.Why == TWriteStop::NoAnswer && !BlockNames(AReport.Stopped).empty() &&
        holds(AReport.Stopped) && !untouched(AReport.Stopped))
        broken.push_back("reported not answered, held: " + hex(AReport.Stopped));
    const auto refused = [&](uint8_t ACmd) {
        return std::find(AReport.Refused.begin(), AReport.Refused.end(), ACmd) !=
               AReport.Refused.end();
    };
    if (AState == TChainState::Done && !AUnseen)
        for (uint8_t cmd : APlanned)
            if (!refused(cmd) && !holds(cmd)) broken.push_back("done, not held: " + hex(cmd));
    std::set<std::string> copy = recdiff::DiffBlocks(ACopy, AHeld);
    std::erase_if(copy, [&](const std::string& A) { return ADamaged.count(A.substr(0, 2)) > 0; });
    const std::set<std::string> stopped = BlockNames(AReport.Stopped);
    const bool onlyStopped = std::all_of(copy.begin(), copy.end(), [&](const std::string& A) {
        return stopped.count(A.substr(0, 2)) > 0;
    });
    // Told that what the meter holds of the block that stopped the write is not known and could
    // not be read back, the copy cannot have it: only the next write can settle it.
    const bool unread = AReport.Why == TWriteStop::NotKnown &&
                        AReport.StoppedDetail.contains(fReadBackText(TReadBack::NotRead));
    if (!copy.empty() && !(unread && onlyStopped))
        broken.push_back((onlyStopped ? "the copy lacks the block that stopped the write: "
                                      : "the copy differs from the meter: ") +
                         Join(copy));
    return broken;
}

}  // namespace configwrite
