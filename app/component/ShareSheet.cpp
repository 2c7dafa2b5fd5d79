#include "component/ShareSheet.h"

#include "Navigator.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "util/I18n.h"
#include "util/Message.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr Icon kCopy = Icons::copy;
constexpr Icon kShareChat = 0xe0b7;   // chat
constexpr Icon kMore = 0xe5d3;   // more_horiz

class ShareRow : public UiView
{
public:
    ShareRow(const QString &name, Icon icon, const QString &text, std::function<void()> onTap)
        : m_icon(icon), m_text(text), m_onTap(std::move(onTap))
    {
        setObjectName(name);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(52);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Ui::paintIcon(p, QRectF(16, 0, 24, height()), m_icon, pal.text, 22);
        Ui::paintText(p, QRectF(56, 0, width() - 64, height()), m_text, ZomlyTheme::font(15, 700), pal.text);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    Icon m_icon;
    QString m_text;
    std::function<void()> m_onTap;
};

class ShareBox : public UiView
{
public:
    ShareBox()
    {
        setObjectName(QStringLiteral("shareSheet"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(8, 8, 8, 16);
        col->setSpacing(0);
        auto *title = new SafeText(I18n::t(QStringLiteral("Compartilhar")),
                                   ZomlyTheme::display(16, ZomlyPalette::of(this).text));
        title->setAlignment(Qt::AlignHCenter);
        col->addWidget(title);
        auto pick = [this](const char *c) { return [this, c] { Navigator::close(this, QString::fromLatin1(c)); }; };
        col->addWidget(new ShareRow(QStringLiteral("shareCopy"), kCopy, I18n::t(QStringLiteral("Copiar link")), pick("copy")));
        col->addWidget(new ShareRow(QStringLiteral("shareWhatsApp"), kShareChat, QStringLiteral("WhatsApp"), pick("whatsapp")));
        col->addWidget(new ShareRow(QStringLiteral("shareMore"), kMore, I18n::t(QStringLiteral("Mais")), pick("more")));
    }
    QSize sizeHint() const override { return {420, QWidget::sizeHint().height()}; }
};

} // namespace

QString ShareSheet::clipText(const QString &text, const QString &url) { return text + u'\n' + url; }

QUrl ShareSheet::whatsAppUrl(const QString &text, const QString &url)
{
    return QUrl::fromEncoded("https://wa.me/?text=" + QUrl::toPercentEncoding(clipText(text, url)), QUrl::StrictMode);
}

QCoro::Task<void> showShareSheet(QWidget *context, QString copiedText, QString text, QString url)
{
    if (url.isEmpty() || !context)
        co_return;
    QPointer<QWidget> ctx(context);
    auto open = Sheet::open(context, new ShareBox);
    const QVariant choice = co_await std::move(open);
    const QString c = choice.toString();
    if (c == QLatin1String("whatsapp")) {
        const QUrl target = ShareSheet::whatsAppUrl(text, url);
        if (ShareSheet::openUrl)
            ShareSheet::openUrl(target);
        else
            QDesktopServices::openUrl(target);
    } else if (c == QLatin1String("copy") || c == QLatin1String("more")) {
        QApplication::clipboard()->setText(ShareSheet::clipText(text, url));
        if (ctx)
            Message::show(ctx, copiedText);
    }
}
