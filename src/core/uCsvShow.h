#pragma once
// One row of a data file, or one live sample, turned into the display texts of the views.

#include <QDateTime>

#include "uCommonSensorFunc.h"
#include "uCsvDef.h"

// ATime and AShow take the row's time, index, ambient temperature ("#0.###", "Over" for a NaN,
// "Infinite" for an infinite value, only when the head carries it) and, for every channel that
// the head defines, the value texts by the channel's limit record (pMakeRealDataForShow). The
// entries of undefined channels and fConvertValue are left as they were; the row's own validity
// flags are not consulted. AIndex is not used. Always true.
bool fMakeRealDataGroupForShow(const TZOR8CSVFileHead& AHead, const TZOR8csvRunData& ARow,
                               int AIndex, QDateTime& ATime, TZOR8RealDataGroupForShow& AShow);

// The texts of a live sample from its values: the time, the ambient temperature and, for every
// valid channel, the auto-ranged value ("-" with no unit when there is no number to show), its
// unit and its flag. Texts of channels that are not valid are left as they are.
void pFormatShowTexts(TZOR8RealDataGroupForShow& AShow);
