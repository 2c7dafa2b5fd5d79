/*
 * Draws the member's own page: header, role chips, rows that open other pages, setting switches
 * and the account actions. _build() lays the fixed widgets out once; _rebuild() fills them from
 * the session's record and replaces the username, the counts and the agency rows only when their
 * data differ. Fixed rows and sections carry their Portuguese title as the "key" property, which
 * serves both to find them and to translate them again. Taps that open a page mostly go through
 * _openLater() to open(), which pushes it, waits for it to close and refreshes the session.
 * Session::changed then leads back to _rebuild().
 */
#include "activity/profile/Profile.h"

#include "Navigator.h"
#include "activity/HomePages.h"
#include "activity/agency/MyAgency.h"
#include "activity/agencySignup/AgencySignup.h"
#include "activity/dashboard/Dashboard.h"
#include "activity/level/MyLevel.h"
#include "activity/live/GoLive.h"
#include "activity/panel/Panel.h"
#include "activity/profile/EditProfile.h"
#include "activity/profile/Password.h"
#include "activity/streamerTools/BlockedWords.h"
#include "activity/streamerTools/Moderators.h"
#include "activity/userProfile/UserProfile.h"
#include "activity/videos/VideoGrid.h"
#include "component/AuthLayout.h"
#include "component/EmailVerifyUi.h"
#include "component/Level/Level.h"
#include "component/Level/LevelBadge.h"
#include "component/Profile/ProfileParts.h"
#include "component/PullRefresh.h"
#include "component/SafeText.h"
#include "component/Ui.h"
#include "component/Ui/Choice.h"
#include "component/Ui/IconView.h"
#include "component/VideoControls/VideoState.h"
#include "util/Api.h"
#include "util/AppCache.h"
#include "util/AppTheme.h"
#include "util/Detach.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"
#include "util/Message.h"
#include "util/Session.h"

#include <QHBoxLayout>
#include <QHash>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr Icon kProfWallet = 0xe850;   // account_balance_wallet
constexpr Icon kProfDiamond = 0xead5;  // diamond
constexpr Icon kProfVideos = 0xe04a;   // video_library
constexpr Icon kProfEarnings = 0xe6e1; // insights
constexpr Icon kProfAgency = 0xf233;   // groups
constexpr Icon kProfModerator = 0xe97a; // add_moderator
constexpr Icon kProfWords = 0xe92a;    // speaker_notes_off
constexpr Icon kProfAdmin = 0xef3d;    // admin_panel_settings
constexpr Icon kProfLock = 0xe897;
constexpr Icon kProfBlock = 0xe14b;
constexpr Icon kProfLanguage = 0xe894;
constexpr Icon kProfMoon = 0xe51c;     // dark_mode
constexpr Icon kProfSun = 0xe518;      // light_mode
constexpr Icon kProfClean = 0xf0ff;    // cleaning_services
constexpr Icon kProfLogout = 0xe9ba;
constexpr Icon kProfBin = 0xe872;      // delete
constexpr Icon kProfEdit = 0xe3c9;
constexpr Icon kProfEye = 0xe8f4;
constexpr Icon kProfChevron = 0xe5cc;
constexpr Icon kProfPlus = 0xe145;
constexpr Icon kProfLive = 0xe639;

const Gradient &goLiveGradient()
{
    static const Gradient g{{{0, QColor(0xFF2E93)}, {0.5, QColor(0xFF2D3D)}, {1, QColor(0xFF7A1A)}}};
    return g;
}

// The colour of a role chip.
QColor chipTone(const QString &chip, const ZomlyPalette &pal)
{
    // Compares the Portuguese texts that chipTexts() returns, so it must be given those and not
    // the translated label. "Espectador" has no case of its own and takes the muted colour at the
    // end.
    if (chip == u"Plataforma")
        return VideoColors::pink();
    if (chip == u"Streamer")
        return pal.orange;
    if (chip == u"Agência")
        return VideoColors::amber();
    return pal.muted;
}

// A page not built yet on this branch: its title and nothing more.
QWidget *placeholder(const QString &title, const QString &name)
{
    auto *page = new PlainPage({.title = title});
    page->setObjectName(name);
    return page;
}

// The record of the moment; an empty map when signed out.
QJsonObject record()
{
    return Session::instance().user.value_or(QJsonObject());
}

// The position in this list is shared: entry i belongs to switchTitles[i] in _build() and to
// m_switches[i]. A new flag needs its title at the same place. Each string is both the field read
// from the record and the key sent to the service.
const QStringList kFlags{QStringLiteral("notifyPush"), QStringLiteral("notifyEmail"), QStringLiteral("notifyWhatsapp"),
                         QStringLiteral("nearbyVisible")};

// Key and value are copied into the coroutine, so the caller's may go away during the wait.
QCoro::Task<void> putFlag(QString key, bool value)
{
    // The byte array behind constData() is a temporary that lives until the end of this statement,
    // long enough for the call but not for keeping the pointer.
    const QJsonObject body = Json::kv(key.toUtf8().constData(), value);
    QJsonValue reply = co_await Api::put(QStringLiteral("/user/me"), body);
    Q_UNUSED(reply);
    // Part of the same task, so when both calls succeed the record has been read again before
    // setFlag() releases the switch.
    co_await Session::refresh();
}

} // namespace

