#pragma once
// A bottom sheet of tappable rows that answers the chosen row's choice; the live screens' menus
// (chat line, guest card, own seat, safety) are all built from it.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

struct MenuRow
{
    Icon icon = Icons::none;
    QString label;
    QString choice;
    bool danger = false;
    bool operator==(const MenuRow &o) const
    {
        return icon == o.icon && label == o.label && choice == o.choice && danger == o.danger;
    }
};

class MenuSheet : public UiView
{
    Q_OBJECT
public:
    MenuSheet(const QString &title, const QString &subtitle, const QList<MenuRow> &rows, QWidget *parent = nullptr);
    const QList<MenuRow> &rows() const { return m_rows; }
    // The row widgets, in order (tests click them).
    QList<QWidget *> rowWidgets() const { return m_rowWidgets; }

    // Opens the sheet over context; none when dismissed.
    static QCoro::Task<std::optional<QString>> open(QWidget *context, QString title, QList<MenuRow> rows,
                                                    QString subtitle = {});

private:
    QList<MenuRow> m_rows;
    QList<QWidget *> m_rowWidgets;
};

namespace LiveIcons {
constexpr Icon favorite = 0xe87d;
constexpr Icon share = 0xe80d;
constexpr Icon gift = 0xe8f6; // card_giftcard
constexpr Icon flag = 0xe153;
constexpr Icon close = 0xe5cd;
constexpr Icon equalizer = 0xe01d;
constexpr Icon personAdd = 0xe7fe;
constexpr Icon hourglass = 0xe88b;
constexpr Icon mic = 0xe029;
constexpr Icon micOff = 0xe02b;
constexpr Icon videocam = 0xe04b;
constexpr Icon videocamOff = 0xe04c;
constexpr Icon eyeOff = 0xe8f5;
constexpr Icon eye = 0xe8f4;
constexpr Icon liveOff = 0xe04c;
constexpr Icon info = 0xe88f;
constexpr Icon refresh = 0xe5d5;
constexpr Icon touch = 0xe913;
constexpr Icon add = 0xe145;
constexpr Icon pin = 0xe55f; // place
constexpr Icon trophy = 0xe8e5;
constexpr Icon person = 0xe7fd;
constexpr Icon block = 0xe14b;
constexpr Icon report = 0xe160;
constexpr Icon volumeOff = 0xe04f;
constexpr Icon remove = 0xe15c;
constexpr Icon star = 0xe838;
constexpr Icon bolt = 0xe3e7; // flash_on
constexpr Icon send = 0xe163;
constexpr Icon exit = 0xe879;
constexpr Icon shield = 0xe32a; // security
constexpr Icon wifiOff = 0xe648;
} // namespace LiveIcons
