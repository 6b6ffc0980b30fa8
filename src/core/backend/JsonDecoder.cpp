#include "JsonDecoder.h"

#include <QHash>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <vector>

namespace {

struct Failure
{
    const char *what;
    qsizetype at;
};

class Decoder
{
public:
    Decoder(const char *begin, const char *end) : m_begin(begin), m_p(begin), m_end(end) {}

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
        Order &order = orderAt(depth);
        std::map<QString, QVariant> members;
        if (!(allPredicted && order.valid && order.count == n)) {
            order.sorted.resize(size_t(n));
            for (int i = 0; i < n; ++i)
                order.sorted[size_t(i)] = i;
            std::sort(order.sorted.begin(), order.sorted.end(),
                      [&entries](int x, int y) { return entries[size_t(x)].first < entries[size_t(y)].first; });
            bool repeated = false;
            for (int i = 1; i < n && !repeated; ++i)
                repeated = entries[size_t(order.sorted[size_t(i - 1)])].first == entries[size_t(order.sorted[size_t(i)])].first;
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
            QString name = QString::fromUtf8(raw);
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
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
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
        ++m_p;
        return QString::fromUtf8(out);
    }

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
        return QVariant(d);
    }

    struct Slot
    {
        QByteArrayView raw;
        QString name;
    };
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
    QHash<QByteArrayView, QString> m_keys;
    std::vector<std::unique_ptr<QByteArray>> m_keyStore; // the bytes the views above point into
    std::vector<std::vector<Slot>> m_slots;
    std::vector<Order> m_orders;
};

} // namespace

namespace JsonDecoder {

bool decode(const QByteArray &text, QVariant *out, QString *error)
{
    try {
        Decoder decoder(text.constData(), text.constData() + text.size());
        *out = decoder.document();
        return true;
    } catch (const Failure &f) {
        if (error)
            *error = QStringLiteral("%1 at offset %2").arg(QLatin1String(f.what)).arg(f.at);
        return false;
    }
}

} // namespace JsonDecoder
