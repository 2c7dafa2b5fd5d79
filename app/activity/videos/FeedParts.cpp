/*
 * Builds the controls and panels around the home feed, painting many of them by hand with
 * QPainter. Taps leave through callbacks supplied by the owner: tapping a tab changes nothing here
 * until the owner answers with setSelected or setTab. The numbers in sizeHint, resizeEvent and
 * paintEvent depend on each other, so a size changed in one has to be changed in the others. The
 * wide stage's controls take their colours from stagePalette(), while the side panel follows the
 * application's theme. For a video, the side panel shares the record by pointer and writes each
 * new comment count back into it.
 */
#include "activity/videos/FeedParts.h"

#include "Navigator.h"
#include "activity/live/LiveRoom.h"
#include "activity/userProfile/UserProfile.h"
#include "activity/videos/Comments.h"
#include "activity/videos/Stage.h"
#include "component/VideoControls/VideoState.h"
#include "component/LiveRing.h"
#include "component/SafeText.h"
#include "component/Ui/Cards.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/IconView.h"
#include "util/AppTheme.h"
#include "util/Format.h"
#include "util/I18n.h"
#include "util/Json.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr Icon refreshIcon = 0xe5d5;
constexpr Icon videoLibraryIcon = 0xe04a;
constexpr Icon chatIcon = 0xe0ca;
constexpr Icon broadcastIcon = 0xe1b5;

