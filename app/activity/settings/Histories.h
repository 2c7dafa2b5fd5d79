#pragma once
// What the service logged, read only: each save of the platform's parameters (who, when, which keys) and each time
// an administrator entered a live invisibly or recorded one. Each page loads once when it opens.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <optional>

class QVBoxLayout;
class QWidget;
struct SettingsBody;

// The two pages share their frame: a spinner until the reply, the empty state, or one card a line.
class LogPage : public UiView
{
    Q_OBJECT
public:
    // Null until the reply came; a reply that is not a list (or a failed call) is an empty log.
    const std::optional<QJsonArray> &entries() const { return m_entries; }
    QList<QWidget *> cards() const { return m_cards; }
    QWidget *emptyState() const { return m_empty; }

signals:
    void loaded();

protected:
    struct Setup
    {
        QString title;
        QString path;
        int width = 560;
        Icon emptyIcon = Icons::none;
        QString emptyTitle;
        QString emptyText;
    };
    LogPage(Setup setup, QWidget *parent);
    virtual QWidget *_card(const QJsonObject &entry) = 0;
    void _start();

private:
    QCoro::Task<void> _load();
    void _show();
    Setup m_s;
    std::optional<QJsonArray> m_entries;
    QList<QWidget *> m_cards;
    QWidget *m_empty = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QVBoxLayout *m_box = nullptr;
};

class ParamHistory : public LogPage
{
    Q_OBJECT
public:
    explicit ParamHistory(QWidget *parent = nullptr);
    // "Sistema" without a member, else "Nickname (@username)".
    static QString who(const QJsonObject &entry);
    // The changed keys' labels joined with " · ".
    static QString fields(const QJsonObject &entry);

protected:
    QWidget *_card(const QJsonObject &entry) override;
};

class GhostHistory : public LogPage
{
    Q_OBJECT
public:
    explicit GhostHistory(QWidget *parent = nullptr);
    // "Começou a gravar · @bruno", "Entrou invisível · Conta excluída", ...
    static QString headline(const QJsonObject &entry);
    // The administrator, or "Conta excluída".
    static QString byWhom(const QJsonObject &entry);
    static Icon iconOf(const QJsonObject &entry);

protected:
    QWidget *_card(const QJsonObject &entry) override;
};
