#pragma once
// The keys of the parameter map that connect lives to the media service (the SFU and the TURN relay), the live
// bit-rates per video size and the seat counts with the traffic they make, the second row of beauty filters for
// everybody, and whether the store purchases set up on the server are ready. Secrets can be replaced or erased,
// never read back.
#include "activity/settings/ParamForm.h"
#include "activity/settings/SettingsParts.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

class CopyLine;
class Field;
class GradientButton;
class PageFrame;
class SecretField;
class SettingsNote;
class SettingsSwitch;
class StatusLine;
class QVBoxLayout;

class Integrations : public ParamPage
{
    Q_OBJECT
public:
    explicit Integrations(QWidget *parent = nullptr);

    // The keys in the order of the page and the body.
    static QList<ParamKey> keys();
    // The seven whole-number keys, "liveVideoKbps" first.
    static const QStringList &integerKeys();

    // Gigabytes per viewer and hour of live, each with two decimals and a point: one viewer's video, a grid of 9,
    // a highlight with 3 guests, a full talk. Texts that do not read as whole numbers count as 800, 120, 32 and 8.
    struct Estimates
    {
        QString viewer, grid, highlight, talk;
    };
    static Estimates estimates(const QString &video, const QString &small, const QString &audio, const QString &seats);

    // Erases one stored secret after the member agreed; edits not yet saved are asked about first.
    QCoro::Task<void> remove(QString key, QString label);
    QCoro::Task<void> test(QString path);

    SecretField *secretOf(const QString &key) const { return m_secrets.value(key); }
    StatusLine *statusOf(const QString &area) const { return m_status.value(area); }
    CopyLine *copyLineOf(const QString &key) const { return m_copy.value(key); }
    SettingsSwitch *beautySwitch() const { return m_beauty; }
    QString viewerEstimate() const;
    QString sizesEstimate() const;
    // The frame's history action (none inside the panel's settings).
    QWidget *historyAction() const { return m_history; }

protected:
    void showEvent(QShowEvent *e) override;
    void _rebuild() override;
    QString _savedNotice() const override;

private:
    QWidget *_add(QWidget *w);
    Field *_integer(const QString &key, const QString &label, const QString &hint);
    SecretField *_secret(const QString &key, const QString &label);
    StatusLine *_status(const QString &area);

    SettingsBody m_body;
    bool m_framed = false;
    QHash<QString, SecretField *> m_secrets;
    QHash<QString, StatusLine *> m_status;
    QHash<QString, CopyLine *> m_copy;
    SettingsNote *m_viewerEstimate = nullptr;
    SettingsNote *m_sizesEstimate = nullptr;
    SettingsSwitch *m_beauty = nullptr;
    GradientButton *m_save = nullptr;
    QWidget *m_history = nullptr;
};
