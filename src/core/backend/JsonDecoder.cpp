/*
 * Converts between JSON text and QVariant values in both directions, using Qt's own JSON classes
 * only for rare types on output. Reading is a recursive descent over the bytes: one cursor moves
 * forward, value picks a reader by the first byte, and a syntax error leaves as a thrown Failure
 * that run turns into false and a message. Names and member orders seen in earlier objects are
 * kept for the length of one decode to speed up lists of similar rows. Writing walks a QVariant
 * tree and appends to a single byte array.
 */
#include "JsonDecoder.h"

#include <cmath>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <stdlib.h>
#include <string>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace {

// Thrown by fail and caught in run. what must point to storage that outlives the Decoder, as the
// string literals do, because the message is built after the Decoder is destroyed. at is a byte
// offset, not a character count.
struct Failure
{
    const char *what;
    qsizetype at;
};

// Good for one text: the cursor and the caches belong to that run, and the text's bytes must stay
// in place until document returns. They need no closing zero, since the cursor is checked against
// m_end before a read.
class Decoder
{
public:
    Decoder(const char *begin, const char *end, bool asQJson = false)
        : m_begin(begin), m_p(begin), m_end(end), m_asQJson(asQJson)
    {
    }

    // A bare scalar such as 5 is accepted as a whole text. The second skipBlanks allows a final
    // newline, while a second value, as in "1 2", fails at offset 2.
    QVariant document()
    {
        skipBlanks();
        QVariant v = value(0);
        skipBlanks();
        if (m_p != m_end)
            fail("garbage after the JSON value");
        return v;
    }

private:
    // Each level of nesting uses stack through value, object and array, so the depth is bounded:
    // 512 levels are read and the 513th fails.
    static constexpr int kMaxDepth = 512;

    [[noreturn]] void fail(const char *what) { throw Failure{what, qsizetype(m_p - m_begin)}; }

    void skipBlanks()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    void expectWord(const char *word, qsizetype n)
    {
        if (m_end - m_p < n || memcmp(m_p, word, size_t(n)) != 0)
            fail("illegal value");
        m_p += n;
    }

