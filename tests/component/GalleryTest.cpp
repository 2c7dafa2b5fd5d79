// Renders every shared control in both appearances to PNG files under the build folder, for a person
// to look at; asserts on the pixels of the drawings that are ours and stable.
#include "Navigator.h"
#include "Overlay.h"
#include "RootHost.h"
#include "component/Ui.h"
#include "util/Message.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace {

// Creates the folder on each call; mkpath() also succeeds when it already exists.
QString galleryDir()
{
    const QString dir = QStringLiteral(ZOMLY_BINARY_DIR "/artifacts/gallery");
    QDir().mkpath(dir);
    return dir;
}

// Fills itself with the palette's background, so the grabbed page shows the controls on the colour
// of its own appearance.
class Page : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ZomlyPalette::of(this).bg);
    }
};

// The name serves as label, as part of the PNG's file name and as the key for Gallery::cell(), so
// it has to be unique and valid in a path. The widget belongs to the page, not to the cell.
struct Cell
{
    QString name;
    QWidget *widget;
};

// Cuts fractions off, so 3.5 reads pixel 3; the point must lie inside the image.
QColor at(const QImage &img, double x, double y) { return img.pixelColor(int(x), int(y)); }

// Compares red, green and blue one by one and ignores alpha, so a faded colour has to be checked
// separately, as the disabled button is.
bool near(const QColor &a, const QColor &b, int tol = 24)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

// The gallery of one appearance: each control in a labelled cell.
struct Gallery
{
    Page page;
    QList<Cell> cells;
    // Members rather than locals of the constructor, because the fields are given their addresses
    // and are still drawn after it returns.
    TextController filled{"ana@zomly.com.br"};
    TextController pass{"segredo"};
    // A letter followed by U+20DD, a combining mark that encloses it in a circle, to show how a
    // field displays such text.
    SafeTextController marked{QString("A") + QChar(0x20DD) + " Ana"};

