#pragma once
// Gift goals of a live: the streamer's editor (at most four gifts, each with how many the streamer wants) and
// the panel everyone in the live sees fill. The service keeps the goals and their counts; the screens hand
// the panel what it sends.
#include "component/SafeText.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class GiftImage;
class GradientButton;
class QGridLayout;
class QScrollArea;
class QVBoxLayout;
class ToolSpinner;

// The gift of a goal and its numbers, as both views read them.
namespace Goals {
// The goal's "gift" map, else a map holding only "id" = its "GiftId".
QJsonObject giftOf(const QJsonObject &goal);
qint64 targetOf(const QJsonObject &goal); // 1 when absent
qint64 countOf(const QJsonObject &goal);  // 0 when absent
// count ≥ target; a target of 0 or below is reached at once.
bool reached(const QJsonObject &goal);
// The bar's share, 0 to 1; full for a reached goal, so nothing divides by a target of 0 or below.
double fillOf(const QJsonObject &goal);
// "3/10": the count (at most the target) over the target.
QString progressOf(const QJsonObject &goal);
// A quantity field's text as the target to save: an integer as typed, else 1.
qint64 targetFromText(const QString &text);
} // namespace Goals

class GoalsEditor : public UiView
{
    Q_OBJECT
public:
    static constexpr int kMaxGoals = 4;
    static constexpr int kFieldWidth = 86;
    static constexpr int kMaxDigits = 4;
    static constexpr double kPickerShare = 0.32; // of the screen's height

    // The editor as a sheet over context, with the live's current goals; completes when it closes.
    static QCoro::Task<void> open(QWidget *context, QJsonArray goals, QString liveId);

    GoalsEditor(QString liveId, const QJsonArray &goals, QWidget *context = nullptr, QWidget *parent = nullptr);

    int rowCount() const { return int(m_rows.size()); }
    QJsonObject rowGift(int i) const { return m_rows.at(i).gift; }
    QLineEdit *field(int i) const { return m_rows.at(i).field; }
    QString rowText(int i) const;
    QString rowName(int i) const { return m_rows.at(i).name ? m_rows.at(i).name->text() : QString(); }
    bool pickerOpen() const { return m_pickerOpen; }
    bool catalogLoaded() const { return m_catalog.has_value(); }
    bool busy() const { return m_busy; }
    QWidget *addButton() const { return m_add; }
    GradientButton *saveButton() const { return m_save; }
    QList<QWidget *> pickerTiles() const { return m_pickerTiles; }
    ToolSpinner *pickerSpinner() const { return m_spinner; }
    QScrollArea *pickerArea() const { return m_pickerArea; }

    void openPicker();
    // Adds the gift with a quantity of 10 and closes the picker; a gift already there, or a fifth, is ignored
    // and the picker stays open.
    void pick(const QJsonObject &gift);
    void removeRow(int i);
    // {"goals": [{"GiftId", "target"}]} in row order.
    QJsonObject body() const;
    QCoro::Task<void> save();

protected:
    void _rebuild() override;

private:
    struct Row
    {
        QJsonObject gift;
        QPointer<QWidget> line;
        QPointer<QLineEdit> field;
        QPointer<SafeText> name;
    };
    QCoro::Task<void> _loadCatalog();
    void _addRow(const QJsonObject &gift, const QString &text);
    void _apply();
    void _applyPicker();
    int _screenHeight() const;

    QString m_liveId;
    QPointer<QWidget> m_context;
    QList<Row> m_rows;
    std::optional<QList<QJsonObject>> m_catalog;
    bool m_busy = false;
    bool m_pickerOpen = false;

    SafeText *m_title = nullptr, *m_help = nullptr;
    QVBoxLayout *m_rowsBox = nullptr;
    QWidget *m_add = nullptr, *m_picker = nullptr, *m_pickerGrid = nullptr;
    QGridLayout *m_grid = nullptr;
    QScrollArea *m_pickerArea = nullptr;
    ToolSpinner *m_spinner = nullptr;
    GradientButton *m_save = nullptr;
    QList<QWidget *> m_pickerTiles;
};

// The goals with their progress: a header "Metas {0}/{1}" that folds the list, and one line per goal.
class GoalsPanel : public UiView
{
    Q_OBJECT
    // What the panel shows, one line each: the title, then "name count/target" per goal.
    Q_PROPERTY(QString text READ text)
public:
    static constexpr int kWidth = 168;

    // onTap, when given, receives the gift of a tapped goal.
    GoalsPanel(const QJsonArray &goals, std::function<void(const QJsonObject &gift)> onTap = {},
               QWidget *parent = nullptr);
    // A new list keeps whether the panel is folded.
    void setGoals(const QJsonArray &goals, std::function<void(const QJsonObject &gift)> onTap);
    const QList<QJsonObject> &goals() const { return m_goals; }
    QString title() const;
    QString text() const;
    bool expanded() const { return m_expanded; }
    void toggle();
    // Where each goal's line is, for taps (empty while folded).
    QRect lineRect(int i) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The panel was folded or unfolded: its owner places it again.
    void folded();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void _rebuild() override;

private:
    void _place();
    QList<QJsonObject> m_goals;
    std::function<void(const QJsonObject &)> m_onTap;
    bool m_expanded = true;
    QList<GiftImage *> m_images;
};
