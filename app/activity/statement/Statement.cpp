/*
 * Shows a balance and a paged list of signed entries fetched from one service path, in either
 * coins or money. The first display, pull to refresh and the load-more button all go through
 * load(), which stores rows, balance, total and page and then calls _rebuild. _rebuild refreshes
 * texts and visibility, and recreates the row widgets just when m_shownRows differs from the
 * number of stored rows. A row is a fixed picture of its entry and is replaced, not updated.
 */
#include "activity/statement/Statement.h"

#include "activity/sitePayment/PaymentParts.h"
#include "component/PullRefresh.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "util/Api.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdlib>

namespace {

constexpr Icon kStatementCredit = 0xe0b5; // call_received
constexpr Icon kStatementDebit = 0xe0b2;  // call_made
constexpr Icon kStatementZero = 0xea4b;   // science
constexpr Icon kStatementReceipt = 0xe8b0; // receipt

const QColor kStatementRed(0xEF, 0x44, 0x44);

// The round tinted badge of an entry.
class StatementBadge : public QWidget
{
public:
    StatementBadge(Icon icon, QColor color) : m_icon(icon), m_color(color) { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = m_color;
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(rect());
        Ui::paintIcon(p, rect(), m_icon, m_color, 16);
    }

private:
    Icon m_icon;
    QColor m_color;
};

// One entry: badge, label, description, date and the signed amount; a thin line below.
class StatementRow : public QWidget
{
public:
    StatementRow(const QJsonObject &entry, const QString &shown, const ZomlyPalette &pal)
    {
        setObjectName(QStringLiteral("entry"));
        const qint64 amount = Json::integer(entry, u"amount");
        // The sign picks colour and icon together: 500 is green with the credit icon, -500 red
        // with the debit icon, 0 muted with its own icon.
        const QColor color = amount > 0 ? pal.green : amount < 0 ? kStatementRed : pal.muted;
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 12, 0, 12);
        row->setSpacing(12);
        row->addWidget(new StatementBadge(amount > 0 ? kStatementCredit : amount < 0 ? kStatementDebit : kStatementZero,
                                          color), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *label = new SafeText(Json::str(entry, u"label"), ZomlyTheme::body(14.5, 700, pal.text));
        label->setWordWrap(true);
        texts->addWidget(label);
        // Without this test an entry lacking a description would leave an empty line between label
        // and date.
        if (Json::has(entry, u"description")) {
            auto *description = new SafeText(Json::str(entry, u"description"), ZomlyTheme::body(13, 400, pal.muted));
            description->setWordWrap(true);
            texts->addWidget(description);
        }
        texts->addWidget(new SafeText(Format::dateTime(entry.value(u"createdAt")), ZomlyTheme::body(12, 400, pal.dim)));
        row->addLayout(texts, 1);
        // The figure turns green for a gain only; a debit keeps the text colour and shows its red
        // in the badge.
        auto *value = new SafeText(shown, ZomlyTheme::body(15, 800, amount > 0 ? pal.green : pal.text));
        value->setObjectName(QStringLiteral("value"));
        row->addWidget(value, 0, Qt::AlignTop);
        m_line = pal.border;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Sits in the lowest pixel of the 12-pixel bottom margin, so it does not cross the texts.
        p.fillRect(QRect(0, height() - 1, width(), 1), m_line);
    }

private:
    QColor m_line;
};


} // namespace

Statement::Statement(QString title, QString path, std::optional<QString> kind, bool coins, QWidget *parent)
    : UiView(parent), m_path(std::move(path)), m_kind(std::move(kind)), m_coins(coins)
{
    setObjectName(QStringLiteral("Statement"));
    const ToolPage page = ToolPage::build(this, title, 0);
    page.showLoaded(true);
    QVBoxLayout *col = page.layout;

    const PaymentUi::BalancePanel balance = PaymentUi::balancePanel(I18n::t(QStringLiteral("Saldo")), QStringLiteral("balance"));
    m_balanceLabel = balance.label;
    m_balanceValue = balance.value;
    col->addWidget(balance.panel);
    col->addSpacing(16);

    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    col->addWidget(list);

    m_spinner = new ToolSpinner(28);
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_more = new GhostButton({.label = I18n::t(QStringLiteral("Carregar mais")), .onTap = [this] { detach(load()); }});
    m_more->setObjectName(QStringLiteral("more"));
    col->addSpacing(12);
    col->addWidget(m_more);
    m_empty = new EmptyState({.icon = kStatementReceipt, .title = I18n::t(QStringLiteral("Nenhum lançamento ainda"))});
    col->addWidget(m_empty);
    col->addSpacing(20);

    // Without a scroll area there is nothing to pull, so refreshing is not attached.
    if (QScrollArea *area = PaymentUi::scrollOf(page.content)) {
        const QPointer<Statement> self(this);
        PullRefresh::attach(area, [self]() -> QCoro::Task<void> {
            if (self) {
                auto reloaded = self->load(true);
                co_await std::move(reloaded);
            }
        });
    }
    _rebuild();
    detach(load(true));
}