    explicit Gallery(Brightness b)
    {
        // Set before the first control is added: the labels and the green tile look up
        // ZomlyPalette::of(&page) while the cells are being built.
        page.setProperty("zomly.brightness", b == Brightness::dark ? "dark" : "light");
        page.setPalette(b == Brightness::dark ? ZomlyTheme::dark().palette : ZomlyTheme::light().palette);
        auto *grid = new QGridLayout(&page);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->setHorizontalSpacing(24);
        grid->setVerticalSpacing(18);
        // Puts one control under its name in the next free cell. A default QSize is invalid, so a
        // control added without a size keeps the one it asks for itself.
        auto add = [&](const QString &name, QWidget *w, QSize size = {}) {
            if (size.isValid())
                w->setFixedSize(size);
            // Taken before the cell is appended, so it is the new cell's index. Four cells make a
            // row: the sixth control has index 5 and lands in row 1, column 1, counted from 0.
            const int i = int(cells.size());
            auto *label = new QLabel(name);
            label->setTextFormat(Qt::PlainText);
            label->setFont(ZomlyTheme::font(11, 600));
            QPalette lp = label->palette();
            lp.setColor(QPalette::WindowText, ZomlyPalette::of(&page).dim);
            label->setPalette(lp);
            auto *box = new QWidget;
            auto *col = new QVBoxLayout(box);
            col->setContentsMargins(0, 0, 0, 0);
            col->addWidget(label);
            // The alignment keeps the control at its own size; without it the layout could widen
            // it to fill the column.
            col->addWidget(w, 0, Qt::AlignLeft | Qt::AlignTop);
            // Takes up the spare height, so that a low control stays right under its label in a
            // row with taller ones.
            col->addStretch(1);
            grid->addWidget(box, i / 4, i % 4);
            cells.append({name, w});
        };
        // The empty handler matters: a button with no onTap is the disabled case further down.
        add("GradientButton", new GradientButton({.label = "Entrar", .onTap = [] {}}), {280, 52});
        add("GradientButton-icon-live",
            new GradientButton({.label = "Assistir", .onTap = [] {}, .icon = Icons::sensors,
                                .gradient = ZomlyPalette::liveGradient}),
            {280, 52});
        add("GradientButton-busy", new GradientButton({.label = "Entrar", .onTap = [] {}, .busy = true}), {280, 52});
        // No onTap, which alone makes it differ from the first button. The test below reads its
        // lower opacity.
        add("GradientButton-disabled", new GradientButton({.label = "Entrar"}), {280, 52});
        add("GhostButton", new GhostButton({.label = "Criar conta", .onTap = [] {}, .icon = Icons::person}), {280, 48});
        add("GhostButton-disabled", new GhostButton({.label = "Depois"}), {280, 48});
        add("Field-empty", new Field({.label = "E-mail", .hint = "voce@exemplo.com", .icon = Icons::mail}), {280, 70});
        add("Field-filled", new Field({.controller = &filled, .label = "E-mail", .icon = Icons::mail}), {280, 70});
        add("Field-multiline", new Field({.label = "Bio", .maxLines = 3}), {280, 110});
        add("Field-error", new Field({.label = "Código", .error = true}), {280, 70});
        add("PasswordField", new PasswordField({.controller = &pass}), {280, 70});
        add("Field-safe-marks", new Field({.controller = &marked, .label = "Apelido"}), {280, 70});
        auto *panelBody = new SafeText("Cartão com borda e raio 22", ZomlyTheme::body(14, 600));
        add("Panel", new Panel({.child = panelBody}), {280, 70});
        add("Panel-gradient",
            new Panel({.child = new SafeText("Pacote", ZomlyTheme::body(14, 800, Qt::white)),
                       .gradient = ZomlyPalette::brandGradient}),
            {280, 70});
        add("StatTile", new StatTile({.label = "Seguidores", .value = "12,4 mil", .icon = Icons::groups,
                                      .hint = "+320 esta semana"}),
            {200, 150});
        add("StatTile-green", new StatTile({.label = "Moedas", .value = "1.250", .icon = Icons::coins,
                                            .color = ZomlyPalette::of(&page).green}),
            {200, 130});
        add("SectionTitle", new SectionTitle("Ao vivo agora", new LiveBadge), {280, 70});
        add("EmptyState",
            new EmptyState({.icon = Icons::inbox, .title = "Nada por aqui", .text = "Quando chegar, aparece aqui."}),
            {280, 260});
        // The avatars are added without a fixed size, so the pixel positions tested below depend
        // on the geometry they choose for size 64.
        add("Avatar-initials", new Avatar({.nickname = "ana maria", .size = 64}));
        add("Avatar-tight", new Avatar({.nickname = "joão", .size = 64, .tight = true}));
        // Without a ring, and with a nickname that starts with a sign instead of a letter, to see
        // which initials come out.
        add("Avatar-no-ring", new Avatar({.nickname = "#joão", .size = 64, .ring = 0}));
        add("Avatar-38", new Avatar({.nickname = "Bia", .size = 38}));
        add("LiveBadge", new LiveBadge);
        add("Pill", new Pill(Icons::visibility, "1,2 mil"));
        add("ZomlyLogo-horizontal", new ZomlyLogo(40, true));
        add("ZomlyLogo-symbol", new ZomlyLogo(40, false));
        add("GradientText", new GradientText("Zomly ao vivo", ZomlyTheme::display(26)));
        add("CopyUsername", new CopyUsername("ana.maria"));
        add("LanguageButton-compact", new LanguageButton(true));
        add("LanguageButton", new LanguageButton(false));
        add("ThemeModePicker", new ThemeModePicker, {280, 36});
        // Six letters, each followed by a different enclosing mark, so the picture shows how each
        // of them is drawn.
        add("SafeText-marks",
            new SafeText(QString("A") + QChar(0x20DD) + " B" + QChar(0x20DE) + " C" + QChar(0x20DF) + " D" +
                             QChar(0x20E0) + " E" + QChar(0x20E2) + " F" + QChar(0x20E4),
                         ZomlyTheme::body(20, 600)),
            {280, 40});
        add("GlowBackground", new GlowBackground(new SafeText("Entrar no Zomly", ZomlyTheme::display(18))), {280, 160});
        add("DarkWorld", new DarkWorld(new Panel({.child = new SafeText("Sempre escuro", ZomlyTheme::body(14, 600))})),
            {280, 80});
        auto *frameBody = new SafeText("Conteúdo da página", ZomlyTheme::body(14));
        add("PageFrame", new PageFrame({.title = "Carteira", .actions = {new LanguageButton(true)}, .body = frameBody}),
            {280, 120});
        add("Contained", new Contained(new GhostButton({.label = "Largura limitada", .onTap = [] {}}), 200),
            {280, 48});
        // At least 1240 px wide and as high as the layout asks; the 10 is only a low floor for the
        // height.
        page.resize(page.sizeHint().expandedTo({1240, 10}));
        page.show();
        // Lets the pending show and layout events run, so that the controls have their final
        // places before they are grabbed.
        QCoreApplication::processEvents();
    }
    // Returns null for an unknown name. The tests use the result without checking it, so renaming
    // a cell above means renaming it there too.
    QWidget *cell(const QString &name) const
    {
        for (const Cell &c : cells)
            if (c.name == name)
                return c.widget;
        return nullptr;
    }
};

