#include "RecordSet.h"

#include "Database.h"
#include "Schema.h"
#include "SqliteStatement.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

enum class Kind : quint8
{
    Null,
    Integer,
    Real,
    Text,
    Other, ///< a blob or anything else, kept as the driver gave it
};

constexpr quint8 bit(Kind kind)
{
    return quint8(1u << unsigned(kind));
}

/// Code points that a UTF-8 text holds (what a grid measures), without decoding it.
qsizetype charCount(QByteArrayView utf8)
{
    qsizetype count = 0;
    for (const char c : utf8)
        count += (quint8(c) & 0xC0) != 0x80;
    return count;
}

/// The code point that starts at `at`; `length` gets its length in bytes. Text from SQLite is
/// UTF-8; a broken sequence reads as U+FFFD, as QString::fromUtf8 makes it.
char32_t decodeAt(QByteArrayView utf8, qsizetype at, int* length)
{
    const quint8 lead = quint8(utf8[at]);
    int size = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (size == 0 || at + size > utf8.size()) {
        *length = 1;
        return 0xFFFD;
    }
    *length = size;
    if (size == 1)
        return lead;
    char32_t point = lead & (0x7F >> size);
    for (int i = 1; i < size; ++i) {
        const quint8 next = quint8(utf8[at + i]);
        if ((next & 0xC0) != 0x80) {
            *length = i;
            return 0xFFFD;
        }
        point = (point << 6) | (next & 0x3F);
    }
    return point;
}

bool isSpace(char32_t point)
{
    return point < 0x10000 && QChar::isSpace(point);
}

/// The text without its surrounding blanks, as QString::trimmed() has it.
QByteArrayView trimmed(QByteArrayView utf8)
{
    qsizetype begin = 0;
    while (begin < utf8.size()) {
        int length = 0;
        if (!isSpace(decodeAt(utf8, begin, &length)))
            break;
        begin += length;
    }
    qsizetype end = utf8.size();
    while (end > begin) {
        qsizetype lead = end - 1;
        while (lead > begin && (quint8(utf8[lead]) & 0xC0) == 0x80 && end - lead < 4)
            --lead;
        int length = 0;
        if (!isSpace(decodeAt(utf8, lead, &length)) || lead + length != end)
            break;
        end = lead;
    }
    return utf8.sliced(begin, end - begin);
}

QString fromUtf8(QByteArrayView utf8)
{
    // An empty text is not NULL: never a null string.
    static const QString empty = u""_s;
    return utf8.isEmpty() ? empty : QString::fromUtf8(utf8);
}

/// One field's cells, row after row in query order, in a few bytes each: a kind (kept once
/// for the field while every cell has the same) and a payload of 32 bits (64 once a value
/// needs them): the integer, the bits of a real, the place of a text in the field's own
/// UTF-8 store, or the place of anything else in a list of QVariants.
class Column
{
public:
    void append(Kind kind, qint64 payload, int row)
    {
        if (m_size == 0)
            m_kind = kind;
        else if (!m_mixed && kind != m_kind) {
            m_mixed = true;
            m_kinds.assign(size_t(m_size), m_kind);
        }
        if (m_mixed)
            m_kinds.push_back(kind);
        m_seen |= bit(kind);
        if (!m_wide && payload == qint64(qint32(payload))) {
            m_narrow.push_back(qint32(payload));
        } else {
            if (!m_wide) {
                m_wide = true;
                m_wideValues.assign(m_narrow.begin(), m_narrow.end());
                m_narrow = {};
            }
            m_wideValues.push_back(payload);
        }
        ++m_size;
        if (kind == Kind::Integer)
            noteNumber(double(payload), row);
        else if (kind == Kind::Real)
            noteNumber(std::bit_cast<double>(payload), row);
    }

    void appendText(QByteArrayView utf8, int row)
    {
        append(Kind::Text, storeText(utf8), row);
        // Only a text longer than the shortest of the longest kept can take its place.
        const qsizetype bytes = utf8.size();
        if (m_longest.size() < LongestKept || bytes > m_longest.back().first) {
            const qsizetype chars = charCount(utf8);
            if (m_longest.size() < LongestKept || chars > m_longest.back().first) {
                if (m_longest.size() == LongestKept)
                    m_longest.pop_back();
                const auto at = std::upper_bound(
                    m_longest.begin(), m_longest.end(), chars,
                    [](qsizetype length, const auto& kept) { return length > kept.first; });
                m_longest.insert(at, {chars, row});
            }
        }
    }