    // depth counts the containers around this value. Only object and array add one, so the rows of
    // a list share a depth, and with it the cached names and order. A byte that matches no case
    // goes to number, which refuses it if no number can start there.
    QVariant value(int depth)
    {
        if (m_p >= m_end)
            fail("unexpected end of the text");
        switch (*m_p) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return QVariant(string());
        case 't':
            expectWord("true", 4);
            return QVariant(true);
        case 'f':
            expectWord("false", 5);
            return QVariant(false);
        case 'n':
            expectWord("null", 4);
            return QVariant::fromValue(nullptr);
        default:
            return number();
        }
    }

    QVariant object(int depth)
    {
        if (depth > kMaxDepth)
            fail("nesting too deep");
        ++m_p; // {
        skipBlanks();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return QVariant(QVariantMap());
        }
        std::vector<std::pair<QString, QVariant>> entries;
        entries.reserve(depth < int(m_slots.size()) ? m_slots[depth].size() : 8);
        bool allPredicted = true;
        for (;;) {
            skipBlanks();
            if (m_p >= m_end || *m_p != '"')
                fail("expected a member name");
            bool predictedKey = false;
            QString name = key(depth, int(entries.size()), &predictedKey);
            allPredicted = allPredicted && predictedKey;
            skipBlanks();
            if (m_p >= m_end || *m_p != ':')
                fail("missing name separator");
            ++m_p;
            skipBlanks();
            QVariant v = value(depth);
            entries.emplace_back(std::move(name), std::move(v));
            skipBlanks();
            if (m_p >= m_end)
                fail("unterminated object");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == '}') {
                ++m_p;
                break;
            }
            fail("missing value separator");
        }
        return QVariant(QVariantMap(buildMap(depth, entries, allPredicted)));
    }

    // The map of an object's members. Rows of a list have the same names in the same order, so
    // the sorted order found for one row is kept and the next rows are built in it without
    // comparing names.
    std::map<QString, QVariant> buildMap(int depth, std::vector<std::pair<QString, QVariant>> &entries,
                                         bool allPredicted)
    {
        const int n = int(entries.size());
        // Taken only now, after the nested values are decoded: a deeper object can grow m_orders,
        // which would leave an earlier reference dangling.
        Order &order = orderAt(depth);
        std::map<QString, QVariant> members;
        // The kept order is used only when each name matched its predicted slot and the member
        // count is the same. For names b, c, a sorting gives 2, 0, 1, and a next row with these
        // names goes straight to the insert loop.
        if (!(allPredicted && order.valid && order.count == n)) {
            order.sorted.resize(size_t(n));
            for (int i = 0; i < n; ++i)
                order.sorted[size_t(i)] = i;
            std::sort(order.sorted.begin(), order.sorted.end(),
                      [&entries](int x, int y) { return entries[size_t(x)].first < entries[size_t(y)].first; });
            bool repeated = false;
            for (int i = 1; i < n && !repeated; ++i)
                repeated = entries[size_t(order.sorted[size_t(i - 1)])].first == entries[size_t(order.sorted[size_t(i)])].first;
            // sorted has already been overwritten while count may still describe an earlier row,
            // so the order is marked invalid. Walking entries in text order lets a later value
            // replace an earlier one.
            if (repeated) {
                // A name given twice: the last one counts, as everywhere else.
                order.valid = false;
                for (auto &[name, v] : entries)
                    members.insert_or_assign(std::move(name), std::move(v));
                return members;
            }
            order.count = n;
            order.valid = true;
        }
        // In ascending order a new name belongs at the end, and the hint makes that insert
        // constant time instead of a search. The hint affects only speed: the map still places a
        // name by its key if the hint is off.
        for (int i : order.sorted)
            members.emplace_hint(members.end(), std::move(entries[size_t(i)].first), std::move(entries[size_t(i)].second));
        return members;
    }

    QVariant array(int depth)
    {
        if (depth > kMaxDepth)
            fail("nesting too deep");
        ++m_p; // [
        QVariantList items;
        skipBlanks();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return QVariant(items);
        }
        for (;;) {
            skipBlanks();
            // In "[1,]" the comma leads back here, and the closing bracket at offset 3 reaches
            // number, which reports "illegal value"; so a trailing comma is refused.
            items.append(value(depth));
            skipBlanks();
            if (m_p >= m_end)
                fail("unterminated array");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == ']') {
                ++m_p;
                break;
            }
            fail("missing value separator");
        }
        return QVariant(items);
    }

    // A member name: names repeat in every row, so each distinct one is made once. Rows of a
    // list name their members in the same order, so the name at the same place in the previous
    // object of this depth is tried first.
    QString key(int depth, int index, bool *wasPredicted)
    {
        *wasPredicted = false;
        // m_p stays on the opening quote while q looks ahead, so that string can start over from
        // the quote if the name holds an escape or a control byte, or has no end.
        const char *start = m_p + 1;
        const char *q = start;
        while (q < m_end && *q != '"' && *q != '\\' && uchar(*q) >= 0x20)
            ++q;
        if (q < m_end && *q == '"') {
            const QByteArrayView raw(start, q - start);
            Slot &slot = predicted(depth, index);
            if (slot.raw == raw) {
                m_p = q + 1;
                *wasPredicted = true;
                return slot.name;
            }
            // The name at this place changes: a kept member order that covered it is void.
            Order &order = orderAt(depth);
            if (index < order.count)
                order.valid = false;
            auto it = m_keys.constFind(raw);
            m_p = q + 1;
            if (it != m_keys.cend()) {
                slot = Slot{it.key(), it.value()};
                return it.value();
            }
            // Checked once per distinct name: one found in m_keys has passed already.
            if (m_asQJson && !isValidUtf8(start, q))
                fail("invalid UTF-8 in a member name");
            QString name = QString::fromUtf8(raw);
            // The hash key and the slot both view this stored copy. It is held through a pointer,
            // so growth of the vector doesn't move the QByteArray, and nothing is removed while
            // the decoder lives.
            m_keyStore.push_back(std::make_unique<QByteArray>(raw.data(), raw.size()));
            const QByteArrayView stored(*m_keyStore.back());
            m_keys.insert(stored, name);
            slot = Slot{stored, name};
            return name;
        }
        Order &order = orderAt(depth);
        if (index < order.count)
            order.valid = false;
        return string();
    }

    QString string()
    {
        const char *start = ++m_p; // after the quote
        const char *q = start;
        while (q < m_end && *q != '"' && *q != '\\') {
            if (uchar(*q) < 0x20)
                fail("control character in a string");
            ++q;
        }
        if (q >= m_end)
            fail("unterminated string");
        if (*q == '"') {
            // Without m_asQJson bad UTF-8 is let through, and fromUtf8 puts replacement characters
            // in its place.
            if (m_asQJson && !isValidUtf8(start, q))
                fail("invalid UTF-8 in a string");
            m_p = q + 1;
            return QString::fromUtf8(start, q - start);
        }
        // With escapes: decode into UTF-8 first.
        QByteArray out(start, q - start);
        m_p = q;
        while (m_p < m_end && *m_p != '"') {
            const char c = *m_p;
            if (uchar(c) < 0x20)
                fail("control character in a string");
            if (c != '\\') {
                out.append(c);
                ++m_p;
                continue;
            }
            if (++m_p >= m_end)
                fail("unterminated string");
            switch (*m_p++) {
            case '"': out.append('"'); break;
            case '\\': out.append('\\'); break;
            case '/': out.append('/'); break;
            case 'b': out.append('\b'); break;
            case 'f': out.append('\f'); break;
            case 'n': out.append('\n'); break;
            case 'r': out.append('\r'); break;
            case 't': out.append('\t'); break;
            case 'u': {
                char32_t cp = hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                        m_p += 2;
                        const char32_t low = hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF)
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else
                            fail("invalid surrogate pair");
                    } else {
                        if (m_asQJson)
                            fail("unpaired surrogate"); // QJsonDocument keeps it as it is
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    if (m_asQJson)
                        fail("unpaired surrogate");
                    cp = 0xFFFD;
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                fail("invalid escape sequence");
            }
        }
        if (m_p >= m_end)
            fail("unterminated string");
        if (m_asQJson && !isValidUtf8(out.constData(), out.constData() + out.size()))
            fail("invalid UTF-8 in a string");
        ++m_p;
        return QString::fromUtf8(out);
    }

    // Reads exactly four digits, each shifting the value by four bits: 00e9 gives 0xE9. The cursor
    // ends after the fourth digit, where a second surrogate escape may begin.
    char32_t hex4()
    {
        if (m_end - m_p < 4)
            fail("invalid escape sequence");
        char32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= char32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= char32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= char32_t(c - 'A' + 10);
            else
                fail("invalid escape sequence");
        }
        return v;
    }

    // The leading byte carries the length and the top bits, each later byte six more: U+20AC
    // becomes E2 82 AC. The caller must resolve surrogates first, since they would get a
    // three-byte form here that isn't valid UTF-8.
    static void appendUtf8(QByteArray &out, char32_t cp)
    {
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    }

    // The grammar is checked by hand before converting, because from_chars would accept forms JSON
    // forbids, such as 01 or "1.". m_p stays at the start until the scan succeeds, so a scan error
    // is reported at the number's first byte.
    QVariant number()
    {
        const char *start = m_p;
        const char *q = m_p;
        if (q < m_end && *q == '-')
            ++q;
        if (q >= m_end || !(*q >= '0' && *q <= '9'))
            fail("illegal value");
        if (*q == '0' && q + 1 < m_end && q[1] >= '0' && q[1] <= '9')
            fail("illegal number");
        bool integral = true;
        while (q < m_end && *q >= '0' && *q <= '9')
            ++q;
        if (q < m_end && *q == '.') {
            integral = false;
            ++q;
            if (q >= m_end || !(*q >= '0' && *q <= '9'))
                fail("illegal number");
            while (q < m_end && *q >= '0' && *q <= '9')
                ++q;
        }
        if (q < m_end && (*q == 'e' || *q == 'E')) {
            integral = false;
            ++q;
            if (q < m_end && (*q == '+' || *q == '-'))
                ++q;
            if (q >= m_end || !(*q >= '0' && *q <= '9'))
                fail("illegal number");
            while (q < m_end && *q >= '0' && *q <= '9')
                ++q;
        }
        m_p = q;
        // A whole number outside 64 bits falls through to the double path: 9223372036854775807
        // stays an integer, 9223372036854775808 becomes a double.
        if (integral) {
            qlonglong n = 0;
            const auto r = std::from_chars(start, q, n);
            if (r.ec == std::errc() && r.ptr == q)
                return QVariant(n);
        }
        double d = 0;
        const auto r = std::from_chars(start, q, d);
        if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)
            fail("illegal number");
        if (r.ec == std::errc::result_out_of_range) {
            // from_chars leaves the value alone when out of range: a number too large for a double
            // is refused (as QJsonDocument refuses it), one too small becomes what strtod rounds it to.
            static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
            // The std::string supplies the closing zero strtod_l needs, and the C locale keeps the
            // point as decimal sign whatever the process locale is. 1e400 gives infinity and
            // fails.
            d = strtod_l(std::string(start, q).c_str(), nullptr, cLocale);
            if (std::isinf(d))
                fail("number out of range");
        }
        // In this mode a number too small for a double fails as well, so 1e-400 is 0 in decode but
        // an error in decodeAsQJson. The upper bound of the range test is exclusive because 2^63
        // no longer fits qlonglong, and converting it would be undefined.
        if (m_asQJson) {
            if (r.ec != std::errc())
                fail("number out of range");
            // QJsonValue hands out a whole number that fits in 64 bits as an integer, however
            // it was written ("1e3", "2.0").
            if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::trunc(d) == d)
                return QVariant(qlonglong(d));
        }
        return QVariant(d);
    }

    // Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), as QJsonDocument
    // requires it.
    static bool isValidUtf8(const char *begin, const char *end)
    {
        const auto *p = reinterpret_cast<const uchar *>(begin);
        const auto *e = reinterpret_cast<const uchar *>(end);
        while (p < e) {
            const uchar c = *p;
            if (c < 0x80) {
                ++p;
                continue;
            }
            int extra = 0;
            char32_t cp = 0;
            char32_t min = 0;
            if ((c & 0xE0) == 0xC0) {
                extra = 1, cp = c & 0x1F, min = 0x80;
            } else if ((c & 0xF0) == 0xE0) {
                extra = 2, cp = c & 0x0F, min = 0x800;
            } else if ((c & 0xF8) == 0xF0) {
                extra = 3, cp = c & 0x07, min = 0x10000;
            } else {
                return false;
            }
            if (e - p <= extra)
                return false;
            for (int i = 1; i <= extra; ++i) {
                if ((p[i] & 0xC0) != 0x80)
                    return false;
                cp = (cp << 6) | (p[i] & 0x3F);
            }
            // C0 80 decodes to 0, below its min of 0x80, and is refused as overlong; ED A0 80
            // decodes to 0xD800 and is refused as a surrogate.
            if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            p += extra + 1;
        }
        return true;
    }

    // The last name without escapes seen at one depth and position: its bytes as they stood in the
    // text, and the QString made from them.
    struct Slot
    {
        QByteArrayView raw;
        QString name;
    };
    // Grows on demand and never shrinks, so the names of a wider earlier row stay. The reference
    // holds only until a later call grows the tables, so it must be used before a nested value is
    // decoded.
    Slot &predicted(int depth, int index)
    {
        if (depth >= int(m_slots.size()))
            m_slots.resize(depth + 1);
        auto &level = m_slots[depth];
        if (index >= int(level.size()))
            level.resize(index + 1);
        return level[index];
    }

    struct Order
    {
        bool valid = false;
        int count = 0;
        std::vector<int> sorted; // member positions in name order
    };
    Order &orderAt(int depth)
    {
        if (depth >= int(m_orders.size()))
            m_orders.resize(size_t(depth) + 1);
        return m_orders[size_t(depth)];
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    const bool m_asQJson;
    QHash<QByteArrayView, QString> m_keys;
    std::vector<std::unique_ptr<QByteArray>> m_keyStore; // the bytes the views above point into
    std::vector<std::vector<Slot>> m_slots;
    std::vector<Order> m_orders;
};

} // namespace