QFont boldFont(double px, int weight = QFont::Bold)
{
    QFont f = QApplication::font();
    f.setPixelSize(int(std::lround(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// One segment of the tabs pill.
class PillSegment : public Tappable
{
public:
    PillSegment(QString id, QString label, std::function<void(const QString &)> select, QWidget *parent)
        : Tappable(parent), m_id(std::move(id)), m_label(std::move(label)), m_select(std::move(select))
    {
        // The id serves both as the suffix of the object name, as in feedPill_following, and as
        // the value passed to the select callback.
        setObjectName(QStringLiteral("feedPill_") + m_id);
        setAccessibleName(m_label);
        setCursor(Qt::PointingHandCursor);
        m_fill.setDuration(200);
        // The animation only produces numbers; each new value asks for a repaint, and paintEvent
        // reads the current one.
        connect(&m_fill, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    bool enabledForTap() const override { return true; }
    void setSelected(bool on)
    {
        // setTab calls this on both segments each time, so an unchanged state must return here or
        // the fade would start again.
        if (on == m_selected)
            return;
        m_selected = on;
        m_fill.stop();
        // A fade interrupted halfway goes on from where it stood: deselecting at 0.4 runs from 0.4
        // to 0 rather than jumping to 1 first. Before the first fade there is no current value, so
        // it starts from the opposite end, 0 when being selected.
        m_fill.setStartValue(m_fill.currentValue().isValid() ? m_fill.currentValue().toDouble() : (on ? 0.0 : 1.0));
        m_fill.setEndValue(on ? 1.0 : 0.0);
        m_fill.start();
    }
    QSize sizeHint() const override
    {
        // The label gets 16 px on either side. The pill reads this width again when it places the
        // segments.
        return {QFontMetrics(boldFont(13)).horizontalAdvance(m_label) + 32, 34};
    }

protected:
    // Only reports the id. The highlight moves when the owner calls setTab on the pill.
    void _tap() override { m_select(m_id); }
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = stagePalette();
        // Outside a fade the strength comes from m_selected, because a segment that was never
        // selected has no animation value to read.
        const double fill = m_fill.state() == QAbstractAnimation::Running ? m_fill.currentValue().toDouble()
                                                                            : (m_selected ? 1.0 : 0.0);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor bg = pal.isDark() ? pal.text : QColor(0xFF, 0x2D, 0x3D, int(255 * 0.14));
        // The fade multiplies the colour's own alpha instead of replacing it. The light theme's
        // tint tops out at 14 %, so at half fade it stands at about 7 %.
        bg.setAlphaF(bg.alphaF() * fill);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The text colour switches at once with the selection; only the background fades.
        const QColor fg = m_selected ? (pal.isDark() ? pal.bg : pal.text) : pal.muted;
        Ui::paintText(p, QRectF(rect()), m_label, boldFont(13), fg, Qt::AlignCenter);
        Ui::paintFocusRing(p, this, QRectF(rect()), height() / 2.0);
    }

private:
    QString m_id, m_label;
    std::function<void(const QString &)> m_select;
    bool m_selected = false;
    QVariantAnimation m_fill;
};

} // namespace

// ---- Phone tabs

FeedTopTab::FeedTopTab(QString label, bool selected, std::function<void()> onTap, QWidget *parent)
    : Tappable(parent), m_label(std::move(label)), m_selected(selected), m_onTap(std::move(onTap))
{
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
}

void FeedTopTab::setSelected(bool on)
{
    // Avoids a repaint when the owner repeats the current state.
    if (on == m_selected)
        return;
    m_selected = on;
    update();
}

QSize FeedTopTab::sizeHint() const
{
    // The height adds up to 33: 22 for the text, a gap of 4, 3 for the bar and 4 below it.
    // paintEvent relies on this when it puts the bar at y = 26.
    return {QFontMetrics(boldFont(16, QFont::Black)).horizontalAdvance(m_label) + 8, 22 + 4 + 3 + 4};
}

void FeedTopTab::_tap()
{
    if (m_onTap)
        m_onTap();
}

void FeedTopTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF text(0, 0, width(), 22);
    p.setOpacity(m_selected ? 1.0 : 0.6);
    // The shadow is the same text one pixel lower, drawn first so that the white letters cover it.
    Ui::paintText(p, text.translated(0, 1), m_label, boldFont(16, QFont::Black), QColor(0, 0, 0, 110), Qt::AlignCenter);
    Ui::paintText(p, text, m_label, boldFont(16, QFont::Black), Qt::white, Qt::AlignCenter);
    // The 0.6 of an unselected tab applies to its text alone. Without this reset the focus ring
    // would be dimmed too.
    p.setOpacity(1);
    if (m_selected) {
        const QRectF bar((width() - 24) / 2.0, 26, 24, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(VideoColors::accent().over(bar));
        p.drawRoundedRect(bar, 1.25, 1.25);
    }
    Ui::paintFocusRing(p, this, QRectF(rect()), 6);
}

// ---- Tabs pill

FeedTabsPill::FeedTabsPill(QString tab, std::function<void(const QString &)> select, QWidget *parent)
    : UiView(parent), m_tab(std::move(tab))
{
    // The order matters: setTab and sizeHint address the segments by index, 0 for "following" and
    // 1 for "foryou". Each segment keeps its own copy of the callback, and the pill is their
    // parent and deletes them.
    m_segments << new PillSegment(QStringLiteral("following"), I18n::t(QStringLiteral("Seguindo")), select, this)
               << new PillSegment(QStringLiteral("foryou"), I18n::t(QStringLiteral("Para você")), select, this);
    // Goes through setTab so that the starting tab is marked the same way as a later change,
    // including the fade.
    setTab(m_tab);
}

// A tab name other than the two known ones leaves both segments unselected. The casts hold because
// the constructor puts nothing but PillSegment objects in the list.
void FeedTabsPill::setTab(const QString &tab)
{
    m_tab = tab;
    static_cast<PillSegment *>(m_segments[0])->setSelected(tab == u"following");
    static_cast<PillSegment *>(m_segments[1])->setSelected(tab == u"foryou");
    update();
}

QSize FeedTabsPill::sizeHint() const
{
    // Margins of 4 px surround the segments and separate them. With segments 90 and 100 wide the
    // pill is 4 + 90 + 4 + 100 + 4 = 202 wide and 42 high.
    return {4 + m_segments[0]->sizeHint().width() + 4 + m_segments[1]->sizeHint().width() + 4, 34 + 8};
}

void FeedTabsPill::resizeEvent(QResizeEvent *)
{
    // Segments keep their preferred widths whatever width the pill receives. With widths 90 and
    // 100 they start at x = 4 and x = 98, matching the sum in sizeHint.
    int x = 4;
    for (Tappable *s : std::as_const(m_segments)) {
        const int w = s->sizeHint().width();
        s->setGeometry(x, 4, w, 34);
        x += w + 4;
    }
}

void FeedTabsPill::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = stagePalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal.border, 1));
    p.setBrush(pal.isDark() ? QColor(0, 0, 0, 120) : QColor(255, 255, 255, 240));
    // The half pixel inset keeps the 1 px outline, which is centred on its path, inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

// ---- Pager buttons

FeedPagerButton::FeedPagerButton(Icon icon, QString tooltip, QWidget *parent) : Tappable(parent), m_icon(icon)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

void FeedPagerButton::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void FeedPagerButton::_tap()
{
    // Calling an empty std::function throws, so the disabled state is checked here as well.
    if (m_onTap)
        m_onTap();
}

void FeedPagerButton::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = stagePalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(pal.border, 1));
    p.setBrush(pal.isDark() ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, 220));
    p.drawEllipse(box);
    Ui::paintIcon(p, box, m_icon, pal.text, 24);
    // The ring is drawn at full strength whatever the button's own opacity is.
    p.setOpacity(1);
    Ui::paintFocusRing(p, this, box, 22);
}

