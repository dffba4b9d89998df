#include "uCsvDef.h"

#include <algorithm>
#include <charconv>

#include "uCommonFunc.h"
#include "uMeterText.h"

namespace {

constexpr int64_t kMSecsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct TCivil {
    int64_t y;
    unsigned m;
    unsigned d;
};

constexpr TCivil CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(2000, 3, 1) == 11017);
static_assert(CivilFromDays(11017).y == 2000 && CivilFromDays(11017).m == 3);

constexpr bool IsLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr unsigned DaysInMonth(int64_t y, unsigned m) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

inline void Put2(char* p, unsigned v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
}

inline int Digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// Two or four digits at p; -1 when any is not a digit.
int Num(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const int d = Digit(p[i]);
        if (d < 0) return -1;
        v = v * 10 + d;
    }
    return v;
}

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

int64_t DateTimeToCsvTime(const QDateTime& ADateTime) {
    const QDate d = ADateTime.date();
    const QTime t = ADateTime.time();
    if (!d.isValid()) return 0;
    return DaysFromCivil(d.year(), static_cast<unsigned>(d.month()),
                         static_cast<unsigned>(d.day())) *
               kMSecsPerDay +
           (t.isValid() ? t.msecsSinceStartOfDay() : 0);
}

QDateTime CsvTimeToDateTime(int64_t ACsvTime) {
    const int64_t days = FloorDiv(ACsvTime, kMSecsPerDay);
    const int ms = static_cast<int>(ACsvTime - days * kMSecsPerDay);
    const TCivil c = CivilFromDays(days);
    return MakeStdDateTime(
        QDate(static_cast<int>(c.y), static_cast<int>(c.m), static_cast<int>(c.d)),
        QTime::fromMSecsSinceStartOfDay(ms));
}

int64_t UnixTimeToCsvTime(int32_t AUnixTime) {
    return (static_cast<int64_t>(AUnixTime) - gTimeZoneBias) * 1000;
}

int FormatCsvTime(int64_t ACsvTime, char* ABuf) {
    const int64_t secs = FloorDiv(ACsvTime, 1000);
    const int64_t days = FloorDiv(secs, 86400);
    const unsigned sod = static_cast<unsigned>(secs - days * 86400);
    const TCivil c = CivilFromDays(days);
    char* p = ABuf;
    if (c.y >= 0 && c.y <= 9999) {
        const unsigned y = static_cast<unsigned>(c.y);
        Put2(p, y / 100);
        Put2(p + 2, y % 100);
        p += 4;
    } else {
        p = std::to_chars(p, p + 16, c.y).ptr;
    }
    *p++ = '-';
    Put2(p, c.m);
    p[2] = '-';
    Put2(p + 3, c.d);
    p[5] = ' ';
    Put2(p + 6, sod / 3600);
    p[8] = ':';
    Put2(p + 9, sod / 60 % 60);
    p[11] = ':';
    Put2(p + 12, sod % 60);
    return static_cast<int>(p + 14 - ABuf);
}

QString CsvTimeToStr(int64_t ACsvTime) {
    char buf[32];
    return QString::fromLatin1(buf, FormatCsvTime(ACsvTime, buf));
}

bool ParseCsvTime(const char* AText, size_t ALen, int64_t& ACsvTime) {
    if (ALen != 19) return false;
    const char* s = AText;
    auto isDateSep = [](char c) { return c == '-' || c == '/'; };
    if (!isDateSep(s[4]) || !isDateSep(s[7]) || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return false;
    const int y = Num(s, 4), mo = Num(s + 5, 2), d = Num(s + 8, 2);
    const int h = Num(s + 11, 2), n = Num(s + 14, 2), sec = Num(s + 17, 2);
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || n < 0 || n > 59 || sec < 0 ||
        sec > 59)
        return false;
    if (y == 0 || static_cast<unsigned>(d) > DaysInMonth(y, static_cast<unsigned>(mo)))
        return false;
    ACsvTime = (DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                h * 3600 + n * 60 + sec) *
               1000;
    return true;
}

// ---------------------------------------------------------------------------------------------

TZOR8csvRunDataMap& TZOR8CSVFileHead::Rows() {
    if (!csvData) csvData = std::make_shared<TZOR8csvRunDataMap>();
    return *csvData;
}

QString CsvHeadText(const char (&AText)[ZOR8_CSV_TEXT_LEN]) {
    return MeterTextToString(AText);
}

void SetCsvHeadText(char (&ADest)[ZOR8_CSV_TEXT_LEN], const QString& AText) {
    StringToMeterText(AText, ADest);
}
