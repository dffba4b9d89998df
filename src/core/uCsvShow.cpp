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
