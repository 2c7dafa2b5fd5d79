/*
 * Shows one agency registration to a reviewer and carries out the decision to approve or refuse
 * it. _build() lays out the status, company, owner, documents and buttons from m_agency. A button
 * leads to review(), which asks for confirmation or a reason, sends the decision, stores the
 * returned record in m_agency and builds again. Document links are not part of that record:
 * loadDocuments() fetches them into m_links and redraws only the documents section. The coroutines
 * that touch a widget hold a QPointer to it and test it after each wait, because the view can be
 * closed meanwhile.
 */
#include "activity/agencySignup/AgencyReview.h"

#include "Navigator.h"
#include "activity/agencySignup/AgencyDocuments.h"
#include "activity/agencySignup/AgencyParts.h"
#include "activity/panel/Panel.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Cards.h"
#include "util/Api.h"
#include "util/FileCache.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace {

// fromRgba() reads the number as alpha, red, green, blue, so the leading FF makes the colour
// opaque.
const QColor kReviewRed = QColor::fromRgba(0xFFFF2D3D);
constexpr Icon kReviewVerified = 0xef76; // verified
constexpr Icon kReviewFile = 0xe415;     // picture_as_pdf

// An attached picture, cover fit with rounded corners; a tap opens the document.
class ReviewDocPicture : public UiView
{
public:
    // Loading starts with construction, and the picture paints as an empty surface until the
    // result arrives.
    ReviewDocPicture(const QString &url, int height, std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("docPicture"));
        setFixedHeight(height);
        setCursor(Qt::PointingHandCursor);
        _load(QPointer<ReviewDocPicture>(this), url);
    }
    bool failed() const { return m_failed; }
    bool loaded() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 14, 14);
        p.setClipPath(clip);
        p.fillRect(rect(), pal.surface2);
        // The image is null both while loading and after a failure, so m_failed is what tells the
        // two apart.
        if (m_failed) {
            p.setPen(kReviewRed);
            p.setFont(ZomlyTheme::font(13, 600));
            p.drawText(rect(), Qt::AlignCenter, I18n::t(QStringLiteral("Não deu para abrir a imagem.")));
            return;
        }
        if (m_image.isNull())
            return;
        // Scales to cover the whole area and centres the result. An 800x600 picture in a 400x180
        // view becomes 400x300 at y = -60, so 60 is cut off above and below.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        p.drawImage(target, m_image);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Only a failed load blocks the tap; while the picture is still loading, the document can
        // already be opened.
        if (e->button() == Qt::LeftButton && !m_failed && m_onTap)
            m_onTap();
    }

private:
    // Static, with both arguments taken by value: the coroutine owns its copies and reaches the
    // widget only through self, which turns null if the widget is deleted during the wait.
    static QCoro::Task<void> _load(QPointer<ReviewDocPicture> self, QString url)
    {
        QImage image;
        try {
            // A refused address joins the path of a failed load: the catch leaves the image null,
            // and that sets m_failed below.
            if (!PictureCache::allowed(QUrl(url)))
                throw std::runtime_error("refused");
            auto loading = FileCache::cachedImage(url).load();
            image = co_await std::move(loading);
        } catch (...) {
        }
        // The wait may have outlived the widget, so nothing of it is touched before this test.
        if (!self)
            co_return;
        self->m_image = image;
        self->m_failed = image.isNull();
        self->update();
    }
    std::function<void()> m_onTap;
    QImage m_image;
    bool m_failed = false;
};

