/*
 * Drives the program through pointer and keys and judges the result from what it shows. Input goes
 * out through Desktop, while Client reports named controls with their positions, so most helpers
 * wait for a control, act at its centre and wait again. Video is judged from screenshots by the
 * share of changed and lit pixels. Failures come back as false or an empty optional, leaving the
 * assertion to the caller.
 */
#include "Steps.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QThread>

namespace e2e {

bool signIn(Desktop &desktop, Client &c, const QString &login, const QString &password)
{
    const std::optional<Control> field = c.waitNamed("login", 30000);
    // Keys go to whichever window has the focus, so typing must wait until this one is active.
    if (!field || !c.waitActive())
        return false;
    typeInto(desktop, *field, login);
    desktop.key("Tab");
    desktop.type(password);
    desktop.key("Return");
    return c.waitNamed("Home", 30000).has_value();
}

// Does not clear the field: text already there stays and the new text joins it.
void typeInto(Desktop &desktop, const Control &field, const QString &text)
{
    desktop.click(field.center());
    desktop.type(text);
}

// Takes the middle three quarters of the width and a third of the height, ending at half height. A
// video of 800 by 600 at the origin gives 600 by 200 at (100, 100).
QRect stageMiddle(const Control &video)
{
    const QRect r = video.shown;
    return QRect(r.left() + r.width() / 8, r.top() + r.height() / 6, r.width() * 3 / 4, r.height() / 3);
}

// Compares two screenshots 700 ms apart, so neither a black picture nor a frozen one passes. The
// deadline is checked between rounds, so a call can run somewhat past ms.
std::optional<Control> waitForMovingVideo(Desktop &desktop, const Client &c, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        const std::optional<Control> video = c.waitNamed("hostVideo", 2000);
        if (video) {
            const QImage a = desktop.screenshot();
            QThread::msleep(700);
            const QImage b = desktop.screenshot();
            const QRect box = stageMiddle(*video);
            if (litShare(b, box) > 0.3 && changedShare(a, b, box) > 0.05)
                return video;
        }
        QThread::msleep(300);
    }
    return std::nullopt;
}

std::optional<Control> openLive(Desktop &desktop, Client &c, const QString &label)
{
    if (!c.clickText(label))
        return std::nullopt;
    return waitForMovingVideo(desktop, c);
}

std::optional<Control> openStudio(Client &c)
{
    if (!c.clickNamed("post") || !c.clickNamed("create:live", 10000))
        return std::nullopt;
    const std::optional<Control> studio = c.waitNamed("StudioView", 20000);
    if (!studio)
        return std::nullopt;
    const Screen ready = c.waitFor([](const Screen &s) {
        const auto b = s.named("startButton");
        return b && b->enabled;
    }, 30000);
    // Checked again because a wait that ran out also hands back a screen.
    if (!ready.named("startButton") || !ready.named("startButton")->enabled)
        return std::nullopt;
    return studio;
}

bool clickStudioControl(Client &c, Desktop &desktop, const QString &name)
{
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const Screen s = c.screen();
        const auto button = s.named(name);
        // Shown must equal full, so a button partly scrolled out of the column is not clicked yet.
        if (button && button->reachable && button->shown == button->full) {
            desktop.click(button->center());
            return true;
        }
        if (const auto column = s.named("controlColumn"))
            desktop.wheel(column->center(), 2);
        QThread::msleep(300);
    }
    return false;
}

double changedShare(const QImage &a, const QImage &b, const QRect &box)
{
    // Clipping to both images keeps every pixel read in range.
    const QRect r = box.intersected(a.rect()).intersected(b.rect());
    if (r.isEmpty())
        return 0;
    qint64 changed = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2) {
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            // The three channel differences are summed: 16 on each gives 48 and does not count, 17
            // on each gives 51 and does.
            if (d > 48)
                ++changed;
        }
    }
    // Every second pixel is sampled, hence the rounding up: a width of 5 reads columns 0, 2 and 4,
    // which is (5 + 1) / 2.
    return double(changed) / double(((r.width() + 1) / 2) * ((r.height() + 1) / 2));
}

double litShare(const QImage &img, const QRect &box)
{
    const QRect r = box.intersected(img.rect());
    if (r.isEmpty())
        return 0;
    qint64 lit = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            if (qGray(img.pixel(x, y)) > 40)
                ++lit;
    return double(lit) / double(((r.width() + 1) / 2) * ((r.height() + 1) / 2));
}

// Averages the gap between the strongest and weakest channel over a coarse grid: grey gives 0,
// pure red 255. The box is not clipped, so it must lie inside the image.
double colourfulness(const QImage &img, const QRect &box)
{
    double sum = 0;
    int n = 0;
    // The minimum step of 1 keeps the loop moving when the box is under 12 pixels high.
    for (int y = box.top(); y < box.bottom(); y += qMax(1, box.height() / 12))
        for (int x = box.left(); x < box.right(); x += qMax(1, box.width() / 12)) {
            const QColor c = img.pixelColor(x, y);
            sum += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            ++n;
        }
    return n ? sum / n : 0;
}

int countChatLines(const QJsonArray &events, const QString &text)
{
    int n = 0;
    for (const QJsonValue &e : events) {
        const QJsonArray args = e["args"].toArray();
        if (!args.isEmpty() && args.first()["text"].toString() == text)
            ++n;
    }
    return n;
}

std::optional<Control> scrollIntoView(Desktop &desktop, const Client &c, const QString &name, const QString &page)
{
    for (int i = 0; i < 40; ++i) {
        const Screen s = c.screen();
        const auto area = s.named(page);
        if (!area)
            return std::nullopt;
        std::optional<Control> full;
        for (const Control &k : s.controls)
            if (k.name == name) {
                full = k;
                break;
            }
        // Only the height is compared, so a control cut off at the side can pass, but one taller
        // than the page cannot.
        if (full && full->shown.height() >= full->full.height() && full->reachable)
            return full;
        // A control not found yet is assumed to be further down. With the page centre at y 400, a
        // top at 700 scrolls down and one at 100 scrolls up.
        const bool below = !full || full->full.top() > area->shown.center().y();
        desktop.wheel(area->shown.center(), below ? -2 : 2);
        QThread::msleep(150);
    }
    return std::nullopt;
}

} // namespace e2e