    void appendOther(const QVariant& value, int row)
    {
        append(Kind::Other, qint64(m_others.size()), row);
        m_others.push_back(value);
        if (bool ok = false; value.toLongLong(&ok), ok)
            noteNumber(value.toDouble(), row);
    }

    void reserve(qint64 rows)
    {
        if (rows > 0 && rows < std::numeric_limits<int>::max())
            m_narrow.reserve(size_t(rows));
    }

    /// Gives back what growing took: called once every row is in.
    void finish()
    {
        m_kinds.shrink_to_fit();
        m_narrow.shrink_to_fit();
        m_wideValues.shrink_to_fit();
        m_texts.shrink_to_fit();
        m_slots = {};
    }

    Kind kind(int row) const { return m_mixed ? m_kinds[size_t(row)] : m_kind; }
    qint64 payload(int row) const
    {
        return m_wide ? m_wideValues[size_t(row)] : qint64(m_narrow[size_t(row)]);
    }
    /// The kinds of its cells, one bit each (see bit()).
    quint8 kindsSeen() const { return m_seen; }

    QByteArrayView textAt(qint64 offset) const
    {
        // A length of up to 127 bytes takes one byte, longer ones more (7 bits a byte).
        qsizetype at = qsizetype(offset);
        qint64 length = 0;
        for (int shift = 0;; shift += 7) {
            const quint8 byte = quint8(m_texts[size_t(at++)]);
            length |= qint64(byte & 0x7F) << shift;
            if (byte < 0x80)
                break;
        }
        return QByteArrayView(m_texts.data() + at, qsizetype(length));
    }
    QByteArrayView text(int row) const { return textAt(payload(row)); }
    const QVariant& other(int row) const { return m_others[size_t(payload(row))]; }

    QVariant value(int row) const
    {
        switch (kind(row)) {
        case Kind::Null:
            // NULL as the driver gives it: a null string.
            return QVariant(QMetaType::fromType<QString>());
        case Kind::Integer:
            return QVariant(qlonglong(payload(row)));
        case Kind::Real:
            return QVariant(std::bit_cast<double>(payload(row)));
        case Kind::Text:
            return QVariant(fromUtf8(text(row)));
        case Kind::Other:
            return other(row);
        }
        return {};
    }

    /// Rows whose values can show widest: the longest texts, the smallest and largest numbers.
    std::vector<int> widestRows() const
    {
        std::vector<int> rows;
        for (const int row : {m_minRow, m_maxRow}) {
            if (row >= 0)
                rows.push_back(row);
        }
        for (const auto& kept : m_longest)
            rows.push_back(kept.second);
        return rows;
    }

private:
    static constexpr size_t LongestKept = 8;
    /// Distinct texts a field looks up before storing one; past that, only a text equal to
    /// the one above is shared.
    static constexpr qsizetype DistinctLookedUp = 1 << 16;

    /// The place of `utf8` in the store: where an equal text already is, when the one
    /// above or a recent distinct one is equal, else where it is added.
    qint64 storeText(QByteArrayView utf8)
    {
        if (m_lastText >= 0 && textAt(m_lastText) == utf8)
            return m_lastText;
        const size_t hash = qHash(utf8);
        if (m_slots.empty())
            m_slots.assign(1024, -1);
        size_t mask = m_slots.size() - 1;
        size_t slot = hash & mask;
        for (; m_slots[slot] >= 0; slot = (slot + 1) & mask) {
            if (textAt(m_slots[slot]) == utf8)
                return m_lastText = m_slots[slot];
        }
        const qint64 offset = qint64(m_texts.size());
        for (quint64 length = quint64(utf8.size());; length >>= 7) {
            m_texts.push_back(char(length < 0x80 ? length : (length & 0x7F) | 0x80));
            if (length < 0x80)
                break;
        }
        m_texts.append(utf8.data(), size_t(utf8.size()));
        if (m_distinct < DistinctLookedUp) {
            ++m_distinct;
            m_slots[slot] = offset;
            if (m_distinct * 2 > qsizetype(m_slots.size()))
                growSlots();
        }
        return m_lastText = offset;
    }

