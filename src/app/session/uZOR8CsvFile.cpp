/*
 * Reads and writes the ZOR8 recording CSV: fourteen head lines (twelve label, value and
 * per-channel lines, a line of file modes and GPS, then the column head), followed by one row per
 * sample. Writing goes through TCsvSink, whose reusable buffer reaches the device in large writes;
 * fWriteZOR8CSVFile wraps that in a TCheckedFile that is committed or cancelled, and only on
 * success marks the head saved and removes its journal. Reading hands the whole file, mapped when
 * possible, to TCsvParser, which handles each line by its number, so the line order WriteHead
 * produces is exactly what Line and Channel expect. Floats go out as fixed or 15-significant-digit
 * text through integer digit routines, and come back through an exact fast path with from_chars
 * behind it. Path helpers pick a Data folder, a meter folder and a free file name.
 */
#include "uZOR8CsvFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "uAppDataDef.h"
#include "uCheckedFile.h"
#include "uCommonFunc.h"
#include "uCommonSensorFunc.h"
#include "uCrashPoint.h"
#include "uMeterText.h"
#include "uPublic.h"
#include "uRecordingJournal.h"

namespace {

// The codec for files whose bytes are not valid UTF-8; SetCsvLegacyCodec replaces it, and each
// TCsvParser reads it once in its constructor through CsvLegacyCodec.
QByteArray gCsvLegacyCodec = QByteArrayLiteral("GB18030");

// ---------------------------------------------------------------------------------------------
// Number forms

constexpr double kPow10D[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6, 1e7};
// Indexed by fCsvFormatFixed's clamped decimal count 0..7: kPow10D scales the value, and kPow10U
// splits the rounded integer into its whole and fraction parts.
constexpr uint64_t kPow10U[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
// A 15-significant-digit mantissa AD lies in [k1e14, k1e15); both digit routines use these bounds
// to move the exponent and to carry a round-up of fifteen nines.
constexpr uint64_t k1e14 = 100000000000000ULL;
constexpr uint64_t k1e15 = 1000000000000000ULL;

using u128 = unsigned __int128;

// 10^0 through 10^19, all of which fit in uint64_t; FastDigits15 indexes it with 14 - est, so est
// must stay within -5..14 or that routine gives up.
constexpr auto kPow10U64 = [] {
    std::array<uint64_t, 20> a{};
    uint64_t v = 1;
    for (auto& e : a) {
        e = v;
        v *= 10;
    }
    return a;
}();

// 10^-6 .. 10^16 for a first guess of the decimal exponent (the exact check follows).
constexpr int kPow10DOffset = 6;
// Indexed by est + 1 + kPow10DOffset to test whether v has reached the next power of ten; for
// values from 1e-5 to below 1e15 the index stays inside the table.
constexpr double kPow10DTable[] = {1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1,
                                   1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// Writes the texts that fCsvTextToFloat reads back through from_chars; a NaN loses its sign.
// Returns the length, and no terminator is written.
int PutNonFinite(float AValue, char* ABuf) {
    const char* s = std::isnan(AValue) ? "NAN" : (AValue > 0 ? "INF" : "-INF");
    const size_t n = std::strlen(s);
    std::memcpy(ABuf, s, n);
    return static_cast<int>(n);
}

// 15 significant digits of a positive finite float: AValue ~= AD x 10^(AE - 14) with
// 10^14 <= AD < 10^15, rounded half away from zero on the exact binary value. Integer arithmetic
// only; false outside 1e-5 <= v < 1e15, where the caller takes the slow path.
bool FastDigits15(float AValue, uint64_t& AD, int& AE) {
    // The range test keeps est within kPow10DTable and k within kPow10U64; anything outside goes
    // to SlowDigits15.
    const double d = AValue;
    if (!(d >= 1e-5 && d < 1e15)) return false;
    uint32_t bits;
    std::memcpy(&bits, &AValue, sizeof bits);
    // Every value in range is a normal float, so the implicit leading 1 is always present and is
    // put back at bit 23 of m.
    const int ex = static_cast<int>((bits >> 23) & 0xFF);
    const uint64_t m = (bits & 0x7FFFFF) | 0x800000;
    const int e = ex - 150;               // AValue = m * 2^e
    int est = ((ex - 127) * 1233) >> 12;  // about floor(log10 v)
    // The guess from the binary exponent can come out one short; comparing with the next power of
    // ten corrects the common case before the loop.
    if (d >= kPow10DTable[est + 1 + kPow10DOffset]) ++est;
    // Each pass scales m by 10^(14 - est) and applies 2^e, so a correct est puts q in [10^14,
    // 10^15); a wrong guess moves est by one and tries again. Example: 1.0f has m = 2^23, e = -23,
    // est = 0; q = 2^23 x 10^14 >> 23 = 10^14 with no remainder, so AD = 10^14 and AE = 0.
    for (int iter = 0; iter < 3; ++iter) {
        const int k = 14 - est;
        if (k < 0 || k >= static_cast<int>(kPow10U64.size())) return false;
        const u128 n = static_cast<u128>(m) * kPow10U64[static_cast<size_t>(k)];
        u128 q;
        bool up = false;
        if (e >= 0) {
            q = n << e;
        } else {
            const int s = -e;
            // Very large right shifts are left to SlowDigits15, which keeps the shift well inside
            // the 128-bit width.
            if (s >= 120) return false;
            q = n >> s;
            const u128 rem = n - (q << s);
            // Half away from zero: the bits shifted out are compared with half of 2^s, so an exact
            // half rounds up.
            up = rem >= (static_cast<u128>(1) << (s - 1));
        }
        if (q >= k1e15) {
            ++est;
            continue;
        }
        if (q < k1e14) {
            --est;
            continue;
        }
        uint64_t r = static_cast<uint64_t>(q) + (up ? 1 : 0);
        // A round-up of 999999999999999 reaches 10^15, which is written as 10^14 with the exponent
        // one higher, keeping AD within its 15 digits.
        if (r == k1e15) {
            r = k1e14;
            ++est;
        }
        AD = r;
        AE = est;
        return true;
    }
    // Three guesses did not settle; the caller falls back to SlowDigits15.
    return false;
}

// The same for any positive finite float: every float has fewer than 150 significant decimal
// digits, so this expansion is exact and the rounding below is half away from zero, as above.
void SlowDigits15(float AValue, uint64_t& AD, int& AE) {
    constexpr int kDigits = 150;
    char buf[kDigits + 16];
    // One digit, the point, 149 digits, 'e', a sign and the exponent: well within the buffer,
    // since a float's exponent needs at most two digits.
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(AValue),
                                 std::chars_format::scientific, kDigits - 1);
    // d.ddd...de[+-]xx
    uint64_t dd = static_cast<uint64_t>(buf[0] - '0');
    // buf[0] and buf[2..15] are the first 15 significant digits; buf[1] is the point.
    for (int i = 2; i < 16; ++i) dd = dd * 10 + static_cast<uint64_t>(buf[i] - '0');
    int ex = 0;
    // The exponent's sign sits at buf[kDigits + 2]; from_chars does not take a leading '+', so it
    // is skipped, while a '-' is read with the number.
    const char* exp = buf + kDigits + 2;
    std::from_chars(*exp == '+' ? exp + 1 : exp, r.ptr, ex);
    // With the expansion exact, the 16th digit decides: 5 or more rounds up, which covers an exact
    // half as well.
    if (buf[16] >= '5') ++dd;
    if (dd == k1e15) {
        dd = k1e14;
        ++ex;
    }
    AD = dd;
    AE = ex;
}

// Two characters for each value 0..99, so Put2 writes a pair with one copy; every caller must pass
// a value below 100.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void Put2(char* p, uint32_t v) {
    std::memcpy(p, kDigitPairs + 2 * v, 2);
}
// Put6 writes six digits of a value below 10^6 and Put8 eight digits of a value below 10^8, both
// with leading zeros.
inline void Put6(char* p, uint32_t v) {
    Put2(p, v / 10000);
    Put2(p + 2, v / 100 % 100);
    Put2(p + 4, v % 100);
}
inline void Put8(char* p, uint32_t v) {
    Put2(p, v / 1000000);
    Put6(p + 2, v % 1000000);
}

// Writes into ABuf, which has room for CSV_NUMBER_MAX_LEN bytes: the copies below are of a fixed
// 16 bytes (cheap) and may write past the text's end.
int RenderGeneral(bool ANegative, uint64_t AD, int AE, char* ABuf) {
    // AD's low eight digits go to dig[7..14] through Put8 and the high seven to dig[0..6]; the
    // rest of dig is zero padding, so the 16-byte copies below read only set bytes.
    char dig[32];
    Put8(dig + 7, static_cast<uint32_t>(AD % 100000000));
    const uint32_t hi = static_cast<uint32_t>(AD / 100000000);  // 7 digits
    dig[0] = static_cast<char>('0' + hi / 1000000);
    Put6(dig + 1, hi % 1000000);
    std::memset(dig + 15, '0', sizeof dig - 15);
    // n is the count of significant digits with trailing zeros dropped, never less than 1.
    int n = 15;
    while (n > 1 && dig[n - 1] == '0') --n;
    const int x = AE + 1;  // digits before the decimal point
    char* p = ABuf;
    *p = '-';
    p += ANegative ? 1 : 0;
    // Scientific form for magnitudes from 1e15 up and below 1e-4. Example 9.99999974737875E-6: AE
    // = -6, x = -5, so the text is the first digit, '.', the other 14 digits and E-6.
    if (x > 15 || x < -3) {
        p[0] = dig[0];
        p[1] = '.';
        std::memcpy(p + 2, dig + 1, 16);
        // With a single digit the '.' is overwritten by 'E', giving texts such as 1E20.
        p += n > 1 ? n + 1 : 1;
        *p++ = 'E';
        int ex = x - 1;
        if (ex < 0) {
            *p++ = '-';
            ex = -ex;
        }
        // Float exponents need at most two digits, so Put2 covers every two-digit case.
        if (ex >= 10) {
            Put2(p, static_cast<uint32_t>(ex));
            p += 2;
        } else {
            *p++ = static_cast<char>('0' + ex);
        }
    } else if (x <= 0) {
        // Magnitude below 1 with x in -3..0: 2 - x keeps "0." and -x zeros. Example 0.001: AD =
        // 10^14, AE = -3, x = -2, so "0.00" is kept and the single digit 1 follows.
        std::memcpy(p, "0.000", 5);
        p += 2 - x;
        std::memcpy(p, dig, 16);
        p += n;
    } else if (n <= x) {
        // The digits past n are zeros: the integer part is the first x of them.
        std::memcpy(p, dig, 16);
        // A whole number: x characters, zeros past n included. Example 1500: AD = 15 x 10^13, n =
        // 2, x = 4.
        p += x;
    } else {
        // Digits split around the point. Example -12.3456783294678: AE = 1, x = 2, so "12", '.',
        // then the 13 digits after them.
        std::memcpy(p, dig, 16);
        p[x] = '.';
        std::memcpy(p + x + 1, dig + x, 16);
        p += n + 1;
    }
    return static_cast<int>(p - ABuf);
}

// Every byte up to the space, control bytes included, counts as blank; bytes from 0x80 up never
// do.
const char* TrimLeft(const char* b, const char* e) {
    while (b < e && static_cast<unsigned char>(*b) <= ' ') ++b;
    return b;
}

const char* TrimRight(const char* b, const char* e) {
    while (e > b && static_cast<unsigned char>(e[-1]) <= ' ') --e;
    return e;
}

constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The plain decimal texts this file holds ("-12.3456783294678", "9.99999974737875E-6"): at most
// 19 digits and a small exponent give a correctly rounded double (both factors exact, one
// rounding), and that double rounds to the correctly rounded float unless it lies exactly
// halfway between two floats. Anything else is left to from_chars.
// Eight ASCII digits at p (little-endian load), and their value.
inline bool Load8Digits(const char* p, uint64_t& AChunk) {
    // Reads eight bytes at p, which the caller must have; the result is true only when every byte
    // is a digit '0'..'9'.
    std::memcpy(&AChunk, p, 8);
    return ((AChunk & 0xF0F0F0F0F0F0F0F0ULL) |
            (((AChunk + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4)) ==
           0x3333333333333333ULL;
}

// The value of the eight digits Load8Digits accepted, with the first digit the most significant.
inline uint32_t Value8Digits(uint64_t AChunk) {
    AChunk -= 0x3030303030303030ULL;
    AChunk = (AChunk * 10) + (AChunk >> 8);
    AChunk = (((AChunk & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
              (((AChunk >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
             32;
    return static_cast<uint32_t>(AChunk);
}

// Digits at p into w; ACount counts them all, leading zeros included.
inline const char* ReadDigits(const char* p, const char* e, uint64_t& w, int& ACount) {
    uint64_t chunk;
    // Eight digits at a time only while the count is at most 11, so a chunk never takes it past 19
    // and w never overflows 64 bits.
    while (e - p >= 8 && ACount <= 11 && Load8Digits(p, chunk)) {
        w = w * 100000000 + Value8Digits(chunk);
        ACount += 8;
        p += 8;
    }
    while (p < e && static_cast<unsigned>(*p - '0') < 10) {
        // A 20th digit stops the read with p on it; the caller then sees a count above 19 and
        // gives up.
        if (++ACount > 19) return p;
        w = w * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    return p;
}

// The plain decimal texts this file holds ("-12.3456783294678", "9.99999974737875E-6"): at most
// 19 digits and a small exponent give a correctly rounded double (both factors exact, one
// rounding), and that double rounds to the correctly rounded float unless it lies exactly
// halfway between two floats. Anything else is left to from_chars.
bool FastTextToFloat(const char* b, const char* e, float& AValue) {
    const char* p = b;
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    uint64_t w = 0;
    int count = 0;
    const char* start = p;
    p = ReadDigits(p, e, w, count);
    bool any = p != start;
    int exp10 = 0;
    if (p < e && *p == '.') {
        ++p;
        start = p;
        const int before = count;
        p = ReadDigits(p, e, w, count);
        any = any || p != start;
        // Digits after the point lower the exponent by their number. Example -12.3456783294678: w
        // = 123456783294678, count = 15, before = 2, so exp10 = -13.
        exp10 = before - count;
    }
    if (count > 19) return false;
    if (!any) return false;
    if (p < e && (*p == 'E' || *p == 'e')) {
        ++p;
        bool eneg = false;
        if (p < e && (*p == '-' || *p == '+')) eneg = *p++ == '-';
        int x = 0;
        const char* first = p;
        // At most four exponent digits; a longer exponent leaves p short of e, and the text goes
        // to from_chars.
        while (p < e && static_cast<unsigned>(*p - '0') < 10 && p - first < 4)
            x = x * 10 + (*p++ - '0');
        if (p == first) return false;
        exp10 += eneg ? -x : x;
    }
    if (p != e) return false;
    // Zero needs no scaling and keeps the sign the text gave it.
    if (w == 0) {
        AValue = negative ? -0.0f : 0.0f;
        return true;
    }
    // w must convert to double exactly (at most 2^53) and 10^|exp10| must be exact (up to 10^22),
    // so d below carries a single rounding.
    if (w > (uint64_t{1} << 53) || exp10 < -22 || exp10 > 22) return false;
    double d = static_cast<double>(w);
    d = exp10 < 0 ? d / kExactPow10[-exp10] : d * kExactPow10[exp10];
    // Outside the normal floats, or exactly halfway between two: from_chars decides.
    if (!(d >= static_cast<double>(FLT_MIN) && d <= static_cast<double>(FLT_MAX))) return false;
    // A double has 29 more mantissa bits than a float; when those bits are exactly a 1 followed by
    // zeros, d sits on a tie and converting it again could differ from a direct conversion.
    if ((std::bit_cast<uint64_t>(d) & 0x1FFFFFFF) == 0x10000000) return false;
    const float f = static_cast<float>(d);
    AValue = negative ? -f : f;
    return true;
}

// Reads the whole text as an integer: blanks are trimmed, one leading '+' is allowed only before a
// digit, and any trailing character or out-of-range value fails.
bool TextToInt64(const char* b, const char* e, int64_t& AValue) {
    b = TrimLeft(b, e);
    e = TrimRight(b, e);
    if (b < e && *b == '+') {
        ++b;
        if (b == e || *b < '0' || *b > '9') return false;
    }
    if (b == e) return false;
    const auto r = std::from_chars(b, e, AValue);
    return r.ec == std::errc() && r.ptr == e;
}

// ---------------------------------------------------------------------------------------------
// Writing

// A text written into a line must not split it: "," becomes ";", CR and LF a blank.
QString CsvText(QString AText) {
    for (QChar& c : AText) {
        if (c == QLatin1Char(','))
            c = QLatin1Char(';');
        else if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return AText;
}

template <size_t N>
QString CsvText(const char (&AText)[N]) {
    // A fixed-size meter text array becomes a QString through MeterTextToString, then gets the
    // same separator cleaning.
    return CsvText(MeterTextToString(AText));
}

QString IntText(int64_t AValue) {
    return QString::number(AValue);
}

QString BoolText(uint8_t AFlag) {
    return AFlag ? QStringLiteral("1") : QStringLiteral("0");
}

// Fixed-decimal text through fCsvFormatFixed, with trailing zeros of the fraction dropped.
QString FixedText(float AValue, int ADecimals) {
    char buf[CSV_NUMBER_MAX_LEN];
    return QString::fromLatin1(buf, fCsvFormatFixed(AValue, ADecimals, buf));
}

QString GeneralText(float AValue) {
    char buf[CSV_NUMBER_MAX_LEN];
    return QString::fromLatin1(buf, fCsvFormatGeneral(AValue, buf));
}

// The zero of the original date-time type, written for a head time that was never set.
constexpr int64_t kZeroCsvTime = -2209161600000LL;  // 1899-12-30 00:00:00

QString HeadTimeText(const QDateTime& ATime) {
    // A head time without a valid date is written as kZeroCsvTime.
    return CsvTimeToStr(ATime.date().isValid() ? DateTimeToCsvTime(ATime) : kZeroCsvTime);
}

// WriteRows writes temperature channels with two fixed decimals and every other channel with 15
// significant digits.
bool IsTemperatureClass(uint8_t AUnitClass) {
    return AUnitClass == UnitClass::DegC || AUnitClass == UnitClass::DegF;
}

// Output through a reusable buffer, so that a row costs no allocation.
class TCsvSink {
public:
    // A long recording goes out in large writes: each write to the file costs more than its
    // bytes (256 KiB instead of 64 KiB took about 9% off writing a million rows). A short file
    // keeps a buffer below the size for which allocators map and unmap memory of their own.
    static constexpr size_t kSmallSize = 64 * 1024;
    static constexpr size_t kLargeSize = 256 * 1024;
    // From this many rows on, the constructor picks kLargeSize.
    static constexpr size_t kLargeFromRows = 4096;

    // The buffer is not cleared: only what was written into it is ever read, and clearing it
    // would cost more than writing a short file.
    TCsvSink(QIODevice& ADevice, size_t ARows)
        : FDevice(ADevice),
          FSize(ARows >= kLargeFromRows ? kLargeSize : kSmallSize),
          FBuf(std::make_unique_for_overwrite<char[]>(FSize)) {}

    // Room for at least ALen bytes at the returned pointer; Advance() with the end written.
    char* Room(size_t ALen) {
        // Flushing first keeps earlier output in order; only then is a request larger than the
        // whole buffer met with a new buffer of that size, which loses nothing because FUsed is
        // zero after Flush.
        if (FUsed + ALen > FSize) Flush();
        if (ALen > FSize) {
            FBuf = std::make_unique_for_overwrite<char[]>(ALen);
            FSize = ALen;
        }
        return FBuf.get() + FUsed;
    }
    // AEnd must point into the space the last Room returned; FUsed becomes that end's offset.
    void Advance(const char* AEnd) { FUsed = static_cast<size_t>(AEnd - FBuf.get()); }

    void Line(const QStringList& AFields) {
        const QByteArray bytes = AFields.join(QLatin1Char(',')).toUtf8();
        // Two more bytes for CR LF.
        char* p = Room(static_cast<size_t>(bytes.size()) + 2);
        std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
        p += bytes.size();
        *p++ = '\r';
        *p++ = '\n';
        Advance(p);
    }

    bool Flush() {
        // After the first failure nothing more is written, but FUsed is still reset, so Room keeps
        // giving space and the caller can finish or stop.
        if (FOk && FUsed > 0) {
            // errno is cleared so that fWriteFailureReason sees only what this write set.
            errno = 0;
            const qint64 n = FDevice.write(FBuf.get(), static_cast<qint64>(FUsed));
            if (n != static_cast<qint64>(FUsed)) {
                FOk = false;
                FError = fWriteFailureReason(FDevice, errno);
            }
        }
        FUsed = 0;
        return FOk;
    }

    bool Ok() const { return FOk; }
    const QString& Error() const { return FError; }

private:
    QIODevice& FDevice;
    size_t FSize;
    std::unique_ptr<char[]> FBuf;
    size_t FUsed = 0;
    bool FOk = true;
    QString FError;
};

void WriteHead(TCsvSink& AOut, const TZOR8CSVFileHead& H, int64_t ARowCount) {
    const TZOR8FileTitleName& T = H.TitleData;
    const int lang = gSystemRunData.LanguageID;
    // Label A, the file value, label B, then one value per channel.
    auto line = [&](const char(&ALabelA)[ZOR8_CSV_TEXT_LEN], const QString& AValue,
                    const char(&ALabelB)[ZOR8_CSV_TEXT_LEN], auto AChannelValue) {
        // The head value and the per-channel texts pass through CsvText, so no label, name or
        // serial number can add a field to the line.
        QStringList f{CsvText(ALabelA), AValue, CsvText(ALabelB)};
        for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) f << AChannelValue(c);
        AOut.Line(f);
    };
    const auto& D = H.ChannelDef;
    const auto& L = H.ChannelLimitData;

    line(T.LabelMeterModelName, CsvText(H.MeterModelName), T.LabelChannel,
         [](size_t c) { return IntText(static_cast<int64_t>(c) + 1); });
    line(T.LabelMeterOrgName, CsvText(H.MeterIDName), T.LabelChannelIsValid,
         [&](size_t c) { return BoolText(D[c].DefIsValid); });
    line(T.LabelFirmwareVersion, CsvText(H.FirmwareVersion), T.LabelSensorModel,
         [&](size_t c) { return CsvText(D[c].SensorModuleName); });
    line(T.LabelMeterSN, CsvText(H.MeterSN), T.LabelSenserSN,
         [&](size_t c) { return CsvText(D[c].SensorSN); });
    line(T.LabelChannelNumber, IntText(H.ChannelNumber), T.LabelSensorCoefficient,
         [&](size_t c) { return FixedText(D[c].SensorCoefficient, 3); });
    line(T.LabelSampleRate, CsvText(H.SampleRateName), T.LabelSensorType,
         [&](size_t c) { return CsvText(fGetSensorTypeName(lang, D[c].SensorTypeID)); });
    line(T.LabelIsSupportAT, BoolText(H.IsSupportAT), T.LabelSensorUnit,
         [&](size_t c) { return CsvText(fGetUnitClassName(L[c].DestUnitClass)); });
    line(T.LabelBeginTime, HeadTimeText(H.BeginTime), T.LabelHighLimit,
         [&](size_t c) { return FixedText(L[c].SensorUpperLimit, 3); });
    line(T.LabelEndTime, HeadTimeText(H.EndTime), T.LabelLowLimit,
         [&](size_t c) { return FixedText(L[c].SensorLowerLimit, 3); });
    line(T.LabelRecordLength, IntText(ARowCount), T.LabelIsAlarm,
         [&](size_t c) { return BoolText(D[c].IsEnableAlarm); });
    line(T.LabelBeginSampleIndex, IntText(H.BeginSampleIndex), T.LabelAlarmHighLimit,
         [&](size_t c) { return FixedText(L[c].AlarmUpperLimit, 3); });
    line(T.LabelEndSampleIndex, IntText(H.EndSampleIndex), T.LabelAlarmLowLimit,
         [&](size_t c) { return FixedText(L[c].AlarmLowerLimit, 3); });

    AOut.Line({CsvText(T.LabelFileCreateMode), IntText(H.FileCreateTypeID),
               CsvText(T.LabelFileEndMode), IntText(H.FileEndTypeID),
               CsvText(T.LabelGPSDataIsValid), BoolText(H.GPSDataIsValid),
               CsvText(T.LabelLongitude), GeneralText(H.LongitudeValue), CsvText(T.LabelLatitude),
               GeneralText(H.LatitudeValue)});

    QStringList columns{CsvText(T.LabelSampleIndex),
                        CsvText(CsvHeadText(T.LabelAT) + QLatin1Char('(') +
                                fGetUnitClassName(H.TemperatureUnitClass) + QLatin1Char(')')),
                        CsvText(T.LabelTime)};
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        columns << CsvText(fGetSensorTypeName(lang, D[c].SensorTypeID) + QString::number(c + 1));
    AOut.Line(columns);
}

// Longest row: index, AT, time and eight values with their separators and the line end.
constexpr size_t kMaxRowLen = 12 + CSV_NUMBER_MAX_LEN + 2 + 32 + 8 * (CSV_NUMBER_MAX_LEN + 1) + 2;

// Reads the store's columns run by run: rebuilding each row first would cost about 6% of the
// whole write.
void WriteRows(TCsvSink& AOut, const TZOR8CSVFileHead& H, const TZOR8csvRunDataMap& ARows) {
    // Decided once per write rather than once per row.
    bool temperature[ZOR8_CHANNEL_NUM];
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        temperature[c] = IsTemperatureClass(H.ChannelLimitData[c].DestUnitClass);
    const bool withAT = H.IsSupportAT != 0;
    for (size_t run = 0; run < ARows.fRunCount(); ++run) {
        const TSampleStore::TColumns col = ARows.fRun(run);
        const size_t stride = col.Stride;
        for (uint32_t i = 0; i < col.Count; ++i) {
            char* p = AOut.Room(kMaxRowLen);
            // The index takes at most 12 bytes of the kMaxRowLen reserved for the row.
            p = std::to_chars(p, p + 12, col.Keys[i]).ptr;
            *p++ = ',';
            // Without AT support the field is '-', which the reader fails to parse as a float and
            // so reads as 0.
            if (withAT) {
                p += fCsvFormatFixed(col.AT[i], 3, p);
            } else {
                *p++ = '-';
            }
            *p++ = ',';
            p += FormatCsvTime(col.Time(i), p);
            uint32_t valid = col.Valid[i];    // bit 0: the channel at hand
            const float* v = col.Values + i;  // channel by channel, Stride apart
#pragma GCC unroll 8
            for (uint32_t c = 0; c < ZOR8_CHANNEL_NUM; ++c, v += stride, valid >>= 1) {
                *p++ = ',';
                // An invalid channel gets '-', which Row reads as a channel without a value.
                if (!(valid & 1u))
                    *p++ = '-';
                else if (temperature[c])
                    p += fCsvFormatFixed(*v, 2, p);
                else
                    p += fCsvFormatGeneral(*v, p);
            }
            *p++ = '\r';
            *p++ = '\n';
            // Commits the row; after a failed flush the loop stops instead of formatting rows that
            // could not be written.
            AOut.Advance(p);
            if (!AOut.Ok()) return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

struct TField {
    const char* b;
    const char* e;
    bool IsEmptyTrimmed() const { return TrimLeft(b, e) == e; }
};

// Fields beyond the eighth channel are never read, so a line is split into at most 11.
constexpr int kReadFields = 11;

// Splits at commas into at most AMax fields; once AMax is reached the rest of the line is ignored,
// and an empty field after a final comma is not counted.
int SplitFields(const char* b, const char* e, TField* AFields, int AMax) {
    int n = 0;
    const char* p = b;
    while (n < AMax) {
        const char* c = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(e - p)));
        if (!c) {
            if (p < e) AFields[n++] = {p, e};
            break;
        }
        AFields[n++] = {p, c};
        p = c + 1;
    }
    return n;
}

class TCsvParser {
public:
    TCsvParser(const char* AData, size_t ASize, TZOR8CSVFileHead& AHead) : FHead(AHead) {
        // A UTF-8 byte order mark is skipped before the encoding check.
        if (ASize >= 3 && std::memcmp(AData, "\xEF\xBB\xBF", 3) == 0) {
            AData += 3;
            ASize -= 3;
        }
        FData = AData;
        FEnd = AData + ASize;
        // The whole file is checked once; a file that is not valid UTF-8 is decoded field by field
        // with the legacy codec.
        FUtf8 = fIsValidUtf8(AData, ASize);
        if (!FUtf8) FDecoder = QStringDecoder(CsvLegacyCodec().constData());
    }

    bool Run() {
        for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
            TZOR8ChannelRunConfigData& d = FHead.ChannelDef[c];
            d.ChannelID = static_cast<uint8_t>(c + 1);
            d.DefIsValid = 0;
            d.SettingUnitClass = 0;
            FHead.ChannelLimitData[c] = TZOR8ChannelLimitData{};
        }
        bool any = false;
        int lineNo = 0;
        const char* p = FData;
        while (p < FEnd) {
            const char* lf =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(FEnd - p)));
            const char* stop = lf ? lf : FEnd;
            const char* cr =
                static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(stop - p)));
            const char* lineEnd = cr ? cr : stop;
            // CR LF is one line end; a CR alone ends a line too.
            const char* next = cr ? (cr + 1 == lf ? lf + 1 : cr + 1) : (lf ? lf + 1 : FEnd);
            // Blank lines still take a number, so head lines are found by their position in the
            // file, not by their content.
            ++lineNo;
            if (TrimLeft(p, lineEnd) != lineEnd) {
                TField f[kReadFields];
                const int n = SplitFields(p, lineEnd, f, kReadFields);
                // Run's result is true when at least one line had text.
                if (n > 0) any = true;
                Line(lineNo, f, n);
            }
            p = next;
        }
        // Rows that came out of order are merged once, after every line has been read.
        if (!FPending.empty()) FHead.Rows().AddRows(std::move(FPending));
        // A file without its channel count line counts as one of all eight channels, like a
        // count that is not a number.
        if (!FChannelNumberRead &&
            (FHead.ChannelNumber < 1 || FHead.ChannelNumber > static_cast<int>(ZOR8_CHANNEL_NUM)))
            FHead.ChannelNumber = ZOR8_CHANNEL_NUM;
        return any;
    }

private:
    // Text in the file's encoding: UTF-8, the legacy codec, or Latin-1 when the decoder does not
    // know that codec name. The decoder is reset so that no field continues a sequence the
    // previous one left open.
    QString Text(const TField& F) {
        const qsizetype n = F.e - F.b;
        if (FUtf8) return QString::fromUtf8(F.b, n);
        if (!FDecoder.isValid()) return QString::fromLatin1(F.b, n);
        FDecoder.resetState();
        return FDecoder.decode(QByteArrayView(F.b, n));
    }
    QString TrimmedText(const TField& F) { return Text(Trimmed(F)); }
    static TField Trimmed(const TField& F) {
        const char* b = TrimLeft(F.b, F.e);
        return {b, TrimRight(b, F.e)};
    }
    // Trimmed field is neither empty nor "0".
    static uint8_t Flag(const TField& F) {
        const TField t = Trimmed(F);
        // Example: "0" and "" give 0; "1", "00" or "yes" give 1.
        return (t.e == t.b || (t.e - t.b == 1 && *t.b == '0')) ? 0 : 1;
    }
    static bool IsDash(const TField& F) {
        const TField t = Trimmed(F);
        return t.e - t.b == 1 && *t.b == '-';
    }
    static int64_t Int(const TField& F, int64_t ADefault, int64_t AMin, int64_t AMax) {
        int64_t v = 0;
        // Text that is not a number, or a number outside AMin..AMax, yields ADefault, not a
        // clamped value.
        if (!TextToInt64(F.b, F.e, v) || v < AMin || v > AMax) return ADefault;
        return v;
    }
    static float Float(const TField& F, float ADefault) {
        float v = 0.0f;
        return fCsvTextToFloat(F.b, F.e, v) ? v : ADefault;
    }
    const QDateTime& Now() {
        // The current time is taken once per parser, and only when a time text needs it.
        if (!FNow.isValid()) FNow = TCommonFunc::Now();
        return FNow;
    }
    QDateTime HeadTime(const TField& F) { return StrToDateTimeYMD(Text(F), Now()); }
    // The numeric form that ParseCsvTime reads is tried first; any other text goes through
    // StrToDateTimeYMD with Now().
    int64_t RowTime(const TField& F) {
        int64_t t = 0;
        if (ParseCsvTime(F.b, static_cast<size_t>(F.e - F.b), t)) return t;
        return DateTimeToCsvTime(StrToDateTimeYMD(Text(F), Now()));
    }
    template <size_t N>
    void SetText(char (&ADest)[N], const TField& F) {
        StringToMeterText(Text(F), ADest);
    }
    // A limit read in the display unit; the definition holds it in the source unit.
    static float ToSource(const TZOR8ChannelLimitData& ALimit, float AValue) {
        // r starts as the value read, so it stays unchanged if fConvertUnitValue does not write to
        // it.
        float r = AValue;
        fConvertUnitValue(ALimit.DestUnitClass, ALimit.SourUnitClass, r, AValue);
        return r;
    }

    void Line(int ALineNo, const TField* F, int ACount) {
        TZOR8CSVFileHead& H = FHead;
        // Lines from 15 on are rows; a row needs at least its index, AT and time fields.
        if (ALineNo >= 15) {
            if (ACount >= 3) Row(F, ACount);
            return;
        }
        if (ALineNo == 1) {
            if (ACount >= 2) SetText(H.MeterModelName, F[1]);
            return;
        }
        if (ALineNo == 14) {
            // Celsius unless the name between the parentheses of the AT column head is a known
            // unit.
            H.TemperatureUnitClass = UnitClass::DegC;
            if (ACount >= 2) {
                const QString s = Text(F[1]);
                const qsizetype open = s.indexOf(QLatin1Char('('));
                const qsizetype close = open < 0 ? -1 : s.indexOf(QLatin1Char(')'), open + 1);
                uint8_t cls = 0;
                uint16_t type = 0;
                if (close > open && fGetUnitIDByName(s.mid(open + 1, close - open - 1), cls, type))
                    H.TemperatureUnitClass = cls;
            }
            return;
        }
        if (ACount < 4) return;
        if (ALineNo == 13) {
            // Both types are read as 32-bit integers and stored in a byte; unreadable text gives
            // 0.
            H.FileCreateTypeID = static_cast<uint8_t>(Int(F[1], 0, INT32_MIN, INT32_MAX));
            H.FileEndTypeID = static_cast<uint8_t>(Int(F[3], 0, INT32_MIN, INT32_MAX));
            H.GPSDataIsValid = ACount > 5 ? Flag(F[5]) : 0;
            H.LongitudeValue = ACount > 7 ? Float(F[7], 0.0f) : 0.0f;
            H.LatitudeValue = ACount > 9 ? Float(F[9], 0.0f) : 0.0f;
            return;
        }
        // Channel values start at field 3; a short line sets only the channels it holds.
        const int channels = std::min(ACount - 3, static_cast<int>(ZOR8_CHANNEL_NUM));
        for (int c = 0; c < channels; ++c) Channel(ALineNo, static_cast<size_t>(c), F[3 + c]);
        const TField& v = F[1];
        switch (ALineNo) {
            case 2:
                SetText(H.MeterIDName, v);
                break;
            case 3:
                SetText(H.FirmwareVersion, v);
                break;
            case 4:
                SetText(H.MeterSN, v);
                break;
            case 5:
                // A count outside the eight channel records is brought back into them.
                FChannelNumberRead = true;
                // Example: 12 becomes 8, 0 becomes 1, and text that is not a number becomes 8.
                H.ChannelNumber = static_cast<int32_t>(std::clamp<int64_t>(
                    Int(v, ZOR8_CHANNEL_NUM, INT32_MIN, INT32_MAX), 1, ZOR8_CHANNEL_NUM));
                break;
            case 6:
                SetText(H.SampleRateName, v);
                break;
            case 7:
                H.IsSupportAT = Flag(v);
                break;
            case 8:
                H.BeginTime = HeadTime(v);
                break;
            case 9:
                H.EndTime = HeadTime(v);
                break;
            case 10:
                H.RecordLength = static_cast<int32_t>(Int(v, 0, INT32_MIN, INT32_MAX));
                break;
            case 11:
                H.BeginSampleIndex = static_cast<uint32_t>(Int(v, 0, 0, UINT32_MAX));
                break;
            case 12:
                H.EndSampleIndex = static_cast<uint32_t>(Int(v, 0, 0, UINT32_MAX));
                break;
            default:
                break;
        }
    }

    void Channel(int ALineNo, size_t c, const TField& F) {
        TZOR8ChannelRunConfigData& d = FHead.ChannelDef[c];
        TZOR8ChannelLimitData& l = FHead.ChannelLimitData[c];
        switch (ALineNo) {
            case 2:
                d.DefIsValid = l.DefIsValid = Flag(F);
                break;
            case 3:
                SetText(d.SensorModuleName, F);
                break;
            case 4:
                SetText(d.SensorSN, F);
                break;
            case 5:
                d.SensorCoefficient = Float(F, 1.0f);
                break;
            case 6: {
                const uint8_t type = fGetSensorTypeIDByName(TrimmedText(F));
                d.SensorTypeID = l.SensorTypeID = type;
                l.SourUnitClass = fGetDefaultUnitClassBySensorType(type);
                break;
            }
            case 7: {
                uint8_t cls = 0;
                uint16_t type = 0;
                if (fGetUnitIDByName(TrimmedText(F), cls, type)) l.DestUnitClass = cls;
                break;
            }
            case 8:
                l.SensorUpperLimit = Float(F, 0.0f);
                d.SensorUpperLimit = ToSource(l, l.SensorUpperLimit);
                break;
            case 9:
                l.SensorLowerLimit = Float(F, 0.0f);
                d.SensorLowerLimit = ToSource(l, l.SensorLowerLimit);
                break;
            case 10:
                d.IsEnableAlarm = l.IsEnableAlarm = Flag(F);
                break;
            case 11:
                l.AlarmUpperLimit = Float(F, 0.0f);
                d.AlarmUpperLimit = ToSource(l, l.AlarmUpperLimit);
                break;
            case 12:
                l.AlarmLowerLimit = Float(F, 0.0f);
                d.AlarmLowerLimit = ToSource(l, l.AlarmLowerLimit);
                break;
            default:
                break;
        }
    }

    void Row(const TField* F, int ACount) {
        TZOR8csvRunData r;
        // A negative or unreadable index becomes 0.
        r.SampleIndex = static_cast<uint32_t>(Int(F[0], 0, 0, UINT32_MAX));
        r.ATValue = Float(F[1], 0.0f);
        r.AcquisitionTime = RowTime(F[2]);
        const int channels = std::min(ACount - 3, static_cast<int>(ZOR8_CHANNEL_NUM));
        for (int c = 0; c < channels; ++c) {
            const TField& v = F[3 + c];
            // "-" marks a channel without a value.
            if (!FHead.ChannelDef[static_cast<size_t>(c)].DefIsValid || IsDash(v)) continue;
            r.ZOR8RealData[static_cast<size_t>(c)].IsValid = 1;
            r.ZOR8RealData[static_cast<size_t>(c)].Value = Float(v, 0.0f);
        }
        // Rows in ascending order go straight in; others are merged once at the end.
        TZOR8csvRunDataMap& rows = FHead.Rows();
        // A sorted file costs one append per row; an index equal to the last also goes in
        // directly.
        if (rows.IsEmpty() || rows.LastKey() <= r.SampleIndex)
            rows.AddOrSetValue(r);
        else
            FPending.push_back(r);
    }

    // The head being filled; the parser writes into it in place.
    TZOR8CSVFileHead& FHead;
    const char* FData = nullptr;
    const char* FEnd = nullptr;
    bool FUtf8 = true;
    QStringDecoder FDecoder;
    QDateTime FNow;
    bool FChannelNumberRead = false;
    // Rows whose index came below the last one already in the map.
    std::vector<TZOR8csvRunData> FPending;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

void SetCsvLegacyCodec(const QByteArray& AName) {
    // Only parsers created after this call use the new codec.
    gCsvLegacyCodec = AName;
}

QByteArray CsvLegacyCodec() {
    return gCsvLegacyCodec;
}

// Example 1.5f with 3 decimals: scaled = 1500, u = 1500, whole part 1, fraction 500 shortened to
// 5, text "1.5". A negative value that rounds to 0 is written without a minus sign.
int fCsvFormatFixed(float AValue, int ADecimals, char* ABuf) {
    if (!std::isfinite(AValue)) return PutNonFinite(AValue, ABuf);
    // More than seven decimals would run past kPow10D and past the exactness described below.
    const int dec = std::clamp(ADecimals, 0, 7);
    // A float has 24 significant bits and 10^7 needs 24 more, so the scaled value is exact in a
    // double, and below 2^52 adding one half and cutting the fraction rounds it exactly.
    const double scaled = static_cast<double>(AValue) * kPow10D[dec];
    char* p = ABuf;
    // 4e15 is below 2^52, the bound the comment above relies on.
    if (std::fabs(scaled) < 4e15) {
        const uint64_t u = static_cast<uint64_t>(std::fabs(scaled) + 0.5);
        if (scaled < 0.0 && u != 0) *p++ = '-';
        p = std::to_chars(p, p + 24, u / kPow10U[dec]).ptr;
        uint64_t fp = u % kPow10U[dec];
        int frac = dec;
        while (frac > 0 && fp % 10 == 0) {
            fp /= 10;
            --frac;
        }
        if (frac > 0) {
            *p++ = '.';
            // The fraction is filled right to left into frac places, keeping inner zeros: 1.05f
            // with 2 decimals gives u = 105, fp = 5 and the text "1.05".
            for (int i = frac - 1; i >= 0; --i) {
                p[i] = static_cast<char>('0' + fp % 10);
                fp /= 10;
            }
            p += frac;
        }
    } else {
        // Beyond 2^24 every float is a whole number.
        if (AValue < 0) *p++ = '-';
        // 48 bytes hold the 39 digits of the largest float.
        p = std::to_chars(p, p + 48, std::fabs(static_cast<double>(AValue)),
                          std::chars_format::fixed, 0)
                .ptr;
    }
    return static_cast<int>(p - ABuf);
}

int fCsvFormatGeneral(float AValue, char* ABuf) {
    if (!std::isfinite(AValue)) return PutNonFinite(AValue, ABuf);
    // Both +0 and -0 are written as "0".
    if (AValue == 0.0f) {
        ABuf[0] = '0';
        return 1;
    }
    const bool negative = AValue < 0.0f;
    const float mag = std::fabs(AValue);
    uint64_t d = 0;
    int e = 0;
    // The integer path covers 1e-5 to below 1e15; other magnitudes, and the rare case it cannot
    // settle, use the exact decimal expansion.
    if (!FastDigits15(mag, d, e)) SlowDigits15(mag, d, e);
    return RenderGeneral(negative, d, e, ABuf);
}

// QString forms of the two number formats for callers outside this file.
QString fCsvFloatToStrF(float AValue, int ADecimals) {
    return FixedText(AValue, ADecimals);
}

QString fCsvFloatToStrG(float AValue) {
    return GeneralText(AValue);
}

bool fCsvTextToFloat(const char* ABegin, const char* AEnd, float& AValue) {
    const char* b = TrimLeft(ABegin, AEnd);
    const char* e = TrimRight(b, AEnd);
    // A leading '+' is accepted here because neither from_chars nor FastTextToFloat takes it; "+-"
    // is rejected.
    if (b < e && *b == '+') {
        ++b;
        if (b < e && *b == '-') return false;
    }
    if (b == e) return false;
    if (FastTextToFloat(b, e, AValue)) return true;
    float v = 0.0f;
    // from_chars also reads back the NAN, INF and -INF texts that PutNonFinite writes.
    const auto r = std::from_chars(b, e, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != e) return false;
    AValue = v;
    return true;
}

void pPrepareCSVFileLabel(TZOR8CSVFileHead& AHead) {
    const int lang = gSystemRunData.LanguageID;
    // Language IDs 1 to 3 reload the labels; any other ID keeps the labels gFileLabel already
    // holds.
    if (lang >= 1 && lang <= 3) gFileLabel = fGetFileLabel(lang);
    const TFileLabel& L = gFileLabel;
    TZOR8FileTitleName& T = AHead.TitleData;
    SetCsvHeadText(T.LabelMeterModelName, L.LabelZORModel);
    SetCsvHeadText(T.LabelMeterOrgName, L.LabelMeterIDName);
    SetCsvHeadText(T.LabelFirmwareVersion, L.LabelFirmwareVersion);
    SetCsvHeadText(T.LabelChannel, L.LabelChannelIDName);
    SetCsvHeadText(T.LabelChannelIsValid, L.LabelChannelIsValid);
    SetCsvHeadText(T.LabelSensorModel, L.LabelSensorModel);
    SetCsvHeadText(T.LabelSenserSN, L.LabelSenserSN);
    SetCsvHeadText(T.LabelSensorCoefficient, L.LabelSensorCoefficient);
    SetCsvHeadText(T.LabelSensorType, L.LabelSensorType);
    SetCsvHeadText(T.LabelSensorUnit, L.LabelSensorUnit);
    SetCsvHeadText(T.LabelSampleRate, L.LabelSampleRate);
    SetCsvHeadText(T.LabelHighLimit, L.LabelHighLimit);
    SetCsvHeadText(T.LabelLowLimit, L.LabelLowLimit);
    SetCsvHeadText(T.LabelAlarmHighLimit, L.LabelAlarmHighLimit);
    SetCsvHeadText(T.LabelAlarmLowLimit, L.LabelAlarmLowLimit);
    SetCsvHeadText(T.LabelIsAlarm, L.LabelIsAlarm);
    SetCsvHeadText(T.LabelBeginSampleIndex, L.LabelBeginSampleIndex);
    SetCsvHeadText(T.LabelEndSampleIndex, L.LabelEndSampleIndex);
    SetCsvHeadText(T.LabelSampleIndex, L.LabelSampleIndex);
    SetCsvHeadText(T.LabelFileCreateMode, L.LabelFileCreateMode);
    SetCsvHeadText(T.LabelFileEndMode, L.LabelFileEndMode);
    SetCsvHeadText(T.LabelGPSDataIsValid, L.LabelGPSDataIsValid);
    SetCsvHeadText(T.LabelLongitude, L.LabelLongitude);
    SetCsvHeadText(T.LabelLatitude, L.LabelLatitude);
    SetCsvHeadText(T.LabelBeginTime, L.LabelBeginTime);
    SetCsvHeadText(T.LabelEndTime, L.LabelEndTime);
    SetCsvHeadText(T.LabelRecordLength, L.LabelRecordLength);
    SetCsvHeadText(T.LabelTime, L.LabelTime);
    SetCsvHeadText(T.LabelAT, L.LabelAT);
    SetCsvHeadText(T.LabelChannelNumber, L.LabelChannelNumber);
    SetCsvHeadText(T.LabelIsSupportAT, L.LabelIsSupportAT);
    SetCsvHeadText(T.LabelMeterSN, L.LabelMeterSN);
}

bool fWriteZOR8CSVToDevice(QIODevice& ADevice, const TZOR8CSVFileHead& AHead, QString& AErrMsg) {
    // A head without rows still writes the full head, with a row count of 0 and no rows.
    static const TZOR8csvRunDataMap kNoRows;
    const TZOR8csvRunDataMap& rows = AHead.csvData ? *AHead.csvData : kNoRows;
    // The row count decides the buffer size.
    TCsvSink out(ADevice, rows.Size());
    WriteHead(out, AHead, static_cast<int64_t>(rows.Size()));
    WriteRows(out, AHead, rows);
    // The final flush sends what the buffer holds and reports the first write failure of the whole
    // file.
    if (!out.Flush()) {
        AErrMsg = out.Error();
        return false;
    }
    return true;
}

namespace {

// The rows are in a CSV on disk now: their journal is not needed any more.
void pRetireJournal(TZOR8CSVFileHead& AHead) {
    // The crash point sits between the saved CSV and the journal's removal, so a kill there leaves
    // both on disk.
    if (!AHead.Journal) return;
    if (fCrashPointDue("csv-saved")) pCrashNow();
    AHead.Journal->pRemove();
    AHead.Journal.reset();
}

}  // namespace

// The message in the current language; the bare reason goes to callers separately.
QString fCsvWriteFailedText(const QString& AFileName, const QString& AReason) {
    return fLangText(QStringLiteral("写ZOR8文件[%1]失败,Err=%2"),
                     QStringLiteral("Writing the ZOR8 file [%1] failed, Err=%2"),
                     QStringLiteral("L'écriture du fichier ZOR8 [%1] a échoué, Err=%2"))
        .arg(AFileName, AReason);
}

bool fWriteZOR8CSVFile(const QString& AFileName, TZOR8CSVFileHead& AHead, QString& AErrMsg,
                       QString* AReason) {
    // AErrMsg gets the full message and AReason, when given, the bare reason.
    auto fail = [&](const QString& AWhy) {
        AErrMsg = fCsvWriteFailedText(AFileName, AWhy);
        if (AReason) *AReason = AWhy;
        return false;
    };
    try {
        TCheckedFile file(AFileName);
        if (!file.Open()) return fail(file.Reason());
        pPrepareCSVFileLabel(AHead);
        // Without csvData nothing goes through the device, and RecordLength keeps its value.
        int32_t rowCount = AHead.RecordLength;
        if (AHead.csvData) {
            QString err;
            if (!fWriteZOR8CSVToDevice(file.Device(), AHead, err)) {
                // Cancelled before returning, so the partly written file is not committed.
                file.Cancel();
                return fail(err);
            }
            rowCount = AHead.csvData->Count();
        }
        if (fCrashPointDue("csv-write")) {
            // Killed with part of the file on disk beside the target.
            static_cast<QFileDevice&>(file.Device()).flush();
            pCrashNow();
        }
        // The head is marked saved and its journal removed only after Commit succeeds; a failed
        // commit leaves RecordLength, FileState and the journal as they were.
        if (!file.Commit()) return fail(file.Reason());
        AHead.RecordLength = rowCount;
        AHead.FileState = FileState_SAVED;
        pRetireJournal(AHead);
        return true;
    } catch (const std::exception& e) {
        return fail(ExceptionText(e));
    }
}

bool pSaveZOR8CSVFileAs(const QString& AFileName, TZOR8CSVFileHead& AHead, QString& AErrMsg,
                        QString* AReason) {
    // On success AErrMsg stays empty, since fWriteZOR8CSVFile sets it only on failure.
    AErrMsg.clear();
    return fWriteZOR8CSVFile(AFileName, AHead, AErrMsg, AReason);
}

QString fZOR8CSVDataDir(const QString& ABaseDir) {
    // An empty base means the current working directory.
    const QString base = ABaseDir.isEmpty() ? QDir::currentPath() : ABaseDir;
    return QDir(base).filePath(QStringLiteral("Data"));
}

// Gives Data/<subdir>/<name>.csv with each part passed through SanitizeFileName, with Temp and
// NoName as its fallbacks; an empty subdir puts the file straight in Data.
QString fZOR8CSVDataFilePath(const QString& ASubDir, const QString& AFileName,
                             const QString& ABaseDir) {
    QString dir = fZOR8CSVDataDir(ABaseDir);
    if (!ASubDir.isEmpty())
        dir += QLatin1Char('/') + SanitizeFileName(ASubDir, QStringLiteral("Temp"));
    return dir + QLatin1Char('/') + SanitizeFileName(AFileName, QStringLiteral("NoName")) +
           QStringLiteral(".csv");
}

QString fFreeDataFilePath(const QString& APath) {
    // A dangling symlink counts as taken: exists() follows the link and would report it absent.
    const auto taken = [](const QString& APathToTest) {
        const QFileInfo info(APathToTest);
        return info.exists() || info.isSymLink();
    };
    if (!taken(APath)) return APath;
    const QFileInfo info(APath);
    // completeBaseName keeps everything before the last dot, so run.v2.csv leads to run.v2_1.csv,
    // run.v2_2.csv and so on up to _9999.
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n) + suffix;
        if (!taken(candidate)) return candidate;
    }
    // All 9999 candidates are taken: an empty path, which fWriteToZOR8CSVFile reports as no free
    // file name.
    return QString();
}

bool fWriteToZOR8CSVFile(TZOR8CSVFileHead& AHead, const TShowMsgEvent& AOnShowDebugMsg,
                         const QString& ABaseDir, QString* AFilePath, const QString& AOwnPath,
                         const QString& ANameSuffix, QString* AReason) {
    static const QString kTag = QStringLiteral("FrameZOR8RunData.fWriteToCSVFile");
    auto log = [&](TColor AColor, const QString& AText) {
        if (AOnShowDebugMsg) AOnShowDebugMsg(AColor, kTag, AText);
    };
    // The folder that cannot be made is told like a file that cannot be written.
    auto noFolder = [&](const QString& AFile) {
        // Returns true when the folder could not be made, after filling AFilePath and AReason and
        // logging.
        QString reason;
        if (fMakeFolder(QFileInfo(AFile).absolutePath(), reason)) return false;
        if (AFilePath) *AFilePath = AFile;
        if (AReason) *AReason = reason;
        log(clr::Red, fCsvWriteFailedText(AFile, reason));
        return true;
    };
    try {
        // A recording that already has its own file is written there again, without looking for a
        // free name.
        QString path = AOwnPath;
        if (path.isEmpty()) {
            const QString name = CsvHeadText(AHead.MeterIDName);
            const QString sn = CsvHeadText(AHead.MeterSN);
            QString folder;
            // The folder is the meter name, else its serial number, else Temp.
            if (IsValidFileName(name)) {
                folder = name;
            } else if (IsValidFileName(sn)) {
                log(clr::Maroon, QStringLiteral("仪表名称[") + name +
                                     QStringLiteral("]不能作为目录名称,改用仪表序列号[") + sn +
                                     QStringLiteral("]作为目录名称."));
                folder = sn;
            } else {
                log(clr::Maroon, QStringLiteral("仪表名称[") + name +
                                     QStringLiteral("]不能作为目录名称,仪表序列号[") + sn +
                                     QStringLiteral("]也不能作为目录名称,用Temp作为目录名称."));
                folder = QStringLiteral("Temp");
            }
            const QString wanted = fZOR8CSVDataFilePath(
                folder, CsvHeadText(AHead.CSVFileName) + ANameSuffix, ABaseDir);
            if (noFolder(wanted)) return false;
            path = fFreeDataFilePath(wanted);
            if (path.isEmpty()) {
                if (AFilePath) *AFilePath = wanted;
                if (AReason)
                    *AReason = fLangText(QStringLiteral("没有空闲的文件名"),
                                         QStringLiteral("no free file name"),
                                         QStringLiteral("aucun nom de fichier libre"));
                log(clr::Red, QStringLiteral("数据文件[") + wanted +
                                  QStringLiteral("]已经存在,也找不到可用的新文件名称."));
                return false;
            }
            // A different path means the wanted file belonged to another acquisition.
            if (path != wanted)
                log(clr::Maroon, QStringLiteral("数据文件[") + wanted +
                                     QStringLiteral("]属于另一次采集,本次采集保存为[") + path +
                                     QStringLiteral("]."));
        } else if (noFolder(path)) {
            return false;
        }
        // The path is handed back before writing, so the caller knows it even when the write
        // fails.
        if (AFilePath) *AFilePath = path;
        QString err;
        if (!fWriteZOR8CSVFile(path, AHead, err, AReason)) {
            log(clr::Red, err);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        if (AReason) *AReason = ExceptionText(e);
        log(clr::Red, ExceptionText(e));
        return false;
    }
}

bool fReadFromZOR8CSVFile(const QString& AFileName, TZOR8CSVFileHead& AHead) {
    // Anything other than a regular file, a directory included, is refused before opening.
    if (!QFileInfo(AFileName).isFile()) return false;
    return fParseZOR8CSVFile(AFileName, AHead);
}

bool fParseZOR8CSVFile(const QString& AFileName, TZOR8CSVFileHead& AHead) {
    try {
        QFile file(AFileName);
        if (!file.open(QIODevice::ReadOnly)) return false;
        const qint64 size = file.size();
        if (size > 0) {
            // The mapping belongs to file and goes away with it, so the parse has to finish inside
            // this scope; the parser copies into AHead whatever it keeps.
            if (const uchar* mapped = file.map(0, size))
                return fParseZOR8CSVData(reinterpret_cast<const char*>(mapped),
                                         static_cast<size_t>(size), AHead);
        }
        // Empty files and files that cannot be mapped are read whole instead; an empty file has no
        // lines, so its parse returns false.
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) return false;
        return fParseZOR8CSVData(data, AHead);
    } catch (const std::exception&) {
        return false;
    }
}

bool fReadZOR8CSVFileHead(const QString& AFileName, TZOR8CSVFileHead& AHead) {
    // The lines before the column head; the rows are not read.
    constexpr int kHeadLines = 13;
    try {
        QFile file(AFileName);
        if (!file.open(QIODevice::ReadOnly)) return false;
        QByteArray head;
        // At most thirteen lines, each read up to 64 KiB; a longer line is split, and its
        // remainder counts as the next line.
        for (int i = 0; i < kHeadLines && !file.atEnd(); ++i) head += file.readLine(64 * 1024);
        if (file.error() != QFileDevice::NoError) return false;
        return fParseZOR8CSVData(head, AHead);
    } catch (const std::exception&) {
        return false;
    }
}

// The parser only reads AData, and ASize bounds every scan.
bool fParseZOR8CSVData(const char* AData, size_t ASize, TZOR8CSVFileHead& AHead) {
    TCsvParser parser(AData, ASize, AHead);
    return parser.Run();
}

bool fSplitCSVLine(const QString& ALine, int& ACount, int AHigh, QStringList& AFields) {
    // AHigh + 1 slots, each set to an empty string; a negative AHigh gives none, and the call
    // returns false.
    const int LSlotCount = std::max(AHigh + 1, 0);
    AFields.clear();
    for (int i = 0; i < LSlotCount; ++i) AFields.append(QString());
    ACount = 0;
    qsizetype pos = 0;
    while (ACount < LSlotCount) {
        const qsizetype comma = ALine.indexOf(QLatin1Char(','), pos);
        if (comma < 0) {
            // The last field has no comma after it; an empty tail is not counted.
            if (pos < ALine.size()) AFields[ACount++] = ALine.mid(pos);
            break;
        }
        // Once the slots are full, the rest of the line is dropped.
        AFields[ACount++] = ALine.mid(pos, comma - pos);
        pos = comma + 1;
    }
    // Example: "a,b," with AHigh 5 gives ACount 2 and four empty slots.
    return ACount > 0;
}

bool fIsValidUtf8(const char* AData, size_t ASize) {
    const auto* p = reinterpret_cast<const unsigned char*>(AData);
    const auto* e = p + ASize;
    while (p < e) {
        // Eight bytes at a time while none of them has its high bit set.
        while (e - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            if (w & 0x8080808080808080ULL) break;
            p += 8;
        }
        if (p >= e) break;
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int len;
        uint32_t cp;
        // C0 and C1 could only start overlong two-byte forms, and F5 or above start no valid
        // sequence, so those lead bytes fail.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the data fails.
        if (e - p < len) return false;
        for (int i = 1; i < len; ++i) {
            const unsigned cc = p[i];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong three-byte forms and UTF-16 surrogates are rejected; four-byte forms must
        // encode U+10000 to U+10FFFF.
        if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        p += len;
    }
    // Empty data and plain ASCII count as valid.
    return true;
}
