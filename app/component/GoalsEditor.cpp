/*
 * Lets a streamer choose which gifts to count in a live and how many of each, and sends the list
 * to the server. m_goals holds the data and _rebuild() draws one row per goal from it; the rows
 * write back through setGift() and setTarget() by index. Whatever changes the number of goals, the
 * catalog or the saving state calls _rebuild() again. open() shows the editor in a sheet and gets
 * true only when save() closes it after a successful request.
 */
#include "component/GoalsEditor.h"

#include "Navigator.h"
#include "component/LiveParts/GiftCatalog.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Buttons.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/ZomlyTheme.h"

#include <QComboBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

// Compares ids as text, so the number 7 and the string "7" are the same gift.
static bool sameId(const QJsonValue &a, const QJsonValue &b)
{
    return a.toVariant().toString() == b.toVariant().toString();
}

QCoro::Task<bool> GoalsEditor::open(QWidget *context, QJsonArray goals, QString liveId)
{
    // Without a live id there is no address to save to, so no sheet is shown.
    if (liveId.isEmpty())
        co_return false;
    auto *editor = new GoalsEditor(goals, liveId);
    auto shown = Sheet::open(context, editor);
    const QVariant result = co_await std::move(shown);
    // A sheet closed without a result gives an invalid QVariant, which reads as false.
    co_return result.toBool();
}