    void growSlots()
    {
        std::vector<qint64> old(m_slots.size() * 2, -1);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const qint64 offset : old) {
            if (offset < 0)
                continue;
            size_t slot = qHash(textAt(offset)) & mask;
            while (m_slots[slot] >= 0)
                slot = (slot + 1) & mask;
            m_slots[slot] = offset;
        }
    }

    void noteNumber(double value, int row)
    {
        if (m_minRow < 0 || value < m_min) {
            m_min = value;
            m_minRow = row;
        }
        if (m_maxRow < 0 || value > m_max) {
            m_max = value;
            m_maxRow = row;
        }
    }

    int m_size = 0;
    Kind m_kind = Kind::Null;
    bool m_mixed = false;
    bool m_wide = false;
    quint8 m_seen = 0;
    std::vector<Kind> m_kinds;
    std::vector<qint32> m_narrow;
    std::vector<qint64> m_wideValues;
    std::string m_texts;
    std::vector<QVariant> m_others;

    qint64 m_lastText = -1;
    std::vector<qint64> m_slots; ///< open addressing over the store's distinct texts
    qsizetype m_distinct = 0;

    std::vector<std::pair<qsizetype, int>> m_longest; ///< code points, row; longest first
    double m_min = 0;
    double m_max = 0;
    int m_minRow = -1;
    int m_maxRow = -1;
};

/// Russian collation, made cheap for long lists: the order of the letters, digits and the
/// blank as the collator has it, each a weight of the first level (case and the diaeresis
/// of Ё are of later levels, so Е and Ё, а and А weigh the same). A text of such characters
/// compares by these weights until they differ; only texts the weights cannot tell apart
/// (equal weights, or a character outside the table) go to the collator itself. The
/// table is made from the collator at its first use, so the two never disagree.
class FastCollation
{
public:
    static const FastCollation& instance()
    {
        static const FastCollation table;
        return table;
    }

    /// Weights of the first characters of a text, 8 bits each, the first in the highest.
    struct Key
    {
        std::array<quint64, 2> words{};
        quint8 length = 0;     ///< characters weighed
        bool complete = false; ///< every character of the text is weighed
    };
    static constexpr int KeyLength = 16;

    Key key(QByteArrayView utf8) const
    {
        Key key;
        qsizetype at = 0;
        while (at < utf8.size()) {
            if (key.length == KeyLength)
                return key;
            int length = 0;
            const char32_t point = decodeAt(utf8, at, &length);
            const quint8 weight = point < m_weights.size() ? m_weights[point] : 0;
            if (weight == 0)
                return key;
            key.words[key.length / 8] |= quint64(weight) << (56 - 8 * (key.length % 8));
            ++key.length;
            at += length;
        }
        key.complete = true;
        return key;
    }