// ---- Keys hint

FeedKeysHint::FeedKeysHint(QWidget *parent) : UiView(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

namespace {

struct HintPart
{
    // True for text drawn inside a key outline, false for plain words between the keys.
    bool cap;
    QString text;
};

// Built afresh on each call, so the labels are translated again at every measurement and paint.
// Plain parts carry their own leading spaces and separators; only the key caps add spacing when
// drawn.
QList<HintPart> hintParts()
{
    const QString sep = QStringLiteral("  ·  ");
    return {{true, QStringLiteral("↑")}, {true, QStringLiteral("↓")},
            {false, u' ' + I18n::t(QStringLiteral("navegar")) + sep},
            {true, QStringLiteral("←")}, {true, QStringLiteral("→")},
            {false, QStringLiteral(" 5 s") + sep},
            {true, QStringLiteral("<")}, {true, QStringLiteral(">")},
            {false, u' ' + I18n::t(QStringLiteral("velocidade")) + sep},
            {true, QStringLiteral("Z")}, {false, u' ' + I18n::t(QStringLiteral("zoom")) + sep},
            {true, QStringLiteral("F")}, {false, u' ' + I18n::t(QStringLiteral("tela cheia"))}};
}

// Has to advance exactly as the loop in paintEvent does, or the row would be off centre or scaled
// wrongly. A key is its text plus 10, at least 18, with a gap of 3 after it: a 7 px letter takes
// 18 + 3 = 21, a 12 px one 22 + 3 = 25.
double hintWidth(const QList<HintPart> &parts)
{
    const QFontMetricsF capM(boldFont(10.5)), textM(boldFont(11.5, QFont::Medium));
    double w = 0;
    for (const HintPart &h : parts)
        w += h.cap ? std::max(18.0, capM.horizontalAdvance(h.text) + 10) + 3 : textM.horizontalAdvance(h.text);
    return w;
}

} // namespace

QSize FeedKeysHint::sizeHint() const { return {int(std::ceil(hintWidth(hintParts()))) + 2, 20}; }

void FeedKeysHint::paintEvent(QPaintEvent *)
{
    const ZomlyPalette &pal = stagePalette();
    const QList<HintPart> parts = hintParts();
    const double full = hintWidth(parts);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Shrinks to fit a narrow stage.
    const double scale = full > width() ? width() / full : 1.0;
    // The shift is applied before the scale, so it counts in widget pixels. With a row 400 wide in
    // a widget 300 wide and 20 high, the scale is 0.75, the x shift 0 and the y shift (20 - 15) /
    // 2 = 2.5.
    p.translate((width() - full * scale) / 2, (height() - 20 * scale) / 2);
    p.scale(scale, scale);
    const QFont capF = boldFont(10.5), textF = boldFont(11.5, QFont::Medium);
    const QFontMetricsF capM(capF), textM(textF);
    const QColor textColour = pal.isDark() ? pal.dim : pal.muted;
    double x = 0;
    for (const HintPart &h : parts) {
        if (h.cap) {
            const double w = std::max(18.0, capM.horizontalAdvance(h.text) + 10);
            // The box is drawn 1 px narrower than the step w, leaving half a pixel on either side
            // for the outline.
            const QRectF cap(x + 0.5, 1.5, w - 1, 17);
            p.setPen(QPen(pal.border, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cap, 4, 4);
            Ui::paintText(p, cap, h.text, capF, pal.muted, Qt::AlignCenter);
            x += w + 3;
        } else {
            const double w = textM.horizontalAdvance(h.text);
            // The rectangle has one spare pixel against rounding at the end of the text; x still
            // advances by the measured width only.
            Ui::paintText(p, QRectF(x, 0, w + 1, 20), h.text, textF, textColour);
            x += w;
        }
    }
}

// ---- Wide live tile

FeedWideLive::FeedWideLive(const QJsonObject &live, LiveRoom *room, QWidget *parent) : UiView(parent), m_room(room)
{
    setObjectName(QStringLiteral("feedWideLive"));
    // Created before the tile so that it lies beneath it, since later siblings stack on top.
    m_ambient = new VideoAmbient(Json::str(Json::map(live, u"streamer"), u"pictureUrl"), this);
    m_tile = new QWidget(this);
    m_tile->setObjectName(QStringLiteral("feedLiveTile"));
    // The tile becomes the room's parent and so its owner: the room is deleted together with this
    // view.
    room->setParent(m_tile);
}

// Fits the largest 9:16 tile into the page less 152 px of width and 104 of height, with 64 of that
// height above it and 40 below. A page of 1200 x 904 leaves 1048 x 800, so the height decides: 450
// x 800 at (375, 64). A page of 452 x 904 leaves 300 x 800, so the width decides: 300 x 533.3 at
// (76, 197.3). The minimums of 120 and 160 keep the size positive on a tiny page, where the tile
// may then reach past the edges.
QRectF FeedWideLive::tileRect(double maxW, double maxH)
{
    const double w = std::max(maxW - 152, 120.0);
    const double h = std::max(maxH - 104, 160.0);
    double tw, th;
    if (w < h * 9 / 16) {
        tw = w;
        th = w * 16 / 9;
    } else {
        tw = h * 9 / 16;
        th = h;
    }
    return {(maxW - tw) / 2, (h - th) / 2 + 64, tw, th};
}

void FeedWideLive::resizeEvent(QResizeEvent *)
{
    m_ambient->setGeometry(rect());
    const QRect tile = tileRect(width(), height()).toRect();
    m_tile->setGeometry(tile);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, tile.width(), tile.height()), 18, 18);
    // Children paint over their parent's corners, so rounding has to be done with a mask, which
    // clips the room as well. It is rebuilt on each resize because its shape depends on the tile's
    // size.
    m_tile->setMask(QRegion(path.toFillPolygon().toPolygon()));
    // The room is a child of the tile, so its position is relative to the tile and starts at 0, 0.
    m_room->setGeometry(0, 0, tile.width(), tile.height());
}

