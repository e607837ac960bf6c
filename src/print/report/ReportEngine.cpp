#include "ReportEngine.h"

#include "Decimal.h"
#include "ReportData.h"
#include "ReportFormat.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>

#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

using namespace Qt::Literals::StringLiterals;

namespace Report {

namespace {

/// Arial where it is installed, else its metric twin, so that every line breaks where
/// the forms were drawn for.
QString installedFamily(const QString& family)
{
    static const bool hasArial = QFontDatabase::hasFamily(u"Arial"_s);
    static const bool hasLiberation = QFontDatabase::hasFamily(u"Liberation Sans"_s);
    if (family.compare(u"Arial"_s, Qt::CaseInsensitive) == 0 && !hasArial && hasLiberation)
        return u"Liberation Sans"_s;
    return family;
}

} // namespace

QFont qtFont(const Font& font, double pointSize)
{
    QFont qt(installedFamily(font.family));
    qt.setPointSizeF(pointSize);
    qt.setBold(font.bold);
    qt.setItalic(font.italic);
    qt.setUnderline(font.underline);
    qt.setHintingPreference(QFont::PreferNoHinting);
    return qt;
}

const PlacedText* Page::find(QStringView name) const
{
    for (const PlacedText& text : texts) {
        if (QStringView(text.name).compare(name, Qt::CaseInsensitive) == 0)
            return &text;
    }
    return nullptr;
}

QList<const PlacedText*> Page::findAll(QStringView name) const
{
    QList<const PlacedText*> found;
    for (const PlacedText& text : texts) {
        if (QStringView(text.name).compare(name, Qt::CaseInsensitive) == 0)
            found.append(&text);
    }
    return found;
}

QString Page::plainText() const
{
    QStringList all;
    for (const PlacedText& text : texts)
        all.append(text.text());
    return all.join(u'\n');
}

namespace {

constexpr double Epsilon = 0.01;

// --- Measuring ----------------------------------------------------------------------

/// Text is measured at a fine resolution, where rounding to device pixels no longer
/// moves a line break, and converted to report pixels.
constexpr double MeasureDpi = 1200;

class Measure
{
public:
    explicit Measure(const Font& font, double pointSize)
        : m_metrics(qtFont(font, pointSize), device())
        , m_lineHeight(m_metrics.height() * ToReport)
    {}

    /// Widths are remembered: a long list measures the same figures and names again and
    /// again, and shaping a text costs far more than finding it.
    double width(const QString& text) const
    {
        if (const auto known = m_widths.constFind(text); known != m_widths.constEnd())
            return *known;
        if (m_widths.size() >= MaxRemembered)
            m_widths.clear();
        const double width = m_metrics.horizontalAdvance(text) * ToReport;
        m_widths.insert(text, width);
        return width;
    }
    double lineHeight() const { return m_lineHeight; }

    /// The measure of a font at a size, made once per thread.
    static const Measure& of(const Font& font, double pointSize)
    {
        // Asked for every text of every row: the key is made without formatting anything.
        thread_local QHash<Key, std::shared_ptr<Measure>> measures;
        const Key key{font.family, qRound64(pointSize * 1000),
                      int(font.bold) | int(font.italic) << 1 | int(font.underline) << 2};
        std::shared_ptr<Measure>& measure = measures[key];
        if (!measure)
            measure = std::make_shared<Measure>(font, pointSize);
        return *measure;
    }

private:
    struct Key
    {
        QString family;
        qint64 milliPoints = 0;
        int style = 0;

        friend bool operator==(const Key& a, const Key& b)
        {
            return a.milliPoints == b.milliPoints && a.style == b.style && a.family == b.family;
        }
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.family, key.milliPoints, key.style);
        }
    };

    static constexpr double ToReport = PixelsPerInch / MeasureDpi;

    static const QImage* device()
    {
        static const QImage image = [] {
            QImage img(1, 1, QImage::Format_ARGB32);
            const int dotsPerMeter = int(std::lround(MeasureDpi / 0.0254));
            img.setDotsPerMeterX(dotsPerMeter);
            img.setDotsPerMeterY(dotsPerMeter);
            return img;
        }();
        return &image;
    }

    /// Enough for a page's figures and names many times over; the names of a whole
    /// statement would take more memory than the rest of the job.
    static constexpr qsizetype MaxRemembered = 16384;

    QFontMetricsF m_metrics;
    double m_lineHeight;
    mutable QHash<QString, double> m_widths;
};

/// Greedy word wrap; a word wider than the line is broken between characters, and then
/// `brokeWord` says so.
QStringList wrapLines(const QString& text, const Measure& measure, double width,
                      bool* brokeWord = nullptr)
{
    if (brokeWord)
        *brokeWord = false;
    // Nearly every text of a report fits its item as it stands.
    if (!text.contains(u'\n') && measure.width(text) <= width + Epsilon)
        return QStringList{text};
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        const QStringList words = paragraph.split(u' ');
        QString line;
        for (const QString& word : words) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            if (measure.width(candidate) <= width + Epsilon || candidate.isEmpty()) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty())
                lines.append(line);
            line.clear();
            QString rest = word;
            while (measure.width(rest) > width + Epsilon && rest.size() > 1) {
                qsizetype fit = 1;
                while (fit < rest.size() && measure.width(rest.left(fit + 1)) <= width + Epsilon)
                    ++fit;
                lines.append(rest.left(fit));
                rest = rest.mid(fit);
                if (brokeWord)
                    *brokeWord = true;
            }
            line = rest;
        }
        lines.append(line);
    }
    return lines;
}