// ---- ProfileRow

ProfileRow::ProfileRow(QWidget *parent) : UiView(parent)
{
    // The row starts blank; its icon, texts and handler arrive through setParams().
    setObjectName(QStringLiteral("profileRow"));
    auto *inner = new QWidget;
    auto *h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    m_icon = new IconView(Icons::none, 22, ZomlyPalette::primary);
    h->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new SafeText;
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle = new SafeText;
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    h->addLayout(texts, 1);
    m_chevron = new IconView(kProfChevron, 20, ZomlyPalette::of(this).muted);
    h->addWidget(m_chevron);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The panel calls tap(), which looks up the handler at that moment. A later setParams() can
    // therefore change the action without touching the panel.
    lay->addWidget(new Panel({.child = inner, .inset = QMargins(16, 14, 14, 14), .onTap = [this] { tap(); }}));
}

// Replaces the whole set: a field left out falls back to its default and does not keep its earlier
// value. To change one field, copy params(), edit the copy and pass it back.
void ProfileRow::setParams(Params p)
{
    m_p = std::move(p);
    _rebuild();
}

void ProfileRow::tap()
{
    // A row fresh from _addRow() has no handler until _rebuild() gives it one, and a tap before
    // that is ignored.
    if (m_p.onTap)
        m_p.onTap();
}

void ProfileRow::_rebuild()
{
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    // A given colour tints both the icon and the title. Without one the icon is orange and the
    // title has the normal text colour.
    m_icon->setIcon(m_p.icon, m_p.color.value_or(pal.orange));
    m_title->setText(m_p.title);
    m_title->setStyle(ZomlyTheme::body(15, 700, m_p.color.value_or(pal.text)));
    m_subtitle->setText(m_p.subtitle);
    m_subtitle->setStyle(ZomlyTheme::body(12.5, 400, pal.muted));
    // An empty subtitle is hidden, so the title stands alone in the middle of the row.
    m_subtitle->setVisible(!m_p.subtitle.isEmpty());
    m_chevron->setIcon(kProfChevron, pal.muted);
}

// ---- SwitchRow

SwitchRow::SwitchRow(const QString &title, std::function<void(bool)> onChange, QWidget *parent)
    : UiView(parent), m_title(title)
{
    auto *inner = new QWidget;
    auto *h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    m_label = new SafeText;
    m_label->setObjectName(QStringLiteral("title"));
    m_label->setWordWrap(true);
    h->addWidget(m_label, 1);
    m_switch = new Switch(false);
    m_switch->setObjectName(QStringLiteral("switch"));
    m_switch->onChange = std::move(onChange);
    h->addWidget(m_switch);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new Panel({.child = inner, .inset = QMargins(16, 12, 14, 12)}));
    _rebuild();
}

void SwitchRow::setOn(bool on)
{
    m_switch->setOn(on);
}

void SwitchRow::_rebuild()
{
    // m_title stays untranslated, which lets each rebuild show it in the language of the moment.
    m_label->setText(I18n::t(m_title));
    m_label->setStyle(ZomlyTheme::body(15, 700, ZomlyPalette::of(this).text));
}

// ---- Profile: texts

QString Profile::sizeText(qint64 bytes)
{
    // Negative sizes count as 0, and a megabyte is 1048576 bytes. 5242880 bytes give "5.0 MB",
    // 15728640 give "15 MB", and 1610612736 are 1536 MB and so give "1.5 GB".
    const double mb = double(qMax<qint64>(0, bytes)) / 1048576.0;
    if (mb >= 1024)
        return QString::number(mb / 1024, 'f', 1) + QStringLiteral(" GB");
    return QString::number(mb, 'f', mb < 10 ? 1 : 0) + QStringLiteral(" MB");
}

QString Profile::cacheText(std::optional<qint64> bytes)
{
    // No value means that the size has not been read yet. The empty text then hides the subtitle
    // of the cache row.
    if (!bytes)
        return {};
    return I18n::t(QStringLiteral("Vídeos e fotos já vistos ocupam {0}. Limpando, eles são baixados de novo quando aparecerem."),
                   {sizeText(*bytes)});
}

QStringList Profile::chipTexts(const QJsonObject &user)
{
    // Returns untranslated texts, which _rebuild() translates and chipTone() compares. An admin
    // who also streams gets "Plataforma" without "Streamer"; an admin who does not stream gets
    // "Plataforma" and "Espectador". With an agency on top that makes three, the longest list
    // possible and the number of chips _build() creates.
    QStringList out;
    const bool admin = Json::isTrue(user, u"isAdmin");
    const bool streamer = Json::isTrue(user, u"isStreamer");
    if (admin)
        out << QStringLiteral("Plataforma");
    if (streamer && !admin)
        out << QStringLiteral("Streamer");
    if (!streamer)
        out << QStringLiteral("Espectador");
    if (!Json::maps(Json::list(user, u"agencies")).isEmpty())
        out << QStringLiteral("Agência");
    return out;
}

