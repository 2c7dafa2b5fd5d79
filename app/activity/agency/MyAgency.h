#pragma once
// A streamer's own agency and the invites agencies sent.
#include "activity/HomePages.h"
// The page of one agency, which the callers of this header open too.
#include "activity/agency/AgencyDetail.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <functional>
#include <optional>

class QVBoxLayout;

class MyAgency : public UiView
{
    Q_OBJECT
public:
    explicit MyAgency(QWidget *parent = nullptr);

    // None until the first load succeeds.
    const std::optional<QJsonObject> &record() const { return m_record; }

    QCoro::Task<void> load();
    QCoro::Task<void> accept(QJsonObject invite);
    QCoro::Task<void> decline(QJsonObject invite);
    QCoro::Task<void> leave();

    // The row of an agency: its logo, name, city/state line and the given line.
    static QWidget *_agencyRow(const QJsonObject &agency, const QString &line);
    static QString cityLine(const QJsonObject &agency);
    static QString invitesHeading(int count);
    static QString shareLine(const QJsonValue &percent);

protected:
    void _rebuild() override;

private:
    // Replies are numbered when asked: one older than the last shown is dropped.
    bool _apply(int ticket, const std::optional<QJsonValue> &reply);
    QCoro::Task<void> _done(int ticket, std::optional<QJsonValue> reply);
    QCoro::Task<bool> _change(QString title, QString text, QString label, bool danger,
                              std::function<QCoro::Task<QJsonValue>()> call);
    void _render();

    std::optional<QJsonObject> m_record;
    int m_asked = 0;
    int m_shown = 0;
    ToolPage m_page;
    QVBoxLayout *m_column = nullptr;
};
