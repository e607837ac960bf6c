#include "ReportPainter.h"

#include "CommonFnc.h"
#include "OutputFile.h"
#include "PdfDocument.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>

#include <algorithm>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace Report {

namespace {

void paintText(QPainter& painter, const PlacedText& text, double scale)
{
    if (text.lines.isEmpty() || (text.lines.size() == 1 && text.lines.first().isEmpty()))
        return;
    const QRectF rect(text.rect.x() * scale, text.rect.y() * scale, text.rect.width() * scale,
                      text.rect.height() * scale);

    // A point size for this device that gives the laid-out size in report pixels.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : int(PixelsPerInch);
    const QFont font = qtFont(text.font, text.font.pointSize * PixelsPerInch * scale / dpi);
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());

    const double padX = TextPaddingX * scale;
    const double padY = TextPaddingY * scale;
    const double lineHeight = text.lineHeight * scale;
    const double block = lineHeight * text.lines.size();
    double top = rect.top() + padY;
    if (text.alignment & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - block) / 2;
    else if (text.alignment & Qt::AlignBottom)
        top = rect.bottom() - padY - block;

    // Laid out, the lines fit their item; only a block taller than it is cut at its edge.
    // A clip for every text would cost the printer and a PDF a state change each.
    const bool clipped = block > rect.height() + scale;
    if (clipped) {
        painter.save();
        painter.setClipRect(rect.adjusted(-scale, -scale, scale, scale));
    }
    const double inner = rect.width() - 2 * padX;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const QString& line = text.lines.at(i);
        if (line.isEmpty())
            continue;
        const double natural = metrics.horizontalAdvance(line);
        // A screen may hint glyphs wider than the text was measured: a line that fitted
        // its item when laid out is narrowed to it rather than cut at its edge.
        const double width = qMin(natural, inner);
        double x = rect.left() + padX;
        if (text.alignment & Qt::AlignRight)
            x = rect.left() + padX + inner - width;
        else if (text.alignment & Qt::AlignHCenter)
            x = rect.left() + padX + (inner - width) / 2;
        const double baseline = top + i * lineHeight + metrics.ascent();
        if (natural > inner && inner > 0) {
            painter.save();
            painter.translate(x, baseline);
            painter.scale(inner / natural, 1);
            painter.drawText(QPointF(0, 0), line);
            painter.restore();
        } else {
            painter.drawText(QPointF(x, baseline), line);
        }
    }
    if (clipped)
        painter.restore();
}

/// A straight line of a page as it may join others: horizontal and vertical ones by the
/// line they lie on and their extent along it.
struct Segment
{
    enum Direction
    {
        Horizontal,
        Vertical,
        Other,
    };
    double width = 1;
    Direction direction = Other;
    double at = 0; ///< y of a horizontal line, x of a vertical one
    double from = 0;
    double to = 0;
    QLineF line; ///< the others

    Segment(const QLineF& line, double width)
        : width(width)
        , line(line)
    {
        if (qAbs(line.y1() - line.y2()) < 0.001) {
            direction = Horizontal;
            at = line.y1();
            from = qMin(line.x1(), line.x2());
            to = qMax(line.x1(), line.x2());
        } else if (qAbs(line.x1() - line.x2()) < 0.001) {
            direction = Vertical;
            at = line.x1();
            from = qMin(line.y1(), line.y2());
            to = qMax(line.y1(), line.y2());
        }
    }

    QLineF drawn() const
    {
        if (direction == Horizontal)
            return QLineF(from, at, to, at);
        if (direction == Vertical)
            return QLineF(at, from, at, to);
        return line;
    }
};

} // namespace

QList<PageStroke> pageStrokes(const Page& page)
{
    // The pen of a frame: one report pixel, one device pixel at least.
    constexpr double FrameWidth = 1;
    std::vector<Segment> segments;
    segments.reserve(page.lines.size() + 4 * page.texts.size());
    for (const PlacedLine& line : page.lines)
        segments.emplace_back(line.line, line.width);
    for (const PlacedText& text : page.texts) {
        if (text.frame == Frame(Side::None))
            continue;
        const QRectF& rect = text.rect;
        if (text.frame & Side::Left)
            segments.emplace_back(QLineF(rect.topLeft(), rect.bottomLeft()), FrameWidth);
        if (text.frame & Side::Top)
            segments.emplace_back(QLineF(rect.topLeft(), rect.topRight()), FrameWidth);
        if (text.frame & Side::Right)
            segments.emplace_back(QLineF(rect.topRight(), rect.bottomRight()), FrameWidth);
        if (text.frame & Side::Bottom)
            segments.emplace_back(QLineF(rect.bottomLeft(), rect.bottomRight()), FrameWidth);
    }
    std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
        if (a.width != b.width)
            return a.width < b.width;
        if (a.direction != b.direction)
            return a.direction < b.direction;
        if (a.at != b.at)
            return a.at < b.at;
        return a.from < b.from;
    });
    constexpr double Near = 0.01;
    QList<PageStroke> strokes;
    std::optional<Segment> open;
    for (const Segment& segment : segments) {
        if (open && segment.direction != Segment::Other && open->direction == segment.direction &&
            open->width == segment.width && qAbs(open->at - segment.at) < Near &&
            segment.from <= open->to + Near) {
            open->to = qMax(open->to, segment.to);
            continue;
        }
        if (open)
            strokes.append({open->drawn(), open->width});
        open = segment;
    }
    if (open)
        strokes.append({open->drawn(), open->width});
    return strokes;
}

