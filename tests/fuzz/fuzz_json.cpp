// The app's JSON decoder (every backend reply goes through it) against Qt's: where both accept a
// document they must give the same value, and the app's encoder must write Qt's bytes for it.

#include "FuzzSupport.h"

#include "core/utils/JsonDecoder.h"
#include "core/platform/BoxStore.h"

#include <QJsonValue>

namespace {

// A list of this many bytes shares what repeats between its rows.
constexpr size_t kLongList = 16 * 1024;

// Qt's bytes for a value: what QJsonDocument writes for QJsonValue::fromVariant(value).
QByteArray qtBytes(const QVariant &value)
{
    return Box::encode(QJsonValue::fromVariant(value));
}

void checkEncoder(const QVariant &value, const char *which)
{
    const QByteArray ours = JsonEncoder::encode(value);
    const QByteArray theirs = qtBytes(value);
    FUZZ_CHECK(ours == theirs, QStringLiteral("%1: encoder wrote\n%2\nQt wrote\n%3")
                                   .arg(QLatin1String(which), QString::fromUtf8(ours), QString::fromUtf8(theirs)));
}

// decode() reads an escaped unpaired surrogate ("\ud83c" alone) as U+FFFD, where Qt keeps the lone
// code unit; this gives Qt's value in that form.
QString replacingLoneSurrogates(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QVariant replacingLoneSurrogates(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return replacingLoneSurrogates(value.toString());
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &v : list)
            v = replacingLoneSurrogates(v);
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            map.insert(replacingLoneSurrogates(it.key()), replacingLoneSurrogates(it.value()));
        return map;
    }
    default:
        return value;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzz::bytes(data, size);

    QVariant fast;
    const bool fastOk = JsonDecoder::decode(text, &fast);
    QVariant exact;
    const bool exactOk = JsonDecoder::decodeAsQJson(text, &exact);
    bool qtOk = false;
    const QVariant qt = Box::decode(text, &qtOk).toVariant();

    // decodeAsQJson refuses more than decode, never less, and reads the same document.
    if (exactOk) {
        FUZZ_CHECK(fastOk, QStringLiteral("decodeAsQJson accepted what decode refused"));
        const QString d = fuzz::difference(fast, exact, fuzz::Numbers::SameValue);
        FUZZ_CHECK(d.isEmpty(), QStringLiteral("decode vs decodeAsQJson: ") + d);
    }
    if (exactOk && qtOk) {
        const QString d = fuzz::difference(exact, qt, fuzz::Numbers::SameType);
        FUZZ_CHECK(d.isEmpty(), QStringLiteral("decodeAsQJson vs QJsonDocument: ") + d);
    }
    if (fastOk && qtOk) {
        const QString d = fuzz::difference(fast, replacingLoneSurrogates(qt), fuzz::Numbers::SameValue);
        FUZZ_CHECK(d.isEmpty(), QStringLiteral("decode vs QJsonDocument: ") + d);
    }

    // Copies of the document as the rows of one list long enough for the decoder to share what
    // repeats between rows (names, short texts, small values, a row's name order): every copy
    // reads as the document alone does. (Nested one level deeper, a copy may pass the depth limit.)
    if (exactOk && size > 0 && size <= 2048) {
        const int copies = int(kLongList / size) + 1;
        QByteArray rows = "[";
        for (int i = 0; i < copies; ++i)
            rows += (i ? "," : "") + text;
        rows += ']';
        QVariant exactRows;
        QVariant fastRows;
        if (JsonDecoder::decodeAsQJson(rows, &exactRows)) {
            FUZZ_CHECK(JsonDecoder::decode(rows, &fastRows), QStringLiteral("decode refused the copies"));
            const QVariantList exactList = exactRows.toList(), fastList = fastRows.toList();
            FUZZ_CHECK(exactList.size() == copies && fastList.size() == copies, QStringLiteral("copies lost"));
            for (int i = 0; i < copies; ++i) {
                QString d = fuzz::difference(exactList.at(i), exact, fuzz::Numbers::SameType);
                FUZZ_CHECK(d.isEmpty(), QStringLiteral("copy %1 (decodeAsQJson): ").arg(i) + d);
                d = fuzz::difference(fastList.at(i), fast, fuzz::Numbers::SameType);
                FUZZ_CHECK(d.isEmpty(), QStringLiteral("copy %1 (decode): ").arg(i) + d);
            }
        }
    }

    if (fastOk)
        checkEncoder(fast, "decode");
    if (exactOk) {
        checkEncoder(exact, "decodeAsQJson");
        // What the cache writes it reads back unchanged (through the box store's read, which hands
        // what the fast path leaves, such as a whole number past 64 bits, to Qt).
        const QByteArray written = JsonEncoder::encode(exact);
        bool readBack = false;
        const QVariant again = Box::decodeVariant(written, &readBack);
        FUZZ_CHECK(readBack, QStringLiteral("re-reading failed: ") + QString::fromUtf8(written));
        const QString d = fuzz::difference(exact, again, fuzz::Numbers::SameType);
        FUZZ_CHECK(d.isEmpty(), QStringLiteral("round trip: ") + d);
    }
    return 0;
}
