/*
 * Edits a streamer's list of blocked words through one endpoint, read with GET and written whole
 * with PUT. The list lives in m_words, which has no value until the first load ends. add() and
 * remove() change it in place and then await save(), which sends it and takes the list of the
 * reply as the new one. m_busy is true while a save waits, and it turns off the add button and the
 * delete marks. After the words change, _fillChips() makes the chips anew and _rebuild() brings
 * styles, visibility and enabled states in line with m_words and m_busy.
 */
#include "activity/streamerTools/BlockedWords.h"

#include "component/ToolParts.h"
#include "component/Ui.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Detach.h"

#include <QJsonArray>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr Icon kText = 0xe262; // text_fields
constexpr Icon kAdd = 0xe145;  // add
constexpr Icon kRemove = 0xe5c9; // cancel

// The words of a reply, each as text; none when the reply is not a map.
std::optional<QStringList> wordsOf(const QJsonValue &reply)
{
    const std::optional<QJsonObject> body = Json::map(reply);
    if (!body)
        return std::nullopt;
    QStringList out;
    // An entry that is not a string goes through QVariant, so a number 7 becomes the word "7";
    // toString() on the JSON value itself would give an empty text.
    for (const QJsonValue &v : Json::list(*body, u"words"))
        out.append(v.isString() ? v.toString() : v.toVariant().toString());
    return out;
}

// The round filled add button beside the input; dimmed while disabled.
class AddButton : public UiView
{
public:
    explicit AddButton(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("addWord"));
        setFixedSize(52, 52);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fill = ZomlyPalette::primary;
        if (!isEnabled())
            fill.setAlphaF(0.4);
        p.setBrush(fill);
        // Drawn one pixel inside the widget, so the smoothed edge of the circle is not cut off.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        Ui::paintIcon(p, rect(), kAdd, isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 140), 26);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A tap counts on release and inside the button, so pressing, sliding off and letting go
        // does nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void changeEvent(QEvent *e) override
    {
        // paintEvent() picks the fill and the icon colour from isEnabled(), so a switch of that
        // state needs a repaint.
        if (e->type() == QEvent::EnabledChange)
            update();
        UiView::changeEvent(e);
    }

private:
    std::function<void()> m_onTap;
};

// One word with its delete mark.
class WordChip : public UiView
{
public:
    WordChip(const QString &word, std::function<void()> onRemove, bool enabled)
    {
        setObjectName(QStringLiteral("word"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 4, 4, 4);
        row->setSpacing(2);
        m_label = new SafeText(word);
        m_label->setObjectName(QStringLiteral("wordText"));
        m_label->setMaxLines(1);
        m_label->setElide(true);
        row->addWidget(m_label, 1);
        m_remove = new IconButton(kRemove, std::move(onRemove), 18);
        m_remove->setObjectName(QStringLiteral("removeWord"));
        m_remove->setEnabled(enabled);
        m_remove->setFixedSize(30, 30);
        row->addWidget(m_remove);
        // Called here for the first styling, once m_label exists; in a constructor the call
        // reaches this class's own version.
        _rebuild();
    }
    IconButton *removeButton() const { return m_remove; }

protected:
    void _rebuild() override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        m_label->setStyle(ZomlyTheme::body(14, 600, pal.text));
    }
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel on each side puts the 1 px outline on whole pixels. The radius is half
        // the height, which makes round ends: a chip 38 px high leaves 37 here and a radius of
        // 18.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(pal.border2, 1));
        p.setBrush(pal.surface2);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }

private:
    SafeText *m_label;
    IconButton *m_remove;
};

} // namespace

