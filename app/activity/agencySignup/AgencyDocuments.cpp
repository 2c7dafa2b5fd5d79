/*
 * Handles agency documents in two separate directions: choosing a local file to attach, and
 * viewing one that is already attached. Choosing runs from the dialog through read(), which limits
 * the size and has bytesMatch() compare the content with the type taken from the name. Viewing
 * looks up the document's entry by kind, then shows pictures in a PictureBox and passes other
 * addresses to the browser. Both entry points guard the calling widget with a QPointer, since it
 * may vanish while they wait.
 */
#include "activity/agencySignup/AgencyDocuments.h"

#include "Navigator.h"
#include "activity/agencySignup/AgencyParts.h"
#include "activity/photo/Photo.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/ToolParts.h"
#include "component/Ui/Field.h"
#include "component/VideoControls/Zoom.h"
#include "util/Api.h"
#include "util/Browser.h"
#include "util/FileCache.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QUrl>

namespace {

constexpr Icon kClose = 0xe5cd;
// A picture larger than this on either side is drawn from a scaled copy and never decoded whole.
constexpr int kMaxSide = 4096;


// getOpenFileName() blocks in its own event loop, so this coroutine never really suspends; it is
// one only to fit the signature of AgencyDocs::dialog. Qt reports a cancelled dialog as an empty
// string, which becomes nullopt here.
QCoro::Task<std::optional<QString>> openFileDialog(QWidget *context)
{
    const QString file = QFileDialog::getOpenFileName(context, QString(), QString(),
                                                      I18n::t(QStringLiteral("Documentos")) +
                                                          QStringLiteral(" (*.pdf *.jpg *.jpeg *.png *.webp)"));
    co_return file.isEmpty() ? std::nullopt : std::optional<QString>(file);
}

// The reply is read as an object keyed by document kind, where each entry holds a url and an image
// flag.
QCoro::Task<QJsonValue> documentLinks(QString agencyId)
{
    auto call = Api::get(QStringLiteral("/agency/") + AgencyUi::idSegment(agencyId) + QStringLiteral("/documents"));
    const QJsonValue reply = co_await std::move(call);
    co_return reply;
}

// The zoomable picture of one document, 16 from the window's edges, with its round close button.
class PictureBox : public UiView
{
public:
    // The spinner stays visible until _load() finishes, which then leaves either the picture or
    // the failure text. _load() has to come last: it starts running at once and touches the
    // widgets created above it.
    explicit PictureBox(QString url)
    {
        setObjectName(QStringLiteral("documentDialog"));
        m_zoom = new ZoomState(this);
        m_picture = new AgencyUi::PictureView(Qt::KeepAspectRatio);
        m_area = new ZoomArea(m_zoom, m_picture, this);
        m_area->setObjectName(QStringLiteral("documentZoom"));
        m_spinner = new ToolSpinner(32, this);
        m_failed = new SafeText(AgencyUi::tr("Não deu para abrir a imagem."), ZomlyTheme::body(14, 600, QColor(255, 255, 255, 220)), this);
        m_failed->setObjectName(QStringLiteral("documentFailed"));
        m_failed->setAlignment(Qt::AlignCenter);
        m_failed->hide();
        m_close = new IconButton(kClose, [this] { Navigator::close(this); }, 20, QColor(Qt::white), this);
        m_close->setObjectName(QStringLiteral("documentClose"));
        m_close->setToolTip(AgencyUi::tr("Fechar"));
        // Takes 16 off each side, so a 1280x720 window gives a box of 1248x688. sizeHint() uses
        // the same sum, and falls back to 640x640 when there is no navigator.
        if (QWidget *top = Navigator::ofOrRoot(nullptr))
            resize(top->size() - QSize(32, 32));
        _load(url);
    }
    bool loaded() const { return m_picture->hasImage(); }
    QSize sizeHint() const override
    {
        if (const QWidget *nav = Navigator::ofOrRoot(nullptr))
            return nav->size() - QSize(32, 32);
        return {640, 640};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 18, 18);
        p.fillPath(clip, QColor(10, 10, 12));
    }
    void resizeEvent(QResizeEvent *) override
    {
        // The zoom area fills the whole box and the other widgets lie over it. The close button
        // must be raised, or the zoom area could cover it and take its clicks. At a width of 1000
        // it starts at 948 and ends at 992, 8 from the edge.
        m_area->setGeometry(rect());
        const QSize s = m_spinner->sizeHint();
        m_spinner->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
        m_failed->setGeometry(rect().adjusted(20, 0, -20, 0));
        m_close->setGeometry(width() - 52, 8, 44, 44);
        m_close->raise();
        // The rounded background in paintEvent does not clip child widgets. The mask does, with
        // the same radius of 18, so a zoomed picture cannot show in the corners.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 18, 18);
        setMask(QRegion(clip.toFillPolygon().toPolygon()));
    }

private:
    // A failed download, an empty body and undecodable data all end as a null image and show the
    // same failure text. The box may be closed during the download, so no member is touched before
    // the self check.
    QCoro::Task<void> _load(QString url)
    {
        QPointer<PictureBox> self(this);
        std::optional<QByteArray> bytes;
        try {
            auto fetch = PictureCache::bytes(url);
            bytes = co_await std::move(fetch);
        } catch (...) {
            bytes.reset();
        }
        if (!self)
            co_return;
        QImage image;
        if (bytes && !bytes->isEmpty()) {
            QBuffer buffer;
            // setData() has to come before open(), because QBuffer ignores it on an open buffer.
            buffer.setData(*bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            // Applies the orientation stored in the picture, so phone photos appear upright.
            reader.setAutoTransform(true);
            const QSize full = reader.size();
            // The scaled size must be set before read(). The longer side becomes 4096 and the
            // proportions stay: 8192x2048 is read as 4096x1024. Smaller pictures keep their size.
            if (full.isValid() && (full.width() > kMaxSide || full.height() > kMaxSide))
                reader.setScaledSize(full.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
            image = reader.read();
        }
        m_spinner->hide();
        if (image.isNull()) {
            m_failed->show();
            co_return;
        }
        m_picture->setImage(image);
    }

    ZoomState *m_zoom;
    AgencyUi::PictureView *m_picture;
    ZoomArea *m_area;
    ToolSpinner *m_spinner;
    SafeText *m_failed;
    IconButton *m_close;
};

} // namespace

namespace AgencyDocs {

std::function<QCoro::Task<std::optional<QString>>(QWidget *)> dialog = openFileDialog;

// Looks only at the leading signature, not at whether the rest of the file is intact. A type other
// than these four gives false, so read() refuses such files.
bool bytesMatch(const QByteArray &b, const QString &type)
{
    if (type == u"application/pdf")
        return b.startsWith("%PDF-");
    // The casts matter: where char is signed, the byte 0xFF would compare as -1 and not match.
    if (type == u"image/jpeg")
        return b.size() >= 3 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8 && uchar(b[2]) == 0xFF;
    if (type == u"image/png")
        return b.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8));
    // WebP sits in a RIFF container: bytes 0 to 3 are "RIFF", 4 to 7 hold a length that is
    // skipped, and 8 to 11 are "WEBP". Other RIFF files, such as WAV, fail on the last part.
    if (type == u"image/webp")
        return b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP";
    return false;
}

