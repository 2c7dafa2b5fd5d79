/*
 * Shows the webhook address and the verification token, read once from the given object, each on a
 * row with a copy button. The constructor builds the rows through line(), and _rebuild() then sets
 * colours and texts and decides from m_revealed whether the token or its mask is on screen.
 * setTokenRevealed() changes that flag and calls _rebuild() again.
 */
#include "activity/inbox/InboxWebhookBox.h"

#include "component/Ui/Cards.h"
#include "component/Ui/Field.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kPortal = QStringLiteral("developers.facebook.com/apps");

QLabel *plainLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    // Plain text keeps a value that holds "<" or "&" on screen as it is, instead of being read as
    // markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// As many dots whatever the token, so the mask does not tell its length either.
QString masked(const QString &token)
{
    // An empty token stays empty, so the dots also tell that there is a token to reveal.
    return token.isEmpty() ? QString() : QString(12, QChar(0x2022));
}

} // namespace

InboxWebhookBox::InboxWebhookBox(const QJsonObject &inboxWebhook, QWidget *parent)
    : UiView(parent), m_url(Json::str(inboxWebhook, u"url")), m_token(Json::str(inboxWebhook, u"verifyToken"))
{
    setObjectName(QStringLiteral("InboxWebhookBox"));
    // Made before any call of line(), which gives its labels this widget as their parent.
    m_column = new QWidget;
    auto *col = new QVBoxLayout(m_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_title = plainLabel(m_column);
    m_help = plainLabel(m_column);
    col->addWidget(m_title);
    col->addWidget(m_help);

    // The labels come with m_column as parent and move to the row as its layout takes them in. The
    // extra button, when there is one, sits just before the copy button.
    auto addLine = [col](const Line &line, QWidget *extra) {
        auto *row = new QWidget;
        auto *lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(8);
        auto *text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(line.label);
        text->addWidget(line.value);
        lay->addLayout(text, 1);
        if (extra)
            lay->addWidget(extra);
        lay->addWidget(line.copy);
        col->addWidget(row);
    };
    m_urlLine = line(I18n::t(QStringLiteral("Endereço")), m_url);
    m_urlLine.value->setObjectName(QStringLiteral("webhookUrl"));
    m_urlLine.copy->setObjectName(QStringLiteral("copyUrl"));
    m_tokenLine = line(I18n::t(QStringLiteral("Token de verificação")), m_token);
    m_tokenLine.value->setObjectName(QStringLiteral("webhookToken"));
    m_tokenLine.copy->setObjectName(QStringLiteral("copyToken"));
    m_reveal = new IconButton(Icons::visibility, [this] { setTokenRevealed(!m_revealed); }, 20);
    m_reveal->setObjectName(QStringLiteral("reveal"));
    addLine(m_urlLine, nullptr);
    addLine(m_tokenLine, m_reveal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Panel({.child = m_column}));
    // Needed before the box is first shown: line() has put the whole token in its label, and this
    // call replaces it with the mask.
    _rebuild();
}

InboxWebhookBox::Line InboxWebhookBox::line(const QString &name, const QString &value)
{
    Line l;
    l.label = plainLabel(m_column);
    l.value = plainLabel(m_column);
    l.value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The button holds its own copy of the value and does not read the label, so copying gives the
    // whole token even while dots are shown.
    l.copy = new IconButton(Icons::copy, [this, name, value] { copy(name, value); }, 20, ZomlyColors::yellow());
    l.label->setText(name);
    l.value->setText(value);
    return l;
}

void InboxWebhookBox::copy(const QString &label, const QString &value)
{
    QApplication::clipboard()->setText(value);
    Message::show(this, I18n::t(QStringLiteral("{0} copiado"), {label}));
}

// Setting the state it already has just draws the same again.
void InboxWebhookBox::setTokenRevealed(bool on)
{
    m_revealed = on;
    _rebuild();
}

void InboxWebhookBox::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    applyStyle(m_title, ZomlyTheme::body(16, 800), pal.text);
    m_title->setText(I18n::t(QStringLiteral("Webhook da Meta")));
    applyStyle(m_help, ZomlyTheme::body(13, 400), pal.muted);
    m_help->setText(I18n::t(QStringLiteral("No app da Meta ({0}), em WhatsApp > Configuração e em Instagram > Webhooks, use "
                                           "este endereço e este token e assine o campo \"messages\". Depois cole abaixo a "
                                           "chave secreta do app (Configurações do app > Básico)."),
                            {kPortal}));
    // Goes by pointer because the two lines are separate members that share one style; a third
    // line would have to be added here to be styled.
    for (Line *l : {&m_urlLine, &m_tokenLine}) {
        applyStyle(l->label, ZomlyTheme::body(12, 400), pal.muted);
        applyStyle(l->value, ZomlyTheme::body(14, 700), pal.text);
        l->copy->setToolTip(I18n::t(QStringLiteral("Copiar")));
    }
    // Selecting a masked token by hand copies the dots: reveal it first, as on screen.
    m_tokenLine.value->setText(m_revealed ? m_token : masked(m_token));
    // line() made both values selectable; this takes it away from the token while it is masked and
    // gives it back on reveal.
    m_tokenLine.value->setTextInteractionFlags(m_revealed ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                          : Qt::NoTextInteraction);
    // Icon and tooltip name what the next click does, not the present state.
    m_reveal->setIcon(m_revealed ? Icons::visibilityOff : Icons::visibility);
    m_reveal->setToolTip(I18n::t(m_revealed ? QStringLiteral("Ocultar") : QStringLiteral("Mostrar")));
}