GoalsEditor::GoalsEditor(const QJsonArray &goals, QString liveId, QWidget *parent)
    : UiView(parent), m_liveId(std::move(liveId))
{
    // Goals as the room carries them ({"gift": {...}, "target", "count"}) or as they are sent ({"giftId"}).
    for (const QJsonObject &g : Json::maps(goals)) {
        // Goals beyond the limit are dropped, and a save then sends the shortened list.
        if (m_goals.size() == kMaxGoals)
            break;
        const QJsonObject gift = Json::map(g, u"gift");
        // The id inside the gift map comes first and giftId is used when there is none. A goal
        // with neither is skipped, since it could not be sent back.
        const QJsonValue id = gift.contains(QStringLiteral("id")) ? gift.value(QStringLiteral("id")) : g.value(QStringLiteral("giftId"));
        if (id.isUndefined() || id.isNull())
            continue;
        // A missing target counts as 1; 0 or a negative one is raised to 1.
        m_goals.append({id, Json::str(gift, u"name"), std::clamp<qint64>(Json::integer(g, u"target", 1), 1, kMaxTarget)});
    }

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(12);
    col->addWidget(new SafeText(I18n::t(QStringLiteral("Metas de presentes")), ZomlyTheme::display(18), this));
    auto *intro = new SafeText(I18n::t(QStringLiteral("Até 4 metas. Cada uma conta os presentes que você receber na live.")),
                               ZomlyTheme::body(13), this);
    intro->setWordWrap(true);
    intro->setMinimumHeight(38); // two lines on a narrow window
    col->addWidget(intro);
    m_rowsBox = new QWidget(this);
    m_rows = new QVBoxLayout(m_rowsBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    col->addWidget(m_rowsBox);
    m_add = new GhostButton({.label = I18n::t(QStringLiteral("Adicionar meta"))}, this);
    col->addWidget(m_add);
    m_save = new GradientButton({.label = I18n::t(QStringLiteral("Salvar metas"))}, this);
    col->addWidget(m_save);
    // Must follow the creation of both buttons, because _rebuild() sets their parameters. The rows
    // show the stored names first and are drawn again when the catalog arrives.
    _rebuild();
    loadCatalog();
}

QCoro::Task<void> GoalsEditor::loadCatalog()
{
    // The sheet may be closed while the catalog loads; the guarded pointer is then null and the
    // result is dropped.
    QPointer<GoalsEditor> self(this);
    try {
        auto task = GiftCatalog::load();
        const QList<QJsonObject> gifts = co_await std::move(task);
        if (self)
            self->setCatalog(gifts);
    } catch (...) {
        // Without the catalog the goals already set can still be changed in count or removed.
    }
}

void GoalsEditor::setCatalog(const QList<QJsonObject> &gifts)
{
    m_gifts.clear();
    // Gifts without an id cannot become goals. The combo boxes are filled from this filtered list,
    // so their positions match indexes in m_gifts.
    for (const QJsonObject &g : gifts)
        if (g.contains(QStringLiteral("id")))
            m_gifts.append(g);
    _rebuild();
}

void GoalsEditor::addGoal()
{
    // first() below needs at least one gift, so canAdd() has to refuse an empty catalog.
    if (!canAdd())
        return;
    // The first gift that has no goal yet, so two goals rarely count the same gift.
    QJsonObject pick = m_gifts.first();
    // With goals on the first two gifts the third is picked. When every gift has a goal, pick
    // stays the first one.
    for (const QJsonObject &g : m_gifts)
        if (std::none_of(m_goals.begin(), m_goals.end(), [&](const Goal &goal) { return sameId(goal.giftId, g.value(QStringLiteral("id"))); })) {
            pick = g;
            break;
        }
    m_goals.append({pick.value(QStringLiteral("id")), Json::str(pick, u"name"), 10});
    _rebuild();
}

void GoalsEditor::removeGoal(int index)
{
    // The remove button calls this through the event queue, so the index is checked against the
    // list as it is by then.
    if (index < 0 || index >= m_goals.size())
        return;
    m_goals.removeAt(index);
    _rebuild();
}

void GoalsEditor::setGift(int index, int catalogIndex)
{
    // A catalogIndex of -1 comes from the extra entry that stands for an unlisted gift; ignoring
    // it leaves the goal unchanged.
    if (index < 0 || index >= m_goals.size() || catalogIndex < 0 || catalogIndex >= m_gifts.size())
        return;
    // No rebuild here or in setTarget(): the control already shows the new value, and a rebuild
    // would delete it while it is still sending its signal.
    m_goals[index].giftId = m_gifts.at(catalogIndex).value(QStringLiteral("id"));
    m_goals[index].name = Json::str(m_gifts.at(catalogIndex), u"name");
}

void GoalsEditor::setTarget(int index, qint64 target)
{
    if (index >= 0 && index < m_goals.size())
        m_goals[index].target = std::clamp<qint64>(target, 1, kMaxTarget);
}

// Sends the complete list, so a removed goal is simply absent. Names are for display and stay out.
QJsonObject GoalsEditor::body() const
{
    QJsonArray list;
    for (const Goal &g : m_goals)
        list.append(QJsonObject{{QStringLiteral("giftId"), g.giftId}, {QStringLiteral("target"), g.target}});
    return QJsonObject{{QStringLiteral("goals"), list}};
}

QCoro::Task<bool> GoalsEditor::save()
{
    // One request at a time: a second tap during a save answers false without sending anything.
    if (m_saving)
        co_return false;
    QPointer<GoalsEditor> self(this);
    m_saving = true;
    // Draws the buttons in their saving state before the request goes out.
    _rebuild();
    auto guarded = Message::guard(this, Api::put(QStringLiteral("/live/%1/goals").arg(m_liveId), body()));
    const std::optional<QJsonValue> reply = co_await std::move(guarded);
    // The editor may be gone by the time the reply arrives, so no member is touched before this
    // check.
    if (!self)
        co_return false;
    // Cleared before the rebuild, which reads it to give the buttons their handlers back.
    m_saving = false;
    _rebuild();
    // A failed save leaves the sheet open with the goals as edited, ready for another try.
    if (!reply)
        co_return false;
    // This value is what open() turns into its answer.
    Navigator::close(this, true);
    co_return true;
}

void GoalsEditor::_rebuild()
{
    if (!m_rows)
        return;
    // takeAt() gives up the layout item but does not delete its widget, so both are deleted. This
    // happens at once, which is why a row must not cause a rebuild from inside its own signal.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The handlers capture i by value. That holds because adding or removing a goal draws all rows
    // again with fresh indexes.
    for (int i = 0; i < m_goals.size(); ++i) {
        auto *row = new QWidget(m_rowsBox);
        row->setObjectName(QStringLiteral("goalRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *gift = new QComboBox(row);
        int current = -1;
        for (int c = 0; c < m_gifts.size(); ++c) {
            gift->addItem(SafeText::filter(Json::str(m_gifts.at(c), u"name")));
            if (sameId(m_gifts.at(c).value(QStringLiteral("id")), m_goals.at(i).giftId))
                current = c;
        }
        if (current < 0) {
            // A gift no longer in the catalog (or the catalog not loaded yet) stays as it was.
            gift->insertItem(0, SafeText::filter(m_goals.at(i).name));
            gift->setCurrentIndex(0);
            // The extra entry at 0 moves the catalog down by one: choosing position 2 means
            // catalog index 1, and position 0 gives -1, which setGift() ignores.
            connect(gift, &QComboBox::activated, this, [this, i](int c) { setGift(i, c - 1); });
        } else {
            gift->setCurrentIndex(current);
            // activated is sent for a choice by the user and not for setCurrentIndex(), so drawing
            // the row changes no goal.
            connect(gift, &QComboBox::activated, this, [this, i](int c) { setGift(i, c); });
        }
        auto *target = new QSpinBox(row);
        target->setRange(1, int(kMaxTarget));
        target->setValue(int(m_goals.at(i).target));
        // Connected after setValue(), so filling in the number does not call setTarget().
        connect(target, &QSpinBox::valueChanged, this, [this, i](int v) { setTarget(i, v); });
        auto *remove = new QToolButton(row);
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(I18n::t(QStringLiteral("Remover meta")));
        // Removing rebuilds the rows, this one too: wait for the click to finish.
        connect(remove, &QToolButton::clicked, this, [this, i] { QMetaObject::invokeMethod(this, [this, i] { removeGoal(i); }, Qt::QueuedConnection); });
        line->addWidget(gift, 1);
        line->addWidget(target);
        line->addWidget(remove);
        m_rows->addWidget(row);
    }
    // While saving, or when canAdd() says no, the button gets an empty handler.
    m_add->setParams({.label = I18n::t(QStringLiteral("Adicionar meta")),
                      .onTap = canAdd() && !m_saving ? std::function<void()>([this] { addGoal(); }) : std::function<void()>()});
    m_save->setParams({.label = I18n::t(QStringLiteral("Salvar metas")),
                       .onTap = [this] { save(); },
                       .busy = m_saving});
}
