/*
 * Draws a plain page: a title bar with an optional back button over a body that shows an icon, a
 * detail text and a message. The constructor builds only the parts whose parameter is set and then
 * calls _rebuild, which fills in the translated texts and the palette's colours. The pointers of
 * parts left out stay null, so _rebuild tests them first.
 */
#include "activity/HomePages.h"

#include "Navigator.h"
#include "component/SafeText.h"
#include "util/I18n.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// An icon drawn at a given size in a square 20 pixels larger, so 22 gives 42 by 42. With an action
// it is a button with a hand cursor; with an empty one it is a dimmed picture.
class IconTap : public UiView
{
public:
    IconTap(Icon icon, double size, std::function<void()> onTap) : m_icon(icon), m_size(size), m_onTap(std::move(onTap))
    {
        setFixedSize(int(size) + 20, int(size) + 20);
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        Ui::paintIcon(p, rect(), m_icon, m_onTap ? pal.text : pal.dim, m_size);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The release must still be inside the icon, so dragging off before letting go cancels the
        // tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    Icon m_icon;
    double m_size;
    std::function<void()> m_onTap;
};

} // namespace

PlainPage::PlainPage(Params p, QWidget *parent) : UiView(parent), m_p(std::move(p))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 16, 0);
    if (m_p.backButton) {
        m_back = new IconTap(Icons::back, 22, [this] { Navigator::close(this); });
        m_back->setObjectName(QStringLiteral("back"));
        bar->addWidget(m_back);
    } else {
        // Without the back button the title starts at 8 + 8 = 16 pixels, equal to the right
        // margin.
        bar->addSpacing(8);
    }
    m_title = new SafeText;
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setMaxLines(1);
    m_title->setElide(true);
    m_title->setFixedHeight(56);
    bar->addWidget(m_title, 1);
    col->addLayout(bar);
    m_bar = bar;

    m_body = new QWidget;
    auto *inner = new QVBoxLayout(m_body);
    inner->setContentsMargins(24, 24, 24, 24);
    inner->setSpacing(12);
    // One part of stretch here and two at the end put the content above the middle.
    inner->addStretch(1);
    if (m_p.icon != Icons::none) {
        m_iconBox = new IconTap(m_p.icon, 44, {});
        inner->addWidget(m_iconBox, 0, Qt::AlignHCenter);
    }
    if (!m_p.detail.isEmpty()) {
        m_detail = new SafeText(m_p.detail);
        m_detail->setAlignment(Qt::AlignHCenter);
        m_detail->setWordWrap(true);
        inner->addWidget(m_detail);
    }
    if (!m_p.message.isEmpty()) {
        m_message = new SafeText;
        m_message->setObjectName(QStringLiteral("message"));
        m_message->setAlignment(Qt::AlignHCenter);
        m_message->setWordWrap(true);
        inner->addWidget(m_message);
    }
    inner->addStretch(2);
    col->addWidget(m_body, 1);
    _rebuild();
}

// The title takes all the spare width, so actions gather at the right end in the order they are
// added.
void PlainPage::addAction(QWidget *action) { m_bar->addWidget(action); }

QString PlainPage::title() const { return I18n::t(m_p.title); }

void PlainPage::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_title->setText(title());
    m_title->setStyle(ZomlyTheme::display(18, pal.text));
    // Only the style is renewed: the detail is never translated, so its text from the constructor
    // stays.
    if (m_detail)
        m_detail->setStyle(ZomlyTheme::body(16, 700, pal.text));
    if (m_message) {
        m_message->setText(I18n::t(m_p.message));
        m_message->setStyle(ZomlyTheme::body(14, 500, pal.muted));
    }
}

void PlainPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZomlyPalette::of(this).bg);
}