bool Profile::invitesWaiting(const QJsonObject &user)
{
    return Json::integer(user, u"agencyInvites") > 0;
}

QString Profile::agencyText(const QJsonObject &user)
{
    // Waiting invites come before the current agency: a streamer who has an agency and 2 invites
    // reads about the invites, not the agency's name.
    const qint64 invites = Json::integer(user, u"agencyInvites");
    if (invites == 1)
        return I18n::t(QStringLiteral("Convite de agência esperando resposta"));
    if (invites > 1)
        return I18n::t(QStringLiteral("{0} convites de agência esperando resposta"), {invites});
    const QJsonValue agency = user.value(u"streamerAgency");
    if (agency.isObject())
        return Format::safeText(agency.toObject().value(u"tradeName"));
    return I18n::t(QStringLiteral("Sem agência · os convites aparecem aqui"));
}

QString Profile::membershipText(const QJsonObject &m)
{
    // The status is looked at before the role, so an owner whose signup is still a draft reads
    // that it is incomplete. Any status other than these three falls through to the role.
    const QString status = Json::str(m, u"status");
    if (status == u"DRAFT")
        return I18n::t(QStringLiteral("Cadastro incompleto · toque para continuar"));
    if (status == u"PENDING")
        return I18n::t(QStringLiteral("Cadastro em análise"));
    if (status == u"REJECTED")
        return I18n::t(QStringLiteral("Cadastro recusado · toque para corrigir"));
    if (Json::str(m, u"role") == u"OWNER")
        return I18n::t(QStringLiteral("Proprietária · painel, streamers e equipe"));
    return I18n::t(QStringLiteral("Equipe · painel e streamers"));
}

// ---- Profile: the page

Profile::Profile(QWidget *parent) : UiView(parent)
{
    // The order matters: _rebuild() uses the widgets without null checks, so _build() has to run
    // before it and before the session signal can call it.
    setObjectName(QStringLiteral("Profile"));
    _build();
    connect(&Session::instance(), &Session::changed, this, [this] {
        if (Ui::mounted(this))
            _rebuild();
    });
    _rebuild();
    // Runs on its own while the page already shows; the cache row has no subtitle until the size
    // arrives.
    detach(loadCacheSize());
}

ProfileRow *Profile::_addRow(QVBoxLayout *col, Icon icon, const QString &title)
{
    // Object names that do not depend on the language, looked up by the Portuguese title. A title
    // missing here keeps the general name "profileRow", and its row still works.
    static const QHash<QString, QString> names{{QStringLiteral("Minha carteira"), QStringLiteral("wallet")}, {QStringLiteral("Meu nível"), QStringLiteral("myLevel")}, {QStringLiteral("Meus vídeos"), QStringLiteral("myVideos")}, {QStringLiteral("Meus ganhos"), QStringLiteral("myEarnings")}, {QStringLiteral("Minha agência"), QStringLiteral("myAgency")}, {QStringLiteral("Moderadores"), QStringLiteral("moderators")}, {QStringLiteral("Palavras bloqueadas"), QStringLiteral("blockedWords")}, {QStringLiteral("Painel administrativo"), QStringLiteral("adminPanel")}, {QStringLiteral("Trocar senha"), QStringLiteral("changePassword")}, {QStringLiteral("Contas bloqueadas"), QStringLiteral("blockedAccounts")}, {QStringLiteral("Limpar cache"), QStringLiteral("clearCache")}, {QStringLiteral("Sair"), QStringLiteral("logout")}, {QStringLiteral("Excluir minha conta"), QStringLiteral("deleteAccount")}};
    auto *row = new ProfileRow;
    row->setObjectName(names.value(title, QStringLiteral("profileRow")));
    // The untranslated title identifies the row from here on: row() and the set helper in
    // _rebuild() both search by it. It must match the text used there letter for letter.
    row->setProperty("key", title);
    row->setParams({.icon = icon, .title = I18n::t(title)});
    col->addWidget(row);
    // Rows inside the streamer and platform groups land in this same list, so a rebuild fills them
    // even while their group is hidden.
    m_rows << row;
    return row;
}

SectionTitle *Profile::_addSection(QVBoxLayout *col, const QString &title, QWidget *trailing)
{
    auto *s = new SectionTitle(I18n::t(title), trailing);
    s->setProperty("key", title);
    col->addWidget(s);
    m_sections << s;
    return s;
}

// The coroutine lambda captures nothing and gets both values as parameters. Parameters are moved
// into the coroutine's frame, while captures would stay in a temporary lambda object that is gone
// when this statement ends, possibly before the coroutine is done.
void Profile::_openLater(std::function<QWidget *()> make)
{
    QPointer<Profile> self(this);
    // Built at the tap, so a page is made only when it opens.
    detach([](QPointer<Profile> self, std::function<QWidget *()> make) -> QCoro::Task<void> {
        // The pointer is checked before make() runs, so no page is created when this one has
        // already gone.
        if (!self)
            co_return;
        QCoro::Task<void> t = self->open(make());
        co_await std::move(t);
    }(self, std::move(make)));
}

