#pragma once
// The small pieces every agency screen shows the same way: the status label and pill, the CNPJ written out,
// the check line, the four-step header and the company block.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class SafeText;
class IconView;
class QVBoxLayout;

// Label and colour of an agency status; anything unknown reads as approved.
struct AgencyStatusLook
{
    QString label;
    QColor color;
};
AgencyStatusLook agencyStatus(const QJsonValue &status);

// The status as a small tinted pill.
class AgencyStatusChip : public UiView
{
    Q_OBJECT
public:
    explicit AgencyStatusChip(const QJsonValue &status, QWidget *parent = nullptr);
    QString label() const { return m_look.label; }
    QColor color() const { return m_look.color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void _rebuild() override;

private:
    QJsonValue m_status;
    AgencyStatusLook m_look;
};

// The icons of the agency screens (the icon font's code points).
namespace AgencyIcons {
inline constexpr Icon business = 0xe0af;
inline constexpr Icon search = 0xe8b6;
inline constexpr Icon store = 0xea12;
inline constexpr Icon mail = 0xe0e1;
inline constexpr Icon phone = 0xe0cd;
inline constexpr Icon forward = 0xe5c8;
inline constexpr Icon refresh = 0xe5d5;
inline constexpr Icon edit = 0xe3c9;
inline constexpr Icon document = 0xe873;
inline constexpr Icon badge = 0xea67;
inline constexpr Icon face = 0xe87c;
inline constexpr Icon verified = 0xef76;
inline constexpr Icon login = 0xea77;
inline constexpr Icon personAdd = 0xe7fe;
inline constexpr Icon error = 0xe000;
inline constexpr Icon unread = 0xf18a;
inline constexpr Icon send = 0xe163;
inline constexpr Icon clip = 0xe226;
inline constexpr Icon checkCircle = 0xe86c;
inline constexpr Icon check = 0xe5ca;
inline constexpr Icon close = 0xe5cd;
inline constexpr Icon hourglass = 0xea5b;
inline constexpr Icon dashboard = 0xe871;
inline constexpr Icon leave = 0xe9ba;
} // namespace AgencyIcons

namespace AgencyUi {

// A Portuguese source text in the member's language.
QString tr(const char *text);
// A record's id as the text screens compare and send: texts as they are, numbers' integer digits.
QString idText(const QJsonValue &v);
// An agency or invite id as one path segment: letters, digits, "-" and "_" only; anything else ("../x", a
// slash, a space) throws the client's error before a request is made.
QString idSegment(const QString &id);
QString idSegment(const QJsonValue &id);
// Session::refresh with its failure ignored.
QCoro::Task<void> refreshQuietly();

// A CNPJ punctuated as ##.###.###/####-## when it has exactly 14 digits, else its digits as they are.
QString _cnpj(const QJsonValue &value);

// A line of one icon (check when ok, warning otherwise) and a wrapping text beside it.
class Flag : public UiView
{
    Q_OBJECT
public:
    Flag(bool ok, bool strong, const QString &text, QWidget *parent = nullptr);
    QColor iconColor() const;
    QColor textColor() const;
    Icon icon() const;

protected:
    void _rebuild() override;

private:
    bool m_ok, m_strong;
    ::IconView *m_icon;
    SafeText *m_text;
};

// The four-step progress header. Without done flags, a step is done when it lies before `current`.
class Steps : public UiView
{
    Q_OBJECT
public:
    enum class Half { clear, lit, plain };
    struct Look
    {
        bool done = false;
        Half left = Half::clear;
        Half right = Half::clear;
    };
    Steps(int current, std::optional<QList<bool>> done = std::nullopt, QWidget *parent = nullptr);
    static QList<Look> looks(int current, const std::optional<QList<bool>> &done);
    QList<Look> looks() const { return looks(m_current, m_done); }
    static QStringList labels();
    QSize sizeHint() const override { return {320, 54}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_current;
    std::optional<QList<bool>> m_done;
};

// A flat coloured text button with an optional icon in front.
class TextAction : public UiView
{
    Q_OBJECT
public:
    TextAction(const QString &label, Icon icon, QColor color, std::function<void()> onTap, QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap);
    bool enabledForTap() const { return bool(m_onTap); }
    QString label() const { return m_label; }
    void click();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString m_label;
    Icon m_icon;
    QColor m_color;
    std::function<void()> m_onTap;
};

// A column layout with no margins, for building blocks.
QVBoxLayout *column(QWidget *w, int spacing);
// A wrapping plain text in a style.
SafeText *text(const QString &t, const TextStyle &style, QWidget *parent = nullptr);

} // namespace AgencyUi

// The company block of a lookup reply or an agency record.
class AgencyCompany : public UiView
{
    Q_OBJECT
public:
    struct Line
    {
        QString label;
        QString value;
    };
    explicit AgencyCompany(const QJsonObject &data, QWidget *parent = nullptr);
    // The label/value lines in order, empty values left out.
    static QList<Line> lines(const QJsonObject &data);
    static QString address(const QJsonObject &data);
    static QString partners(const QJsonObject &data);
    // One label/value row; none when the value is empty.
    static QWidget *line(const QString &label, const QString &value);
    // The corporate name and the trade name shown under it (empty when the same or none).
    static QString title(const QJsonObject &data);
    static QString subtitle(const QJsonObject &data);

protected:
    void _rebuild() override;

private:
    QJsonObject m_data;
};

namespace AgencyUi {
// A still picture centred in the view: whole inside it (contain) or filling it (cover).
class PictureView : public QWidget
{
    Q_OBJECT
public:
    explicit PictureView(Qt::AspectRatioMode fit, QWidget *parent = nullptr) : QWidget(parent), m_fit(fit) {}
    void setImage(const QImage &image);
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Qt::AspectRatioMode m_fit;
    QImage m_image;
};

// A rounded box tinted with a colour around a child (notices and banners).
class Tinted : public UiView
{
    Q_OBJECT
public:
    Tinted(QWidget *child, QColor color, QWidget *parent = nullptr);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
};
} // namespace AgencyUi