    /// The order of two texts by their keys: negative, positive, or nullopt when the
    /// keys cannot tell (the collator must).
    static std::optional<int> compare(const Key& a, const Key& b)
    {
        int word = 0;
        while (word < 2 && a.words[size_t(word)] == b.words[size_t(word)])
            ++word;
        if (word == 2)
            return std::nullopt;
        const quint64 difference = a.words[size_t(word)] ^ b.words[size_t(word)];
        const int at = word * 8 + std::countl_zero(difference) / 8;
        const auto weightAt = [at](const Key& k) {
            return at < k.length ? quint8(k.words[size_t(at / 8)] >> (56 - 8 * (at % 8))) : 0;
        };
        const quint8 wa = weightAt(a);
        const quint8 wb = weightAt(b);
        if (wa != 0 && wb != 0)
            return wa < wb ? -1 : 1;
        // A text that ended comes before one that goes on; one whose key stopped at a
        // character outside the table cannot be told.
        if (wa == 0 && a.complete)
            return -1;
        if (wb == 0 && b.complete)
            return 1;
        return std::nullopt;
    }

private:
    FastCollation()
    {
        QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
        QList<QChar> characters;
        for (char16_t c = u'0'; c <= u'9'; ++c)
            characters << QChar(c);
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            characters << QChar(c) << QChar(char16_t(c + 32));
        for (char16_t c = 0x0410; c <= 0x044F; ++c)
            characters << QChar(c);
        characters << QChar(0x0401) << QChar(0x0451);
        // The blank has a weight of its own unless the collator passes over it.
        if (collator.compare(u" b"_s, u"a"_s) < 0)
            characters << QChar(u' ');
        std::stable_sort(characters.begin(), characters.end(), [&](QChar a, QChar b) {
            return collator.compare(QString(a), QString(b)) < 0;
        });
        m_weights.fill(0);
        quint8 weight = 0;
        for (qsizetype i = 0; i < characters.size(); ++i) {
            // Two characters weigh the same when the text after them decides: "е9" after
            // "ё0" shows that е and ё differ only at a later level.
            if (i == 0 || collator.compare(QString(characters[i - 1]) + u'9',
                                           QString(characters[i]) + u'0') < 0)
                ++weight;
            m_weights[characters[i].unicode()] = weight;
        }
    }

    std::array<quint8, 0x460> m_weights{};
};

} // namespace

class RecordSet::Rows
{
public:
    QStringList fields;
    int count = 0;
    std::vector<Column> columns;

    /// Each text field's rank of every row (0 for no text), made when the field is first
    /// sorted by: a later sort by it, either way, only compares numbers. Rows and their
    /// copies are used by one thread at a time.
    mutable std::vector<std::shared_ptr<const std::vector<quint32>>> ranks;

    const std::vector<quint32>& textRanks(int field) const;
};

class RecordSet::Snapshot
{
public:
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    QString error;
    bool ok = false;
    /// The request's sort as it applies to the rows; sorted = false when it names a field
    /// the rows lack, the order then being the query's.
    QString sortText;
    QList<SortField> sortFields;
    bool sorted = false;
    std::vector<int> order;
};