void Profile::_build()
{
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 24, 20, 32);
    col->setSpacing(10);

    // Header.
    m_avatar = new Avatar({.size = 92, .ring = 3});
    m_avatar->setObjectName(QStringLiteral("avatar"));
    col->addWidget(m_avatar, 0, Qt::AlignHCenter);
    m_nickname = new SafeText;
    m_nickname->setObjectName(QStringLiteral("nickname"));
    m_nickname->setAlignment(Qt::AlignHCenter);
    col->addWidget(m_nickname);
    // Left empty here, like the counts box below. Their widgets take their data in the
    // constructor, so _rebuild() creates them and swaps them when the data change.
    m_usernameBox = new QHBoxLayout;
    col->addLayout(m_usernameBox);
    m_countsBox = new QVBoxLayout;
    col->addLayout(m_countsBox);
    m_bio = new SafeText;
    m_bio->setObjectName(QStringLiteral("bio"));
    m_bio->setAlignment(Qt::AlignHCenter);
    m_bio->setWordWrap(true);
    col->addWidget(m_bio);

    // Role chips.
    m_chipsBox = new QHBoxLayout;
    m_chipsBox->setSpacing(8);
    m_chipsBox->addStretch(1);
    m_level = new LevelBadge(0, 22);
    m_level->setObjectName(QStringLiteral("levelBadge"));
    m_chipsBox->addWidget(m_level, 0, Qt::AlignVCenter);
    // Three chips cover the longest list from chipTexts(). They are made once, and a rebuild shows
    // as many as it needs.
    for (int i = 0; i < 3; ++i) {
        auto *chip = new Chip(QString());
        chip->setObjectName(QStringLiteral("roleChip"));
        chip->setDense(true);
        // Without focus and mouse input the chip is a plain label and cannot be pressed.
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_chipsBox->addWidget(chip, 0, Qt::AlignVCenter);
        m_chips << chip;
    }
    m_chipsBox->addStretch(1);
    col->addLayout(m_chipsBox);

    col->addWidget(new EmailVerifyBanner);

    // Buttons.
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(10);
    auto *edit = new GhostButton({.label = I18n::t(QStringLiteral("Editar perfil")),
                                  .onTap = [this] { _openLater([] { return new EditProfile; }); },
                                  .icon = kProfEdit});
    edit->setObjectName(QStringLiteral("editProfile"));
    m_buttons->addWidget(edit, 1);
    // The username of the moment: the record may have changed since the page was built.
    auto *eye = new IconButton(kProfEye, [this] {
        const QString username = Json::str(record(), u"username");
        _openLater([username] { return new UserProfile(username); });
    }, 22);
    eye->setObjectName(QStringLiteral("publicProfile"));
    m_buttons->addWidget(eye);
    col->addLayout(m_buttons);
    m_goLive = new GradientButton({.label = I18n::t(QStringLiteral("Quero transmitir")),
                                   .onTap = [this] { _openLater([] { return new GoLive; }); },
                                   .icon = kProfLive,
                                   .gradient = goLiveGradient()});
    // The button is in no layout yet. _placeGoLive() puts it beside the other buttons or into the
    // box below them, depending on the width.
    m_goLive->setObjectName(QStringLiteral("goLive"));
    m_goLiveBelow = new QVBoxLayout;
    col->addLayout(m_goLiveBelow);

    // Wallet, level, videos.
    _addSection(col, QStringLiteral("Carteira"));
    _addRow(col, kProfWallet, QStringLiteral("Minha carteira"));
    _addSection(col, QStringLiteral("Nível de quem presenteia"));
    _addRow(col, kProfDiamond, QStringLiteral("Meu nível"));
    _addSection(col, QStringLiteral("Vídeos"));
    _addRow(col, kProfVideos, QStringLiteral("Meus vídeos"));

    // Streamer tools.
    m_streamer = new QWidget;
    // These tools sit in a widget of their own, so one setVisible() in _rebuild() shows or hides
    // the title and its rows together.
    auto *streamer = new QVBoxLayout(m_streamer);
    streamer->setContentsMargins(0, 0, 0, 0);
    streamer->setSpacing(10);
    _addSection(streamer, QStringLiteral("Streamer"));
    _addRow(streamer, kProfEarnings, QStringLiteral("Meus ganhos"));
    _addRow(streamer, kProfAgency, QStringLiteral("Minha agência"));
    _addRow(streamer, kProfModerator, QStringLiteral("Moderadores"));
    _addRow(streamer, kProfWords, QStringLiteral("Palavras bloqueadas"));
    col->addWidget(m_streamer);

    // The platform panel, when the side rail does not offer it.
    m_platform = new QWidget;
    // Grouped for the same reason as the streamer tools, but under a different condition.
    auto *platform = new QVBoxLayout(m_platform);
    platform->setContentsMargins(0, 0, 0, 0);
    platform->setSpacing(10);
    _addSection(platform, QStringLiteral("Plataforma"));
    _addRow(platform, kProfAdmin, QStringLiteral("Painel administrativo"));
    col->addWidget(m_platform);

    // Agencies.
    auto *signup = AuthLayout::textButton(I18n::t(QStringLiteral("Cadastrar")), ZomlyPalette::primary);
    signup->setObjectName(QStringLiteral("agencySignup"));
    signup->setIcon(QIcon());
    connect(signup, &QAbstractButton::clicked, this, [this] { _openLater([] { return new AgencySignup; }); });
    _addSection(col, QStringLiteral("Agências"), signup);
    m_noAgency = new SafeText;
    m_noAgency->setObjectName(QStringLiteral("noAgency"));
    m_noAgency->setWordWrap(true);
    col->addWidget(m_noAgency);
    // Filled by _fillAgencies(), one row for each membership.
    m_agencyList = new QVBoxLayout;
    m_agencyList->setSpacing(10);
    col->addLayout(m_agencyList);

    // Account.
    _addSection(col, QStringLiteral("Conta"));
    _addRow(col, kProfLock, QStringLiteral("Trocar senha"));
    _addRow(col, kProfBlock, QStringLiteral("Contas bloqueadas"));
    {
        auto *inner = new QWidget;
        auto *h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(14);
        m_languageIcon = new IconView(kProfLanguage, 22, ZomlyPalette::primary);
        h->addWidget(m_languageIcon);
        m_languageLabel = new SafeText;
        h->addWidget(m_languageLabel, 1);
        auto *lang = new LanguageButton(false);
        lang->setObjectName(QStringLiteral("language"));
        h->addWidget(lang);
        col->addWidget(new Panel({.child = inner, .inset = QMargins(16, 10, 14, 10)}));
    }
    {
        auto *inner = new QWidget;
        auto *h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(14);
        m_themeIcon = new IconView(kProfMoon, 22, ZomlyPalette::primary);
        h->addWidget(m_themeIcon);
        m_themeLabel = new SafeText;
        h->addWidget(m_themeLabel, 1);
        auto *theme = new ThemeModePicker;
        theme->setObjectName(QStringLiteral("theme"));
        h->addWidget(theme, 0, Qt::AlignRight);
        col->addWidget(new Panel({.child = inner, .inset = QMargins(16, 10, 14, 10)}));
    }
    // In the order of kFlags; the loop below pairs the two lists by position.
    const QStringList switchTitles{QStringLiteral("Notificações no celular"), QStringLiteral("Avisos por e-mail"),
                                   QStringLiteral("Avisos por WhatsApp"), QStringLiteral("Aparecer em Perto de mim")};
    for (int i = 0; i < kFlags.size(); ++i) {
        const QString key = kFlags[i];
        // The key is captured by value, since the loop variable is gone by the time the switch is
        // used.
        auto *row = new SwitchRow(switchTitles[i], [this, key](bool on) { detach(setFlag(key, on)); });
        row->setObjectName(QStringLiteral("switch:") + key);
        row->control()->setObjectName(key);
        col->addWidget(row);
        m_switches << row;
    }
    _addRow(col, kProfClean, QStringLiteral("Limpar cache"));
    _addRow(col, kProfLogout, QStringLiteral("Sair"));
    _addRow(col, kProfBin, QStringLiteral("Excluir minha conta"));

    m_footer = new SafeText;
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setAlignment(Qt::AlignHCenter);
    col->addSpacing(12);
    col->addWidget(m_footer);
    col->addStretch(1);

    m_scroll = new QScrollArea;
    Ui::styleScroll(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(new Contained(column, 560));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_scroll);
    // A failed pull shows nothing: the record on screen stays.
    PullRefresh::attach(m_scroll, []() -> QCoro::Task<void> {
        // The lambda uses nothing of the page, so a refresh that ends after the page was closed
        // does no harm.
        try {
            co_await Session::refresh();
        } catch (...) {
        }
    });
}

