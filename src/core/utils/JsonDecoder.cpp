#include "JsonDecoder.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>
#include <QThreadPool>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include <simdjson.h>

namespace {

namespace dom = simdjson::dom;

// Containers nested deeper than this are refused.
constexpr size_t kMaxDepth = 512;
// Texts of at least this size share their repeated short values.
constexpr qsizetype kShareTextsFrom = 16 * 1024;
// In a text of at least this size, the first list this long (items, and slots of the parser's
// tape: some 700 catalogue rows) is built by two threads, half of its items each. Below half a
// megabyte of rows it measured no faster.
constexpr qsizetype kSplitFrom = 512 * 1024;
constexpr size_t kSplitItems = 64;
constexpr size_t kSplitSlots = 32 * 1024;

// Turns the parser's tree into QVariants.
class Builder
{
public:
    // `shareTexts`: keep short texts for reuse (worth it for long lists of rows, not for a small value).
    // `split`: build the first long list met on two threads.
    Builder(bool asQJson, bool shareTexts, bool split) : m_asQJson(asQJson), m_split(split)
    {
        if (shareTexts) {
            m_texts.resize(kTextSlots);
            m_values.resize(kValueSlots);
        }
    }

    // A double read as zero (QJsonDocument refuses a literal that only underflows to zero).
    bool sawZeroDouble() const { return m_sawZeroDouble; }

    QVariant value(dom::element e, int depth)
    {
        switch (e.type()) {
        case dom::element_type::ARRAY:
        case dom::element_type::OBJECT: {
            Small small;
            ValueSlot *slot = nullptr;
            if (!m_values.empty() && smallForm(e, &small)) {
                slot = &m_values[small.hash & (kValueSlots - 1)];
                if (slot->form == small)
                    return slot->value;
            }
            QVariant built = e.type() == dom::element_type::ARRAY ? list(e.get_array().value_unsafe(), depth)
                                                                 : object(e.get_object().value_unsafe(), depth + 1);
            if (slot)
                *slot = ValueSlot{small, built};
            return built;
        }
        case dom::element_type::STRING:
            return QVariant(text(e.get_string().value_unsafe()));
        case dom::element_type::INT64:
            return QVariant(qlonglong(e.get_int64().value_unsafe()));
        case dom::element_type::UINT64:
            // Above the largest qlonglong: a double, as QJsonDocument reads it.
            return QVariant(double(e.get_uint64().value_unsafe()));
        case dom::element_type::DOUBLE:
            return number(e.get_double().value_unsafe());
        case dom::element_type::BOOL:
            return QVariant(e.get_bool().value_unsafe());
        case dom::element_type::NULL_VALUE:
            break;
        }
        return QVariant::fromValue(nullptr);
    }

private:
    QVariant list(dom::array array, int depth)
    {
        if (m_split && array.size() >= kSplitItems && array.number_of_slots() >= kSplitSlots) {
            m_split = false;
            return splitList(array, depth);
        }
        QVariantList items;
        items.reserve(qsizetype(array.size()));
        for (dom::element item : array)
            items.append(value(item, depth + 1));
        return QVariant(items);
    }

    // Small lists and objects of short texts, integers, booleans and nulls repeat from row to row
    // too (a row's {"name": VJ}, its genre ids): the last one built in each of a fixed number of
    // slots is shared when the same members come again, in the same order. The slot is chosen by
    // the values alone (the names of an object repeat anyway). Doubles stay out (the exact form
    // watches them for underflow). (A larger table, freed after every decode, measured slower on
    // lists of some 50 KB: the heap gave its pages back more often.)
    static constexpr size_t kValueSlots = 128;
    static constexpr size_t kSmallMembers = 4;
    struct Member
    {
        std::string_view name; // empty for a list's item
        std::string_view text;
        qint64 number = 0;
        dom::element_type type = dom::element_type::NULL_VALUE;
        bool operator==(const Member &) const = default;
    };
    struct Small
    {
        bool isObject = false;
        quint8 count = 0;
        size_t hash = 0;
        std::array<Member, kSmallMembers> members;
        bool operator==(const Small &o) const
        {
            return count == o.count && isObject == o.isObject && hash == o.hash
                && std::equal(members.begin(), members.begin() + count, o.members.begin());
        }
    };
    struct ValueSlot
    {
        Small form; // views into the parser's own string buffer, alive while this builds
        QVariant value;
    };

