#pragma once
// The catalogues users buy and spend with: gifts and coin packages, edited by one list editor (create, edit,
// switch on and off; nothing is deleted); and the two-view switcher of a settings tab.
#include "activity/admin/StaffParts.h"

#include <QJsonObject>
#include <functional>
#include <optional>
#include <variant>

class Chip;
class QVBoxLayout;

struct CatalogField
{
    QString key;
    QString label; // translated
    bool money = false;
};

class CatalogEditor : public UiView
{
    Q_OBJECT
public:
    struct Config
    {
        QString title;
        QString endpoint;
        QList<CatalogField> fields;
        std::function<QString(const QJsonObject &)> subtitle;
        // After a saved change (a client's cached copy goes stale).
        std::function<void()> changed;
    };
    explicit CatalogEditor(Config config, QWidget *parent = nullptr);

    QCoro::Task<void> load();
    // The form for a new record (none) or an existing one.
    QCoro::Task<void> edit(std::optional<QJsonObject> record = std::nullopt);
    QCoro::Task<void> toggle(QJsonObject record);

    // A field's text in the form: money as read in the language ("9,90"), other values as text.
    static QString prefill(const CatalogField &field, const std::optional<QJsonObject> &record);
    // The body of a save; a text naming the first refused entry instead.
    static std::variant<QJsonObject, QString> body(const QList<CatalogField> &fields, const QStringList &texts);

    const Config &config() const { return m_c; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    QList<QWidget *> cards() const { return m_cards; }

signals:
    void loaded();

private:
    QWidget *_card(const QJsonObject &r);
    Config m_c;
    QList<QJsonObject> m_rows;
    QList<QWidget *> m_cards;
    QVBoxLayout *m_list = nullptr;
    int m_loads = 0;
};

CatalogEditor *adminGifts();
CatalogEditor *adminPackages();

// Two views under one settings tab, chosen by chips; each choice builds its view afresh.
class TwoViews : public UiView
{
    Q_OBJECT
public:
    TwoViews(QList<QPair<QString, std::function<QWidget *()>>> views, QWidget *parent = nullptr);
    int index() const { return m_index; }
    void choose(int index);
    QWidget *view() const { return m_view; }
    QList<Chip *> chips() const { return m_chips; }

private:
    QList<QPair<QString, std::function<QWidget *()>>> m_views;
    QList<Chip *> m_chips;
    int m_index = 0;
    QWidget *m_view = nullptr;
    QVBoxLayout *m_box;
};