struct Laid
{
    QStringList lines;
    double pointSize = 0;
    double lineHeight = 0;
    double height = 0; ///< what the lines need, padding included
    bool brokeWord = false;
};

/// The text as lines are made of it: CR LF and lone CR end a line as LF does, and line
/// ends after the last text take no room.
QString normalisedText(const QString& text)
{
    if (!text.contains(u'\r') && !text.endsWith(u'\n'))
        return text;
    QString out = text;
    out.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    while (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

/// The text broken into lines of the width at one size.
Laid wrappedAt(const QString& text, const TextItem& item, double pointSize, double width)
{
    const Measure& measure = Measure::of(item.font, pointSize);
    Laid laid;
    laid.pointSize = pointSize;
    laid.lineHeight = measure.lineHeight();
    laid.lines = wrapLines(text, measure, width, &laid.brokeWord);
    laid.height = laid.lines.size() * laid.lineHeight + 2 * TextPaddingY;
    return laid;
}

/// A shrinking text that would need a size below its item's smallest: broken between
/// words, at the largest size that needs no more lines than the smallest does.
std::optional<Laid> wrappedAtReadableSize(const QString& line, const TextItem& item, double width)
{
    const Laid smallest = wrappedAt(line, item, item.minPointSize, width);
    // A single word too wide even then: shrinking, not breaking it, keeps it readable.
    if (smallest.brokeWord)
        return std::nullopt;
    for (double size = item.font.pointSize; size > item.minPointSize + Epsilon; size -= 0.5) {
        Laid laid = wrappedAt(line, item, size, width);
        if (!laid.brokeWord && laid.lines.size() <= smallest.lines.size())
            return laid;
    }
    return smallest;
}

Laid layText(const QString& composed, const TextItem& item)
{
    const QString text = normalisedText(composed);
    const double width = qMax(0.0, item.rect.width() - 2 * TextPaddingX);
    const double room = qMax(0.0, item.rect.height() - 2 * TextPaddingY);
    const double floor = qMax(item.minPointSize, MinPointSize);
    for (double size = item.font.pointSize;; size -= 0.5) {
        const double pointSize = qMax(size, MinPointSize);
        if (item.fit == Fit::Shrink) {
            const Measure& measure = Measure::of(item.font, pointSize);
            Laid laid;
            laid.pointSize = pointSize;
            laid.lineHeight = measure.lineHeight();
            QString line = text;
            line.replace(u'\n', u' ');
            laid.lines = QStringList{line};
            laid.height = laid.lineHeight + 2 * TextPaddingY;
            if (measure.width(line) <= width + Epsilon)
                return laid;
            // The next size would be too small to read: two lines instead.
            if (item.minPointSize > MinPointSize && pointSize - 0.5 < floor - Epsilon &&
                pointSize >= floor - Epsilon) {
                if (std::optional<Laid> wrapped = wrappedAtReadableSize(line, item, width))
                    return *wrapped;
            }
            // Still too wide at the smallest size: break it rather than cut it off.
            if (pointSize <= MinPointSize)
                return wrappedAt(line, item, pointSize, width);
            continue;
        }
        Laid laid = wrappedAt(text, item, pointSize, width);
        // One line always shows, however low the item: it is the template's choice.
        const bool fits =
            laid.lines.size() <= 1 || laid.lines.size() * laid.lineHeight <= room + Epsilon;
        // A word broken between its letters reads as two words: a smaller size first.
        // At the item's smallest size what does not fit makes the item taller (see
        // layBand): text is never lost off the item's edge.
        if (!laid.brokeWord && (fits || item.canGrow || pointSize <= floor))
            return laid;
        if (pointSize <= MinPointSize)
            return laid;
    }
}

// --- Values -----------------------------------------------------------------------

struct Value
{
    QVariant value;
    int scale = 0;
};

struct FieldRef
{
    const DataSet* data = nullptr;
    int field = -1;

    friend bool operator==(const FieldRef& a, const FieldRef& b)
    {
        return a.data == b.data && a.field == b.field;
    }
};

/// Rows a sum runs over: a range of one data set's rows.
struct Scope
{
    const DataSet* data = nullptr;
    int first = 0;
    int last = 0;   ///< one past
    int level = -1; ///< the group whose rows they are (0: the outermost)
};

/// A sum as SUM adds a field's values: whole units exactly, a computed fraction aside.
struct Total
{
    qint64 whole = 0;
    double fraction = 0;
    bool inexact = false;

    void add(const QVariant& value, int scale)
    {
        if (value.isNull())
            return;
        if (value.typeId() == QMetaType::Double && scale > 0) {
            // A computed column of an exact field: its value is still units.
            whole += qRound64(value.toDouble());
        } else if (value.typeId() == QMetaType::Double) {
            inexact = true;
            fraction += value.toDouble();
        } else {
            whole += value.toLongLong();
        }
    }
    Value value(int scale) const
    {
        if (inexact)
            return {QVariant(double(whole) + fraction), 0};
        return {QVariant(whole), scale};
    }
};

using FieldKey = QPair<const DataSet*, int>;

/// The sums of the fields that SUM expressions name over data read forward, kept while
/// the rows pass, since the rows themselves are gone by the time a footer prints.
struct RunningSums
{
    QList<QHash<FieldKey, Total>> levels; ///< of the groups open, outermost first
    QHash<FieldKey, Total> all;
};

struct Parsed;
struct CompiledText;
FieldRef fieldRef(const struct Context& context, const Parsed& expression);

/// The fields the job's expressions name, found once per template.
using FieldCache = QHash<QPair<const Template*, const Parsed*>, FieldRef>;

/// The current row of each data set a band reads: a master's and its detail's at most,
/// so a short list beats a hash made for every row of a long report.
class CurrentRows
{
public:
    int value(const DataSet* data, int otherwise) const
    {
        for (const auto& [set, row] : m_rows) {
            if (set == data)
                return row;
        }
        return otherwise;
    }
    void insert(const DataSet* data, int row)
    {
        for (auto& entry : m_rows) {
            if (entry.first == data) {
                entry.second = row;
                return;
            }
        }
        m_rows.append({data, row});
    }

private:
    QVarLengthArray<std::pair<const DataSet*, int>, 4> m_rows;
};

struct Context
{
    FieldRef resolve(const Parsed& expression) const;

    FieldCache* fields = nullptr;
    QHash<const QString*, CompiledText>* texts = nullptr;
    const RunningSums* sums = nullptr;
    const Template* report = nullptr;
    CurrentRows rows;
    const DataSet* bandData = nullptr;
    int line = 0;
    int page = 0;
    QDate today;
    Scope scope;
};

const QRegularExpression& fieldPattern()
{
    static const QRegularExpression pattern(
        uR"re(^\s*([^\s."\[\]]+)\s*\.\s*"?([^"\[\]]+?)"?\s*$)re"_s);
    return pattern;
}

