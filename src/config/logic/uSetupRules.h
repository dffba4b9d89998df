#pragma once
// Rules of the setup pages that need no widgets: number texts of the edits, the recording time
// the free space still holds, the organisation name in its 20-byte field, the lists the meter
// offers, the continuation of a parameter-set write, and the channel that a relation templet
// makes the slave of its main channel.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "uDBTableBaseDef.h"
#include "uMeterControl.h"

// ---- Number texts ---------------------------------------------------------------------------
// Every edit of the setup pages formats and parses with the same locale (the program's default
// QLocale), so a value shown is read back as itself whatever the decimal separator.

// AValue rounded to 5 decimals, without exponent, grouping or trailing zeros: 12.3456789 gives
// "12.34568", 0.5 gives "0.5".
QString fFormatEditNumber(double AValue);
// At most two decimals ("#0.##"): 10 gives "10", 2.5 gives "2.5".
QString fFormatDelayNumber(double AValue);
// The trimmed text as a number a float holds; nothing for an empty or foreign text.
std::optional<double> fParseEditNumber(const QString& AText);
// As above, ADefault when the text does not parse.
double fParseEditNumberOr(const QString& AText, double ADefault);

// ---- Free space -------------------------------------------------------------------------------

// Seconds of recording that ARemainBytes hold: records of 10 + 5 x (channels + ambient) bytes,
// counted by the sampling interval code (code 3: 30 s per record, code 10: 20 records per
// second; codes outside 1..12 one second per record).
int64_t fRemainSeconds(int64_t ARemainBytes, unsigned AChannelNumber, bool AHasAT,
                       uint8_t ASampleRateCode);
// Days, hours and minutes in the form of the program's language (1 Chinese, 2 English,
// 3 French); nothing for another language.
std::optional<QString> fRemainTimeText(int ALanguageID, int64_t ASeconds);

// ---- Meter texts -------------------------------------------------------------------------------

// Why the text typed into field AField cannot be written, in the program's language: the
// characters the meter's code page lacks. Empty when every character fits.
QString fMeterTextProblem(const QString& AField, const QString& AText);

// ---- Booleans of the meter ---------------------------------------------------------------------

// A Boolean byte shown on a control that is on or off (any byte but 0 shows as on): the meter's
// byte, a 2 included, while the control still shows what it means; 1 or 0 once it was switched.
inline uint8_t fKeptFlag(uint8_t AMeterByte, bool AOn) {
    return (AMeterByte != 0) == AOn ? AMeterByte : uint8_t(AOn ? 1 : 0);
}

// ---- Organisation name ------------------------------------------------------------------------

// The name in the meter-text codec, at most 19 bytes (never a split character) and a zero.
void pSetOrgName(TZOR8MeterCurrentState& AState, const QString& AName);
// The 19 bytes of text as they travel with COMPANY_NAME (the sender adds the zero).
QByteArray fOrgNameBytes(const TZOR8MeterCurrentState& AState);

// ---- Lists the meter offers -------------------------------------------------------------------

// The rows whose one-byte code is among the first ANumber entries of ASet (ANumber capped to
// ASetSize), in row order.
TArrayDict fFilterDictByCodeSet(const TArrayDict& ARows, const uint8_t* ASet, size_t ASetSize,
                                unsigned ANumber);

// ---- Parameter sets written in parts ----------------------------------------------------------

// What follows the acknowledgement of a parameter-set write whose head said (AIndex, ACount),
// for a table of AParamNumber sets. APieceFrom is the first set of the continuation that was
// acknowledged, or -1 for the whole table: a continuation after which the index has not moved
// beyond its first set took nothing, and asking again would never end.
struct TCalParamStep {
    enum TKind { Done, Piece, Invalid, Stalled } Kind = Done;
    size_t Index = 0;  // first set of the next piece; for Invalid and Stalled the index sum
    size_t Count = 0;  // sets in the next piece
};
TCalParamStep fNextCalParamPiece(uint8_t AIndex, uint8_t ACount, size_t AParamNumber,
                                 int APieceFrom = -1);

// ---- Slave channels ---------------------------------------------------------------------------

// The channel that the templet ATemplet of main channel AMainChannelID (1..8) makes of the next
// channel: its relation sensor, limits converted into the unit class the meter shows that type
// in, alarm limits at 90 % of them, alarm off. AReceiving is the record of the next channel now
// (its sample-average flag, range and parameter-set index are kept).
TZOR8ChannelRunConfigData fDeriveSlaveChannel(const TZOR8SensorTempletData& ATemplet,
                                              const TSensorModelLibSumData& ALib,
                                              const TSensorTypeSumData& ATypes,
                                              uint8_t AMainChannelID,
                                              const TZOR8ChannelRunConfigData& AReceiving);
// The default record that a released slave takes (channel AChannelID).
TZOR8ChannelRunConfigData fReleasedSlaveChannel(uint8_t AChannelID,
                                                const TZOR8ChannelRunConfigData& AReceiving);
// A channel may be the main channel of a pair: channels 1, 3, 5 and 7 (index 0, 2, 4, 6).
inline bool fIsOddChannelIndex(int AIndex) {
    return AIndex >= 0 && AIndex < 7 && AIndex % 2 == 0;
}

// ---- Channels as the channel page's rules make them ------------------------------------------

// The templet channel AChannel names as the channel page lists it: the first of ATemplets with
// the channel's sensor type and its templet number. False when there is none.
bool fListedTemplet(const TZOR8ArraySensorTempletSumData& ATemplets,
                    const TZOR8ChannelRunConfigData& AChannel, TZOR8SensorTempletData& ATemplet);

// The channel of index AIndex (0..7) as the channel page's show and collect rules write it, and
// why that differs from AChannel, one line per reason in the program's language (none when the
// rules leave it as it is): the channel number, channel 1 switched on, a work mode the page does
// not know reset to the defaults, no relation on an even channel, the templet's sensor data
// copied into a single or main channel, or that channel's templet cleared when the page does not
// list its templet.
struct TChannelByRules {
    TZOR8ChannelRunConfigData Channel{};
    QStringList Why;
};
TChannelByRules fChannelByPageRules(const TZOR8ChannelRunConfigData& AChannel, size_t AIndex,
                                    const TZOR8ArraySensorTempletSumData& ATemplets);

// ---- Trigger row ------------------------------------------------------------------------------

// Trigger row 0 kept in step with channel 1: when the row's sensor type and unit class already
// are channel 1's, the row as it is; otherwise the row with channel 1's sensor type, unit class
// and sensor limits (its mode, armed state, watched channels and delay stay).
TTriggerModeData fTriggerRowFollowingChannel1(const TTriggerModeData& ARow,
                                              const TZOR8ChannelRunConfigData& AChannel1);
