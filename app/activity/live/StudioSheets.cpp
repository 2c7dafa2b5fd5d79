/*
 * Builds the studio's two dark dialogs and reports how they end. Both functions wrap a private
 * view in DarkWorld, open it over the given context and wait until it closes. The views close
 * themselves through Navigator::close: the summary with no result, the sheet with the key of the
 * tapped tile, which travels back as a QVariant. No state outlives a dialog.
 */
#include "activity/live/StudioSheets.h"

#include "Navigator.h"
#include "component/Popups.h"
#include "component/SafeText.h"
#include "component/Ui/Chrome.h"
#include "component/Ui/Ui.h"
#include "util/I18n.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Card for an ended live: a title, an optional message, then one line per label and value pair in
// the order given. With no rows, just the title, message and close button remain.
class SummaryBox : public UiView
{
public:
    SummaryBox(const std::optional<QString> &message, const QList<QPair<QString, QString>> &rows)
    {
        setObjectName(QStringLiteral("LiveSummary"));
        const ZomlyPalette &pal = ZomlyPalette::dark();
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 24, 24, 16);
        col->setSpacing(0);
        col->addWidget(new SafeText(I18n::t(QStringLiteral("Live encerrada")), ZomlyTheme::display(18, pal.text)));
        col->addSpacing(12);
        if (message) {
            col->addWidget(new SafeText(*message, ZomlyTheme::body(14, 400, pal.muted)));
            col->addSpacing(12);
        }
        for (const auto &[label, value] : rows) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 4, 0, 4);
            // The stretch of 1 gives the label the free width, which pushes the value to the right
            // edge.
            row->addWidget(new SafeText(label, ZomlyTheme::body(14, 400, pal.muted)), 1);
            row->addWidget(new SafeText(value, ZomlyTheme::body(14, 700, pal.text)));
            col->addLayout(row);
        }
        col->addSpacing(12);
        auto *close = new QPushButton(I18n::t(QStringLiteral("Fechar")));
        close->setObjectName(QStringLiteral("summaryClose"));
        close->setFlat(true);
        close->setCursor(Qt::PointingHandCursor);
        close->setStyleSheet(QStringLiteral("QPushButton{color:%1;font-weight:700;padding:8px 12px;border:none;}")
                                 .arg(ZomlyPalette::primary.name()));
        connect(close, &QPushButton::clicked, this, [this] { Navigator::close(this); });
        auto *bottom = new QHBoxLayout;
        bottom->addStretch(1);
        bottom->addWidget(close);
        col->addLayout(bottom);
        setMinimumWidth(300);
    }
};

// Column of flat buttons, one per tile. The key serves as both the object name and the result, so
// keys have to differ within one sheet.
class ChoiceSheet : public UiView
{
public:
    explicit ChoiceSheet(const QList<QPair<QString, QString>> &tiles)
    {
        setObjectName(QStringLiteral("StudioChoices"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(12, 16, 12, 16);
        col->setSpacing(4);
        for (const auto &[key, label] : tiles) {
            auto *b = new QPushButton(label);
            b->setObjectName(key);
            b->setFlat(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral(
                "QPushButton{color:#F7F2F8;text-align:left;padding:12px 16px;border:none;font-size:15px;}"
                "QPushButton:hover{background:rgba(255,255,255,0.06);border-radius:12px;}"));
            // The handler runs long after the loop, so it holds its own copy of the key instead of
            // a reference into the list.
            const QString k = key;
            connect(b, &QPushButton::clicked, this, [this, k] { Navigator::close(this, k); });
            col->addWidget(b);
        }
    }
};

} // namespace

QCoro::Task<void> StudioSheets::showSummary(QWidget *context, std::optional<QString> message,
                                            QList<QPair<QString, QString>> rows)
{
    auto *box = new SummaryBox(message, rows);
    co_await Dialog::open(context, new DarkWorld(box), false);
}

// Dismissing the sheet without a choice gives an empty string, so an empty key would look the same
// as a dismissal and should not be used for a tile.
QCoro::Task<QString> StudioSheets::showChoices(QWidget *context, QList<QPair<QString, QString>> tiles)
{
    const QVariant v = co_await Sheet::open(context, new DarkWorld(new ChoiceSheet(tiles)));
    co_return v.toString();
}