const QRegularExpression& sumPattern()
{
    static const QRegularExpression pattern(uR"re(^\s*SUM\s*\(\s*\[?(.*?)\]?\s*\)\s*$)re"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

/// An expression read once: what it asks for, and for a field the names it gives.
struct Parsed
{
    enum class Kind
    {
        Unknown,
        Line,
        Page,
        Date,
        Sum,
        Field
    };
    Kind kind = Kind::Unknown;
    QString dataSet;
    QString field;
};

Parsed parseField(const QString& expression, Parsed::Kind kind)
{
    const QRegularExpressionMatch match = fieldPattern().match(expression);
    if (!match.hasMatch())
        return {};
    return {kind, match.captured(1), match.captured(2).trimmed()};
}

/// The inside of one pair of brackets as it reads; a template repeats its few
/// expressions on every row, so each is parsed once.
const Parsed& parsed(const QString& expression)
{
    // Node-based, so that what is handed out stays where it is as more are added.
    thread_local std::unordered_map<QString, Parsed> known;
    if (const auto found = known.find(expression); found != known.end())
        return found->second;
    Parsed result;
    const QString upper = expression.trimmed().toUpper();
    if (upper == u"LINE#"_s)
        result.kind = Parsed::Kind::Line;
    else if (upper == u"PAGE#"_s)
        result.kind = Parsed::Kind::Page;
    else if (upper == u"DATE"_s)
        result.kind = Parsed::Kind::Date;
    else if (const QRegularExpressionMatch sum = sumPattern().match(expression); sum.hasMatch())
        result = parseField(sum.captured(1), Parsed::Kind::Sum);
    else
        result = parseField(expression, Parsed::Kind::Field);
    return known.emplace(expression, result).first->second;
}

FieldRef fieldRef(const Context& context, const Parsed& expression)
{
    if (expression.dataSet.isEmpty())
        return {};
    const DataSet* data = context.report->dataSet(expression.dataSet);
    if (!data)
        return {};
    return {data, data->fieldIndex(expression.field)};
}

FieldRef Context::resolve(const Parsed& expression) const
{
    if (!fields)
        return fieldRef(*this, expression);
    const QPair<const Template*, const Parsed*> key{report, &expression};
    if (const auto found = fields->constFind(key); found != fields->constEnd())
        return *found;
    return *fields->insert(key, fieldRef(*this, expression));
}

Value sumOf(const FieldRef& ref, const Context& context)
{
    const int scale = ref.data->scale(ref.field);
    if (ref.data->isSequential()) {
        if (!context.sums)
            return Total().value(scale);
        const RunningSums& sums = *context.sums;
        const bool group = context.scope.data && context.scope.level >= 0 &&
                           context.scope.level < sums.levels.size();
        const QHash<FieldKey, Total>& totals =
            group ? sums.levels.at(context.scope.level) : sums.all;
        return totals.value({ref.data, ref.field}).value(scale);
    }
    int first = 0;
    int last = ref.data->rowCount();
    // A group's sum of a detail field takes the detail rows of the group's master rows.
    QSet<QString> masterKeys;
    int linkField = -1;
    if (context.scope.data == ref.data) {
        first = context.scope.first;
        last = context.scope.last;
    } else if (context.scope.data) {
        for (const Band& band : context.report->bands) {
            if (band.kind != BandKind::DetailData ||
                context.report->dataSet(band.dataSet) != ref.data)
                continue;
            const int masterField = context.scope.data->fieldIndex(band.masterField);
            linkField = ref.data->fieldIndex(band.detailField);
            if (masterField < 0 || linkField < 0) {
                linkField = -1;
                break;
            }
            for (int row = context.scope.first; row < context.scope.last; ++row)
                masterKeys.insert(context.scope.data->value(row, masterField).toString());
            break;
        }
    }
    Total total;
    for (int row = first; row < last; ++row) {
        if (linkField >= 0 && !masterKeys.contains(ref.data->value(row, linkField).toString()))
            continue;
        total.add(ref.data->value(row, ref.field), scale);
    }
    return total.value(scale);
}

/// Evaluates the inside of one pair of brackets; nothing when it is not an expression.
std::optional<QString> evaluate(const Parsed& what, const TextItem& item, const Context& context)
{
    switch (what.kind) {
    case Parsed::Kind::Unknown:
        return std::nullopt;
    case Parsed::Kind::Line:
        return QString::number(context.line);
    case Parsed::Kind::Page:
        return QString::number(context.page);
    case Parsed::Kind::Date: {
        const QString format =
            formatKind(item.format) == FormatKind::Date ? item.format : u"dd.mm.yyyy"_s;
        return formatDate(context.today, format);
    }
    case Parsed::Kind::Sum:
    case Parsed::Kind::Field:
        break;
    }
    const FieldRef ref = context.resolve(what);
    if (!ref.data || ref.field < 0)
        return std::nullopt;
    if (what.kind == Parsed::Kind::Sum) {
        const Value value = sumOf(ref, context);
        return formatValue(value.value, value.scale, item.format);
    }
    const int row = context.rows.value(ref.data, 0);
    if (!ref.data->hasRow(row))
        return QString();
    return formatValue(ref.data->value(row, ref.field), ref.data->scale(ref.field), item.format);
}

/// A text of the template cut once into what it says literally and what it asks for.
struct CompiledText
{
    struct Piece
    {
        QString literal;
        /// What the brackets ask for, and the brackets as written for when it is not an
        /// expression after all.
        const Parsed* expression = nullptr;
        QString written;
    };
    QList<Piece> pieces;
};

/// Brackets nest, so "[SUM([Q."F"])]" is one expression.
CompiledText compile(const QString& text)
{
    CompiledText compiled;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'[', i);
        if (open < 0) {
            compiled.pieces.append({text.mid(i), nullptr, {}});
            break;
        }
        int depth = 0;
        qsizetype close = -1;
        for (qsizetype j = open; j < text.size(); ++j) {
            if (text.at(j) == u'[')
                ++depth;
            else if (text.at(j) == u']' && --depth == 0) {
                close = j;
                break;
            }
        }
        if (close < 0) {
            compiled.pieces.append({text.mid(i), nullptr, {}});
            break;
        }
        compiled.pieces.append({text.mid(i, open - i),
                                &parsed(text.mid(open + 1, close - open - 1)),
                                text.mid(open, close - open + 1)});
        i = close + 1;
    }
    return compiled;
}