// Finds a row by its Portuguese key or by the title on screen; the first match wins, fixed rows
// before agencies. isVisibleTo() also looks at the parents up to the page, so a row in a hidden
// group is not found even though the row itself was never hidden.
ProfileRow *Profile::row(const QString &title) const
{
    for (ProfileRow *r : m_rows + m_agencyRows)
        if ((r->property("key").toString() == title || r->title() == title) && r->isVisibleTo(this))
            return r;
    return nullptr;
}

SwitchRow *Profile::switchRow(const QString &key) const
{
    // An unknown key gives -1 and so a null result. A known one can be used directly, as the
    // switches were added in the order of kFlags.
    const int i = kFlags.indexOf(key);
    return i < 0 ? nullptr : m_switches[i];
}

bool Profile::goLiveInRow() const
{
    return m_buttons->indexOf(m_goLive) >= 0;
}

void Profile::_placeGoLive()
{
    // From 400 wide on, the button shares the row with the edit and eye buttons; below that it
    // gets its own line.
    const bool inRow = width() >= 400;
    // Being in neither layout must not count as placed. On a first call at width 360, inRow and
    // goLiveInRow() are both false, and without the second test the function would return here and
    // leave the button out of the page.
    if (inRow == goLiveInRow() && (inRow || m_goLiveBelow->indexOf(m_goLive) >= 0))
        return;
    if (inRow) {
        // Taken out of one layout before it joins the other, since a widget belongs to one layout
        // at a time.
        m_goLiveBelow->removeWidget(m_goLive);
        m_buttons->addWidget(m_goLive, 1);
    } else {
        m_buttons->removeWidget(m_goLive);
        m_goLiveBelow->addWidget(m_goLive);
    }
}