// In coins a negative amount is passed on with its sign, so just the plus is added here. In money
// the sign is split off and put first: -1250 becomes a minus followed by Format::money(1250).
QString Statement::value(qint64 amount, bool coins)
{
    if (coins)
        return (amount > 0 ? QStringLiteral("+") : QString()) + Format::coins(amount);
    const QString sign = amount > 0 ? QStringLiteral("+") : amount < 0 ? QStringLiteral("-") : QString();
    // The magnitude of the smallest integer does not fit: it saturates.
    const qint64 magnitude = amount == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                                            : std::llabs(amount);
    return sign + Format::money(magnitude);
}

QString Statement::value(qint64 amount) const
{
    return value(amount, m_coins);
}

// One request at a time: a call during another returns at once. Rows already shown stay until the
// reply is in, also on a reset.
QCoro::Task<void> Statement::load(bool reset)
{
    if (m_loading)
        co_return;
    QPointer<Statement> self(this);
    m_loading = true;
    _rebuild();
    // m_page moves on only after a readable reply: with m_page at 2 the button asks for page 3,
    // and if that fails the next tap asks for 3 again.
    const int page = reset ? 1 : m_page + 1;
    QJsonObject query;
    query.insert(QStringLiteral("kind"), m_kind ? QJsonValue(*m_kind) : QJsonValue());
    query.insert(QStringLiteral("page"), page);
    query.insert(QStringLiteral("limit"), kPage);
    auto asked = Api::get(m_path, query);
    const std::optional<QJsonValue> reply = co_await Message::guard(this, std::move(asked));
    // The view may have closed during the request, so no member is touched before this test.
    if (!self || !Ui::mounted(self))
        co_return;
    m_loading = false;
    if (const std::optional<QJsonObject> body = reply ? Json::map(*reply) : std::nullopt) {
        if (reset)
            m_rows.clear();
        m_rows.append(Json::maps(Json::list(*body, u"rows")));
        m_balance = Json::integer(*body, u"balance");
        m_total = Json::integer(*body, u"total");
        m_page = page;
        // Forces the rows to be made again. A refresh may swap 20 rows for 20 others, and
        // comparing counts would miss that.
        m_shownRows = -1;
    }
    _rebuild();
}

// Clears and recreates the whole list, also after a further page, since the rows hold no link to
// their entries.
void Statement::_rebuildRows()
{
    PaymentUi::clearRows(m_list);
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    for (const QJsonObject &entry : m_rows)
        m_list->addWidget(new StatementRow(entry, value(Json::integer(entry, u"amount")), pal));
    m_shownRows = int(m_rows.size());
}

void Statement::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_balanceLabel->setStyle(ZomlyTheme::body(14.5, 500, pal.muted));
    m_balanceValue->setStyle(ZomlyTheme::display(20, pal.text));
    // No balance is known until the first good reply; a dash stands for that, not a zero.
    if (m_balance)
        m_balanceValue->setText(m_coins ? I18n::t(QStringLiteral("{0} moedas"), {Format::coins(*m_balance)})
                                        : Format::money(*m_balance));
    else
        m_balanceValue->setText(QStringLiteral("—"));
    if (m_shownRows != m_rows.size())
        _rebuildRows();
    m_spinner->setVisible(m_loading);
    m_more->setVisible(canLoadMore());
    // Waits for loading to end, so the first load shows the spinner without the empty note.
    m_empty->setVisible(!m_loading && m_rows.isEmpty());
}