/// The text with every bracketed expression replaced by its value.
QString compose(const QString& text, const TextItem& item, const Context& context)
{
    // A template's few texts are composed again for every row: each is cut up once per
    // job (the template's strings stay where they are while it is prepared).
    CompiledText local;
    const CompiledText* compiled = nullptr;
    if (context.texts) {
        auto found = context.texts->constFind(&text);
        if (found == context.texts->constEnd())
            found = context.texts->insert(&text, compile(text));
        compiled = &*found;
    } else {
        local = compile(text);
        compiled = &local;
    }
    const QList<CompiledText::Piece>& pieces = compiled->pieces;
    if (pieces.isEmpty())
        return {};
    const auto valueOf = [&](const CompiledText::Piece& piece) {
        std::optional<QString> value = evaluate(*piece.expression, item, context);
        return value ? std::move(*value) : piece.written;
    };
    // The common cases build nothing: a plain caption, a lone field.
    if (pieces.size() == 1) {
        const CompiledText::Piece& piece = pieces.first();
        if (!piece.expression)
            return piece.literal;
        if (piece.literal.isEmpty())
            return valueOf(piece);
    }
    QString out;
    for (const CompiledText::Piece& piece : pieces) {
        out += piece.literal;
        if (piece.expression)
            out += valueOf(piece);
    }
    return out;
}

// --- Bands ------------------------------------------------------------------------

struct LaidBand
{
    double height = 0;
    QList<PlacedText> texts;
    QList<PlacedLine> lines;
};