void Profile::resizeEvent(QResizeEvent *e)
{
    UiView::resizeEvent(e);
    _placeGoLive();
}

// Keeps the rows when the memberships equal those already shown and renews only their texts;
// otherwise builds them afresh.
void Profile::_fillAgencies(const QList<QJsonObject> &agencies)
{
    if (m_agenciesShown && agencies == m_shownAgencies) {
        for (ProfileRow *r : m_agencyRows)
            r->setParams(r->params()); // texts again in the current language
        // Row i belongs to agencies[i], because the rows were added in list order and the list is
        // equal to the one they were built from.
        for (int i = 0; i < m_agencyRows.size(); ++i) {
            ProfileRow::Params p = m_agencyRows[i]->params();
            p.subtitle = membershipText(agencies[i]);
            m_agencyRows[i]->setParams(p);
        }
        return;
    }
    m_agenciesShown = true;
    m_shownAgencies = agencies;
    qDeleteAll(m_agencyRows);
    // The pointers are dangling after the line above, and row() walks this list, so it has to be
    // emptied before anything else reads it.
    m_agencyRows.clear();
    for (const QJsonObject &m : agencies) {
        auto *row = new ProfileRow;
        row->setObjectName(QStringLiteral("agency"));
        QPointer<Profile> self(this);
        row->setParams({.icon = kProfAgency,
                        .title = Format::safeText(m.value(u"tradeName")),
                        .subtitle = membershipText(m),
                        .onTap = [self, m] {
                            // The handler holds its own copy of the membership and a guarded
                            // pointer to the page, so it does not depend on the list passed in.
                            if (self)
                                openAgencyPanel(self, m);
                        }});
        m_agencyList->addWidget(row);
        m_agencyRows << row;
    }
}

