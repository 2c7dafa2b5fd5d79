#pragma once
// Member-written text shown without damage: plain text only, combining marks detached from symbols, and
// six enclosing marks that fonts draw badly drawn by us as outlines around the character before them.
#include "component/SafeSpans.h"
#include "component/Ui/Ui.h"

#include <QFont>
#include <QJsonValue>
#include <QPlainTextEdit>
#include <QString>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QSyntaxHighlighter;

// Draws the placeholders of drawn marks inside a text document.
class SafeMarkObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    static int type();
    QSizeF intrinsicSize(QTextDocument *doc, int pos, const QTextFormat &format) override;
    void drawObject(QPainter *p, const QRectF &rect, QTextDocument *doc, int pos, const QTextFormat &format) override;
};

class SafeText : public UiView
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    explicit SafeText(const QString &text = {}, const TextStyle &style = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // What is drawn: the filtered text.
    QString shown() const { return m_shown; }
    void setStyle(const TextStyle &style);
    void setAlignment(Qt::Alignment a);
    void setMaxLines(int lines); // 0 = no limit
    void setWordWrap(bool on);
    void setElide(bool on);       // cut the last line with an ellipsis
    bool drawsMarks() const { return m_marks; }

    static bool hasDrawnMark(const QString &text);
    static std::optional<MarkShape> shapeOf(QChar c);
    static QList<SafeSpan> safeSpans(const QString &text, const TextStyle &style);
    // Member text as shown: the combining-mark filter.
    static QString filter(const QString &text);

    // Outside text (names, messages, captions) cut before any layout: a text from the service may be a
    // megabyte long or thousands of joined emoji, and laying it out would hold the window.
    static constexpr int kName = 60;
    static constexpr int kText = 500;
    static constexpr int kMarks = 8; // combining marks kept in a row
    enum class Count { units, chars }; // UTF-16 units, or characters (code points)
    // Unpaired surrogates become U+FFFD, bidi embeddings, overrides and isolates are dropped (they would
    // turn the text around it), and so are combining marks past eight in a row; at most `most` units or
    // characters, never half a pair, an ellipsis within them when cut; then the combining-mark filter.
    static QString bound(const QString &text, int most, Count count = Count::units);
    // A JSON value's text (a number's digits, empty for other kinds), bounded as a name or as a text.
    static QString name(const QJsonValue &value);
    static QString name(const QString &text) { return bound(text, kName); }
    static QString body(const QJsonValue &value);
    static QString body(const QString &text) { return bound(text, kText); }

    // The most this widget shows of any text (UTF-16 units; kText unless set).
    void setMaxLength(int units);

    static QSizeF placeholderSize(double fontSize);
    static double strokeWidth(double fontSize);
    // Draws one mark: placeholder is the mark's own box; the outline reaches over the character before it.
    static void paintShape(QPainter &p, MarkShape shape, const QColor &color, double fontSize,
                           const QRectF &placeholder);
    // Draws a text already made safe (bound()) in one line of box, as a one-line SafeText of that style and
    // colour draws it: cut with an ellipsis, drawn marks as outlines. For views that draw many texts themselves.
    static void paintLine(QPainter &p, const QRectF &box, const QString &shown, const TextStyle &style,
                          const QColor &color, Qt::Alignment align);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    QColor _color() const;
    QFont _font() const;
    QStringList _lines(int width) const;
    QStringList _layLines(const QFont &f, int width) const;
    int _lineHeight() const;
    QSize _withMargins(QSize s) const; // the contents margins around a text size
    void _changed();

    QString m_text, m_shown;
    TextStyle m_style;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
    int m_maxLines = 0;
    int m_maxLength = kText;
    bool m_wrap = false, m_elide = true, m_marks = false;
    // The last lines laid out, with what they were laid out from: text over a playing video paints every frame.
    struct LinesKept
    {
        QString text;
        QFont font;
        int width = -1, maxLines = 0;
        bool wrap = false, elide = false;
        QStringList lines;
    };
    mutable LinesKept m_kept;
    // Those lines shaped, for painting: shaping again at every paint loads each glyph of a colour emoji
    // font (a picture to decode) for its metrics.
    struct Shaped
    {
        QStringList lines;
        QFont font;
        std::vector<std::unique_ptr<QTextLayout>> layouts;
    };
    Shaped m_shaped;
};

// Filters what a member types: the combining-mark filter, caret kept after the typed text.
struct EditValue
{
    QString text;
    int selectionStart = -1;
    int selectionEnd = -1;
};

class SafeTextFormatter
{
public:
    static EditValue formatEditUpdate(const EditValue &oldValue, const EditValue &newValue);
};

// The editor of a field whose text may hold drawn marks: the text is kept as typed (caret and selection
// walk the real code units); the marks' glyphs are hidden and our outlines drawn in their place.
class SafeTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit SafeTextEdit(QWidget *parent = nullptr);
    void setMarkColor(const QColor &c) { m_color = c; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QSyntaxHighlighter *m_highlighter;
    QColor m_color = Qt::white;
};
