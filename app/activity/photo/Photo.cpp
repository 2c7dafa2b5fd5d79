/*
 * Gets a profile picture from the user: asks for it, reads and shrinks the file, uploads it and
 * refreshes the session. Photo::ensure ends at once if the session's user has a picture; otherwise
 * it shows the AskPhoto dialog and, on a yes, hands over to Photo::change, which runs the
 * remaining steps in that order. The context widget can be destroyed while a step is awaited, so
 * both hold it in a QPointer and test it again before relying on it.
 */
#include "activity/photo/Photo.h"

#include "Navigator.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Avatar.h"
#include "component/Ui/Ui.h"
#include "util/Api.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// The Qt dialog blocks until it is closed, so this coroutine has nothing to await; it has this
// form to fit Photo::picker. Cancelling gives an empty name, returned as nullopt.
QCoro::Task<std::optional<QString>> pickFile(QWidget *context)
{
    const QString file = QFileDialog::getOpenFileName(context, QString(), QString(),
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.webp)"));
    co_return file.isEmpty() ? std::nullopt : std::optional<QString>(file);
}

// The picked image at most 720 x 720, in its own format where it is one we name, else JPEG at 82. The type
// follows the bytes: a format this build cannot write falls back to JPEG.
QByteArray readImage(const QString &file, QString &type)
{
    QImageReader reader(file);
    // Has to be set before read(). It turns the pixels as the file's orientation tag says; without
    // it a photo taken with the phone on its side could be uploaded lying down.
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull())
        throw std::runtime_error("unreadable image");
    // Shrinks but does not enlarge: 4000 x 3000 becomes 720 x 540, while 600 x 400 is left as it
    // is.
    if (img.width() > 720 || img.height() > 720)
        img = img.scaled(720, 720, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    const char *fmt = type == u"image/png" ? "PNG" : type == u"image/webp" ? "WEBP" : "JPEG";
    // A failed attempt may have written some bytes already. The array is emptied and the position
    // set back to 0 so that the JPEG starts at the first byte, and type is changed for the caller,
    // who declares it with the upload.
    if (!img.save(&buf, fmt, 82)) {
        out.clear();
        buf.seek(0);
        type = QStringLiteral("image/jpeg");
        if (!img.save(&buf, "JPEG", 82))
            throw std::runtime_error("image not encoded");
    }
    return out;
}

// Takes both arguments by value, which keeps them alive in the coroutine's frame while the upload
// is suspended.
QCoro::Task<void> uploadPicture(QByteArray bytes, QString type)
{
    auto up = Api::upload(bytes, type);
    co_await std::move(up);
}

QCoro::Task<void> refreshUser()
{
    auto r = Session::refresh();
    co_await std::move(r);
}

// The dialog's content. Its buttons close it with true or false, the answer Photo::ensure waits
// for.
class AskPhoto : public UiView
{
public:
    AskPhoto()
    {
        const ZomlyPalette &pal = ZomlyPalette::of(nullptr);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 24, 24, 12);
        col->setSpacing(12);
        col->addWidget(new SafeText(I18n::t(QStringLiteral("Coloque uma foto")), ZomlyTheme::display(18, pal.text)));
        // There may be no user in the session; the avatar then gets an empty nickname.
        const auto &u = Session::instance().user;
        auto *avatar = new Avatar({.nickname = u ? Json::str(*u, u"nickname") : QString(), .size = 72, .ring = 3});
        avatar->setObjectName(QStringLiteral("askPhotoAvatar"));
        col->addWidget(avatar, 0, Qt::AlignHCenter);
        auto *text = new SafeText(I18n::t(QStringLiteral(
                                      "Para abrir uma live você precisa de uma foto no perfil. É ela que aparece no feed, "
                                      "na notificação dos seus seguidores e no link da live.")),
                                  ZomlyTheme::body(14, 400, pal.muted));
        text->setAlignment(Qt::AlignHCenter);
        // Wraps on a narrow window instead of losing its end.
        text->setWordWrap(true);
        col->addWidget(text);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *no = new QPushButton(I18n::t(QStringLiteral("Agora não")));
        auto *yes = new QPushButton(I18n::t(QStringLiteral("Escolher foto")));
        no->setFlat(true);
        yes->setFlat(true);
        no->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:8px 12px;}").arg(pal.muted.name()));
        yes->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:8px 12px;font-weight:700;}")
                               .arg(pal.yellow.name()));
        setObjectName(QStringLiteral("askPhoto"));
        no->setObjectName(QStringLiteral("askPhotoLater"));
        yes->setObjectName(QStringLiteral("askPhotoPick"));
        connect(no, &QPushButton::clicked, this, [this] { Navigator::close(this, false); });
        connect(yes, &QPushButton::clicked, this, [this] { Navigator::close(this, true); });
        row->addWidget(no);
        row->addWidget(yes);
        col->addLayout(row);
        setMinimumWidth(320);
        setMaximumWidth(440);
    }
};

} // namespace