    // Fills `small` when `e` is a small list or object of plain values.
    static bool smallForm(dom::element e, Small *small)
    {
        auto add = [small](std::string_view name, dom::element v) {
            if (small->count == kSmallMembers)
                return false;
            Member &m = small->members[small->count++];
            m.name = name;
            m.type = v.type();
            switch (m.type) {
            case dom::element_type::STRING:
                m.text = v.get_string().value_unsafe();
                if (m.text.size() > kShortText)
                    return false;
                small->hash = qHashMulti(small->hash, QByteArrayView(m.text.data(), qsizetype(m.text.size())));
                break;
            case dom::element_type::INT64:
                m.number = v.get_int64().value_unsafe();
                small->hash = qHashMulti(small->hash, m.number);
                break;
            case dom::element_type::BOOL:
                m.number = v.get_bool().value_unsafe();
                small->hash = qHashMulti(small->hash, m.number);
                break;
            case dom::element_type::NULL_VALUE:
                small->hash = qHashMulti(small->hash, 1);
                break;
            default:
                return false;
            }
            return true;
        };
        if (e.type() == dom::element_type::ARRAY) {
            const dom::array array = e.get_array().value_unsafe();
            if (array.size() == 0 || array.size() > kSmallMembers)
                return false;
            for (dom::element item : array) {
                if (!add({}, item))
                    return false;
            }
            return true;
        }
        small->isObject = true;
        const dom::object object = e.get_object().value_unsafe();
        if (object.size() == 0 || object.size() > kSmallMembers)
            return false;
        for (const dom::key_value_pair member : object) {
            if (!add(member.key, member.value))
                return false;
        }
        small->hash = qHashMulti(small->hash, 2);
        return true;
    }

    // Short texts repeat from row to row (dates, genre ids, VJ names, kinds): the last text seen in
    // each of a fixed number of slots is shared instead of made (and later freed) again. A miss
    // costs a hash and replaces the slot; nothing grows.
    static constexpr size_t kTextSlots = 2048;
    static constexpr size_t kShortText = 40;
    struct TextSlot
    {
        std::string_view raw; // into the parser's own string buffer, alive while this builds
        QString text;
    };

    QString text(std::string_view s)
    {
        if (m_texts.empty() || s.size() > kShortText)
            return QString::fromUtf8(s.data(), qsizetype(s.size()));
        TextSlot &slot = m_texts[qHash(QByteArrayView(s.data(), qsizetype(s.size()))) & (kTextSlots - 1)];
        if (slot.raw != s || slot.raw.data() == nullptr) {
            slot.raw = s;
            slot.text = QString::fromUtf8(s.data(), qsizetype(s.size()));
        }
        return slot.text;
    }

    QVariant number(double d)
    {
        if (!m_asQJson)
            return QVariant(d);
        m_sawZeroDouble = m_sawZeroDouble || d == 0;
        // QJsonValue hands out a whole number that fits in 64 bits as an integer, however it
        // was written ("1e3", "2.0").
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::trunc(d) == d)
            return QVariant(qlonglong(d));
        return QVariant(d);
    }