namespace {

/// Texts of a text field, each distinct stored text once, in collation order of their
/// trimmed forms; rank 0 is left for no text, equal ones share a rank.
std::vector<quint32> rankTexts(const Column& column, int count)
{
    // The store's texts by offset: a row's text is found by its offset among them.
    std::vector<qint64> offsets;
    offsets.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
        if (column.kind(row) == Kind::Text)
            offsets.push_back(column.payload(row));
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

    const FastCollation& fast = FastCollation::instance();
    struct Distinct
    {
        QByteArrayView text; ///< trimmed
        FastCollation::Key key;
    };
    std::vector<Distinct> distinct(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        distinct[i].text = trimmed(column.textAt(offsets[i]));
        distinct[i].key = fast.key(distinct[i].text);
    }
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    const auto compare = [&](const Distinct& a, const Distinct& b) {
        if (const std::optional<int> c = FastCollation::compare(a.key, b.key))
            return *c;
        if (a.text == b.text)
            return 0;
        return collator.compare(QString::fromUtf8(a.text), QString::fromUtf8(b.text));
    };
    std::vector<quint32> byOrder(distinct.size());
    for (size_t i = 0; i < byOrder.size(); ++i)
        byOrder[i] = quint32(i);
    std::sort(byOrder.begin(), byOrder.end(),
              [&](quint32 a, quint32 b) { return compare(distinct[a], distinct[b]) < 0; });
    std::vector<quint32> rankOf(distinct.size());
    quint32 rank = 0;
    for (size_t i = 0; i < byOrder.size(); ++i) {
        const Distinct& d = distinct[byOrder[i]];
        // A text of blanks is no text to the operator.
        if (d.text.isEmpty())
            rankOf[byOrder[i]] = 0;
        else {
            if (rank == 0 || compare(distinct[byOrder[i - 1]], d) != 0)
                ++rank;
            rankOf[byOrder[i]] = rank;
        }
    }
    std::vector<quint32> ranks(static_cast<size_t>(count), 0);
    for (int row = 0; row < count; ++row) {
        if (column.kind(row) != Kind::Text)
            continue;
        const auto at = std::lower_bound(offsets.begin(), offsets.end(), column.payload(row));
        ranks[size_t(row)] = rankOf[size_t(at - offsets.begin())];
    }
    return ranks;
}

/// Ranks of a field that mixes kinds (numbers among texts, reals, blobs): rows compared
/// as typed values, as a list of a few rows of an odd query has them.
std::vector<quint32> rankValues(const Column& column, int count)
{
    struct Value
    {
        Kind kind;
        qint64 integer = 0;
        double real = 0;
        QString text;
    };
    std::vector<Value> values(static_cast<size_t>(count));
    std::vector<int> rows;
    for (int row = 0; row < count; ++row) {
        Value& v = values[size_t(row)];
        v.kind = column.kind(row);
        if (v.kind == Kind::Integer)
            v.integer = column.payload(row);
        else if (v.kind == Kind::Real)
            v.real = std::bit_cast<double>(column.payload(row));
        else if (v.kind == Kind::Text) {
            v.text = fromUtf8(column.text(row)).trimmed();
            if (v.text.isEmpty())
                v.kind = Kind::Null;
        } else if (v.kind == Kind::Other)
            v.text = column.other(row).toString();
        if (v.kind != Kind::Null)
            rows.push_back(row);
    }
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    const auto compare = [&](const Value& a, const Value& b) {
        const bool numberA = a.kind == Kind::Integer || a.kind == Kind::Real;
        const bool numberB = b.kind == Kind::Integer || b.kind == Kind::Real;
        if (a.kind == Kind::Integer && b.kind == Kind::Integer)
            return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
        if (numberA && numberB) {
            const double da = a.kind == Kind::Real ? a.real : double(a.integer);
            const double db = b.kind == Kind::Real ? b.real : double(b.integer);
            return da < db ? -1 : (da > db ? 1 : 0);
        }
        // A number among texts: compared as the text it shows.
        const auto shown = [](const Value& v) {
            return v.kind == Kind::Integer ? QString::number(v.integer)
                   : v.kind == Kind::Real  ? QVariant(v.real).toString()
                                           : v.text;
        };
        return collator.compare(shown(a), shown(b));
    };
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return compare(values[size_t(a)], values[size_t(b)]) < 0;
    });
    std::vector<quint32> ranks(static_cast<size_t>(count), 0);
    quint32 rank = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i == 0 || compare(values[size_t(rows[i - 1])], values[size_t(rows[i])]) != 0)
            ++rank;
        ranks[size_t(rows[i])] = rank;
    }
    return ranks;
}

} // namespace

const std::vector<quint32>& RecordSet::Rows::textRanks(int field) const
{
    if (ranks.size() != columns.size())
        ranks.resize(columns.size());
    auto& cached = ranks[size_t(field)];
    if (!cached) {
        const Column& column = columns[size_t(field)];
        const bool textsOnly = (column.kindsSeen() & ~(bit(Kind::Null) | bit(Kind::Text))) == 0;
        cached = std::make_shared<const std::vector<quint32>>(
            textsOnly ? rankTexts(column, count) : rankValues(column, count));
    }
    return *cached;
}

RecordSet::RecordSet()
    : m_rows(std::make_shared<Rows>())
{}

RecordSet::Request RecordSet::request() const
{
    return {m_sql, m_params, m_sortText, rowCount()};
}

