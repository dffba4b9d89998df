#include "uMeterText.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <atomic>
#include <cstring>

namespace {
QByteArray gCodecName = "GBK";
// Changes with every codec set, so that each thread opens its converters again.
std::atomic<unsigned> gCodecGeneration{0};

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

// Opening an ICU converter costs more than converting a field, and a file or a reply holds
// hundreds of fields: each thread keeps one converter a direction for the codec in force. Every
// use starts from a reset state, so a field never sees what an earlier one left pending.
struct TConverters {
    unsigned Generation = 0;
    bool Made = false;
    QStringDecoder Decoder;
    QStringEncoder Encoder;
};

TConverters& Converters() {
    thread_local TConverters c;
    const unsigned generation = gCodecGeneration.load(std::memory_order_acquire);
    if (!c.Made || c.Generation != generation) {
        c.Decoder = MakeDecoder();
        c.Encoder = MakeEncoder();
        c.Generation = generation;
        c.Made = true;
    }
    return c;
}

QStringDecoder& Decoder() {
    QStringDecoder& d = Converters().Decoder;
    d.resetState();
    return d;
}

QStringEncoder& Encoder() {
    QStringEncoder& e = Converters().Encoder;
    e.resetState();
    return e;
}
}  // namespace

void SetMeterTextCodec(const QByteArray& AName) {
    QStringDecoder probe(AName.constData());
    const QByteArray name = probe.isValid() ? AName : QByteArray("GBK");
    if (name == gCodecName) return;
    gCodecName = name;
    gCodecGeneration.fetch_add(1, std::memory_order_release);
}

QByteArray MeterTextCodec() {
    return gCodecName;
}

QString MeterTextToString(const char* AText, size_t ASize) {
    if (!AText || ASize == 0) return QString();
    const void* nul = std::memchr(AText, 0, ASize);
    const size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - AText) : ASize;
    return Decoder().decode(QByteArrayView(AText, static_cast<qsizetype>(len)));
}

QByteArray EncodeMeterText(const QString& AText) {
    return Encoder().encode(AText);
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
    QStringEncoder& enc = Encoder();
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

QString fMeterTextLacks(const QString& AText) {
    QString lacking;
    for (qsizetype i = 0; i < AText.size();) {
        const qsizetype n = (AText.at(i).isHighSurrogate() && i + 1 < AText.size()) ? 2 : 1;
        const QString one = AText.mid(i, n);
        i += n;
        if (lacking.contains(one)) continue;
        const QByteArray bytes = Encoder().encode(one);
        // A character the codec lacks comes back as another one (a substitute).
        if (bytes.isEmpty() || bytes.contains('\0') || Decoder().decode(bytes) != one)
            lacking += one;
    }
    return lacking;
}
