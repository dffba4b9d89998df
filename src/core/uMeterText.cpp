#include "uMeterText.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>

namespace {
QByteArray gCodecName = "GBK";

QStringDecoder MakeDecoder() {
    QStringDecoder d(gCodecName.constData());
    if (!d.isValid()) d = QStringDecoder(QStringDecoder::Latin1);
    return d;
}

QStringEncoder MakeEncoder() {
    QStringEncoder e(gCodecName.constData());
    if (!e.isValid()) e = QStringEncoder(QStringEncoder::Latin1);
    return e;
}
}  // namespace

void SetMeterTextCodec(const QByteArray& AName) {
    QStringDecoder probe(AName.constData());
    gCodecName = probe.isValid() ? AName : QByteArray("GBK");
}

QByteArray MeterTextCodec() {
    return gCodecName;
}

QString MeterTextToString(const char* AText, size_t ASize) {
    if (!AText || ASize == 0) return QString();
    const void* nul = std::memchr(AText, 0, ASize);
    const size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - AText) : ASize;
    QStringDecoder dec = MakeDecoder();
    return dec.decode(QByteArrayView(AText, static_cast<qsizetype>(len)));
}

QByteArray EncodeMeterText(const QString& AText) {
    QStringEncoder enc = MakeEncoder();
    return enc.encode(AText);
}

size_t StringToMeterText(const QString& AText, char* ADest, size_t ASize) {
    bool cut = false;
    return StringToMeterText(AText, ADest, ASize, cut);
}

size_t StringToMeterText(const QString& AText, char* ADest, size_t ASize, bool& AWasCut) {
    AWasCut = false;
    if (!ADest || ASize == 0) {
        AWasCut = !AText.isEmpty();
        return 0;
    }
    std::memset(ADest, 0, ASize);
    QByteArray all = EncodeMeterText(AText);
    if (static_cast<size_t>(all.size()) <= ASize) {
        std::memcpy(ADest, all.constData(), static_cast<size_t>(all.size()));
        return static_cast<size_t>(all.size());
    }
    // Too long: add whole characters (surrogate pairs kept together) while they fit.
    QStringEncoder enc = MakeEncoder();
    size_t used = 0;
    for (qsizetype i = 0; i < AText.size();) {
        qsizetype n = (AText.at(i).isHighSurrogate() && i + 1 < AText.size()) ? 2 : 1;
        QByteArray piece = enc.encode(QStringView(AText).mid(i, n));
        if (used + static_cast<size_t>(piece.size()) > ASize) {
            AWasCut = true;
            break;
        }
        std::memcpy(ADest + used, piece.constData(), static_cast<size_t>(piece.size()));
        used += static_cast<size_t>(piece.size());
        i += n;
    }
    return used;
}

QString fFitMeterText(const QString& AText, size_t ASize, bool& AWasCut) {
    QByteArray buf(static_cast<qsizetype>(ASize), '\0');
    StringToMeterText(AText, buf.data(), ASize, AWasCut);
    return MeterTextToString(buf.constData(), ASize);
}