void paintPage(QPainter& painter, const Page& page, double scale)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // One pen and one path for all lines of a width.
    const QList<PageStroke> strokes = pageStrokes(page);
    QList<QLineF> lines;
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        const PageStroke& stroke = strokes.at(i);
        lines.append(QLineF(stroke.line.p1() * scale, stroke.line.p2() * scale));
        if (i + 1 == strokes.size() || strokes.at(i + 1).width != stroke.width) {
            painter.setPen(QPen(Qt::black, qMax(1.0, stroke.width * scale)));
            painter.drawLines(lines);
            lines.clear();
        }
    }
    painter.setPen(Qt::black);
    for (const PlacedText& text : page.texts)
        paintText(painter, text, scale);
    painter.restore();
}

QPageLayout pageLayout(const QSizeF& pageSize)
{
    const bool landscape = pageSize.width() > pageSize.height();
    const QSizeF portrait = landscape ? pageSize.transposed() : pageSize;
    const QPageSize paper(portrait * 72.0 / PixelsPerInch, QPageSize::Point, QString(),
                          QPageSize::FuzzyMatch);
    return QPageLayout(paper, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

QString pdfFailedMessage(const QString& path, const QString& reason)
{
    return u"Не удалось записать файл\r\n"_s + path + u"\r\n"_s + reason;
}

QString emptyDocumentMessage()
{
    return u"В документе нет ни одной страницы: печатать нечего."_s;
}

bool writePdf(const Prepared& report, QIODevice& device, QString* error)
{
    if (report.pages.isEmpty()) {
        if (error)
            *error = emptyDocumentMessage();
        return false;
    }
    PdfDocument pdf(device, report.title);
    for (const Page& page : report.pages) {
        if (!pdf.addPage(page))
            break;
    }
    if (!pdf.finish()) {
        if (error)
            *error = pdf.error();
        return false;
    }
    return true;
}

bool writePdf(const Prepared& report, const QString& path, QString* error)
{
    PdfStream stream(path, report.title);
    if (report.pages.isEmpty() || !stream.add(report) || !stream.finish()) {
        if (error)
            *error = report.pages.isEmpty() ? emptyDocumentMessage() : stream.error();
        return false;
    }
    return true;
}

struct PdfStream::Writer
{
    explicit Writer(const QString& path, const QString& title)
        : file(path)
    {
        if (file.open())
            pages.emplace(file.device(), title);
    }

    OutputFile file;
    std::optional<PdfDocument> pages;
};

PdfStream::PdfStream(const QString& path, const QString& title)
    : m_path(path)
    , m_title(title)
{}

PdfStream::~PdfStream()
{
    // An unfinished document never takes the file's place.
    if (m_writer) {
        m_writer->pages.reset();
        m_writer->file.cancel();
    }
}

bool PdfStream::fail(const QString& reason)
{
    m_failed = true;
    // The file and the system's reason in the operator's words, or what is wrong with
    // the name.
    m_error = pdfFailedMessage(m_path, CommonFnc::WriteFailureReason(reason, m_path));
    m_writer->pages.reset();
    m_writer->file.cancel();
    return false;
}

bool PdfStream::add(const Prepared& report)
{
    for (const Page& page : report.pages) {
        if (!add(page))
            return false;
    }
    return !m_failed;
}

bool PdfStream::add(const Page& page)
{
    if (m_failed)
        return false;
    if (!m_writer) {
        m_writer = std::make_unique<Writer>(m_path, m_title);
        if (!m_writer->pages)
            return fail(m_writer->file.reason());
    }
    if (!m_writer->pages->addPage(page))
        return fail(m_writer->pages->error());
    // A buffered write tells its failure late: a full disk stops the run here rather than
    // after the last page.
    if (const QString error = m_writer->file.writeError(); !error.isEmpty())
        return fail(error);
    ++m_pages;
    return true;
}

bool PdfStream::finish()
{
    if (m_failed)
        return false;
    if (m_pages == 0) {
        m_error = emptyDocumentMessage();
        return false;
    }
    if (!m_writer->pages->finish())
        return fail(m_writer->pages->error());
    m_writer->pages.reset();
    // The last bytes may meet a full disk only here.
    if (!m_writer->file.commit())
        return fail(m_writer->file.reason());
    m_writer.reset();
    return true;
}

} // namespace Report
