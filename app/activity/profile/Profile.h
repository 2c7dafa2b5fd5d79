#pragma once
// The member's own page, the shell's last tab: the public face, the role chips, every personal entry, the
// language and appearance, the switches kept on the user record, the cache and the way out.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class Avatar;
class Chip;
class EmailVerifyBanner;
class GhostButton;
class GradientButton;
class LevelBadge;
class QBoxLayout;
class QScrollArea;
class QVBoxLayout;
class SafeText;
class SectionTitle;
class Switch;

// One entry: icon, bold title, optional muted subtitle, chevron; the whole card taps.
class ProfileRow : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        Icon icon = Icons::none;
        QString title;
        QString subtitle;
        std::optional<QColor> color;
        std::function<void()> onTap;
    };
    explicit ProfileRow(QWidget *parent = nullptr);
    void setParams(Params p);
    const Params &params() const { return m_p; }
    QString title() const { return m_p.title; }
    QString subtitle() const { return m_p.subtitle; }
    void tap();

protected:
    void _rebuild() override;

private:
    Params m_p;
    class IconView *m_icon;
    SafeText *m_title;
    SafeText *m_subtitle;
    class IconView *m_chevron;
};

// A titled row around the shared switch.
class SwitchRow : public UiView
{
    Q_OBJECT
public:
    SwitchRow(const QString &title, std::function<void(bool)> onChange, QWidget *parent = nullptr);
    Switch *control() const { return m_switch; }
    void setOn(bool on);

protected:
    void _rebuild() override;

private:
    QString m_title;
    SafeText *m_label;
    Switch *m_switch;
};

class Profile : public UiView
{
    Q_OBJECT
public:
    explicit Profile(QWidget *parent = nullptr);

    // "9.5 MB", "10 MB", "1.5 GB": the decimal mark is always a point.
    static QString sizeText(qint64 bytes);
    // The cache entry's subtitle; empty until the size is known.
    static QString cacheText(std::optional<qint64> bytes);
    // The role chips' texts in order (the level badge is not among them).
    static QStringList chipTexts(const QJsonObject &user);
    // The subtitle of "Minha agência" and whether it is highlighted.
    static QString agencyText(const QJsonObject &user);
    static bool invitesWaiting(const QJsonObject &user);
    // The subtitle of one agency membership.
    static QString membershipText(const QJsonObject &membership);

    std::optional<qint64> cacheSize() const { return m_cacheBytes; }
    // The entry of that title, or none when it is not shown.
    ProfileRow *row(const QString &title) const;
    SwitchRow *switchRow(const QString &key) const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // Whether "Quero transmitir" stands inside the button row.
    bool goLiveInRow() const;

    // Pushes a page; when it closes the user record is loaded again (failures ignored).
    QCoro::Task<void> open(QWidget *page);
    QCoro::Task<void> setFlag(QString key, bool value);
    QCoro::Task<void> loadCacheSize();
    QCoro::Task<void> clearCache();
    QCoro::Task<void> logout();

signals:
    // Visibility in the nearby list changed on the service: the position goes out again when turned on.
    void nearbyVisibleChanged(bool visible);

protected:
    void _rebuild() override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void _build();
    ProfileRow *_addRow(QVBoxLayout *col, Icon icon, const QString &title);
    SectionTitle *_addSection(QVBoxLayout *col, const QString &title, QWidget *trailing = nullptr);
    void _openLater(std::function<QWidget *()> make);
    void _placeGoLive();
    void _fillAgencies(const QList<QJsonObject> &agencies);

    std::optional<qint64> m_cacheBytes;

    QScrollArea *m_scroll = nullptr;
    Avatar *m_avatar = nullptr;
    SafeText *m_nickname = nullptr;
    QBoxLayout *m_usernameBox = nullptr;
    QPointer<QWidget> m_username;
    QString m_shownUsername;
    QBoxLayout *m_countsBox = nullptr;
    QPointer<QWidget> m_counts;
    QString m_shownCounts;
    SafeText *m_bio = nullptr;
    QBoxLayout *m_chipsBox = nullptr;
    LevelBadge *m_level = nullptr;
    QList<Chip *> m_chips;
    QBoxLayout *m_buttons = nullptr;
    QVBoxLayout *m_goLiveBelow = nullptr;
    GradientButton *m_goLive = nullptr;
    QList<SectionTitle *> m_sections;
    QWidget *m_streamer = nullptr;
    QWidget *m_platform = nullptr;
    QVBoxLayout *m_agencyList = nullptr;
    SafeText *m_noAgency = nullptr;
    QList<QJsonObject> m_shownAgencies;
    bool m_agenciesShown = false;
    QList<ProfileRow *> m_rows;
    QList<ProfileRow *> m_agencyRows;
    QList<SwitchRow *> m_switches;
    SafeText *m_languageLabel = nullptr;
    SafeText *m_themeLabel = nullptr;
    class IconView *m_themeIcon = nullptr;
    class IconView *m_languageIcon = nullptr;
    SafeText *m_footer = nullptr;
};