namespace JsonDecoder {

namespace {
// out must not be null and is written only on success, so a failed decode leaves the caller's
// value as it was; error may be null. Exceptions other than Failure, such as running out of
// memory, pass through.
bool run(const QByteArray &text, QVariant *out, QString *error, bool asQJson)
{
    try {
        Decoder decoder(text.constData(), text.constData() + text.size(), asQJson);
        *out = decoder.document();
        return true;
    } catch (const Failure &f) {
        if (error)
            *error = QStringLiteral("%1 at offset %2").arg(QLatin1String(f.what)).arg(f.at);
        return false;
    }
}
} // namespace

bool decode(const QByteArray &text, QVariant *out, QString *error)
{
    return run(text, out, error, false);
}

// The stricter reading: bad UTF-8 and lone surrogates are errors, and 2.0 comes out as the integer
// 2.
bool decodeAsQJson(const QByteArray &text, QVariant *out, QString *error)
{
    return run(text, out, error, true);
}

} // namespace JsonDecoder

// ---- Encoder

namespace {

// Appends to a byte array it doesn't own, which must outlive it. The container cases write the
// brackets and commas, so value can call itself for each element.
class Encoder
{
public:
    explicit Encoder(QByteArray *out) : m_out(*out) {}

    void value(const QVariant &v)
    {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            m_out.append("null", 4);
            return;
        case QMetaType::Bool:
            if (*static_cast<const bool *>(v.constData()))
                m_out.append("true", 4);
            else
                m_out.append("false", 5);
            return;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            integer(v.toLongLong());
            return;
        // integer takes a qint64, so a value above 9223372036854775807 goes out as a double and
        // may lose its last digits.
        case QMetaType::ULongLong: {
            const qulonglong n = v.toULongLong();
            if (n <= qulonglong(std::numeric_limits<qint64>::max()))
                integer(qint64(n));
            else
                number(double(n));
            return;
        }
        case QMetaType::Float:
        case QMetaType::Double:
            number(v.toDouble());
            return;
        case QMetaType::QString:
            string(*static_cast<const QString *>(v.constData()));
            return;
        case QMetaType::QStringList: {
            const auto &list = *static_cast<const QStringList *>(v.constData());
            m_out.append('[');
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (i)
                    m_out.append(',');
                string(list.at(i));
            }
            m_out.append(']');
            return;
        }
        case QMetaType::QVariantList: {
            const auto &list = *static_cast<const QVariantList *>(v.constData());
            m_out.append('[');
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (i)
                    m_out.append(',');
                value(list.at(i));
            }
            m_out.append(']');
            return;
        }
        case QMetaType::QVariantMap: {
            // QJsonObject keeps the members in the map's own (UTF-16) key order.
            const auto &map = *static_cast<const QVariantMap *>(v.constData());
            m_out.append('{');
            bool first = true;
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (!first)
                    m_out.append(',');
                first = false;
                string(it.key());
                m_out.append(':');
                value(it.value());
            }
            m_out.append('}');
            return;
        }
        default:
            // Anything else (hashes, dates, addresses, bytes, JSON types …) is rare in what the
            // app stores: Qt's own conversion writes it.
            qtValue(v);
            return;
        }
    }