std::shared_ptr<RecordSet::Snapshot> RecordSet::fetch(Database& db, const Request& request,
                                                      const Progress& progress)
{
    auto snapshot = std::make_shared<Snapshot>();
    Rows& rows = *snapshot->rows;
    // A list of a whole statement is read straight through SQLite: the rows of a large
    // statement cost more in the driver's copies than in the query itself.
    SqliteStatement query(db, request.sql);
    if (!query.isValid()) {
        snapshot->error = query.errorText();
        return snapshot;
    }
    for (const QueryParam& p : std::as_const(request.params))
        query.bindValue(p.name, p.value);
    const int fieldCount = query.columnCount();
    for (int i = 0; i < fieldCount; ++i)
        rows.fields << query.columnName(i);
    rows.columns.resize(size_t(fieldCount));
    for (Column& column : rows.columns)
        column.reserve(request.expectedRows);
    using Type = SqliteStatement::Type;
    int row = 0;
    while (query.next()) {
        for (int i = 0; i < fieldCount; ++i) {
            Column& column = rows.columns[size_t(i)];
            switch (query.type(i)) {
            case Type::Integer:
                column.append(Kind::Integer, query.int64(i), row);
                break;
            case Type::Null:
                column.append(Kind::Null, 0, row);
                break;
            case Type::Text:
                column.appendText(query.utf8(i), row);
                break;
            case Type::Real:
                column.append(Kind::Real, std::bit_cast<qint64>(query.value(i).toDouble()), row);
                break;
            case Type::Blob:
                column.appendOther(query.value(i), row);
                break;
            }
        }
        ++row;
        if (progress && row % 8192 == 0)
            progress(row);
    }
    if (!query.errorText().isEmpty()) {
        snapshot->error = query.errorText();
        snapshot->rows = std::make_shared<Rows>();
        return snapshot;
    }
    rows.count = row;
    for (Column& column : rows.columns)
        column.finish();
    if (progress)
        progress(row);
    snapshot->ok = true;
    snapshot->sorted = parseSort(request.sortText, rows.fields, &snapshot->sortFields);
    if (snapshot->sorted)
        snapshot->sortText = request.sortText;
    snapshot->order =
        sortedOrder(rows, snapshot->sorted ? snapshot->sortFields : QList<SortField>{});
    return snapshot;
}

bool RecordSet::open(Database& db, const QString& sql, const QueryParams& params)
{
    m_db = &db;
    m_sql = sql;
    m_params = params;
    m_current = -1;
    return take(fetch(db, request()));
}

bool RecordSet::reopen(const QueryParams& params)
{
    if (!m_db)
        return false;
    m_params = params;
    m_current = -1;
    return take(fetch(*m_db, request()));
}

bool RecordSet::refresh()
{
    if (!m_db)
        return false;
    return refreshWith(fetch(*m_db, request()));
}

bool RecordSet::refreshWith(std::shared_ptr<Snapshot> rows)
{
    if (!m_db)
        return false;
    const int oldRow = m_current;
    const QVariantList oldKey = keyAt(m_current);
    if (!take(std::move(rows)))
        return false;
    if (oldKey.isEmpty() || !moveTo(oldKey))
        setCurrentRow(qMin(oldRow, rowCount() - 1));
    return true;
}

void RecordSet::close()
{
    m_db = nullptr;
    m_rows = std::make_shared<Rows>();
    m_order.clear();
    m_fields.clear();
    m_current = -1;
}

bool RecordSet::take(std::shared_ptr<Snapshot> snapshot)
{
    m_error.clear();
    if (!snapshot || !snapshot->ok) {
        m_error = snapshot ? snapshot->error : QString();
        m_rows = std::make_shared<Rows>();
        m_order.clear();
        m_current = -1;
        return false;
    }
    m_rows = snapshot->rows;
    m_fields = m_rows->fields;
    if (snapshot->sorted && snapshot->sortText == m_sortText) {
        m_sortFields = snapshot->sortFields;
        m_order = std::move(snapshot->order);
    } else {
        // The sort text names fields; it is resolved against the fields read. A text that
        // names a field they lack is dropped.
        if (!parseSort(m_sortText, m_fields, &m_sortFields)) {
            m_sortText.clear();
            m_sortFields.clear();
        }
        applySort();
    }
    m_current = m_rows->count == 0 ? -1 : 0;
    return true;
}