// The body of the refusal dialog. It closes with the typed text on confirm and with false on
// cancel, and askRefusalReason() tells the two apart by type. The text is handed over untrimmed
// and may be empty; review() does that check.
class ReviewReasonBox : public UiView
{
public:
    ReviewReasonBox()
    {
        setObjectName(QStringLiteral("refuseDialog"));
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 22, 24, 14);
        col->setSpacing(12);
        col->addWidget(new SafeText(I18n::t(QStringLiteral("Recusar cadastro")), ZomlyTheme::display(18, pal.text)));
        auto *text = new SafeText(I18n::t(QStringLiteral("Diga o que precisa ser corrigido. A pessoa recebe este texto "
                                                         "por e-mail e no app, corrige e envia de novo.")),
                                  ZomlyTheme::body(14, 500, pal.muted));
        text->setWordWrap(true);
        col->addWidget(text);
        m_field = new QPlainTextEdit;
        m_field->setObjectName(QStringLiteral("refuseReason"));
        m_field->setPlaceholderText(I18n::t(QStringLiteral("Ex.: o contrato social está ilegível.")));
        const int line = m_field->fontMetrics().lineSpacing();
        // Room for four text lines plus 16 of padding; a line spacing of 17 gives 84.
        m_field->setFixedHeight(line * 4 + 16);
        col->addWidget(m_field);
        m_counter = new QLabel;
        m_counter->setObjectName(QStringLiteral("refuseCounter"));
        m_counter->setAlignment(Qt::AlignRight);
        m_counter->setStyleSheet(QStringLiteral("color: %1;").arg(pal.muted.name()));
        col->addWidget(m_counter);
        connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
            const QString t = m_field->toPlainText();
            // setPlainText() fires textChanged again, so this handler runs nested once. The text
            // is then within the limit, which ends the recursion. The cursor is moved to the end
            // because replacing the text puts it back at the start.
            if (t.size() > AgencyReview::kReasonMax) {
                m_field->setPlainText(t.left(AgencyReview::kReasonMax));
                m_field->moveCursor(QTextCursor::End);
            }
            _count();
        });
        // textChanged has not fired yet, so the counter needs its first value set here.
        _count();
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *cancel = DialogFrame::textButton(I18n::t(QStringLiteral("Cancelar")), pal.muted);
        auto *refuse = DialogFrame::textButton(I18n::t(QStringLiteral("Recusar")), kReviewRed);
        refuse->setObjectName(QStringLiteral("refuseConfirm"));
        connect(cancel, &QPushButton::clicked, this, [this] { Navigator::close(this, false); });
        connect(refuse, &QPushButton::clicked, this, [this] { Navigator::close(this, m_field->toPlainText()); });
        row->addWidget(cancel);
        row->addWidget(refuse);
        col->addLayout(row);
    }
    // The width is fixed at 440, while the height comes from the layout's contents.
    QSize sizeHint() const override { return {440, QWidget::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override { DialogFrame::paintBox(this); }
    void showEvent(QShowEvent *) override { m_field->setFocus(); }

private:
    // Counts the raw text, so spaces that review() later trims are included.
    void _count() { m_counter->setText(QStringLiteral("%1/%2").arg(m_field->toPlainText().size()).arg(AgencyReview::kReasonMax)); }
    QPlainTextEdit *m_field;
    QLabel *m_counter;
};

// Taking the id and body by value keeps them in the coroutine's own frame until the reply, even if
// the view that started the request is gone.
QCoro::Task<QJsonValue> putAgencyReview(QJsonValue id, QJsonObject body)
{
    const QString path = QStringLiteral("/agency/") + Api::seg(id) + QStringLiteral("/review");
    auto call = Api::put(path, body);
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// loadDocuments() keeps the object from this reply as m_links, where each document is looked up by
// its kind.
QCoro::Task<QJsonValue> getAgencyDocuments(QJsonValue id)
{
    const QString path = QStringLiteral("/agency/") + Api::seg(id) + QStringLiteral("/documents");
    auto call = Api::get(path);
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// Unlike AgencyUi::text(), this does not cut long texts. A null name leaves the object name unset.
SafeText *reviewLine(const QString &text, const TextStyle &style, const char *name = nullptr)
{
    auto *t = new SafeText(text, style);
    t->setWordWrap(true);
    if (name)
        t->setObjectName(QString::fromLatin1(name));
    return t;
}

} // namespace

QWidget *agencyStatusPill(const QJsonValue &status) { return new AgencyStatusChip(status); }

QWidget *reviewFlag(bool ok, bool strong, const QString &text)
{
    auto *flag = new AgencyUi::Flag(ok, strong, text);
    // Replaces the name set by the Flag constructor; AgencyReview::flags() finds these rows by it.
    flag->setObjectName(QStringLiteral("reviewFlag"));
    return flag;
}

QCoro::Task<std::optional<QString>> askRefusalReason(QWidget *context)
{
    auto open = Dialog::open(context, new ReviewReasonBox);
    const QVariant v = co_await std::move(open);
    // Anything but a string counts as no answer, including the false sent by cancel. An empty
    // string is still an answer: the dialog was confirmed with nothing typed.
    if (v.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return v.toString();
}

// _build() reads m_agency and adds to m_col, so both must be set before it runs.
AgencyReview::AgencyReview(QJsonObject agency, std::function<void(const QJsonObject &)> onChanged, QWidget *parent)
    : UiView(parent), m_agency(std::move(agency)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("AgencyReview"));
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(12);
    _build();
}

// Searches the whole widget tree by object name, so it covers the flags in the owner panel as well
// as those in the documents section.
QStringList AgencyReview::flags() const
{
    QStringList out;
    for (auto *f : findChildren<UiView *>(QStringLiteral("reviewFlag")))
        if (auto *t = f->findChild<SafeText *>())
            out << t->text();
    return out;
}

// Reads the accessible names set in _build(), so a button added to m_actions needs one to show up
// here properly. Refuse comes before approve when both exist.
QStringList AgencyReview::actions() const
{
    QStringList out;
    for (QWidget *a : m_actions)
        out << a->accessibleName();
    return out;
}

void AgencyReview::_build()
{
    while (QLayoutItem *it = m_col->takeAt(0)) {
        if (QWidget *w = it->widget()) {
            // Hidden at once, because deleteLater() frees the widget only when control is back in
            // the event loop.
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    m_actions.clear();
    // The old holder may just have been queued for deletion, so the pointer is cleared until the
    // new one is made below.
    m_docs = nullptr;
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const QString status = Json::str(m_agency, u"status");
    m_col->addWidget(new SectionTitle(I18n::t(QStringLiteral("Cadastro")), agencyStatusPill(m_agency.value(u"status"))));
    const QString reason = Json::str(m_agency, u"rejectReason");
    // The reason appears only for a rejected record, so one left on a record with another status
    // is not shown.
    if (status == QLatin1String("REJECTED") && !reason.isEmpty())
        m_col->addWidget(reviewLine(I18n::t(QStringLiteral("Motivo da recusa: {0}"), {reason}), ZomlyTheme::body(14, 600, kReviewRed),
                              "rejectReason"));

    m_col->addWidget(new Panel({.child = new AgencyCompany(m_agency)}));

    // Who registered it, and how they compare with the company.
    const QJsonObject owner = Json::map(m_agency, u"owner");
    auto *who = new QWidget;
    auto *wc = new QVBoxLayout(who);
    wc->setContentsMargins(0, 0, 0, 0);
    wc->setSpacing(8);
    wc->addWidget(new SafeText(I18n::t(QStringLiteral("Quem cadastrou")), ZomlyTheme::body(15, 800, pal.text)));
    auto *person = new QHBoxLayout;
    person->setSpacing(12);
    person->addWidget(new Avatar({.nickname = Json::str(owner, u"nickname"), .pictureUrl = Json::str(owner, u"pictureUrl"),
                                  .size = 44, .ring = 0}),
                      0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(reviewLine(Json::str(owner, u"name"), ZomlyTheme::body(15, 800, pal.text), "ownerName"));
    names->addWidget(reviewLine(QStringLiteral("@") + Json::str(owner, u"username") + QStringLiteral(" · ") +
                              Json::str(owner, u"email"),
                          ZomlyTheme::body(13, 500, pal.muted), "ownerContact"));
    const QString phone = Json::str(owner, u"phone");
    if (!phone.isEmpty())
        names->addWidget(reviewLine(phone, ZomlyTheme::body(13, 500, pal.muted), "ownerPhone"));
    person->addLayout(names, 1);
    wc->addLayout(person);
    // This field has three outcomes. True gives a quiet confirmation and false a strong warning,
    // while a missing or non-boolean value says the comparison could not be made instead of
    // counting as a mismatch.
    const QJsonValue inCompany = m_agency.value(u"ownerInCompany");
    if (inCompany.isBool() && inCompany.toBool())
        wc->addWidget(reviewFlag(true, false, I18n::t(QStringLiteral("O nome da conta aparece entre os sócios da empresa."))));
    else if (inCompany.isBool())
        wc->addWidget(reviewFlag(false, true,
                                 I18n::t(QStringLiteral("O nome da conta não aparece entre os sócios na Receita. "
                                                        "Confira no contrato social."))));
    else
        wc->addWidget(reviewFlag(false, true, I18n::t(QStringLiteral("Não deu para comparar o nome da conta com os sócios."))));
    const QJsonValue verified = owner.value(u"emailVerified");
    // Only an explicit false warns here; unlike the comparison above, a missing value shows
    // nothing.
    if (verified.isBool() && !verified.toBool())
        wc->addWidget(reviewFlag(false, true, I18n::t(QStringLiteral("O e-mail da conta ainda não foi confirmado."))));
    m_col->addWidget(new Panel({.child = who}));

    // A holder of its own lets _documents() redraw this section without touching the other panels.
    // It must exist before that call, which uses it straight away. m_links is not reset by
    // _build(), so documents already loaded stay visible after a decision.
    m_docs = new QWidget;
    m_col->addWidget(m_docs);
    _documents();

    QPointer<AgencyReview> self(this);
    // Buttons hold a QPointer and not a bare this, so a late tap finds null once the view is gone.
    // The task returned by review() is dropped on purpose of no further use here: QCoro tasks
    // start at once and run on without being held.
    auto decide = [self](bool approve) {
        if (self)
            self->review(approve);
    };
    // A pending record can be refused or approved, while a rejected one can only be approved. Any
    // other status gets no buttons, and m_actions stays empty.
    if (status == QLatin1String("PENDING") || status == QLatin1String("REJECTED")) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        if (status == QLatin1String("PENDING")) {
            auto *refuse = new GhostButton({.label = I18n::t(QStringLiteral("Recusar")),
                                            .onTap = [decide] { decide(false); },
                                            .icon = Icons::close,
                                            .color = kReviewRed});
            refuse->setObjectName(QStringLiteral("reviewRefuse"));
            refuse->setAccessibleName(I18n::t(QStringLiteral("Recusar")));
            row->addWidget(refuse, 1);
            m_actions << refuse;
        }
        auto *approve = new GradientButton({.label = I18n::t(QStringLiteral("Aprovar agência")),
                                            .onTap = [decide] { decide(true); },
                                            .icon = kReviewVerified});
        approve->setObjectName(QStringLiteral("reviewApprove"));
        approve->setAccessibleName(I18n::t(QStringLiteral("Aprovar agência")));
        row->addWidget(approve, 1);
        m_actions << approve;
        m_col->addLayout(row);
    }
}

// Redraws the documents section from m_agency, m_links and m_loading. It runs from _build() and
// twice from loadDocuments(): once to show the waiting state and once with the result.
QWidget *AgencyReview::_documents()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    // The old layout must go first, since Qt will not install a second one on the same widget.
    // Deleting a layout leaves its widgets alive, so they are released separately below. On the
    // first call there is no layout, and deleting null does nothing.
    delete m_docs->layout();
    // Direct children are enough, as deeper widgets are deleted with their parents. The delay
    // matters because this can run inside a tap on the "seeDocuments" button, which is one of the
    // widgets being released.
    for (QWidget *w : m_docs->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    auto *outer = new QVBoxLayout(m_docs);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(new SafeText(I18n::t(QStringLiteral("Documentos e selfie")), ZomlyTheme::body(15, 800, pal.text)), 1);
    // The button and the note below exist only until links are held. While a request runs the
    // button stays in place with an empty action.
    if (!m_links) {
        QPointer<AgencyReview> self(this);
        auto *see = new GhostButton({.label = I18n::t(QStringLiteral("Ver documentos")),
                                     .onTap = m_loading ? std::function<void()>() : [self] {
                                         if (self)
                                             self->loadDocuments();
                                     },
                                     .icon = m_loading ? Icon(0xe863) : Icons::visibility});
        see->setObjectName(QStringLiteral("seeDocuments"));
        head->addWidget(see);
    }
    col->addLayout(head);
    if (!m_links)
        col->addWidget(reviewLine(I18n::t(QStringLiteral("Abrir os documentos fica registrado no seu nome.")),
                            ZomlyTheme::body(12.5, 500, pal.muted), "documentsNote"));
    // The first argument is the key for both the record's "documents" flags and the loaded links,
    // so it must match the field names of the service.
    col->addWidget(_docRow(QStringLiteral("contract"), I18n::t(QStringLiteral("Contrato social"))));
    col->addWidget(_docRow(QStringLiteral("cnpjCard"), I18n::t(QStringLiteral("Cartão CNPJ"))));
    col->addWidget(_docRow(QStringLiteral("selfie"), I18n::t(QStringLiteral("Selfie"))));
    if (Json::isTrue(Json::map(m_agency, u"documents"), u"selfie")) {
        const QString at = Format::dateTime(m_agency.value(u"selfieAt"));
        // Only a true value counts as proof of life; a missing one gives the plain photo warning.
        if (Json::isTrue(m_agency, u"selfieLive"))
            col->addWidget(reviewFlag(true, false, I18n::t(QStringLiteral("Selfie com prova de vida feita no app ({0})."), {at})));
        else
            col->addWidget(reviewFlag(false, true, I18n::t(QStringLiteral("Selfie sem prova de vida: foto simples ({0})."), {at})));
    }
    outer->addWidget(new Panel({.child = box}));
    return m_docs;
}

// Builds one row in one of four states: not attached, attached without a loaded link, a picture,
// or a button for the PDF. Whether it is attached comes from the record and is tested first, so a
// link for an unattached document is not shown.
QWidget *AgencyReview::_docRow(const QString &kind, const QString &label)
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("doc:") + kind);
    auto *col = new QVBoxLayout(row);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(new SafeText(label, ZomlyTheme::body(14, 800, pal.text)));
    const bool attached = Json::isTrue(Json::map(m_agency, u"documents"), kind);
    QPointer<AgencyReview> self(this);
    // kind is copied into the lambda because the parameter is only a reference and the tap comes
    // long after this call.
    auto open = [self, kind] {
        if (self)
            self->_open(kind);
    };
    // Empty before the links are loaded, and also when the reply holds no object for this kind;
    // both show as attached but not openable.
    const std::optional<QJsonObject> link = m_links ? Json::map(m_links->value(kind)) : std::nullopt;
    if (!attached) {
        col->addWidget(reviewLine(I18n::t(QStringLiteral("Não anexado")), ZomlyTheme::body(13, 600, kReviewRed), "docState"));
    } else if (!link) {
        col->addWidget(reviewLine(I18n::t(QStringLiteral("Anexado")), ZomlyTheme::body(13, 600, pal.muted), "docState"));
    } else if (Json::isTrue(*link, u"image")) {
        // The selfie gets 260 of height and the other documents 180.
        col->addWidget(new ReviewDocPicture(Json::str(*link, u"url"), kind == QLatin1String("selfie") ? 260 : 180, open));
    } else {
        auto *pdf = new GhostButton({.label = I18n::t(QStringLiteral("Abrir PDF")), .onTap = open, .icon = kReviewFile});
        pdf->setObjectName(QStringLiteral("openPdf"));
        col->addWidget(pdf, 0, Qt::AlignLeft);
    }
    return row;
}

void AgencyReview::_open(const QString &kind)
{
    // Without links there is nothing to open. The whole set is passed on together with the kind
    // that was tapped.
    if (!m_links)
        return;
    openAgencyDocument(this, AgencyUi::idText(m_agency.value(u"id")), kind, *m_links);
}

QCoro::Task<void> AgencyReview::loadDocuments()
{
    // One request at a time. The flag is set before _documents() so that the redraw already shows
    // the button without an action.
    if (m_loading)
        co_return;
    m_loading = true;
    _documents();
    QPointer<AgencyReview> self(this);
    auto call = Message::guard(this, getAgencyDocuments(m_agency.value(u"id")));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    // No member may be used until this test has passed, because the view can be deleted or taken
    // off the screen during the request.
    if (!self || !Ui::mounted(self))
        co_return;
    m_loading = false;
    // Without a usable reply m_links stays empty, so the redraw brings back the working button and
    // the reviewer can try again.
    if (reply && reply->isObject())
        m_links = reply->toObject();
    _documents();
    // Sent whether or not links arrived, since the section was redrawn in both cases.
    emit changed();
}

// Runs one decision from question to result. Leaving either dialog without an answer ends it
// before anything is sent, with m_busy still false, so the buttons keep working.
QCoro::Task<void> AgencyReview::review(bool approve)
{
    if (m_busy)
        co_return;
    QPointer<AgencyReview> self(this);
    QString reason;
    if (approve) {
        auto asking = Message::confirm(this, I18n::t(QStringLiteral("Aprovar agência")),
                                       I18n::t(QStringLiteral("Aprovar {0}? O painel da agência é liberado e ela passa a "
                                                              "convidar streamers."),
                                               {Format::safeText(m_agency.value(u"tradeName"))}),
                                       I18n::t(QStringLiteral("Aprovar")));
        const bool ok = co_await std::move(asking);
        if (!ok || !self)
            co_return;
    } else {
        std::optional<QString> typed;
        // When askReason is set, it is asked instead of the built-in dialog.
        if (askReason) {
            auto asking = askReason(this);
            typed = co_await std::move(asking);
        } else {
            auto asking = askRefusalReason(this);
            typed = co_await std::move(asking);
        }
        if (!typed || !self)
            co_return;
        // Trimming comes before the cut, so outer spaces do not use up the limit. A reason of only
        // spaces becomes empty and is turned away with a message, without a request.
        reason = typed->trimmed().left(kReasonMax);
        if (reason.isEmpty()) {
            Message::show(this, I18n::t(QStringLiteral("Informe o motivo da recusa")), true);
            co_return;
        }
    }
    // The view can leave the screen while the question is open, and then no request is sent.
    if (!Ui::mounted(self))
        co_return;
    // One request per decision: the buttons stay off until it answers.
    m_busy = true;
    for (QWidget *a : m_actions)
        a->setEnabled(false);
    QJsonObject body = Json::kv("approve", approve);
    // The reason travels only with a refusal; an approval sends just the approve flag.
    if (!approve)
        body.insert(QStringLiteral("reason"), reason);
    auto call = Message::guard(this, putAgencyReview(m_agency.value(u"id"), body));
    const std::optional<QJsonValue> reply = co_await std::move(call);
    if (!self || !Ui::mounted(self))
        co_return;
    // Released before the reply is examined, so a failed request leaves the buttons usable.
    m_busy = false;
    for (QWidget *a : m_actions)
        a->setEnabled(true);
    // Without a record the view keeps showing the old one, and nobody is told of a change.
    if (!reply || !reply->isObject())
        co_return;
    refreshPendingAgencies();
    const QJsonObject record = reply->toObject();
    // _build() reads m_agency, so the new record must be stored first. The callback then receives
    // the same record that is on screen.
    m_agency = record;
    _build();
    if (m_onChanged)
        m_onChanged(record);
    if (self)
        Message::show(this, approve ? I18n::t(QStringLiteral("Agência aprovada!"))
                                    : I18n::t(QStringLiteral("Cadastro recusado. A pessoa foi avisada.")));
    emit changed();
}