private:
    // 24 bytes hold the longest case, -9223372036854775808 with its 20 characters. to_chars writes
    // no closing zero, so the length comes from r.ptr.
    void integer(qint64 n)
    {
        char buffer[24];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
        m_out.append(buffer, r.ptr - buffer);
    }

    void number(double d)
    {
        if (!std::isfinite(d)) {
            m_out.append("null", 4);
            return;
        }
        // QJsonValue keeps a whole number up to 2^53 as an integer and writes it so.
        constexpr double kExact = 9007199254740992.0;
        // 2.0 is written as 2 and is therefore an integer when decoded again; 0.5 goes on to the
        // shortest text that reads back as the same double.
        if (d >= -kExact && d <= kExact && std::trunc(d) == d) {
            integer(qint64(d));
            return;
        }
        m_out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
    }

    void string(const QString &s)
    {
        static const char hex[] = "0123456789abcdef";
        m_out.append('"');
        const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
        const char16_t *end = p + s.size();
        while (p < end) {
            // Plain ASCII goes over unchanged, a run at a time.
            const char16_t *run = p;
            // The run ends at a quote, a backslash, a control character or the first non-ASCII
            // unit, so the code after it handles one special character at a time.
            while (p < end && *p >= 0x20 && *p < 0x80 && *p != u'"' && *p != u'\\')
                ++p;
            if (p > run) {
                const qsizetype at = m_out.size();
                m_out.resize(at + (p - run));
                char *dst = m_out.data() + at;
                for (const char16_t *c = run; c < p; ++c)
                    *dst++ = char(*c);
            }
            if (p >= end)
                break;
            const char16_t u = *p++;
            if (u < 0x80) {
                m_out.append('\\');
                switch (u) {
                case u'"': m_out.append('"'); break;
                case u'\\': m_out.append('\\'); break;
                case 0x08: m_out.append('b'); break;
                case 0x0C: m_out.append('f'); break;
                case 0x0A: m_out.append('n'); break;
                case 0x0D: m_out.append('r'); break;
                case 0x09: m_out.append('t'); break;
                default: {
                    const char escape[] = {'u', '0', '0', hex[u >> 4], hex[u & 0xF]};
                    m_out.append(escape, 5);
                }
                }
            } else if (u < 0x800) {
                const char bytes[] = {char(0xC0 | (u >> 6)), char(0x80 | (u & 0x3F))};
                m_out.append(bytes, 2);
            } else if (u >= 0xD800 && u <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                // U+1F600, stored as D83D DE00, becomes F0 9F 98 80, and p moves past the low
                // half. This branch must come before the next one, which would take the high half
                // as unpaired.
                const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
                const char bytes[] = {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)),
                                      char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
                m_out.append(bytes, 4);
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                // An unpaired surrogate has no UTF-8 form: written as an escape.
                const char escape[] = {'\\', 'u', hex[u >> 12], hex[(u >> 8) & 0xF], hex[(u >> 4) & 0xF], hex[u & 0xF]};
                m_out.append(escape, 6);
            } else {
                const char bytes[] = {char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)), char(0x80 | (u & 0x3F))};
                m_out.append(bytes, 3);
            }
        }
        m_out.append('"');
    }

    void qtValue(const QVariant &v)
    {
        // A QJsonDocument holds an array or an object at its top, so the value is wrapped in a
        // one-element array and the brackets are cut off: ["x"] leaves "x". Compact matters, since
        // indented output would leave line breaks around the value.
        const QByteArray wrapped =
            QJsonDocument(QJsonArray{QJsonValue::fromVariant(v)}).toJson(QJsonDocument::Compact);
        m_out.append(wrapped.constData() + 1, wrapped.size() - 2);
    }

    QByteArray &m_out;
};

} // namespace

namespace JsonEncoder {

QByteArray encode(const QVariant &value)
{
    QByteArray out;
    out.reserve(256);
    Encoder(&out).value(value);
    return out;
}

} // namespace JsonEncoder
