#pragma once
// The page of one agency, whole or one of its sections inside the agency panel: status or review, company,
// contact and split; statement, dashboard and withdrawal; the team and its rights; the streamers and the
// invites they have not answered. Every change answers the whole agency record, which replaces the shown one.
#include "component/ToolParts.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <optional>

class AgencyRowList;
class GhostButton;
class GradientButton;
class QScrollArea;
class QVBoxLayout;
class SafeText;
class SectionTitle;
namespace AgencyUi {
class TextAction;
}

// What a viewer may do on the page: administrators and the owner everything, the team its flags.
struct AgencyRights
{
    bool admin = false;
    bool owner = false;
    bool finance = false;   // can("canFinance")
    bool withdraw = false;  // can("canWithdraw")
    bool streamers = false; // can("canStreamers")
    // access: the viewer's membership entry of the agency (empty for none).
    static AgencyRights of(bool admin, const QJsonObject &access);
};

// The blocks and controls the page shows for a viewer, a record and a section.
struct AgencyBlocks
{
    bool data = false;
    bool review = false;
    bool adjustSplit = false;
    bool finance = false;
    bool adjustEarnings = false;
    bool withdraw = false;
    bool members = false;
    bool addMember = false;
    bool memberControls = false; // flag chips that act and the remove button, on cards other than the owner's
    bool streamers = false;
    bool invite = false;
    bool removeStreamer = false;
    bool cancelInvite = false;
    bool operator==(const AgencyBlocks &) const = default;
    static AgencyBlocks of(const AgencyRights &rights, const QJsonObject &record, const std::optional<QString> &section);
};

class AgencyDetail : public UiView
{
    Q_OBJECT
public:
    // section: none for the whole page, else "data", "team" or "streamers".
    explicit AgencyDetail(const QString &agencyId, std::optional<QString> section = std::nullopt, QWidget *parent = nullptr);
    ~AgencyDetail() override;

    const QString &agencyId() const { return m_id; }
    const std::optional<QString> &section() const { return m_section; }
    // None until the first load succeeds.
    const std::optional<QJsonObject> &record() const { return m_record; }

    static QString titleOf(const std::optional<QString> &section, const std::optional<QJsonObject> &record);
    QString title() const { return titleOf(m_section, m_record); }

    // The rights, looked up again at every use (a refreshed member record counts at the next redraw).
    QJsonObject access() const;
    bool admin() const;
    bool owner() const;
    bool can(QStringView flag) const;
    bool show(QStringView section) const;
    AgencyRights rights() const;
    AgencyBlocks blocks() const;

    QCoro::Task<void> load();
    // Pushes the screen and loads again once it is closed.
    QCoro::Task<void> open(QWidget *screen);

    QCoro::Task<void> addMember();
    QCoro::Task<void> setMember(QJsonObject member, QString flag, bool value);
    QCoro::Task<void> removeMember(QJsonObject member);
    QCoro::Task<void> inviteStreamer();
    QCoro::Task<void> removeStreamer(QJsonObject streamer);
    QCoro::Task<void> cancelInvite(QJsonObject invite);
    QCoro::Task<void> editSplit();
    QCoro::Task<void> adjust();

    // The member flags with their labels, in the order of the chips, the tick boxes and the add request.
    static QList<QPair<QString, QString>> flagLabels();
    // A split field: blank gives null, commas become points, else a number; none when it does not parse.
    static std::optional<QJsonValue> read(const QString &text);
    // A share as the editor shows it: the plain number with a point, empty for none.
    static QString prefill(const QJsonValue &percent);
    // Why two shares may not be sent (each 0..100, together at most 100); none when they may.
    static std::optional<QString> splitRefusal(const QJsonValue &agency, const QJsonValue &streamer);

    // Replies are numbered as their calls are sent; one older than the last shown is dropped.
    int nextTicket() { return ++m_asked; }
    bool accept(int ticket, const std::optional<QJsonValue> &reply);

    // What the page shows (tests, the benchmark).
    QScrollArea *scroll() const { return m_page.scroll; }
    QWidget *row(const QString &list, const QString &id) const;
    int rowCount(const QString &list) const;

protected:
    void _rebuild() override;

private:
    void _build();
    void _render(bool force = false);
    void _renderData(const AgencyBlocks &b, bool force);
    void _renderTeam(const AgencyBlocks &b, bool force);
    void _renderStreamers(const AgencyBlocks &b, bool force);
    QCoro::Task<void> _change(std::optional<QString> confirmTitle, QString confirmText, QString confirmLabel,
                              QByteArray method, QString tail, std::optional<QJsonValue> sub, QList<QPair<QString, QJsonValue>> body,
                              QString notice);

    QString m_id;
    std::optional<QString> m_section;
    std::optional<QJsonObject> m_record;
    int m_asked = 0;
    int m_shown = 0;

    ToolPage m_page;
    QVBoxLayout *m_column = nullptr;

    QWidget *m_data = nullptr;
    QByteArray m_dataSig;
    QWidget *m_finance = nullptr;
    GhostButton *m_adjust = nullptr;
    GradientButton *m_withdraw = nullptr;
    bool m_adjusting = false;

    QWidget *m_team = nullptr;
    SectionTitle *m_teamTitle = nullptr;
    AgencyUi::TextAction *m_add = nullptr;
    AgencyRowList *m_members = nullptr;

    QWidget *m_streamersBox = nullptr;
    SectionTitle *m_streamersTitle = nullptr;
    AgencyUi::TextAction *m_invite = nullptr;
    SafeText *m_empty = nullptr;
    QWidget *m_listCard = nullptr;
    AgencyRowList *m_streamers = nullptr;
    AgencyRowList *m_invites = nullptr;
};