    QVariant object(dom::object o, int depth)
    {
        // The members are gathered in a buffer kept per depth (objects of one depth are built one
        // after another), so a row costs no allocation of its own here.
        if (depth >= int(m_entries.size()))
            m_entries.resize(size_t(depth) + 1);
        std::vector<std::pair<QString, QVariant>> &entries = m_entries[size_t(depth)];
        entries.clear();
        bool allPredicted = true;
        for (const dom::key_value_pair member : o) {
            bool predictedKey = false;
            QString name = key(depth, int(entries.size()), member.key, &predictedKey);
            allPredicted = allPredicted && predictedKey;
            entries.emplace_back(std::move(name), value(member.value, depth));
        }
        QVariant result(QVariantMap(buildMap(depth, entries, allPredicted)));
        entries.clear();
        return result;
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
            order.shape.clear();
            for (int i : order.sorted)
                members.emplace_hint(members.end(), std::move(entries[size_t(i)].first), std::move(entries[size_t(i)].second));
            return members;
        }
        // The same names as the object before: its tree is copied as it stands (a copy allocates
        // the nodes but neither compares names nor rebalances) and the values go into its nodes.
        if (order.shape.empty()) {
            for (int i : order.sorted)
                order.shape.emplace_hint(order.shape.end(), entries[size_t(i)].first, QVariant());
        }
        members = order.shape;
        auto node = members.begin();
        for (int i : order.sorted)
            (node++)->second = std::move(entries[size_t(i)].second);
        return members;
    }

    // A member name: names repeat in every row, so each distinct one is made once. Rows of a
    // list name their members in the same order, so the name at the same place in the previous
    // object of this depth is tried first.
    QString key(int depth, int index, std::string_view text, bool *wasPredicted)
    {
        const QByteArrayView raw(text.data(), qsizetype(text.size()));
        Slot &slot = predicted(depth, index);
        if (slot.raw == raw) {
            *wasPredicted = true;
            return slot.name;
        }
        *wasPredicted = false;
        // The name at this place changes: a kept member order that covered it is void.
        Order &order = orderAt(depth);
        if (index < order.count)
            order.valid = false;
        if (auto it = m_keys.constFind(raw); it != m_keys.cend()) {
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

    struct Slot
    {
        QByteArrayView raw;
        QString name;
    };
    Slot &predicted(int depth, int index)
    {
        if (depth >= int(m_slots.size()))
            m_slots.resize(size_t(depth) + 1);
        auto &level = m_slots[size_t(depth)];
        if (index >= int(level.size()))
            level.resize(size_t(index) + 1);
        return level[size_t(index)];
    }

    struct Order
    {
        bool valid = false;
        int count = 0;
        std::vector<int> sorted; // member positions in name order
        std::map<QString, QVariant> shape; // those names in a tree, with empty values
    };
    Order &orderAt(int depth)
    {
        if (depth >= int(m_orders.size()))
            m_orders.resize(size_t(depth) + 1);
        return m_orders[size_t(depth)];
    }

    QVariant splitList(dom::array array, int depth);

    const bool m_asQJson;
    bool m_split;
    bool m_sawZeroDouble = false;
    QHash<QByteArrayView, QString> m_keys;
    std::vector<std::unique_ptr<QByteArray>> m_keyStore; // the bytes the views above point into
    std::vector<std::vector<Slot>> m_slots;
    std::vector<Order> m_orders;
    // Per depth; a deque, so growing it for a deeper object keeps the buffers above in place.
    std::deque<std::vector<std::pair<QString, QVariant>>> m_entries;
    std::vector<TextSlot> m_texts;
    std::vector<ValueSlot> m_values;
};

// The later items of a long list, built by whichever thread takes them first: a pool thread, or
// the caller once it has built the earlier items, so a busy pool never leaves the caller waiting.
struct LaterItems
{
    std::vector<dom::element> items; // into the caller's parser, which waits for the build
    int depth = 0;
    bool asQJson = false;
    std::atomic<bool> taken = false;
    std::atomic<bool> done = false;
    QVariantList built;
    bool sawZeroDouble = false;

    void build()
    {
        Builder builder(asQJson, true, false);
        built.reserve(qsizetype(items.size()));
        for (dom::element item : items)
            built.append(builder.value(item, depth));
        sawZeroDouble = builder.sawZeroDouble();
    }
};

// Half of the items each, each half with a builder of its own (the halves share no strings).
QVariant Builder::splitList(dom::array array, int depth)
{
    const size_t count = array.size();
    const size_t earlier = count / 2;
    auto later = std::make_shared<LaterItems>();
    later->depth = depth + 1;
    later->asQJson = m_asQJson;
    later->items.reserve(count - earlier);
    size_t index = 0;
    for (dom::element item : array) {
        if (index++ >= earlier)
            later->items.push_back(item);
    }
    QThreadPool::globalInstance()->start([later] {
        if (later->taken.exchange(true))
            return;
        later->build();
        later->done.store(true, std::memory_order_release);
        later->done.notify_one();
    });

    QVariantList items;
    try {
        items.reserve(qsizetype(count));
        index = 0;
        for (dom::element item : array) {
            if (index++ == earlier)
                break;
            items.append(value(item, depth + 1));
        }
    } catch (...) {
        // Out of memory: the pool thread may still be reading the parser's tree.
        if (later->taken.exchange(true))
            later->done.wait(false, std::memory_order_acquire);
        throw;
    }
    if (later->taken.exchange(true))
        later->done.wait(false, std::memory_order_acquire);
    else
        later->build();
    for (QVariant &item : later->built)
        items.append(std::move(item));
    m_sawZeroDouble = m_sawZeroDouble || later->sawZeroDouble;
    return QVariant(items);
}

// ---- Rare texts
//
// The parser refuses three things the lenient decoder reads: bytes that are not UTF-8 and an
// escaped unpaired surrogate (both read as U+FFFD) and an integer beyond 64 bits (read as the
// nearest double). Such text is rewritten into what the parser reads the same way and parsed
// again. The walk below finds number literals and escapes; it never makes broken JSON valid.

bool isHex4(const char *p, const char *end)
{
    if (end - p < 4)
        return false;
    return std::all_of(p, p + 4, [](char c) { return std::isxdigit(uchar(c)); });
}

char16_t hex4(const char *p)
{
    unsigned v = 0;
    std::from_chars(p, p + 4, v, 16);
    return char16_t(v);
}

bool isNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Calls onNumber(begin, end) for each number literal outside strings and onEscape(p, end) for
// each backslash inside one (onEscape returns where the walk goes on).
template<typename OnNumber, typename OnEscape>
void walk(const char *p, const char *end, OnNumber onNumber, OnEscape onEscape)
{
    bool inString = false;
    while (p < end) {
        if (inString) {
            if (*p == '\\') {
                p = onEscape(p, end);
                continue;
            }
            inString = *p++ != '"';
        } else if (isNumberChar(*p)) {
            const char *start = p;
            while (p < end && isNumberChar(*p))
                ++p;
            onNumber(start, p);
        } else {
            inString = *p++ == '"';
        }
    }
}

QByteArray lenientText(const QByteArray &text)
{
    const QByteArray utf8 = simdjson::validate_utf8(text.constData(), size_t(text.size()))
        ? text
        : QString::fromUtf8(text).toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 16);
    const char *copied = utf8.constBegin();
    auto copyUpTo = [&](const char *p) {
        out.append(copied, p - copied);
        copied = p;
    };
    walk(
        utf8.constBegin(), utf8.constEnd(),
        [&](const char *begin, const char *end) {
            const bool integral = std::all_of(begin + (*begin == '-'), end, [](char c) { return c >= '0' && c <= '9'; });
            qlonglong signedValue = 0;
            qulonglong unsignedValue = 0;
            if (integral && std::from_chars(begin, end, signedValue).ec == std::errc::result_out_of_range
                && (*begin == '-' || std::from_chars(begin, end, unsignedValue).ec == std::errc::result_out_of_range)) {
                copyUpTo(end);
                out.append(".0");
            }
        },
        [&](const char *p, const char *end) {
            if (end - p < 6 || p[1] != 'u' || !isHex4(p + 2, end))
                return std::min(p + 2, end);
            const char16_t unit = hex4(p + 2);
            if (QChar::isHighSurrogate(unit) && end - p >= 12 && p[6] == '\\' && p[7] == 'u') {
                // Followed by an escape: a pair, or broken text the parser refuses as it stands.
                return p + 12;
            }
            if (QChar::isSurrogate(unit)) {
                copyUpTo(p);
                out.append("\\ufffd");
                copied = p + 6;
            }
            return p + 6;
        });
    copyUpTo(utf8.constEnd());
    return out;
}