LaidBand layBand(const Band& band, const Context& context)
{
    LaidBand laid;
    struct Item
    {
        const TextItem* item;
        Laid text;
        double growth = 0; ///< what the item needs beyond its height
        double shift = 0;  ///< how far the items above it that grew push it down
    };
    QList<Item> items;
    items.reserve(band.texts.size());
    bool grew = false;
    for (const TextItem& item : band.texts) {
        QString text = compose(item.text, item, context);
        if (item.hook)
            text = item.hook(
                text, ItemContext{context.bandData, context.rows.value(context.bandData, -1)});
        Laid text_laid = layText(text, item);
        // A text that grows, and one that even at its smallest size needs more lines than
        // the item holds, make the band taller.
        double growth = 0;
        if (item.canGrow ||
            (text_laid.lines.size() > 1 && text_laid.height > item.rect.height() + Epsilon))
            growth = qMax(0.0, text_laid.height - item.rect.height());
        grew = grew || growth > 0;
        items.append({&item, std::move(text_laid), growth, 0});
    }
    // What stands below an item that grew moves down with it, so that a name on two lines
    // pushes the address under it down instead of covering it. Rare: most bands keep
    // their layout.
    const auto shiftAt = [&](double top) {
        double shift = 0;
        for (const Item& above : items) {
            if (above.item->rect.bottom() <= top + 0.5)
                shift = qMax(shift, above.shift + above.growth);
        }
        return shift;
    };
    double growth = 0;
    if (grew) {
        QList<Item*> byTop;
        for (Item& entry : items)
            byTop.append(&entry);
        std::stable_sort(byTop.begin(), byTop.end(), [](const Item* a, const Item* b) {
            return a->item->rect.top() < b->item->rect.top();
        });
        for (Item* entry : byTop) {
            entry->shift = shiftAt(entry->item->rect.top());
            growth = qMax(growth, entry->shift + entry->growth);
        }
    }
    laid.height = band.height + growth;
    laid.texts.reserve(items.size());
    for (Item& entry : items) {
        const TextItem& item = *entry.item;
        QRectF rect = item.rect.translated(0, entry.shift);
        // Items that reach the band's foot (a table's cells) reach its new foot.
        if (item.rect.bottom() >= band.height - 0.5)
            rect.setBottom(item.rect.bottom() + growth);
        if (item.canGrow || entry.text.lines.size() > 1)
            rect.setHeight(qMax(rect.height(), entry.text.height));
        PlacedText placed;
        placed.name = item.name;
        placed.band = band.kind;
        placed.rect = rect;
        placed.lines = std::move(entry.text.lines);
        placed.font = item.font;
        placed.font.pointSize = entry.text.pointSize;
        placed.lineHeight = entry.text.lineHeight;
        placed.alignment = item.alignment;
        placed.frame = item.frame;
        laid.texts.append(std::move(placed));
    }
    for (const LineItem& item : band.lines) {
        QLineF line = item.line;
        // Lines that reach the band's foot (a table's column rules) follow it down; others
        // move with the items above them.
        const auto moved = [&](double y) {
            return y >= band.height - 0.5 ? y + growth : y + (grew ? shiftAt(y) : 0);
        };
        line.setP1({line.x1(), moved(line.y1())});
        line.setP2({line.x2(), moved(line.y2())});
        laid.lines.append({band.kind, line, item.width});
    }
    return laid;
}

// --- The job ----------------------------------------------------------------------

class Job
{
public:
    explicit Job(const PrepareOptions& options)
        : m_options(options)
    {}

    void run(const Template& report)
    {
        // The sheet before is finished with its own footer, unless this one goes on it;
        // a sheet keeps the footer and the foot of the template that began it.
        if (m_page && !report.continuesPreviousPage)
            closePage();
        // A document that continues the sheet goes on it whole or begins the next one:
        // a receipt is cut from its sheet, and must not be cut in two.
        if (m_page && m_pageHasBody && !m_measuring) {
            const double room = m_limit - m_y;
            if (heightOf(report, room) > room + Epsilon)
                closePage();
        }
        m_report = &report;
        m_pageHeader = find(BandKind::PageHeader);
        m_columnHeader = find(BandKind::ColumnHeader);
        m_inData = false;
        m_open.clear();
        findRunningSums();
        if (!m_page) {
            m_beginning = true;
            openPage();
            m_beginning = false;
        }

        Context context = baseContext();
        for (const Band& band : report.bands) {
            if (band.kind == BandKind::ReportTitle)
                place(band, context);
        }
        runData(context);
        m_inData = false;
        m_open.clear();
        if (stopped())
            return;
        context = summaryContext();
        for (const Band& band : report.bands) {
            if (band.kind == BandKind::ReportSummary)
                place(band, context);
        }
    }

    /// Whoever asked for the report no longer waits for it.
    bool stopped()
    {
        // Measuring stops as soon as the report is known not to fit.
        if (m_measuring)
            return m_report && m_y - m_report->margins.top() > m_enough;
        if (!m_stopped && m_options.cancelled && m_options.cancelled())
            m_stopped = true;
        return m_stopped;
    }

    Prepared finish()
    {
        if (m_page)
            closePage();
        return std::move(m_out);
    }

private:
    /// A band laid out ahead of placing it, so that what must stay together is measured
    /// once; laid out again when it lands on another page than it was laid out for.
    struct Ready
    {
        const Band* band = nullptr;
        Context context;
        LaidBand laid;
    };

    /// A group whose rows are being placed: its header goes again on every new page.
    struct OpenGroup
    {
        const Band* header = nullptr;
        const DataSet* data = nullptr;
        int row = 0;
        /// The header as it was laid out over the group's first row, for when data read
        /// forward no longer hold that row.
        LaidBand laid;
    };

    /// The header of a group that goes on, for the top of a new page.
    LaidBand groupTitle(const OpenGroup& group) const
    {
        if (group.row >= group.data->firstKept())
            return layBand(*group.header, rowContext(group.data, group.row));
        return group.laid;
    }

