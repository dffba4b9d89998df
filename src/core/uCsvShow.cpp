#include "uCsvShow.h"

#include <cmath>

bool fMakeRealDataGroupForShow(const TZOR8CSVFileHead& AHead, const TZOR8csvRunData& ARow,
                               int /*AIndex*/, QDateTime& ATime, TZOR8RealDataGroupForShow& AShow) {
    ATime = CsvTimeToDateTime(ARow.AcquisitionTime);
    AShow.SampleIndex = ARow.SampleIndex;
    char buf[32];
    const int n = FormatCsvTime(ARow.AcquisitionTime, buf);
    AShow.LongTimeStr = QString::fromLatin1(buf, n);
    // The date and the time on two lines, for the chart's axis labels.
    const int dateLen = n - 9;
    AShow.LineTimeStr = QString::fromLatin1(buf, dateLen) + QLatin1String("\r\n") +
                        QString::fromLatin1(buf + dateLen + 1, 8);

    if (AHead.IsSupportAT) {
        AShow.ATIsValid = true;
        AShow.ATValueStr = fFormatSingle(ARow.ATValue, 0, 3);
        AShow.ATUnitClass = AHead.TemperatureUnitClass;
    } else {
        AShow.ATIsValid = false;
    }

    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        TZOR8RealDataForShow& show = AShow.ShowData[i];
        show.IsValid = AHead.ChannelDef[i].DefIsValid != 0;
        if (!show.IsValid) continue;
        pMakeRealDataForShow(AHead.ChannelDef[i].SensorTypeID, AHead.ChannelLimitData[i],
                             ARow.ZOR8RealData[i].Value, show);
    }
    return true;
}

void pFormatShowTexts(TZOR8RealDataGroupForShow& AShow) {
    char buf[32];
    const int n = FormatCsvTime(AShow.CsvTime, buf);
    AShow.LongTimeStr = QString::fromLatin1(buf, n);
    // The date and the time on two lines, for the chart's axis labels.
    const int dateLen = n > 9 ? n - 9 : n;
    AShow.LineTimeStr = QString::fromLatin1(buf, dateLen) + QLatin1String("\r\n") +
                        QString::fromLatin1(buf + dateLen + 1, n > 9 ? 8 : 0);
    if (AShow.ATIsValid)
        AShow.ATValueStr = fFormatSingle(AShow.ATValue, 0, 3);
    else if (std::isnan(AShow.ATValue))
        AShow.ATValueStr = QStringLiteral("Over");
    else
        AShow.ATValueStr.clear();
    for (TZOR8RealDataForShow& show : AShow.ShowData) {
        if (!show.IsValid) continue;
        uint16_t unitType = 0;
        show.FlagStrValue = fGetOverFlowName(show.OverflowTag);
        if (!fFormatAutoUnitValue(show.UnitClass, show.SensorStrValue, unitType,
                                  show.fConvertValue)) {
            QString unitName;
            if (!fGetUnitNameByTypeID(unitType, unitName, show.shortUnitName))
                show.shortUnitName.clear();
            show.SensorUnitID = unitType;
        } else {
            show.shortUnitName.clear();
            show.SensorStrValue = QStringLiteral("-");
            show.SensorUnitID = 0;
        }
    }
}