// Can be replaced. A replacement returns nullopt when the user cancels and throws when the photos
// cannot be opened; Photo::change tells the two apart.
std::function<QCoro::Task<std::optional<QString>>(QWidget *)> Photo::picker = pickFile;

bool Photo::has()
{
    const auto &u = Session::instance().user;
    return u && !Json::str(*u, u"pictureUrl").isEmpty();
}

// True means there was a picture already or one has just been uploaded. After an upload whose
// refresh failed, has() may still say false, since it reads the session's user.
QCoro::Task<bool> Photo::ensure(QWidget *context)
{
    if (has())
        co_return true;
    QPointer<QWidget> ctx(context);
    auto asking = Dialog::open(context, new AskPhoto);
    const QVariant answer = co_await std::move(asking);
    // A dialog closed without an answer gives an invalid QVariant, which toBool() turns into
    // false, so it counts as a no.
    if (answer.toBool() != true || !ctx || !Ui::mounted(ctx))
        co_return false;
    auto changing = change(ctx);
    const bool changed = co_await std::move(changing);
    co_return changed;
}

// Goes by the name's ending, in any case: "Foto.PNG" gives image/png, and a name with no known
// ending gives image/jpeg.
QString Photo::contentTypeOf(const QString &fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(u".pdf"))
        return QStringLiteral("application/pdf");
    if (lower.endsWith(u".png"))
        return QStringLiteral("image/png");
    if (lower.endsWith(u".webp"))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

QCoro::Task<bool> Photo::change(QWidget *context)
{
    QPointer<QWidget> ctx(context);
    if (!ctx || !Ui::mounted(ctx))
        co_return false;
    std::optional<QString> file;
    bool failed = false;
    try {
        auto picking = picker(context);
        file = co_await std::move(picking);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        if (ctx && Ui::mounted(ctx))
            Message::show(ctx, I18n::t(QStringLiteral(
                                   "Não conseguimos abrir as fotos. Libere o acesso nas configurações do aparelho.")),
                          true);
        co_return false;
    }
    // Cancelling ends here with no message. From this test to the upload nothing is awaited, so
    // ctx needs no new test before the message below.
    if (!file || !ctx || !Ui::mounted(ctx))
        co_return false;
    QString type = contentTypeOf(*file);
    QByteArray bytes;
    try {
        // May change type, so the upload has to read it after this call.
        bytes = readImage(*file, type);
    } catch (...) {
        Message::show(ctx, I18n::t(QStringLiteral(
                               "Não conseguimos abrir as fotos. Libere o acesso nas configurações do aparelho.")),
                      true);
        co_return false;
    }
    auto upload = Message::guard(ctx, uploadPicture(bytes, type));
    const bool uploaded = co_await std::move(upload);
    // Stops before the refresh, as there is no new picture to fetch.
    if (!uploaded)
        co_return false;
    // The service has the photo now: a failed refresh is shown but does not undo that.
    auto refresh = Message::guard(ctx, refreshUser());
    const bool refreshed = co_await std::move(refresh);
    // The success message needs both steps; the result needs the upload alone.
    if (refreshed && ctx && Ui::mounted(ctx))
        Message::show(ctx, I18n::t(QStringLiteral("Foto atualizada!")));
    co_return true;
}
