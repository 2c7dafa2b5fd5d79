/*
 * Lists the members who moderate the streamer's lives and removes them one at a time. load()
 * fetches the rows into m_rows, _fillRows() turns them into cards or an empty state, and
 * _rebuild() sets the styles and ends the loading state. A card's button starts remove(), which
 * asks first, then sends the delete request, and after a reply takes the row out of m_rows without
 * loading the list again. _fillRows() has to follow a change of m_rows, as _rebuild() does not
 * touch the cards.
 */
#include "activity/streamerTools/Moderators.h"

#include "component/ToolParts.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Detach.h"

#include <QVBoxLayout>

namespace {

constexpr Icon kModerator = 0xe97a; // add_moderator

// The path is built inside the task, so a refused id is a failure the guard shows.
QCoro::Task<QJsonValue> deleteModerator(QJsonValue id)
{
    const QString path = QStringLiteral("/live/moderators/") + Api::seg(id);
    QJsonValue reply = co_await Api::del(path);
    co_return reply;
}

// One moderator: picture, nickname, @username and the removal button.
class ModeratorCard : public UiView
{
public:
    ModeratorCard(const QJsonObject &row, std::function<void()> onRemove)
    {
        setObjectName(QStringLiteral("moderator"));
        auto *line = new QWidget;
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        h->addWidget(new Avatar({.nickname = Json::str(row, u"nickname"), .pictureUrl = Json::str(row, u"pictureUrl"),
                                 .size = 42}));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_name = new SafeText(Json::str(row, u"nickname"));
        m_name->setObjectName(QStringLiteral("nickname"));
        m_name->setMaxLines(1);
        m_name->setElide(true);
        m_user = new SafeText(QStringLiteral("@") + Json::str(row, u"username"));
        m_user->setObjectName(QStringLiteral("username"));
        m_user->setMaxLines(1);
        m_user->setElide(true);
        texts->addWidget(m_name);
        texts->addWidget(m_user);
        // The texts take the spare width, which keeps the removal button at the right edge; long
        // names are cut with an ellipsis.
        h->addLayout(texts, 1);
        auto *remove = new GhostButton({.label = I18n::t(QStringLiteral("Tirar")), .onTap = std::move(onRemove)});
        remove->setObjectName(QStringLiteral("remove"));
        h->addWidget(remove);
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(new Panel({.child = line, .inset = QMargins(14, 12, 14, 12)}));
        _rebuild();
    }

protected:
    void _rebuild() override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        m_name->setStyle(ZomlyTheme::body(15, 700, pal.text));
        m_user->setStyle(ZomlyTheme::body(13, 400, pal.muted));
    }

private:
    SafeText *m_name;
    SafeText *m_user;
};

} // namespace

Moderators::Moderators(QWidget *parent) : UiView(parent)
{
    setObjectName(QStringLiteral("Moderators"));
    m_page = ToolPage::build(this, I18n::t(QStringLiteral("Moderadores")), 12);
    m_text = new SafeText(I18n::t(QStringLiteral(
        "Moderadores podem silenciar, tirar pessoas da live e fixar mensagens em todas as suas lives. Bloquear continua só com você.")));
    m_text->setWordWrap(true);
    m_hint = new SafeText(I18n::t(QStringLiteral("Para escolher alguém, toque e segure numa mensagem dela durante a sua live.")));
    m_hint->setWordWrap(true);
    m_page.layout->addWidget(m_text);
    m_page.layout->addWidget(m_hint);
    m_page.layout->addSpacing(4);
    // The rows have a layout of their own, so they can be replaced without moving the two texts
    // above.
    m_list = new QVBoxLayout;
    m_list->setSpacing(10);
    m_page.layout->addLayout(m_list);
    _rebuild();
    detach(load());
}

void Moderators::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_text->setStyle(ZomlyTheme::body(14, 400, pal.text));
    m_hint->setStyle(ZomlyTheme::body(13, 400, pal.muted));
    m_page.showLoaded(bool(m_rows));
}

// Compares ids as JSON values, type included: the text "12" does not match the number 12. That
// holds here because the id comes unchanged from a row of the same list.
void Moderators::_drop(const QJsonValue &id)
{
    if (m_rows)
        m_rows->removeIf([&](const QJsonObject &r) { return r.value(QStringLiteral("id")) == id; });
}

void Moderators::_fillRows()
{
    // Deleting a widget also takes it out of m_list. The pointers must be cleared with it, or the
    // next call would delete them twice. A removal gets here only after its dialog and its
    // request.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    if (!m_rows)
        return;
    if (m_rows->isEmpty()) {
        auto *empty = new EmptyState({.icon = kModerator, .title = I18n::t(QStringLiteral("Nenhum moderador ainda"))});
        empty->setObjectName(QStringLiteral("empty"));
        // Kept in the same list as the cards, so the next fill removes it like them.
        m_rowWidgets.append(empty);
    }
    // The lambda holds a copy of the row, so a card stays valid when m_rows changes under it.
    for (const QJsonObject &row : *m_rows)
        m_rowWidgets.append(new ModeratorCard(row, [this, row] { detach(remove(row)); }));
    for (QWidget *w : m_rowWidgets)
        m_list->addWidget(w);
}

QCoro::Task<void> Moderators::load()
{
    QPointer<Moderators> self(this);
    const std::optional<QJsonValue> reply = co_await Message::guard(this, Api::get(QStringLiteral("/live/moderators")));
    // Nothing of the screen may be used after the wait until it is known to be still there.
    if (!self || !Ui::mounted(self))
        co_return;
    m_rows = toolRows(reply);
    _fillRows();
    _rebuild();
}

QCoro::Task<void> Moderators::remove(QJsonObject row)
{
    QPointer<Moderators> self(this);
    // The nickname goes through Format::safeText before it is set into the question.
    const QString text = I18n::t(QStringLiteral("{0} deixa de moderar as suas lives."),
                                 QVariantList() << Format::safeText(row.value(QStringLiteral("nickname"))));
    const bool sure = co_await Message::confirm(this, I18n::t(QStringLiteral("Tirar de moderador")), text,
                                                I18n::t(QStringLiteral("Tirar")));
    // The dialog is the first wait and the request the second; the screen can go away in either,
    // so both are followed by the same test.
    if (!sure || !self || !Ui::mounted(self))
        co_return;
    const QJsonValue id = row.value(QStringLiteral("id"));
    const std::optional<QJsonValue> reply =
        co_await Message::guard(this, deleteModerator(id));
    if (!reply || !self || !Ui::mounted(self) || !m_rows)
        co_return;
    // Removed by id and not by position, since a load may have replaced the rows during the wait.
    _drop(id);
    _fillRows();
    _rebuild();
}
