/*
 * Names audio devices for display and runs the sheet where the member picks the microphone and the
 * sound output. The first show subscribes to device changes and starts load(), which collects
 * devices and current choices into m_state. _rebuild() then draws the whole list anew from m_state
 * and ends by asking the popup to fit the new height. A tap goes through tapInput() or
 * tapOutput(), which record the choice in m_state and redraw before LiveAudio applies it. An empty
 * id stands for the automatic choice throughout.
 */
#include "component/AudioSettings.h"

#include "component/Popups.h"
#include "util/I18n.h"
#include "util/Message.h"
#include "util/Detach.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

// The kind decides first. Speaker, built-in and wired devices get a fixed name whatever their
// label says, while Bluetooth and USB ones prefer their own label. index and builtinBefore count
// from zero and are shown plus one.
QString audioDeviceName(const AudioDevice &device, int index, bool input, int builtinBefore, int builtinCount)
{
    const QString kind = LiveAudio::kindOf(device);
    const QString label = device.label.trimmed();
    if (kind == u"speaker")
        return I18n::t(QStringLiteral("Viva-voz"));
    // A number is added only when there are several: with builtinCount 2 and builtinBefore 1 the
    // name ends in 2.
    if (kind == u"builtin")
        return builtinCount <= 1 ? I18n::t(QStringLiteral("Microfone do celular")) : I18n::t(QStringLiteral("Microfone do celular {0}"), {builtinBefore + 1});
    if (kind == u"wired")
        return I18n::t(QStringLiteral("Fone com fio"));
    // A label that is just the word "bluetooth", in any case, tells the member nothing, so the
    // general name replaces it.
    if (kind == u"bluetooth")
        return !label.isEmpty() && label.toLower() != u"bluetooth" ? label : I18n::t(QStringLiteral("Fone Bluetooth"));
    if (kind == u"usb")
        return label.isEmpty() ? I18n::t(QStringLiteral("Microfone USB")) : label;
    if (!label.isEmpty())
        return label;
    // Last resort for an unknown kind without a label: index 2 becomes number 3.
    return input ? I18n::t(QStringLiteral("Microfone {0}"), {index + 1}) : I18n::t(QStringLiteral("Saída de som {0}"), {index + 1});
}

// Counts the built-in devices in a first pass, because even the first one's name depends on
// whether others follow. For built-in, USB, built-in the count is 2 and "before" runs 0, 1, 1, so
// the two built-in ones are numbered 1 and 2. The result has the same order and length as the
// devices.
QStringList _names(const QList<AudioDevice> &devices, bool input)
{
    int builtinCount = 0;
    for (const auto &d : devices)
        builtinCount += LiveAudio::kindOf(d) == u"builtin";
    QStringList out;
    int before = 0;
    for (int i = 0; i < devices.size(); ++i) {
        out << audioDeviceName(devices[i], i, input, before, builtinCount);
        // Added after naming, so "before" leaves out the device being named.
        before += LiveAudio::kindOf(devices[i]) == u"builtin";
    }
    return out;
}

Icon _icon(const AudioDevice &device, bool input)
{
    const QString kind = LiveAudio::kindOf(device);
    if (kind == u"speaker")
        return 0xe050; // volume_up
    if (kind == u"bluetooth")
        return 0xe60f; // bluetooth_audio
    if (kind == u"wired")
        return 0xf01f; // headphones
    if (kind == u"usb")
        return 0xe1e0; // usb
    if (kind == u"builtin")
        return 0xe32c; // smartphone
    // Other kinds get a general icon, and only here does the direction matter.
    return input ? 0xe029 /* mic */ : 0xe32d /* speaker */;
}