// Waits until the switch is done before returning, so what is built next sees the new mode. The
// mode belongs to the whole application and outlasts a test.
void setMode(Brightness b) { test::await(AppTheme::instance().set(b == Brightness::dark ? ThemeMode::dark : ThemeMode::light)); }

} // namespace

TEST(Gallery, EveryControlInBothPalettes)
{
    for (Brightness b : {Brightness::dark, Brightness::light}) {
        setMode(b);
        const QString mode = b == Brightness::dark ? "dark" : "light";
        const ZomlyPalette &pal = b == Brightness::dark ? ZomlyPalette::dark() : ZomlyPalette::light();
        Gallery g(b);
        // A failure here ends the test, since the folder is probably not writable; a single
        // control that fails below is only reported and the others go on.
        ASSERT_TRUE(g.page.grab().save(galleryDir() + "/" + mode + ".png"));
        for (const Cell &c : g.cells)
            EXPECT_TRUE(c.widget->grab().save(galleryDir() + "/" + mode + "-" + c.name + ".png")) << c.name.toStdString();

        // Gradient button: red on the left, gold on the right, white label in the middle.
        const QImage button = g.cell("GradientButton")->grab().toImage();
        // The button is 280 px wide, so 40 and 240 are a seventh in from each end. The gradient
        // has already moved on from its end colours there, which the tolerance of 40 allows for.
        EXPECT_TRUE(near(at(button, 40, 26), QColor(0xFF, 0x3E, 0x3A), 40)) << at(button, 40, 26).name().toStdString();
        EXPECT_TRUE(near(at(button, 240, 26), QColor(0xFF, 0xB8, 0x44), 40)) << at(button, 240, 26).name().toStdString();
        const QImage disabled = g.cell("GradientButton-disabled")->grab().toImage();
        // 55 % of 255 is about 140, so the bound of 160 leaves room for rounding and still fails
        // at full opacity.
        EXPECT_LT(at(disabled, 40, 26).alpha(), 160); // drawn at 55 %

        // Avatar: live ring outside, gap ring in the page colour, initials in gold on bg2.
        const QImage avatar = g.cell("Avatar-initials")->grab().toImage();
        // This and the next probes go inwards along the middle row: pixel 1 is in the ring, pixel
        // 3 in the gap and pixel 9 in the picture, left of the initials.
        const QColor ring = at(avatar, 1, 32);
        EXPECT_GT(ring.red(), 200);
        EXPECT_GT(ring.blue(), 80); // the pink end of the live gradient
        EXPECT_TRUE(near(at(avatar, 3.5, 32), pal.bg, 3)) << at(avatar, 3.5, 32).name().toStdString();
        EXPECT_TRUE(near(at(avatar, 9, 32), pal.bg2, 10)) << at(avatar, 9, 32).name().toStdString();
        // Counts gold pixels in the central 32 x 24 area instead of probing one point, so the
        // check does not depend on the exact shape of the letters. More than 20 of 768 are enough.
        int gold = 0;
        for (int x = 16; x < 48; ++x)
            for (int y = 20; y < 44; ++y)
                gold += near(avatar.pixelColor(x, y), pal.yellow, 40);
        EXPECT_GT(gold, 20);
        const QImage tight = g.cell("Avatar-tight")->grab().toImage();
        // The same pixel showed the page colour in the avatar above; here it must have the
        // picture's background.
        EXPECT_TRUE(near(at(tight, 3.5, 32), pal.bg2, 3)); // the ring touches the picture
        const QImage bare = g.cell("Avatar-no-ring")->grab().toImage();
        // With ring 0 the picture reaches to the edge, so pixel 1 already has its background. The
        // tolerance is wide because the point is so close to the rim.
        EXPECT_TRUE(near(at(bare, 1.5, 32), pal.bg2, 40)) << at(bare, 1.5, 32).name().toStdString();

        // Live badge: pink to orange.
        const QImage badge = g.cell("LiveBadge")->grab().toImage();
        // Only the two ends are compared, measured from the badge's own width, since it has no
        // fixed size.
        EXPECT_GT(at(badge, 3, badge.height() / 2.0).blue(), at(badge, badge.width() - 3, badge.height() / 2.0).blue());
    }
    // Puts the application back to dark for the tests that run after this one.
    setMode(Brightness::dark);
}

