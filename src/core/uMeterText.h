#pragma once
// The one codec of the meter's 8-bit texts (char[N] fields of wire records). The meter and its
// Windows PCs use the ANSI code page of a Chinese system; the codec is a setting, default GBK.

#include <QByteArray>
#include <QString>
#include <cstddef>

// Name of the codec used for every meter text; unknown names fall back to GBK, then Latin-1.
void SetMeterTextCodec(const QByteArray& AName);
QByteArray MeterTextCodec();

// Decode N bytes up to the first NUL (or all N when none).
QString MeterTextToString(const char* AText, size_t ASize);

template <size_t N>
QString MeterTextToString(const char (&AText)[N]) {
    return MeterTextToString(AText, N);
}

// Encode into N bytes, zero-filled after the text; a text that does not fit is cut before the
// character that would not fit whole (never inside a multibyte character). Returns the bytes used.
size_t StringToMeterText(const QString& AText, char* ADest, size_t ASize);

template <size_t N>
size_t StringToMeterText(const QString& AText, char (&ADest)[N]) {
    return StringToMeterText(AText, ADest, N);
}

// The same, and AWasCut tells whether the text lost characters to the field's size, so that the
// user can be told what the meter will hold.
size_t StringToMeterText(const QString& AText, char* ADest, size_t ASize, bool& AWasCut);

template <size_t N>
size_t StringToMeterText(const QString& AText, char (&ADest)[N], bool& AWasCut) {
    return StringToMeterText(AText, ADest, N, AWasCut);
}

// What a field of ASize bytes keeps of AText: the text cut before the first character that would
// not fit whole. AWasCut tells whether anything was left out.
QString fFitMeterText(const QString& AText, size_t ASize, bool& AWasCut);

// Encode a whole text in the meter codec (no size limit).
QByteArray EncodeMeterText(const QString& AText);

// The characters of AText that the meter's code page cannot hold, each once, in the order they
// first come (a NUL too: it would end the text); empty when it holds them all. Such a text is
// refused, never stored with a substitute.
QString fMeterTextLacks(const QString& AText);