// ---- Side panel

QString FeedSidePanel::countsLine(const QJsonObject &video)
{
    const qint64 views = Json::integer(video, u"views", 0);
    // Only exactly one view takes the singular; 0 takes the plural text. Likes have a single form
    // for every number.
    const QString viewsText = views == 1 ? I18n::t(QStringLiteral("1 visualização"))
                                         : I18n::t(QStringLiteral("{0} visualizações"), {Format::compact(views)});
    return viewsText + QStringLiteral("  ·  ") +
           I18n::t(QStringLiteral("{0} curtidas"), {Format::compact(Json::integer(video, u"likes", 0))});
}

// Builds the whole panel once from the item: the person, the text, then either the invitation to
// enter a live or the embedded comments. The item itself is kept so that the owner can ask which
// page the panel belongs to.
FeedSidePanel::FeedSidePanel(FeedItemPtr item, std::function<void(const QJsonObject &)> enter, QWidget *parent)
    : UiView(parent), m_item(std::move(item))
{
    const ZomlyPalette &pal = AppTheme::instance().isDark() ? ZomlyPalette::dark() : ZomlyPalette::light();
    const bool live = m_item->live;
    // This is a copy of the record, so later changes to the shared one do not reach the texts
    // built here. A video page without a record gives an empty object.
    const QJsonObject record = live ? m_item->liveRec : (m_item->video ? *m_item->video : QJsonObject());
    const QJsonObject person = Json::map(record, live ? u"streamer" : u"author");
    const QString text = Json::str(record, live ? u"title" : u"caption");
    const QString username = Json::str(person, u"username");

    // Has no parent yet; it is handed to the StageWorld at the end of the constructor.
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new LiveAvatar({.nickname = Json::str(person, u"nickname"),
                                    .pictureUrl = Json::str(person, u"pictureUrl"),
                                    .username = username,
                                    .id = VideoFeedItem::idText(person.value(u"id")),
                                    .liveId = live ? VideoFeedItem::idText(record.value(u"id"))
                                                   : VideoFeedItem::idText(person.value(u"liveId")),
                                    .size = 44}));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    QString shown = Json::str(person, u"nickname");
    // A nickname of spaces alone counts as missing and the username is shown instead. Trimming
    // serves the test only; a real nickname is displayed as it came.
    if (shown.trimmed().isEmpty())
        shown = username;
    auto *name = new SafeText(shown, ZomlyTheme::body(15, 700, pal.text));
    name->setObjectName(QStringLiteral("sideName"));
    name->setMaxLines(1);
    name->setElide(true);
    nameRow->addWidget(name, 1);
    if (live)
        nameRow->addWidget(new LiveBadge);
    names->addLayout(nameRow);
    // The second half of the line is the viewer count for a live. For a video it is a date,
    // readyAt when the record has it and createdAt otherwise.
    const QString second = live ? I18n::t(QStringLiteral("{0} assistindo"), {Format::compact(record.value(u"viewers"))})
                                : Format::dateTime(Json::has(record, u"readyAt") ? record.value(u"readyAt")
                                                                                  : record.value(u"createdAt"));
    auto *line = new SafeText(u'@' + username + QStringLiteral(" · ") + second, ZomlyTheme::body(12.5, 500, pal.muted));
    line->setMaxLines(1);
    line->setElide(true);
    names->addWidget(line);
    head->addLayout(names, 1);
    auto *profile = new QPushButton(I18n::t(QStringLiteral("Ver perfil")));
    profile->setObjectName(QStringLiteral("sideProfile"));
    profile->setFlat(true);
    profile->setCursor(Qt::PointingHandCursor);
    profile->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;font-weight:700;padding:6px;}").arg(pal.text.name()));
    // The navigator is looked up at the click, not now, because the panel may not yet be placed in
    // its window while it is being built. The username is captured by value since the local is
    // gone by then.
    connect(profile, &QPushButton::clicked, this, [this, username] {
        if (Navigator *nav = Navigator::ofOrRoot(this))
            nav->push(new UserProfile(username));
    });
    head->addWidget(profile);
    col->addLayout(head);
    // Without text no widget is added, so the column's 12 px spacing does not appear twice around
    // nothing.
    if (!text.isEmpty()) {
        auto *t = new SafeText(text, ZomlyTheme::body(14, 400, pal.text));
        t->setObjectName(QStringLiteral("sideText"));
        t->setWordWrap(true);
        t->setMaxLines(6);
        t->setElide(true);
        col->addWidget(t);
    }
    if (!live) {
        auto *counts = new SafeText(countsLine(record), ZomlyTheme::body(12.5, 600, pal.muted));
        counts->setObjectName(QStringLiteral("sideCounts"));
        col->addWidget(counts);
    }
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(pal.border.name(QColor::HexArgb)));
    col->addWidget(divider);
    if (live) {
        // This stretch and the one after the note share the free height, which centres the icon
        // and note and pushes the button to the bottom.
        col->addStretch(1);
        auto *icon = new IconView(chatIcon, 36, pal.muted);
        col->addWidget(icon, 0, Qt::AlignHCenter);
        auto *note = new SafeText(I18n::t(QStringLiteral("O chat e os presentes aparecem quando você entra.")),
                                  ZomlyTheme::body(13.5, 500, pal.muted));
        note->setAlignment(Qt::AlignHCenter);
        note->setWordWrap(true);
        col->addWidget(note);
        col->addStretch(1);
        // The button keeps its own copy of the record for the callback. enter is called without a
        // check, so a panel for a live needs a function that is not empty.
        const QJsonObject rec = record;
        auto *enterButton = new GradientButton({.label = I18n::t(QStringLiteral("Entrar na live")),
                                                .onTap = [enter, rec] { enter(rec); },
                                                .icon = broadcastIcon});
        enterButton->setObjectName(QStringLiteral("sideEnterLive"));
        col->addWidget(enterButton);
    } else {
        // The callback holds the shared pointer, not the copy in record: a new count becomes
        // visible to every holder of the video, and the record stays alive as long as the callback
        // does. The pointer may be null, hence the test inside.
        VideoRecord video = m_item->video;
        auto *comments = new Comments({.video = record,
                                       .onCount = [video](int n) {
                                           if (video)
                                               video->insert(QStringLiteral("comments"), n);
                                       },
                                       .embedded = true});
        comments->setObjectName(QStringLiteral("sideComments"));
        // The comments are the only stretching item for a video, so they take all the height left
        // under the header.
        col->addWidget(comments, 1);
    }
    auto *world = new StageWorld(&pal, inner);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(world);
}