    /// The fields the report's sums name in data read forward: their sums are kept as the
    /// rows pass.
    void findRunningSums()
    {
        m_sums = {};
        m_summed.clear();
        Context context = baseContext();
        for (const Band& band : m_report->bands) {
            for (const TextItem& item : band.texts) {
                if (!item.text.contains(u'['))
                    continue;
                const CompiledText compiled = compile(item.text);
                for (const CompiledText::Piece& piece : compiled.pieces) {
                    if (!piece.expression || piece.expression->kind != Parsed::Kind::Sum)
                        continue;
                    const FieldRef ref = context.resolve(*piece.expression);
                    if (ref.data && ref.field >= 0 && ref.data->isSequential() &&
                        !m_summed.contains(ref))
                        m_summed.append(ref);
                }
            }
        }
    }

    /// Adds a row's values to the running sums of its data set.
    void addToSums(const DataSet* data, int row)
    {
        for (const FieldRef& ref : std::as_const(m_summed)) {
            if (ref.data != data)
                continue;
            const QVariant value = data->value(row, ref.field);
            const int scale = data->scale(ref.field);
            const FieldKey key{data, ref.field};
            m_sums.all[key].add(value, scale);
            for (QHash<FieldKey, Total>& level : m_sums.levels)
                level[key].add(value, scale);
        }
    }

    const Band* find(BandKind kind) const
    {
        for (const Band& band : m_report->bands) {
            if (band.kind == kind)
                return &band;
        }
        return nullptr;
    }

    Context baseContext() const
    {
        Context context;
        context.fields = &m_fields;
        context.texts = &m_texts;
        context.sums = &m_sums;
        context.report = m_report;
        context.today = m_options.today;
        context.page = m_pageCount;
        return context;
    }

    /// The summary reads the last row of the master data.
    Context summaryContext() const
    {
        Context context = baseContext();
        if (const Band* master = find(BandKind::MasterData)) {
            const DataSet* data = m_report->dataSet(master->dataSet);
            if (data && data->rowCount() > 0)
                context.rows.insert(data, data->rowCount() - 1);
        }
        return context;
    }

    Context rowContext(const DataSet* data, int row) const
    {
        Context context = baseContext();
        context.bandData = data;
        context.rows.insert(data, row);
        context.line = row + 1;
        return context;
    }

    double limitOf(const Template& report) const
    {
        for (const Band& band : report.bands) {
            if (band.kind != BandKind::PageFooter)
                continue;
            return band.top ? *band.top
                            : report.pageSize.height() - report.margins.bottom() - band.height;
        }
        return report.pageSize.height() - report.margins.bottom();
    }

    /// The height of a report laid out whole on an endless page; once it is past
    /// `enough`, a height above that.
    double heightOf(const Template& report, double enough) const
    {
        PrepareOptions options;
        options.today = m_options.today;
        Job measure(options);
        measure.m_measuring = true;
        measure.m_enough = enough;
        measure.run(report);
        return measure.m_y - report.margins.top();
    }

    void openPage()
    {
        m_current = Page{m_report->pageSize, {}, {}};
        m_page = &m_current;
        ++m_pageCount;
        // A long report's pages hold about as much as the one before: growing each page's
        // lists item by item would copy every text several times over.
        m_page->texts.reserve(m_textsPerPage);
        m_page->lines.reserve(m_linesPerPage);
        m_sheetReport = m_report;
        m_sheetFooter = find(BandKind::PageFooter);
        m_y = m_report->margins.top();
        m_limit = m_measuring ? std::numeric_limits<double>::infinity() : limitOf(*m_report);
        m_pageHasBody = false;
        Context context = baseContext();
        // A measured report goes below another one's bands, never under its own header.
        const bool header =
            m_pageHeader && !(m_beginning && (m_measuring || !m_pageHeader->printOnFirstPage));
        if (header)
            put(layBand(*m_pageHeader, context));
        if (m_inData && m_columnHeader)
            put(layBand(*m_columnHeader, context));
        // The rows go on within their groups: the groups' titles say which.
        if (m_inData) {
            for (const OpenGroup& group : std::as_const(m_open))
                put(groupTitle(group));
        }
    }

    void closePage()
    {
        if (m_sheetFooter) {
            Context context = baseContext();
            context.report = m_sheetReport;
            LaidBand footer = layBand(*m_sheetFooter, context);
            m_y = m_sheetFooter->top ? *m_sheetFooter->top : m_limit;
            put(std::move(footer), m_sheetReport->margins.left());
        }
        m_textsPerPage = m_page->texts.size();
        m_linesPerPage = m_page->lines.size();
        if (m_options.pageReady)
            m_options.pageReady(*m_page);
        if (m_options.keepPages)
            m_out.pages.append(std::move(m_current));
        m_current = Page();
        m_page = nullptr;
    }

    /// What a new page holds below its page header, column header and the titles of the
    /// `groups` outer groups that go on.
    double freshRoom(qsizetype groups) const
    {
        double used = m_report->margins.top();
        const Context context = baseContext();
        if (m_pageHeader)
            used += layBand(*m_pageHeader, context).height;
        if (m_columnHeader)
            used += layBand(*m_columnHeader, context).height;
        for (qsizetype level = 0; level < qMin(groups, m_open.size()); ++level)
            used += groupTitle(m_open.at(level)).height;
        return limitOf(*m_report) - used;
    }

    void put(LaidBand&& band) { put(std::move(band), m_report->margins.left()); }

    /// Items are laid out within their band; the band stands at the page's left margin.
    void put(LaidBand&& band, double left)
    {
        for (PlacedText& text : band.texts) {
            text.rect.translate(left, m_y);
            m_page->texts.append(std::move(text));
        }
        for (PlacedLine& line : band.lines) {
            line.line.translate(left, m_y);
            m_page->lines.append(line);
        }
        m_y += band.height;
    }