// Builds a notice, a short message and a confirmation over one page, saves the picture, then
// dismisses the dialog and checks its answer.
TEST(Gallery, NoticesBannersAndDialogs)
{
    for (Brightness b : {Brightness::dark, Brightness::light}) {
        setMode(b);
        const QString mode = b == Brightness::dark ? "dark" : "light";
        RootHost host(false);
        host.resize(1000, 640);
        auto *page = new GlowBackground(new QWidget);
        host.navigator()->push(page);
        host.show();
        Message::notice(host.notices(), {.icon = Icons::chatBubble, .iconColor = ZomlyPalette::of(page).orange,
                                         .title = "Ana", .action = "Abrir", .body = "Oi! Vamos entrar na live?"});
        // The object only identifies who is live. The same one is passed to switch the state on
        // and off, so the message is shown while it is on and the dialog is opened after it has
        // ended.
        QObject live;
        Message::onLive(&live, true);
        Message::show(page, "Copiado!");
        Message::onLive(&live, false);
        // Kept without waiting: the answer comes only when the dialog closes, and it has to stay
        // open for the picture.
        auto answer = Message::confirm(page, "Sair sem salvar?", "Você alterou esta aba e ainda não salvou.",
                                       "Sair sem salvar", true);
        // The banner fades in over 200 ms: show it at full strength for the picture.
        if (QWidget *top = Message::topEntry())
            top->setGraphicsEffect(nullptr);
        QCoreApplication::processEvents();
        ASSERT_TRUE(host.grab().save(galleryDir() + "/" + mode + "-notices.png"));
        // Closes the dialog, which is on top of the page. Leaving it this way must count as a
        // refusal, so the answer is false.
        host.navigator()->pop();
        EXPECT_FALSE(test::await(std::move(answer)));
    }
    setMode(Brightness::dark);
}

TEST(Gallery, ThemeChangeRestylesWithoutReopening)
{
    // Set explicitly, so the first colour does not depend on what ran before.
    setMode(Brightness::dark);
    RootHost host(false);
    host.resize(400, 300);
    auto *title = new SectionTitle("Título");
    host.navigator()->push(title);
    host.show();
    // A point 10 px above the bottom edge, away from the title's text, so it shows the background
    // alone.
    const QColor before = host.grab().toImage().pixelColor(200, 290);
    setMode(Brightness::light); // the host rebuilds every screen
    const QColor after = host.grab().toImage().pixelColor(200, 290);
    EXPECT_TRUE(near(before, ZomlyPalette::dark().bg, 4));
    EXPECT_TRUE(near(after, ZomlyPalette::light().bg, 4));
    // The same widget is still on top, so the new colours reached a screen that stayed open and
    // the navigation was not reset.
    EXPECT_EQ(host.navigator()->top(), title);
    setMode(Brightness::dark);
}
