#pragma once
// Staff's page of the short-video limits and what the short videos cost the server.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <optional>

class Field;
class GradientButton;
class TextController;
class ToolSpinner;
class WrapRow;
class QScrollArea;

class ShortVideoSettings : public UiView
{
    Q_OBJECT
public:
    // The parameters in the order of the fields and of the saved map.
    static const QStringList &keys();

    explicit ShortVideoSettings(QWidget *parent = nullptr);

    QCoro::Task<void> load();
    QCoro::Task<void> save();

    // "1.5 MB": KB below 2^20, MB below 2^30, else GB; a point as separator whatever the language.
    static QString bytesText(const QJsonValue &value);
    // A field's text as sent: none for an empty field, the integer, or nothing readable (std::nullopt
    // inside: refused).
    static std::optional<std::optional<qint64>> fieldValue(const QString &text);

    bool loaded() const { return m_loaded; }
    bool saving() const { return m_saving; }
    QString fieldText(int i) const;
    void setFieldText(int i, const QString &text);
    bool fieldMarked(int i) const;
    // The tiles' labels in order, for tests.
    QStringList tileLabels() const;

signals:
    void rebuilt();

protected:
    void _rebuild() override;

private:
    void _fill(const QJsonObject &params, const QJsonObject &usage);
    QList<TextController *> m_text;
    QList<Field *> m_fields;
    QList<bool> m_marked;
    std::optional<QJsonObject> m_usage;
    bool m_loaded = false;
    bool m_saving = false;
    ToolSpinner *m_wait;
    QScrollArea *m_scroll;
    WrapRow *m_tiles;
    QWidget *m_trafficNote;
    GradientButton *m_save;
};