// The result holds either a document or a refusal text ready to be shown, not both.
ReadResult read(const QString &path)
{
    ReadResult out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.refusal = AgencyUi::tr("Não conseguimos abrir os arquivos. Libere o acesso nas configurações do aparelho.");
        return out;
    }
    // One byte past the limit is enough to refuse it without reading a huge file whole.
    if (file.size() > maxBytes) {
        out.refusal = AgencyUi::tr("O arquivo passa de 12 MB. Envie um menor.");
        return out;
    }
    // Checks the limit again on what was really read, because the size reported before may be
    // outdated or missing. A file of 12582912 bytes passes; one more byte is read and leads to the
    // refusal.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        out.refusal = AgencyUi::tr("O arquivo passa de 12 MB. Envie um menor.");
        return out;
    }
    // The name decides the type and the bytes must then agree, so a PNG renamed to .jpg is refused
    // rather than sent under the wrong type.
    const QString type = Photo::contentTypeOf(QFileInfo(path).fileName());
    if (bytes.isEmpty() || !bytesMatch(bytes, type)) {
        out.refusal = AgencyUi::tr("Este arquivo não é um PDF ou uma foto válida. Escolha outro.");
        return out;
    }
    out.document = PickedDocument{bytes, type};
    return out;
}

// Cancelling gives none without a message, while a dialog that throws or a refused file also shows
// a notice. The notice needs a live, mounted context; a valid document is returned even without
// one.
QCoro::Task<std::optional<PickedDocument>> _pickDocument(QWidget *context)
{
    QPointer<QWidget> ctx(context);
    std::optional<QString> path;
    try {
        auto asking = dialog(context);
        path = co_await std::move(asking);
    } catch (...) {
        if (ctx && Ui::mounted(ctx))
            Message::show(ctx, AgencyUi::tr("Não conseguimos abrir os arquivos. Libere o acesso nas configurações do aparelho."), true);
        co_return std::nullopt;
    }
    if (!path)
        co_return std::nullopt;
    ReadResult result = read(*path);
    if (!result.document) {
        if (ctx && Ui::mounted(ctx))
            Message::show(ctx, result.refusal, true);
        co_return std::nullopt;
    }
    co_return std::move(result.document);
}

} // namespace AgencyDocs

// Links passed in save the request. They are held by value, so that fetched ones can take their
// place and stay valid through the waits.
QCoro::Task<void> openAgencyDocument(QWidget *context, QString agencyId, QString kind, std::optional<QJsonObject> links)
{
    QPointer<QWidget> ctx(context);
    if (!links) {
        auto call = Message::guard(context, documentLinks(agencyId));
        const std::optional<QJsonValue> reply = co_await std::move(call);
        // A failed call or a reply that is not an object leaves links empty, and the next check
        // ends the task.
        if (reply && reply->isObject())
            links = reply->toObject();
    }
    if (!links || !ctx || !Ui::mounted(ctx))
        co_return;
    const QJsonValue entryValue = links->value(kind);
    // A kind that is missing or null in the links means nothing is attached, which the user is
    // told.
    if (!entryValue.isObject()) {
        Message::show(ctx, AgencyUi::tr("Este documento ainda não foi anexado."), true);
        co_return;
    }
    const QJsonObject entry = entryValue.toObject();
    const QString url = Json::str(entry, u"url");
    if (Json::isTrue(entry, u"image")) {
        auto open = Dialog::open(ctx, new PictureBox(url));
        co_await std::move(open);
        co_return;
    }
    // Only a service address opens outside: https, or http on the loopback host in tests.
    const QUrl target(url);
    // The order matters: the browser is tried only for an address that passed the check. A refused
    // address and a browser that does not open give the same notice.
    if (!PictureCache::allowed(target) || !Browser::open(target))
        Message::show(ctx, AgencyUi::tr("Não deu para abrir o documento."), true);
}