namespace {

constexpr Icon radioOn = 0xe837, radioOff = 0xe836;

// One tappable choice: icon, title, optional subtitle and a radio mark.
class AudioRow : public QWidget
{
public:
    // Everything shown is fixed at construction; a new selection means a new row from _rebuild().
    // Title and selection are also set as dynamic properties, readable from outside without access
    // to the private members.
    AudioRow(Icon icon, QString title, QString subtitle, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_title(std::move(title)), m_subtitle(std::move(subtitle)),
          m_selected(selected), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("audioRow"));
        setProperty("title", m_title);
        setProperty("selected", m_selected);
        // The two heights match the one-line and two-line layouts in paintEvent().
        setFixedHeight(m_subtitle.isEmpty() ? 52 : 64);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ZomlyPalette &pal = ZomlyPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(16, 4, -16, -4);
        if (m_selected) {
            QColor fill = ZomlyPalette::primary;
            fill.setAlphaF(0.10);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, 14, 14);
        }
        const QColor iconColor = m_selected ? ZomlyPalette::primary : pal.muted;
        Ui::paintIcon(p, QRectF(r.left() + 8, r.top(), 28, r.height()), m_icon, iconColor, 24);
        // Leaves 48 on the left for the icon, which ends at 36, and 40 on the right for the radio
        // mark, which starts 36 from the edge. A row 400 wide has a frame of 368 and 280 left for
        // text.
        const QRectF textBox(r.left() + 48, r.top(), r.width() - 48 - 40, r.height());
        const QFont titleFont = ZomlyTheme::font(15, m_selected ? 800 : 500);
        if (m_subtitle.isEmpty()) {
            Ui::paintText(p, textBox, m_title, titleFont, pal.text);
        } else {
            // Title and subtitle meet around the middle. A row 64 high has a box of 56 and a half
            // of 28: the title takes 6 to 28, aligned to the bottom, and the subtitle 30 to 52,
            // aligned to the top.
            const double half = textBox.height() / 2;
            Ui::paintText(p, textBox.adjusted(0, 6, 0, -half), m_title, titleFont, pal.text,
                          Qt::AlignLeft | Qt::AlignBottom);
            Ui::paintText(p, textBox.adjusted(0, half + 2, 0, -4), m_subtitle, ZomlyTheme::font(12.5), pal.muted,
                          Qt::AlignLeft | Qt::AlignTop);
        }
        Ui::paintIcon(p, QRectF(r.right() - 36, r.top(), 28, r.height()), m_selected ? radioOn : radioOff,
                      m_selected ? ZomlyPalette::primary : pal.dim, 22);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Counts as a tap only if the left button is released inside the row, so dragging away
        // cancels it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    Icon m_icon;
    QString m_title, m_subtitle;
    bool m_selected;
    std::function<void()> m_onTap;
};

QLabel *textLabel(const QString &text, const TextStyle &style, const QColor &fallback, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Wrapping makes the label's height depend on its width, which is why sizeHint() asks the
    // layout for a height at a given width.
    l->setWordWrap(true);
    applyStyle(l, style, fallback);
    l->setContentsMargins(20, 0, 20, 0);
    return l;
}

} // namespace

AudioSheet::AudioSheet(AudioInputChanged onInputChanged, QWidget *parent)
    : UiView(parent), m_onInputChanged(std::move(onInputChanged))
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    Ui::styleScroll(scroll);
    // Lets the content follow the viewport's width, so long texts wrap, as there is no horizontal
    // scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    scroll->setWidget(m_content);
    lay->addWidget(scroll);
    // Draws the first state, where inputs is still empty and a progress bar stands in for the
    // microphones. m_content must exist by now.
    _rebuild();
}

void AudioSheet::showEvent(QShowEvent *e)
{
    UiView::showEvent(e);
    // A widget can be shown more than once; the flag keeps it to one subscription and one initial
    // load.
    if (m_listening)
        return;
    m_listening = true;
    // Tied to this widget, so closing the sheet stops listening.
    LiveAudio::onChanges(this, [this](int) { detach(load()); });
    detach(load());
}

// Gathers everything in local variables and writes m_state in one go after the last await, so a
// redraw in between never sees new devices with old choices.
QCoro::Task<void> AudioSheet::load()
{
    QPointer<AudioSheet> self(this);
    co_await LiveAudio::load();
    QList<AudioDevice> ins = co_await LiveAudio::inputs();
    QList<AudioDevice> outs = co_await LiveAudio::outputs();
    std::optional<QString> in = co_await LiveAudio::currentInputId();
    std::optional<QString> out;
    const auto outId = LiveAudio::outputId();
    const auto outLabel = LiveAudio::outputLabel();
    // The current output is matched by id or by label. If nothing matches, the id stays empty and
    // the automatic row is marked.
    for (const AudioDevice &d : outs)
        if ((outId && d.deviceId == *outId) || (outLabel && d.label == *outLabel))
            out = d.deviceId;
    // The sheet may have been closed during the awaits above; no member may be touched before this
    // test.
    if (!self || !Ui::mounted(this))
        co_return;
    // Even an empty list counts as loaded and ends the progress bar.
    m_state.inputs = std::move(ins);
    m_state.outputs = std::move(outs);
    m_state.inputId = in;
    m_state.outputId = out;
    _rebuild();
}