    /// Starts a new page when bands of this height, placed together, would not fit
    /// below what the page holds.
    void keepTogether(double height)
    {
        if (m_y + height > m_limit + Epsilon && m_pageHasBody) {
            closePage();
            openPage();
        }
    }

    Ready ready(const Band& band, Context context) const
    {
        context.page = m_pageCount;
        LaidBand laid = layBand(band, context);
        return {&band, context, std::move(laid)};
    }

    /// Places a band below what the page holds, on a new page when it does not fit there
    /// together with `keepWithNext` of what follows it; a band is never split. A band
    /// taller than a page goes on a page of its own.
    void place(Ready&& band, double keepWithNext = 0)
    {
        if (m_y + band.laid.height + keepWithNext > m_limit + Epsilon && m_pageHasBody) {
            closePage();
            openPage();
        }
        if (band.context.page != m_pageCount) {
            band.context.page = m_pageCount;
            band.laid = layBand(*band.band, band.context);
        }
        put(std::move(band.laid));
        m_pageHasBody = true;
    }

    void place(const Band& band, const Context& context) { place(ready(band, context)); }

    void runData(Context& context)
    {
        const Band* master = find(BandKind::MasterData);
        if (!master)
            return;
        const DataSet* data = m_report->dataSet(master->dataSet);
        if (!data)
            return;
        QList<const Band*> headers;
        QList<const Band*> footers;
        QList<const Band*> details;
        QList<const Band*> summaries;
        for (const Band& band : m_report->bands) {
            if (band.kind == BandKind::GroupHeader)
                headers.append(&band);
            else if (band.kind == BandKind::GroupFooter)
                footers.append(&band);
            else if (band.kind == BandKind::DetailData)
                details.append(&band);
            else if (band.kind == BandKind::ReportSummary)
                summaries.append(&band);
        }
        const qsizetype levels = headers.size();
        // The footer of level g: the outer header pairs with the last footer.
        const auto footerOf = [&](qsizetype level) -> const Band* {
            const qsizetype index = footers.size() - 1 - level;
            return index >= 0 && index < footers.size() ? footers.at(index) : nullptr;
        };

        if (!data->hasRow(0)) {
            // A table without rows still shows its columns above its totals.
            if (m_columnHeader) {
                context.bandData = data;
                place(*m_columnHeader, context);
            }
            return;
        }

        const auto keysOf = [&](int row) {
            const Context rowValues = rowContext(data, row);
            QList<QString> keys;
            keys.reserve(levels);
            for (const Band* header : std::as_const(headers)) {
                TextItem probe;
                keys.append(compose(header->groupExpression, probe, rowValues));
            }
            return keys;
        };
        // The outermost group that changes between two rows' keys; `levels` for none.
        const auto changedLevel = [&](const QList<QString>& before, const QList<QString>& after) {
            for (qsizetype level = 0; level < levels; ++level) {
                if (before.at(level) != after.at(level))
                    return level;
            }
            return levels;
        };
        QList<int> starts(levels, 0);
        m_sums.levels.resize(levels);
        const auto footerContext = [&](qsizetype level, int end) {
            Context sums = rowContext(data, end - 1);
            sums.scope = {data, starts.at(level), end, int(level)};
            return sums;
        };
        const auto closeGroups = [&](qsizetype from, int end) {
            // A footer ends its group: a page that breaks before it repeats no title.
            m_open.resize(qMin(m_open.size(), from));
            for (qsizetype level = levels - 1; level >= from; --level) {
                if (const Band* footer = footerOf(level))
                    place(*footer, footerContext(level, end));
            }
        };

        QList<QString> keys = keysOf(0);
        qsizetype changed = 0; // the first row begins every group
        int row = 0;
        for (; data->hasRow(row); ++row) {
            if (stopped())
                return;
            if (row > 0 && changed < levels)
                closeGroups(changed, row);
            for (qsizetype level = changed; level < levels; ++level) {
                starts[level] = row;
                m_sums.levels[level].clear();
            }
            addToSums(data, row);
            const bool last = !data->hasRow(row + 1);
            QList<QString> nextKeys;
            // The groups that end with this row.
            qsizetype closing = 0;
            if (!last) {
                nextKeys = keysOf(row + 1);
                closing = changedLevel(keys, nextKeys);
            }
            const Context values = rowContext(data, row);

            // What goes before the row: the table's heading, the titles of the groups it
            // begins.
            double before = 0;
            if (row == 0 && m_columnHeader)
                before += layBand(*m_columnHeader, values).height;
            for (qsizetype level = changed; level < levels; ++level)
                before += layBand(*headers.at(level), values).height;
            // The row and its detail rows.
            Ready masterRow = ready(*master, values);
            QList<Ready> detailRows;
            for (const Band* detail : std::as_const(details))
                addDetailRows(detailRows, *detail, data, row);
            double block = masterRow.laid.height;
            for (const Ready& detailRow : std::as_const(detailRows))
                block += detailRow.laid.height;
            const double firstRows = masterRow.laid.height +
                                     (detailRows.isEmpty() ? 0.0 : detailRows.first().laid.height);
            // What ends with it: the footers of its groups, the summary after the last row.
            double after = 0;
            for (qsizetype level = closing; level < levels; ++level) {
                if (const Band* footer = footerOf(level))
                    after += layBand(*footer, footerContext(level, row + 1)).height;
            }
            if (last) {
                const Context summary = summaryContext();
                for (const Band* band : std::as_const(summaries))
                    after += layBand(*band, summary).height;
            }

            // Headings stay with the first rows under them, footers with the last rows
            // above them: all on one page where they fit on one, on a page of their own
            // where what is left of this one is too short.
            double keepLast = 0;
            const double whole = before + block + after;
            if (m_y + whole > m_limit + Epsilon && m_pageHasBody) {
                if (whole <= freshRoom(changed) + Epsilon) {
                    closePage();
                    openPage();
                } else {
                    keepTogether(before + firstRows);
                    if (!detailRows.isEmpty())
                        keepLast = after;
                }
            }

            if (row == 0 && m_columnHeader)
                place(*m_columnHeader, values);
            // From here on every new page repeats the column header.
            m_inData = true;
            for (qsizetype level = changed; level < levels; ++level) {
                Ready header = ready(*headers.at(level), values);
                LaidBand laid = header.laid;
                place(std::move(header));
                m_open.append({headers.at(level), data, row, std::move(laid)});
            }
            place(std::move(masterRow));
            for (qsizetype i = 0; i < detailRows.size(); ++i)
                place(std::move(detailRows[i]), i == detailRows.size() - 1 ? keepLast : 0.0);

            keys = std::move(nextKeys);
            changed = closing;
        }
        closeGroups(0, row);
    }