// Runs after every change of the session and again once the cache size is known. It sets texts,
// colours and handlers anew on widgets that already exist, so it can be called as often as needed.
void Profile::_rebuild()
{
    const QJsonObject user = record();
    const ZomlyPalette &pal = ZomlyPalette::of(this);
    const bool admin = Session::isAdmin();
    const bool streamer = Session::isStreamer();
    const qint64 level = Level::levelOf(Session::instance().user);
    const QString nickname = Json::str(user, u"nickname");
    const QString username = Json::str(user, u"username");

    m_avatar->setParams({.nickname = nickname, .pictureUrl = Json::str(user, u"pictureUrl"), .size = 92, .ring = 3});
    m_nickname->setText(nickname);
    m_nickname->setStyle(ZomlyTheme::display(22, pal.text));
    // The username widget gets its text in the constructor, so a new name needs a new widget; an
    // unchanged one keeps the old. On the first pass the pointer is null and the delete does
    // nothing.
    if (!m_username || username != m_shownUsername) {
        delete m_username;
        m_shownUsername = username;
        m_username = new CopyUsername(username);
        m_username->setObjectName(QStringLiteral("username"));
        m_usernameBox->addWidget(m_username, 0, Qt::AlignHCenter);
    }
    // Both numbers joined into one text, such as "12/5", so one comparison notices a change in
    // either.
    const QString countsKey = QString::number(Json::integer(user, u"followers")) + u'/'
                              + QString::number(Json::integer(user, u"following"));
    if (!m_counts || countsKey != m_shownCounts) {
        delete m_counts;
        m_shownCounts = countsKey;
        m_counts = new FollowCounts(user.value(u"followers"), user.value(u"following"));
        m_countsBox->addWidget(m_counts);
    }
    const QString bio = Json::str(user, u"bio");
    m_bio->setText(bio);
    m_bio->setStyle(ZomlyTheme::body(14, 400, pal.text));
    m_bio->setVisible(!bio.isEmpty());

    m_level->setLevel(level);
    // Level 0 means no level yet, and the badge is left out.
    m_level->setVisible(level > 0);
    const QStringList chips = chipTexts(user);
    for (int i = 0; i < m_chips.size(); ++i) {
        // Chips beyond the list are hidden and keep their old text until they are needed again.
        // With two roles the third chip disappears.
        m_chips[i]->setVisible(i < chips.size());
        if (i < chips.size()) {
            m_chips[i]->setText(I18n::t(chips[i]));
            // Keeps the untranslated role beside the translated label.
            m_chips[i]->setProperty("key", chips[i]);
            m_chips[i]->setTone(chipTone(chips[i], pal));
            m_chips[i]->updateGeometry();
        }
    }

    // _build() holds this button only in a local variable, so it is found by its object name.
    if (auto *eye = findChild<IconButton *>(QStringLiteral("publicProfile")))
        eye->setToolTip(I18n::t(QStringLiteral("Ver meu perfil público")));
    // Everything is passed again so that the label follows the language; handler, icon and
    // gradient equal those from _build().
    m_goLive->setParams({.label = I18n::t(QStringLiteral("Quero transmitir")),
                         .onTap = [this] { _openLater([] { return new GoLive; }); },
                         .icon = kProfLive,
                         .gradient = goLiveGradient()});
    m_goLive->setVisible(!streamer);
    _placeGoLive();

    for (SectionTitle *s : m_sections)
        s->setTitle(I18n::t(s->property("key").toString()));

    // Fills the fixed row with this key. The title comes from the key, so the calls below leave it
    // out; a subtitle or colour they omit is cleared, because setParams() replaces everything.
    auto set = [this](const QString &key, ProfileRow::Params p) {
        for (ProfileRow *r : m_rows)
            if (r->property("key").toString() == key) {
                p.title = I18n::t(key);
                r->setParams(std::move(p));
            }
    };
    set(QStringLiteral("Minha carteira"),
        {.icon = kProfWallet,
         .subtitle = I18n::t(streamer ? QStringLiteral("Moedas, ganhos, extrato e saques") : QStringLiteral("Moedas, compras e extrato")),
         .onTap = [this] { _openLater([] { return placeholder(QStringLiteral("Minha carteira"), QStringLiteral("Wallet")); }); }});
    set(QStringLiteral("Meu nível"),
        {.icon = kProfDiamond,
         .subtitle = level < 1 ? I18n::t(QStringLiteral("Envie presentes nas lives para ganhar nível"))
                               : I18n::t(QStringLiteral("Nível {0} · veja quanto falta e o que cada faixa libera"), {level}),
         .onTap = [this] { _openLater([] { return new MyLevel; }); }});
    set(QStringLiteral("Meus vídeos"), {.icon = kProfVideos,
                                        .subtitle = I18n::t(QStringLiteral("Poste vídeos curtos e veja os que já postou")),
                                        .onTap = [this] { _openLater([] { return new MyVideos; }); }});
    set(QStringLiteral("Meus ganhos"),
        {.icon = kProfEarnings,
         .subtitle = I18n::t(QStringLiteral("Presentes, ganhos e quem mais apoia")),
         .onTap = [this] {
             _openLater([] { return new DashboardPage(QStringLiteral("Meus ganhos"), new StreamerDashboard); });
         }});
    // Waiting invites turn the agency row amber; without them the colour is empty and the row
    // takes its usual tones.
    const bool invites = invitesWaiting(user);
    set(QStringLiteral("Minha agência"),
        {.icon = kProfAgency,
         .subtitle = agencyText(user),
         .color = invites ? std::optional<QColor>(VideoColors::amber()) : std::nullopt,
         .onTap = [this] { _openLater([] { return new MyAgency; }); }});
    set(QStringLiteral("Moderadores"), {.icon = kProfModerator,
                                        .subtitle = I18n::t(QStringLiteral("Quem ajuda a cuidar do chat das suas lives")),
                                        .onTap = [this] { _openLater([] { return new Moderators; }); }});
    set(QStringLiteral("Palavras bloqueadas"),
        {.icon = kProfWords,
         .subtitle = I18n::t(QStringLiteral("Mensagens com estas palavras não aparecem no chat")),
         .onTap = [this] { _openLater([] { return new BlockedWords; }); }});
    set(QStringLiteral("Painel administrativo"),
        {.icon = kProfAdmin,
         .subtitle = I18n::t(QStringLiteral("Ao vivo agora, rankings, usuários, saques e configurações")),
         .onTap = [this] { openPlatformPanel(this); }});
    set(QStringLiteral("Trocar senha"), {.icon = kProfLock, .onTap = [this] { _openLater([] { return new ChangePassword; }); }});
    set(QStringLiteral("Contas bloqueadas"),
        {.icon = kProfBlock,
         .subtitle = I18n::t(QStringLiteral("Vocês não se veem mais no Zomly. Toque para desbloquear.")),
         .onTap = [this] {
             _openLater([] { return placeholder(QStringLiteral("Contas bloqueadas"), QStringLiteral("BlockedAccounts")); });
         }});
    set(QStringLiteral("Limpar cache"), {.icon = kProfClean, .subtitle = cacheText(m_cacheBytes), .onTap = [this] { detach(clearCache()); }});
    set(QStringLiteral("Sair"), {.icon = kProfLogout, .onTap = [this] { detach(logout()); }});
    set(QStringLiteral("Excluir minha conta"),
        {.icon = kProfBin, .color = VideoColors::danger(), .onTap = [this] { _openLater([] { return new DeleteAccount; }); }});
    // "Sair" reads as the log-out everywhere.
    for (ProfileRow *r : m_rows)
        if (r->property("key").toString() == u"Sair") {
            // Has to come after the calls above, which give this row the plain translation of
            // "Sair". Only the title is replaced; icon and handler are carried over in the copy.
            ProfileRow::Params p = r->params();
            p.title = I18n::tc(QStringLiteral("logout"), QStringLiteral("Sair"));
            r->setParams(p);
        }

    m_streamer->setVisible(streamer);
    // Both conditions are read at each rebuild: an admin on a wide layout does not get this group.
    m_platform->setVisible(admin && !isWideLayout(this));

    const QList<QJsonObject> agencies = Session::agencies();
    m_noAgency->setText(I18n::t(QStringLiteral("Tem uma agência? Cadastre a empresa e acompanhe seus streamers.")));
    m_noAgency->setStyle(ZomlyTheme::body(13, 400, pal.muted));
    m_noAgency->setVisible(agencies.isEmpty());
    _fillAgencies(agencies);

    m_languageLabel->setText(I18n::t(QStringLiteral("Idioma")));
    m_languageLabel->setStyle(ZomlyTheme::body(15, 700, pal.text));
    m_themeLabel->setText(I18n::t(QStringLiteral("Aparência")));
    m_themeLabel->setStyle(ZomlyTheme::body(15, 700, pal.text));
    m_themeIcon->setIcon(AppTheme::instance().isDark() ? kProfMoon : kProfSun, pal.orange);
    m_languageIcon->setIcon(kProfLanguage, pal.orange);

    for (int i = 0; i < kFlags.size(); ++i) {
        // value() of an absent key is undefined, which is not equal to false. A record with none
        // of the four keys therefore shows the three notices off and the nearby switch on.
        const QString &key = kFlags[i];
        // Absent visibility counts as visible; the notices count only when exactly true.
        const bool on = key == u"nearbyVisible" ? user.value(key) != QJsonValue(false) : Json::isTrue(user, key);
        m_switches[i]->setOn(on);
    }

    m_footer->setText(I18n::t(QStringLiteral("Zomly {0} ({1})"), {Api::version, Api::build}));
    m_footer->setStyle(ZomlyTheme::body(12, 400, pal.dim));
}