int RecordSet::fieldIndex(QStringView name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (QStringView(m_fields[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant RecordSet::value(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount())
        return {};
    return m_rows->columns[size_t(field)].value(queryRow(row));
}

QVariant RecordSet::value(int row, QStringView name) const
{
    return value(row, fieldIndex(name));
}

QString RecordSet::text(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount())
        return {};
    const Column& column = m_rows->columns[size_t(field)];
    const int at = queryRow(row);
    switch (column.kind(at)) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return QString::number(column.payload(at));
    case Kind::Text:
        return fromUtf8(column.text(at));
    default:
        return column.value(at).toString();
    }
}

QVariantList RecordSet::widestValues(int field) const
{
    QVariantList values;
    if (field < 0 || size_t(field) >= m_rows->columns.size())
        return values;
    const Column& column = m_rows->columns[size_t(field)];
    for (const int row : column.widestRows())
        values << column.value(row);
    return values;
}

QVariantMap RecordSet::rowValues(int row) const
{
    QVariantMap values;
    if (row < 0 || row >= rowCount())
        return values;
    for (int f = 0; f < fieldCount(); ++f)
        values.insert(m_fields[f], value(row, f));
    return values;
}

Decimal RecordSet::decimal(int row, QStringView name) const
{
    return Decimal::fromVariant(value(row, name), Schema::decimalScale(name));
}

bool RecordSet::parseSort(const QString& sortText, const QStringList& fields,
                          QList<SortField>* parsed)
{
    QList<SortField> result;
    const QStringList items = sortText.split(u',', Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const QStringList words = item.simplified().split(u' ');
        if (words.isEmpty() || words.size() > 2 || words.first().isEmpty())
            return false;
        int field = -1;
        for (int i = 0; i < fields.size() && field < 0; ++i) {
            if (fields[i].compare(words.first(), Qt::CaseInsensitive) == 0)
                field = i;
        }
        if (field < 0 && !fields.isEmpty())
            return false;
        bool descending = false;
        if (words.size() == 2) {
            if (words[1].compare(u"DESC"_s, Qt::CaseInsensitive) == 0)
                descending = true;
            else if (words[1].compare(u"ASC"_s, Qt::CaseInsensitive) != 0)
                return false;
        }
        result.append({field, descending});
    }
    *parsed = result;
    return true;
}

bool RecordSet::setSort(const QString& sortText)
{
    QList<SortField> fields;
    if (!parseSort(sortText, m_fields, &fields))
        return false;
    const QVariantList currentKey = keyAt(m_current);
    m_sortText = sortText;
    m_sortFields = fields;
    // Before the first read the field list is unknown; the read resolves the text then.
    if (m_fields.isEmpty())
        return true;
    applySort();
    if (!currentKey.isEmpty())
        moveTo(currentKey);
    return true;
}

void RecordSet::applySort()
{
    m_order = sortedOrder(*m_rows, m_sortFields);
}

std::vector<int> RecordSet::sortedOrder(const Rows& rows, const QList<SortField>& sort)
{
    const int count = rows.count;
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    if (sort.isEmpty())
        return order;

    // Each sort field becomes one number a row: an integer field its value, any other its
    // rank in collation order. NULL (and a text of blanks) sorts first: a flag below the
    // number. Comparing two rows then converts nothing, so a million payers sort in a
    // moment.
    struct FieldKeys
    {
        std::vector<qint64> keys;
        std::vector<bool> nulls;
        bool descending = false;
    };
    std::vector<FieldKeys> fields;
    for (const SortField& sf : sort) {
        FieldKeys fk;
        fk.descending = sf.descending;
        fk.keys.resize(static_cast<size_t>(count));
        fk.nulls.resize(static_cast<size_t>(count));
        const Column& column = rows.columns[size_t(sf.field)];
        const bool integers = (column.kindsSeen() & ~(bit(Kind::Null) | bit(Kind::Integer))) == 0;
        if (integers) {
            for (int row = 0; row < count; ++row) {
                fk.nulls[size_t(row)] = column.kind(row) == Kind::Null;
                fk.keys[size_t(row)] = column.payload(row);
            }
        } else {
            const std::vector<quint32>& ranks = rows.textRanks(sf.field);
            for (int row = 0; row < count; ++row) {
                fk.nulls[size_t(row)] = ranks[size_t(row)] == 0;
                fk.keys[size_t(row)] = ranks[size_t(row)];
            }
        }
        fields.push_back(std::move(fk));
    }

    if (fields.size() == 1) {
        // One field whose keys span less than 32 bits (ranks always do, numbers and codes
        // mostly): each row becomes one 64-bit number, its key's place above its row, and
        // the sort compares those alone. Equal keys keep the query's order.
        const FieldKeys& fk = fields.front();
        qint64 least = std::numeric_limits<qint64>::max();
        qint64 most = std::numeric_limits<qint64>::min();
        for (int row = 0; row < count; ++row) {
            if (!fk.nulls[size_t(row)]) {
                least = qMin(least, fk.keys[size_t(row)]);
                most = qMax(most, fk.keys[size_t(row)]);
            }
        }
        constexpr quint64 Span = 0xFFFFFFFEu;
        if (least > most || quint64(most) - quint64(least) < Span) {
            std::vector<quint64> packed(static_cast<size_t>(count));
            for (int row = 0; row < count; ++row) {
                const bool null = fk.nulls[size_t(row)];
                const quint64 key = fk.keys[size_t(row)];
                // NULL first going up, last going down.
                const quint64 place = fk.descending ? (null ? 0xFFFFFFFFu : quint64(most) - key + 1)
                                                    : (null ? 0 : key - quint64(least) + 1);
                packed[size_t(row)] = (place << 32) | quint64(row);
            }
            std::sort(packed.begin(), packed.end());
            for (int i = 0; i < count; ++i)
                order[size_t(i)] = int(packed[size_t(i)] & 0xFFFFFFFFu);
            return order;
        }
    }

    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const FieldKeys& fk : fields) {
            const bool nullA = fk.nulls[size_t(a)];
            const bool nullB = fk.nulls[size_t(b)];
            int c = 0;
            if (nullA || nullB)
                c = nullA == nullB ? 0 : (nullA ? -1 : 1);
            else if (fk.keys[size_t(a)] != fk.keys[size_t(b)])
                c = fk.keys[size_t(a)] < fk.keys[size_t(b)] ? -1 : 1;
            if (c != 0)
                return fk.descending ? c > 0 : c < 0;
        }
        return false;
    });
    return order;
}