QCoro::Task<void> AudioSheet::tapInput(std::optional<AudioDevice> device)
{
    if (m_state.busy)
        co_return;
    QPointer<AudioSheet> self(this);
    // The new choice is marked before LiveAudio has applied it, so the tap shows at once. No
    // device means automatic.
    m_state.inputId = device ? std::optional<QString>(device->deviceId) : std::nullopt;
    // Stays set until the callback has finished as well, so no other choice is accepted while the
    // microphone is being reopened.
    m_state.busy = true;
    _rebuild();
    // A copy, because the member goes away with the sheet. The callback still runs if the sheet is
    // closed during setInput(), and only the redraw afterwards needs the sheet.
    AudioInputChanged onChanged = m_onInputChanged;
    co_await LiveAudio::setInput(device);
    if (onChanged) {
        try {
            co_await onChanged();
        } catch (...) {
            // The device stays chosen; reopening the microphone can be tried again.
        }
    }
    if (!self || !Ui::mounted(this))
        co_return;
    m_state.busy = false;
    _rebuild();
}

// Waits its turn behind an input change but does not set busy itself. Nothing after the await uses
// the sheet, so no guard pointer is needed.
QCoro::Task<void> AudioSheet::tapOutput(std::optional<AudioDevice> device)
{
    if (m_state.busy)
        co_return;
    m_state.outputId = device ? std::optional<QString>(device->deviceId) : std::nullopt;
    _rebuild();
    co_await LiveAudio::setOutput(device);
}

void AudioSheet::_row(QVBoxLayout *lay, Icon icon, const QString &title, const QString &subtitle, bool selected,
                       std::function<void()> onTap)
{
    // Rows are children of m_content, which is where _rebuild() looks for the widgets to remove.
    lay->addWidget(new AudioRow(icon, title, subtitle, selected, std::move(onTap), m_content));
}