void FeedSidePanel::paintEvent(QPaintEvent *)
{
    // The theme is read at each paint, so the frame uses the one in force at that moment.
    const ZomlyPalette &pal = AppTheme::instance().isDark() ? ZomlyPalette::dark() : ZomlyPalette::light();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal.border, 1));
    p.setBrush(pal.bg2);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
}

// ---- Empty state

namespace {

class EmptyBack : public UiView
{
public:
    EmptyBack(bool white, QWidget *child) : m_white(white)
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(24, 24, 24, 24);
        // Adding the child to the layout also makes this widget its parent, so it is deleted with
        // the background.
        box->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_white) {
            p.fillRect(rect(), Qt::white);
            return;
        }
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0x14, 0x10, 0x1c));
        g.setColorAt(1, QColor(0x05, 0x05, 0x08));
        p.fillRect(rect(), g);
    }

private:
    bool m_white;
};

} // namespace

// Nests the parts from the inside out: button, empty state, StageWorld with the palette,
// background. The result has no parent, so the caller has to place or delete it.
QWidget *feedEmpty(const QString &tab, bool stage, std::function<void()> reload)
{
    // Any other tab name gets the general texts.
    const bool following = tab == u"following";
    auto *button = new GhostButton({.label = I18n::t(QStringLiteral("Atualizar")), .onTap = std::move(reload), .icon = refreshIcon});
    button->setObjectName(QStringLiteral("feedRefresh"));
    auto *empty = new EmptyState(
        {.icon = videoLibraryIcon,
         .title = following ? I18n::t(QStringLiteral("Quem você segue ainda não postou vídeos"))
                            : I18n::t(QStringLiteral("Nenhum vídeo ou live agora")),
         .text = following ? I18n::t(QStringLiteral("Siga pessoas para ver os vídeos e as lives delas aqui."))
                           : I18n::t(QStringLiteral("Poste o primeiro vídeo no botão do meio.")),
         .action = button});
    // The following tab's title is longer than a phone is wide: it wraps instead of losing its end.
    for (SafeText *t : empty->findChildren<SafeText *>())
        t->setWordWrap(true);
    // White is used only on the wide stage with a light palette. Off the stage the dark palette
    // goes with the dark gradient whatever the theme, so the text colours and the background must
    // be chosen together.
    const bool white = stage && !stagePalette().isDark();
    const ZomlyPalette *pal = stage ? &stagePalette() : &ZomlyPalette::dark();
    auto *back = new EmptyBack(white, new StageWorld(pal, empty));
    back->setObjectName(QStringLiteral("feedEmpty"));
    return back;
}