QVariantList RecordSet::keyAt(int row) const
{
    if (row < 0 || row >= rowCount() || m_keyFields.isEmpty())
        return {};
    QVariantList key;
    for (const QString& field : m_keyFields)
        key << value(row, field);
    return key;
}

int RecordSet::locate(const QVariantList& key) const
{
    if (key.size() != m_keyFields.size() || key.isEmpty())
        return -1;
    // Each wanted value as text, and as an integer when that is how an integer shows it, so
    // that an integer key field compares without making texts.
    struct Wanted
    {
        const Column* column;
        QString text;
        QByteArray utf8;
        std::optional<qint64> integer;
    };
    std::vector<Wanted> wanted;
    for (int i = 0; i < key.size(); ++i) {
        const int field = fieldIndex(m_keyFields[i]);
        if (field < 0)
            return -1;
        const QVariant& v = key[i];
        Wanted w{&m_rows->columns[size_t(field)],
                 (!v.isValid() || v.isNull()) ? QString() : v.toString(),
                 {},
                 std::nullopt};
        w.utf8 = w.text.toUtf8();
        bool ok = false;
        const qint64 number = w.text.toLongLong(&ok);
        if (ok && QString::number(number) == w.text)
            w.integer = number;
        wanted.push_back(std::move(w));
    }
    for (int row = 0; row < rowCount(); ++row) {
        const int at = queryRow(row);
        bool match = true;
        for (size_t i = 0; i < wanted.size() && match; ++i) {
            const Wanted& w = wanted[i];
            switch (w.column->kind(at)) {
            case Kind::Null:
                match = w.text.isEmpty();
                break;
            case Kind::Integer:
                match = w.integer && *w.integer == w.column->payload(at);
                break;
            case Kind::Text:
                match = w.column->text(at) == QByteArrayView(w.utf8);
                break;
            default:
                match = w.column->value(at).toString() == w.text;
                break;
            }
        }
        if (match)
            return row;
    }
    return -1;
}

void RecordSet::setCurrentRow(int row)
{
    if (m_order.empty())
        m_current = -1;
    else
        m_current = qBound(0, row, rowCount() - 1);
}

bool RecordSet::moveTo(const QVariantList& key)
{
    const int row = locate(key);
    if (row < 0)
        return false;
    m_current = row;
    return true;
}