BlockedWords::BlockedWords(QWidget *parent) : UiView(parent), m_input(new TextController({}, this))
{
    setObjectName(QStringLiteral("BlockedWords"));
    m_page = ToolPage::build(this, I18n::t(QStringLiteral("Palavras bloqueadas")), 14);
    QVBoxLayout *content = m_page.layout;
    m_text = new SafeText(I18n::t(QStringLiteral(
        "Mensagens com estas palavras não aparecem no chat das suas lives (só quem escreveu vê). Maiúsculas e acentos não importam.")));
    m_text->setWordWrap(true);
    content->addWidget(m_text);

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(10);
    // Enter in the field and the add button take the same way: both skip the call while a save
    // runs, and add() checks m_busy again for other callers.
    auto *field = new Field({.controller = m_input, .hint = I18n::t(QStringLiteral("Palavra ou expressão")),
                             .icon = kText, .maxLength = maxLength, .onSubmitted = [this](const QString &) {
                                 if (!m_busy)
                                     detach(add());
                             },
                             .action = QStringLiteral("done")});
    field->setObjectName(QStringLiteral("wordInput"));
    inputRow->addWidget(field, 1);
    m_add = new AddButton([this] {
        if (!m_busy)
            detach(add());
    });
    m_add->setToolTip(I18n::t(QStringLiteral("Adicionar")));
    // Level with the field's box, which leaves room under itself for a message.
    auto *addColumn = new QVBoxLayout;
    addColumn->setContentsMargins(0, 2, 0, 0);
    addColumn->addWidget(m_add);
    addColumn->addStretch(1);
    inputRow->addLayout(addColumn);
    content->addLayout(inputRow);

    m_chips = new WrapRow(8);
    m_chips->setObjectName(QStringLiteral("chips"));
    content->addWidget(m_chips);
    m_none = new SafeText(I18n::t(QStringLiteral("Nenhuma palavra bloqueada.")));
    m_none->setObjectName(QStringLiteral("noWords"));
    content->addWidget(m_none);
    _rebuild();
    // Started last, because load() fills the chips and visibility of the widgets made above.
    detach(load());
}

void BlockedWords::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    m_text->setStyle(ZomlyTheme::body(14, 400, pal.text));
    m_none->setStyle(ZomlyTheme::body(14, 400, pal.muted));
    m_page.showLoaded(bool(m_words));
    m_add->setEnabled(!m_busy);
    // No value and an empty list differ: while m_words has no value both this line and the chips
    // stay hidden, and an empty list shows the line.
    m_none->setVisible(m_words && m_words->isEmpty());
    m_chips->setVisible(m_words && !m_words->isEmpty());
    for (QWidget *chip : m_chips->items())
        if (auto *c = dynamic_cast<WordChip *>(chip))
            c->removeButton()->setEnabled(!m_busy);
}

void BlockedWords::_fillChips()
{
    QList<QWidget *> chips;
    if (m_words)
        for (const QString &word : *m_words)
            chips.append(new WordChip(word, [this, word] {
                if (!m_busy)
                    detach(remove(word));
            }, !m_busy));
    m_chips->setItems(chips);
}

QCoro::Task<void> BlockedWords::load()
{
    QPointer<BlockedWords> self(this);
    const std::optional<QJsonValue> reply = co_await Message::guard(this, Api::get(QStringLiteral("/user/me/words")));
    // The screen can be closed during the request, so self is tested before any member is touched.
    if (!self || !Ui::mounted(self))
        co_return;
    m_words = reply ? wordsOf(*reply).value_or(QStringList()) : QStringList();
    _fillChips();
    _rebuild();
}

QCoro::Task<void> BlockedWords::add()
{
    if (!m_words || m_busy)
        co_return;
    // The comparison below is exact, so the word is brought to its stored form first: " Spam "
    // becomes "spam" and is found if it is already there. Accents stay, so "olá" and "ola" count
    // as two words.
    const QString word = m_input->text().trimmed().toLower();
    if (word.isEmpty() || m_words->contains(word))
        co_return;
    // With 49 words one more still fits; with 50 the message comes instead. The text carries its
    // own 50, which has to change together with maxWords.
    if (m_words->size() >= maxWords) {
        Message::show(this, I18n::t(QStringLiteral("Você pode ter até 50 palavras.")), true);
        co_return;
    }
    m_words->append(word);
    // Cleared only once the word is accepted; the returns above leave the typed text in the field.
    m_input->setText({});
    co_await save();
}

// The word is taken by value, so the task holds its own copy and does not depend on the chip whose
// tap passed it.
QCoro::Task<void> BlockedWords::remove(QString word)
{
    if (!m_words || m_busy)
        co_return;
    m_words->removeAll(word);
    co_await save();
}

QCoro::Task<void> BlockedWords::save()
{
    if (!m_words)
        co_return;
    QPointer<BlockedWords> self(this);
    // Set before the two calls below, which read it to make the chips and the add button disabled.
    // A QCoro task runs at once up to its first wait, so a second tap already finds it true.
    m_busy = true;
    _fillChips();
    _rebuild();
    QJsonObject body;
    // The request carries the full list, not the change: adding a fourth word to three sends all
    // four.
    body.insert(QStringLiteral("words"), QJsonArray::fromStringList(*m_words));
    const std::optional<QJsonValue> reply = co_await Message::guard(this, Api::put(QStringLiteral("/user/me/words"), body));
    if (!self || !Ui::mounted(self))
        co_return;
    // Cleared before the chips are made again, since they take their enabled state from it.
    m_busy = false;
    if (reply)
        m_words = wordsOf(*reply).value_or(QStringList());
    _fillChips();
    _rebuild();
}
