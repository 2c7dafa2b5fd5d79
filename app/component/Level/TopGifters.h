#pragma once
// The live's best gifters: the top bar's cluster of the first three with podium colours, and the sheet with
// the whole ranking of the live, from which a row opens that member's mini profile.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class SafeText;
class ToolSpinner;

namespace Podium {
// Gold, silver and bronze for the first three places (index 0 to 2); none after them.
std::optional<QColor> colorOf(int index);
} // namespace Podium

class TopGifters : public UiView
{
    Q_OBJECT
public:
    static constexpr int kPicture = 27;
    static constexpr int kStep = 20;
    static constexpr int kItem = 32;
    static constexpr int kHeight = 36;

    TopGifters(const QList<QJsonObject> &top, std::function<void()> onTap, QWidget *parent = nullptr);
    void setTop(const QList<QJsonObject> &top);
    int shown() const { return int(m_faces.size()); }
    // (n − 1) × 20 + 32 for n pictures; 0 without any.
    static int widthFor(int pictures);
    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void _rebuild() override;

private:
    std::function<void()> m_onTap;
    QList<QWidget *> m_faces;
};

class GiftersSheet : public UiView
{
    Q_OBJECT
public:
    static constexpr double kMaxShare = 0.6; // of the screen's height

    // The sheet of the live's gifters over context; a row calls onUser and the sheet stays.
    static QCoro::Task<void> open(QWidget *context, QString liveId, std::function<void(const QJsonObject &)> onUser);

    GiftersSheet(QString liveId, std::function<void(const QJsonObject &)> onUser, QWidget *parent = nullptr);

    bool loading() const { return !m_rows.has_value(); }
    const std::optional<QList<QJsonObject>> &rows() const { return m_rows; }
    QList<QWidget *> rowWidgets() const { return m_rowWidgets; }
    SafeText *emptyText() const { return m_empty; }

protected:
    void _rebuild() override;
    void showEvent(QShowEvent *e) override;

private:
    QCoro::Task<void> _load();
    void _apply();
    int _screenHeight() const;

    QString m_liveId;
    std::function<void(const QJsonObject &)> m_onUser;
    std::optional<QList<QJsonObject>> m_rows;
    bool m_started = false;
    SafeText *m_title = nullptr, *m_empty = nullptr;
    ToolSpinner *m_spinner = nullptr;
    QScrollArea *m_area = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<QWidget *> m_rowWidgets;
};
