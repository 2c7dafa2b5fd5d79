#pragma once
// The effects sheet over the studio's camera preview: preset looks, beauty, make-up, colour filters, face
// stickers and the framing viewers see. Every change applies at once; the look is saved when it closes.
#include "component/Ui/Ui.h"
#include "util/LiveFx.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <functional>

class LiveLook;
class LivePublisher;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;
class _FxSlider;
class _FxTap;
struct FxEffect;

// One tappable piece of the panel drawn by a paint function: tabs, tiles, chips and round buttons.
class _FxTap : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        QSize size;
        std::function<void(QPainter &p, const QRectF &box)> paint;
        std::function<void()> onTap;
        std::function<void()> onLongPress; // held, or the context button
        std::function<void()> onPress;     // pointer down
        std::function<void()> onRelease;   // pointer up or the press cancelled
        QString tooltip;
    };
    explicit _FxTap(Params p, QWidget *parent = nullptr);
    ~_FxTap() override;
    // How long a press must be held to count as a long press.
    static int longPressMs;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    void cancel();
    Params m_p;
    QTimer m_hold;
    bool m_down = false;
    bool m_held = false;
};

// The brow shape of a make-up tile: one white curve, drawn again only when the shape changes.
class _BrowShapePainter : public QWidget
{
    Q_OBJECT
public:
    explicit _BrowShapePainter(const QString &shape, QSize canvas = {34, 20}, QWidget *parent = nullptr);
    void setShape(const QString &shape);
    QString shape() const { return m_shape; }
    static void paint(QPainter &p, const QString &shape, const QSizeF &size);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_shape;
};

class EffectsPanel : public UiView
{
    Q_OBJECT
public:
    // What closing and comparing reach; the look's own by default, tests record them.
    struct Hooks
    {
        std::function<void(bool on)> compare;
        std::function<void()> save;
    };

    // Shows the panel over context and completes when it closes. fx is the live's shared state: the camera
    // page writes its fit. onChanged runs after every applied change.
    static QCoro::Task<void> open(QWidget *context, LiveFxState *fx, LivePublisher *publisher, std::function<void()> onChanged);

    EffectsPanel(LiveFxState *fx, LivePublisher *publisher, std::function<void()> onChanged, LiveLook *look = nullptr,
                 Hooks hooks = {}, QWidget *parent = nullptr);
    ~EffectsPanel() override;

    bool baked() const;
    QStringList tabs() const;
    QString tab() const;
    void setTab(const QString &tab);
    QString beautyKey() const { return m_beautyKey; }
    QString makeupPart() const { return m_makeupPart; }
    QString category() const { return m_category; }
    bool searching() const { return m_searching; }
    bool comparing() const { return m_comparing; }

    // Mutates, redraws, then runs onChanged once. A continuous change (a slider moving) sends at most
    // once a frame, always the newest look.
    void change(const std::function<void()> &mutation, bool continuous = false);
    void setCompare(bool on);
    void reset();
    // The slider's value as shown: round(v * 100).
    static QString percent(double v);
    // Sends what a moving slider still holds back.
    void flush();
    // Runs once when the panel goes: compare off if held, then the look saved.
    void finish();
    // The page area's height for a page; 0 for the camera page, which takes what it needs.
    static int pageHeight(const QString &tab);
    // Whether the beauty values are the automatic ones, exactly.
    bool isAuto() const;
    // The filter preview disc drawn through the filter's full matrix.
    static QImage filterDisc(const QString &filter, int size);

protected:
    void _rebuild() override;
    void paintEvent(QPaintEvent *e) override;

private:
    LiveLook &look() const;
    void redraw();
    void buildControls();
    void buildTabs();
    void buildPage();
    QWidget *sliderFor();
    QWidget *intensity(double value, std::function<void(double)> onMove);
    QWidget *item(const QString &key, const QString &label, QWidget *icon, bool selected, std::function<void()> onTap,
                  bool dot = false, std::function<void()> onLongPress = {});
    QWidget *chip(const QString &key, const QString &label, bool selected, bool dot, std::function<void()> onTap);
    QWidget *row(const QList<QWidget *> &tiles, const QString &key);
    // A page of one such row.
    QWidget *rowPage(const QList<QWidget *> &tiles, const QString &key);
    static QWidget *swatch(const QList<QColor> &colours, int size = 40);
    QWidget *effects();
    QWidget *effectsHeader();
    QWidget *effectTile(const FxEffect &preset);
    QWidget *beautyPage();
    QWidget *makeupPage();
    QWidget *makeupItems();
    QWidget *partChip(const QString &part);
    QWidget *filtersPage();
    QWidget *stickersPage();
    QWidget *cameraPage();
    QWidget *scrollRow(QWidget *content, const QString &key);
    void swap(QWidget *&slot, QWidget *next, QVBoxLayout *into, int index);
    void sendNow();

    LiveFxState *m_fx;
    QPointer<LivePublisher> m_publisher;
    std::function<void()> m_onChanged;
    LiveLook *m_look;
    Hooks m_hooks;

    QString m_tab;
    QString m_beautyKey = QStringLiteral("smooth");
    QString m_makeupPart = QStringLiteral("looks");
    bool m_comparing = false;
    QString m_category = QStringLiteral("popular");
    bool m_searching = false;
    QString m_search;
    bool m_finished = false;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_controls = nullptr;
    QString m_controlsKey;
    _FxSlider *m_slider = nullptr;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    QWidget *m_tabs = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_header = nullptr; // the presets page's bar, kept while the search field is open
    QString m_headerKey;
    QLineEdit *m_searchField = nullptr;
    QHash<QString, int> m_scroll; // sideways scroll of each row, kept across redraws
    QTimer m_frame;               // one send a frame while a slider moves
    bool m_pending = false;
};