// Takes over the page it is given and finishes only after that page has closed and the session has
// been reloaded.
QCoro::Task<void> Profile::open(QWidget *page)
{
    QPointer<Profile> self(this);
    Navigator *nav = Navigator::ofOrRoot(this);
    // With no navigator nobody else would own the page, so it is deleted here; deleting a null
    // page is harmless.
    if (!nav || !page) {
        delete page;
        co_return;
    }
    QCoro::Task<QVariant> closed = nav->pushForResult(page);
    co_await std::move(closed);
    try {
        // The page just closed may have changed the record. If the reload fails the old record
        // stays, and no error reaches the caller.
        co_await Session::refresh();
    } catch (...) {
    }
}

// Sends one flag and keeps its switch busy until the answer is in.
QCoro::Task<void> Profile::setFlag(QString key, bool value)
{
    QPointer<Profile> self(this);
    const int i = kFlags.indexOf(key);
    // A key that is not in kFlags has no switch to mark, so the control stays null and the steps
    // on it are skipped.
    Switch *control = i < 0 ? nullptr : m_switches[i]->control();
    if (control)
        control->setBusy(true);
    const bool ok = co_await Message::guard(this, putFlag(key, value));
    // The switch is a child of the page and lives as long as it does, so this one check also
    // covers the plain control pointer used below.
    if (!self)
        co_return;
    if (control)
        control->setBusy(false);
    // Announced only after the service took the value, and only for this flag; the other three
    // emit nothing.
    if (ok && key == u"nearbyVisible")
        emit nearbyVisibleChanged(value);
}

QCoro::Task<void> Profile::loadCacheSize()
{
    QPointer<Profile> self(this);
    const qint64 bytes = co_await AppCache::size();
    if (!self || !Ui::mounted(self))
        co_return;
    // Stored first, because _rebuild() makes the cache row's subtitle from this member.
    m_cacheBytes = bytes;
    _rebuild();
}

QCoro::Task<void> Profile::clearCache()
{
    QPointer<Profile> self(this);
    const bool sure = co_await Message::confirm(this, I18n::t(QStringLiteral("Limpar cache")),
                                                I18n::t(QStringLiteral("Apagar os vídeos e as fotos guardados neste aparelho?")),
                                                I18n::t(QStringLiteral("Limpar")));
    // A declined dialog and a page closed in the meantime both end here, before anything is
    // deleted.
    if (!sure || !self || !Ui::mounted(self))
        co_return;
    try {
        co_await AppCache::clear();
    } catch (...) {
    }
    if (!self || !Ui::mounted(self))
        co_return;
    Message::show(this, I18n::t(QStringLiteral("Cache limpo")));
    // The size is measured again and not assumed to be 0, so the row shows what is really on the
    // device.
    QCoro::Task<void> again = loadCacheSize();
    co_await std::move(again);
}

QCoro::Task<void> Profile::logout()
{
    // Nothing of the page is used after this wait, so the flow may replace the page while it runs.
    QCoro::Task<void> t = logoutFlow(this);
    co_await std::move(t);
}
