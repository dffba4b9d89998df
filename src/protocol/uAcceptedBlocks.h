#pragma once
// What a write of this program left in a meter: the one event by which the meter's record learns
// it, and the one table of where the record keeps each block a write can leave.
//
// A write (the setup dialog's chain, the sensor-library chain, the password) tells, for each set
// the meter accepted, its command and a record that holds the block as the meter holds it now:
// the write's own (a table as it was sent), or the one read back after a write whose outcome was
// not known. The meter's session takes the block into its record by the table below and says so;
// a dialog open on the meter shows the record, so it follows the same way.
//
// To make a block writable: its row in kAcceptedBlocks (uAcceptedBlocks.cpp). Nothing on the way
// from the write to the session names the block.

#include <QString>
#include <cstdint>

#include "uMeterControl.h"
#include "uMeterEvents.h"

// Where a write says what its meter accepted (the meters' sessions).
class IAcceptedBlocks {
public:
    virtual ~IAcceptedBlocks() = default;
    // The meter ACommID accepted the block of the set ACmd; AFrom holds it (nothing else of AFrom
    // is read).
    virtual void pBlockAccepted(const QString& ACommID, uint8_t ACmd,
                                const TMeterMirror& AFrom) = 0;
};

// What the program hears of an accepted block, besides the record keeping it.
enum class TAcceptedNews {
    Kept,        // nothing shows it (the library, the password)
    Reshaped,    // the views take the whole record again (channels, templets, sensor types)
    Pushed,      // the views take it as the record a push of it carries
    Name,        // the organisation name
    SampleRate,  // the sampling interval
    CalParams,   // the calculation parameter sets
};

struct TAcceptedBlockRow {
    uint8_t Cmd;
    TAcceptedNews News;
    // Copies the block from AFrom into ATo; true when ATo changed.
    bool (*Take)(TMeterMirror& ATo, const TMeterMirror& AFrom);
    // TAcceptedNews::Pushed: the block of AFrom as the record a push of it carries.
    TPushedRecord (*AsPushed)(const TMeterMirror& AFrom) = nullptr;
};

// The row of the set ACmd; nullptr for a set that leaves no block the record keeps.
const TAcceptedBlockRow* fAcceptedBlockRow(uint8_t ACmd);
// The block of ACmd from AFrom into ATo, by its row; false when ACmd has none or ATo is unchanged.
bool fTakeAcceptedBlock(TMeterMirror& ATo, uint8_t ACmd, const TMeterMirror& AFrom);
// A table written is kept as it was sent: its count within the table's room. AFrom with the
// tables so (a table read back keeps the count the meter holds, and is not passed here).
TMeterMirror fAsSentMirror(const TMeterMirror& AFrom);

// Tells ASink (when there is one) that ACommID accepted ACmd.
inline void pTellAccepted(IAcceptedBlocks* ASink, const QString& ACommID, uint8_t ACmd,
                          const TMeterMirror& AFrom) {
    if (ASink) ASink->pBlockAccepted(ACommID, ACmd, AFrom);
}