// Whether a number literal reads as zero only because it is too small for a double.
bool hasUnderflow(const QByteArray &text)
{
    bool found = false;
    walk(
        text.constBegin(), text.constEnd(),
        [&](const char *begin, const char *end) {
            double d = 0;
            found = found || std::from_chars(begin, end, d).ec == std::errc::result_out_of_range;
        },
        [](const char *p, const char *end) { return std::min(p + 2, end); });
    return found;
}

bool parse(dom::parser &parser, const QByteArray &text, dom::element *root, QString *error)
{
    // The parser reads a little past the end: the text's own spare room after its last byte
    // serves when it has enough, else the parser copies it. (capacity() counts from the start
    // of the allocation, which may lie before the first byte, so it cannot tell.)
    const qsizetype room = const_cast<QByteArray &>(text).data_ptr().freeSpaceAtEnd(); // never detaches
    const simdjson::error_code code =
        room >= qsizetype(simdjson::SIMDJSON_PADDING)
            ? parser.parse(text.constData(), size_t(text.size()), false).get(*root)
            : parser.parse(text.constData(), size_t(text.size()), true).get(*root);
    if (code != simdjson::SUCCESS && error)
        *error = QString::fromLatin1(simdjson::error_message(code));
    return code == simdjson::SUCCESS;
}

bool run(const QByteArray &text, QVariant *out, QString *error, bool asQJson)
{
    dom::parser parser;
    if (parser.allocate(size_t(text.size()), kMaxDepth) != simdjson::SUCCESS) {
        if (error)
            *error = QStringLiteral("out of memory");
        return false;
    }
    dom::element root;
    QByteArray lenient;
    if (!parse(parser, text, &root, error)) {
        if (asQJson)
            return false;
        lenient = lenientText(text);
        if (lenient == text || !parse(parser, lenient, &root, error))
            return false;
    }
    Builder builder(asQJson, text.size() >= kShareTextsFrom, text.size() >= kSplitFrom);
    QVariant value = builder.value(root, 0);
    if (asQJson && builder.sawZeroDouble() && hasUnderflow(text)) {
        if (error)
            *error = QStringLiteral("number out of range");
        return false;
    }
    *out = std::move(value);
    return true;
}

} // namespace

namespace JsonDecoder {

bool decode(const QByteArray &text, QVariant *out, QString *error)
{
    return run(text, out, error, false);
}

bool decodeAsQJson(const QByteArray &text, QVariant *out, QString *error)
{
    return run(text, out, error, true);
}

} // namespace JsonDecoder

// ---- Encoder

namespace {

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