    /// The detail rows of a master row, laid out.
    void addDetailRows(QList<Ready>& out, const Band& detail, const DataSet* masterData,
                       int masterRow)
    {
        const DataSet* data = m_report->dataSet(detail.dataSet);
        if (!data)
            return;
        const int masterField = masterData->fieldIndex(detail.masterField);
        const int detailField = data->fieldIndex(detail.detailField);
        QList<int> all;
        const QList<int>* rows = &all;
        if (data->isSequential()) {
            // Read forward in the order of the master rows: a master row's detail rows
            // are the next ones that carry its key, and no index of them all is needed.
            if (masterField < 0 || detailField < 0)
                return;
            const QString key = masterData->value(masterRow, masterField).toString();
            int& next = m_detailNext[&detail];
            while (data->hasRow(next) && data->value(next, detailField).toString() == key)
                all.append(next++);
        } else if (masterField >= 0 && detailField >= 0) {
            // The detail rows by their link, read once: a list of a hundred thousand payers
            // must not scan every person for each of them.
            auto index = m_detailRows.find(&detail);
            if (index == m_detailRows.end()) {
                index = m_detailRows.insert(&detail, {});
                for (int row = 0; row < data->rowCount(); ++row)
                    (*index)[data->value(row, detailField).toString()].append(row);
            }
            const auto found =
                index->constFind(masterData->value(masterRow, masterField).toString());
            if (found == index->constEnd())
                return;
            rows = &*found;
        } else {
            for (int row = 0; row < data->rowCount(); ++row)
                all.append(row);
        }
        int line = 0;
        for (const int row : *rows) {
            Context context = baseContext();
            context.rows.insert(masterData, masterRow);
            context.rows.insert(data, row);
            context.bandData = data;
            context.line = ++line;
            addToSums(data, row);
            out.append(ready(detail, context));
        }
    }

    PrepareOptions m_options;
    mutable FieldCache m_fields;
    mutable QHash<const QString*, CompiledText> m_texts;
    bool m_stopped = false;
    /// Laying a report out only to learn its height (see heightOf).
    bool m_measuring = false;
    double m_enough = 0;
    /// Per detail band, its data set's rows by the value of the link field.
    QHash<const Band*, QHash<QString, QList<int>>> m_detailRows;
    /// Per detail band over data read forward, the next row not yet placed.
    QHash<const Band*, int> m_detailNext;
    QList<FieldRef> m_summed;
    RunningSums m_sums;
    Prepared m_out;
    /// The page being filled; handed on and, when kept, moved to m_out when complete.
    Page m_current;
    int m_pageCount = 0;
    const Template* m_report = nullptr;
    const Band* m_pageHeader = nullptr;
    const Band* m_columnHeader = nullptr;
    /// The template that began the current sheet, and its footer.
    const Template* m_sheetReport = nullptr;
    const Band* m_sheetFooter = nullptr;
    Page* m_page = nullptr;
    qsizetype m_textsPerPage = 0;
    qsizetype m_linesPerPage = 0;
    double m_y = 0;
    double m_limit = 0;
    bool m_pageHasBody = false;
    bool m_inData = false;
    /// The page being opened is the one the report begins on.
    bool m_beginning = false;
    /// The groups around the rows being placed, outermost first.
    QList<OpenGroup> m_open;
};

} // namespace

Prepared prepare(const Template& report, const PrepareOptions& options)
{
    Job job(options);
    job.run(report);
    Prepared prepared = job.finish();
    prepared.title = report.name();
    return prepared;
}

Prepared CompositeReport::prepare(const PrepareOptions& options) const
{
    Job job(options);
    for (const Template* report : m_reports) {
        if (job.stopped())
            break;
        job.run(*report);
    }
    Prepared prepared = job.finish();
    if (!m_reports.isEmpty())
        prepared.title = m_reports.first()->name();
    return prepared;
}

} // namespace Report