void AudioSheet::_rebuild()
{
    if (!m_content)
        return;
    // Rows are cheap: the whole list is drawn again from the state.
    const QObjectList old = m_content->children();
    // Walks a copy, since setParent(nullptr) changes the child list during the loop. The cast
    // skips the layout, which is a child too and is deleted below.
    for (QObject *child : old)
        if (auto *w = qobject_cast<QWidget *>(child)) {
            // Deferred: a row may be the one whose tap is being handled.
            w->hide();
            // Detaching at once keeps old rows out of the search for children further down,
            // although their deletion comes later.
            w->setParent(nullptr);
            w->deleteLater();
        }
    // A widget takes a new layout only when it has none; on the first run this deletes null, which
    // does nothing.
    delete m_content->layout();

    const ZomlyPalette &pal = ZomlyPalette::of(this);
    auto *lay = new QVBoxLayout(m_content);
    lay->setContentsMargins(0, 0, 0, 20);
    lay->setSpacing(4);

    auto *handle = new QFrame(m_content);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(pal.border2.name()));
    lay->addWidget(handle, 0, Qt::AlignHCenter);
    lay->addSpacing(12);
    lay->addWidget(textLabel(I18n::t(QStringLiteral("Som da live")), ZomlyTheme::display(20), pal.text, m_content));
    lay->addWidget(textLabel(I18n::t(QStringLiteral("Escolha por onde entra a sua voz (microfone do celular, Bluetooth, "
                                                    "microfone sem fio USB, mesa de som) e por onde sai o som. Cada um "
                                                    "é escolhido separado.")),
                             ZomlyTheme::body(13.5), pal.muted, m_content));

    const auto heading = [&](const QString &text) {
        lay->addSpacing(12);
        lay->addWidget(textLabel(text, ZomlyTheme::body(13, 800), pal.text, m_content));
    };
    const auto subtitleOf = [](const AudioDevice &d) {
        const QString kind = LiveAudio::kindOf(d);
        if (kind == u"usb")
            return I18n::t(QStringLiteral("USB: microfone sem fio, mesa de som ou interface"));
        if (kind == u"bluetooth")
            return I18n::t(QStringLiteral("Bluetooth"));
        return QString();
    };
    QPointer<AudioSheet> self(this);
    // Returns the tap handler for one row. It holds the device by value, because load() may
    // replace the list the device came from, and a guarded pointer, because a handler must not
    // assume the sheet still exists.
    const auto tapIn = [self](std::optional<AudioDevice> d) {
        return [self, d] {
            if (self && !self->m_state.busy)
                detach(self->tapInput(d));
        };
    };
    const auto tapOut = [self](std::optional<AudioDevice> d) {
        return [self, d] {
            if (self && !self->m_state.busy)
                detach(self->tapOutput(d));
        };
    };

    heading(I18n::t(QStringLiteral("Entrada (microfone)")));
    if (!m_state.inputs) {
        auto *spinner = new QProgressBar(m_content);
        // Equal minimum and maximum make Qt show a moving busy bar instead of a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedHeight(4);
        spinner->setContentsMargins(20, 0, 20, 0);
        lay->addWidget(spinner);
    } else {
        _row(lay, 0xe029, I18n::t(QStringLiteral("Automático")),
             I18n::t(QStringLiteral("Microfone externo (USB) se houver; senão o do fone Bluetooth ou o do celular")),
             !m_state.inputId, tapIn(std::nullopt));
        const QStringList names = _names(*m_state.inputs, true);
        for (int i = 0; i < m_state.inputs->size(); ++i) {
            const AudioDevice &d = m_state.inputs->at(i);
            // An empty optional never equals an id, so with the automatic choice no device row is
            // marked.
            _row(lay, _icon(d, true), names[i], subtitleOf(d), m_state.inputId == d.deviceId, tapIn(d));
        }
    }

    heading(I18n::t(QStringLiteral("Saída (som)")));
    // Outputs have no loading state: until load() finishes, the automatic row stands alone.
    _row(lay, 0xe050, I18n::t(QStringLiteral("Automático")),
         I18n::t(QStringLiteral("Fone Bluetooth quando estiver conectado; sem Bluetooth, viva-voz")), !m_state.outputId,
         tapOut(std::nullopt));
    const QStringList outNames = _names(m_state.outputs, false);
    for (int i = 0; i < m_state.outputs.size(); ++i) {
        const AudioDevice &d = m_state.outputs[i];
        _row(lay, _icon(d, false), outNames[i], subtitleOf(d), m_state.outputId == d.deviceId, tapOut(d));
    }

    lay->addSpacing(12);
    lay->addWidget(textLabel(I18n::t(QStringLiteral("Conectou um aparelho agora? Ele aparece aqui sozinho. Se o aparelho "
                                                    "escolhido for desconectado, volta para o automático.")),
                             ZomlyTheme::body(12.5), pal.dim, m_content));
    // Takes up spare height, so the rows stay together at the top.
    lay->addStretch(1);
    // Shown now, not on the layout's queued show, so the height asked below counts them.
    for (QWidget *w : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->show();
    m_content->adjustSize();
    _replace();
}

QSize AudioSheet::sizeHint() const
{
    int want = 0;
    if (QLayout *l = m_content ? m_content->layout() : nullptr) {
        // Before the sheet is laid out its width may be tiny, and wrapped text would then ask for
        // far too much height; 320 is the least assumed.
        const int w = std::max(width(), 320);
        want = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
    }
    // The list never takes more than 80% of the window the sheet is shown over.
    const QWidget *top = window();
    // In a window 1000 high the cap is 800: content of 500 gets 500, content of 1200 gets 800 and
    // scrolls. Without another window around it the sheet is not capped.
    const int cap = top && top != this ? int(top->height() * 0.8) : want;
    return {480, std::min(want, cap)};
}

void AudioSheet::_replace()
{
    updateGeometry();
    // The popup places its sheet only when resized: ask it again for the new height.
    QWidget *frame = parentWidget();
    QWidget *route = frame ? frame->parentWidget() : nullptr;
    // Nothing to place while the sheet is hidden or not yet inside a popup, as in the call from
    // the constructor.
    if (!route || !isVisible())
        return;
    // Old and new size are equal: the event only makes the popup run its resize handling, and
    // sendEvent() does so before returning.
    QResizeEvent ev(route->size(), route->size());
    QCoreApplication::sendEvent(route, &ev);
}

// The callback may be empty; tapInput() tests it before calling. The task lasts as long as
// Sheet::open() does.
QCoro::Task<void> showAudioSettings(QWidget *context, AudioInputChanged onInputChanged)
{
    co_await Sheet::open(context, new AudioSheet(std::move(onInputChanged)));
}
